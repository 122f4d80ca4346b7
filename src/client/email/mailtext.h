#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

namespace velko::mail {

// How whitespace reads after the tags are gone.
enum class TextForm {
    // Every whitespace run one blank, trimmed: the text the match requests and the
    // summaries read.
    Flat,
    // Line breaks kept, blanks collapsed within lines and trimmed around them: the form the
    // quoted-part splitting reads.
    Lines,
    // Line breaks kept, at most one empty line in a row: the forwarded text.
    Paragraphs,
};

// HTML (or plain text) to text in one linear pass: "br" is a line break, a paragraph end a
// blank line, every other tag a blank; style, script, head and comments are dropped with
// their contents; entities are decoded once ("&amp;lt;" reads "&lt;").
[[nodiscard]] QString htmlToText(QStringView html, TextForm form = TextForm::Flat);

// Whether a body is markup rather than plain text.
[[nodiscard]] bool looksLikeHtml(QStringView body);
// A mail body as text: markup through htmlToText, plain text with only its whitespace
// normalised (an address in angle brackets is not a tag).
[[nodiscard]] QString bodyText(QStringView body, TextForm form = TextForm::Flat);

// The characters JavaScript's \s matches, which QRegularExpression's \s partly misses.
[[nodiscard]] bool isJsSpace(QChar c);

// One part of a mail body that quotes earlier mails, newest first.
struct QuotedPart
{
    QString content;
    QString senderName;  // from the part's quote header, else empty
    QString senderEmail;
    QString date;        // as the header wrote it
};

// Splits a body (HTML or text) before each quote header: Danish "Den 3. maj 2024 kl. 10.15
// skrev", else English "On … wrote:", else an Outlook "Fra: …" line over a "Sendt:" line.
// Headers and "Sendt fra min iPhone" are taken out of the parts; empty parts are dropped.
[[nodiscard]] QList<QuotedPart> splitQuotedParts(QStringView body);

// The whole calendar days between two moments in the machine's time zone: a mail of 23:00
// yesterday seen at 08:00 is one day old.
[[nodiscard]] qint64 calendarDaysBetween(const QDateTime &then, const QDateTime &now);
// A row's date: the time today (and for times ahead), "I går" / "Yesterday", the short
// weekday within a week, else day and short month.
[[nodiscard]] QString dayLabel(const QDateTime &received, const QDateTime &now, QStringView language);

// "Vs: " (English "Fwd: ") before a subject that has no forward prefix yet.
[[nodiscard]] QString forwardSubject(const QString &subject, QStringView language);
struct ForwardSource
{
    QString from;
    QString date;
    QString subject;
    QString body; // HTML or text
};
[[nodiscard]] QString forwardBody(const QString &message, const ForwardSource &source, QStringView language);

// An address as the forms accept it: something@something.something without blanks.
[[nodiscard]] bool isValidAddress(const QString &text);

// A file name safe to hand to the desktop: no control, direction-override or isolate
// characters, no folder separators, never empty.
[[nodiscard]] QString safeAttachmentName(const QString &name);
// A sender's text without the bidirectional controls (overrides, embeddings, isolates and
// marks) that would reorder what is shown: "doc\u202Efdp.exe" must not read "docexe.pdf".
[[nodiscard]] QString withoutBidiControls(QString text);
// "512 B", "1.5 KB", "2.0 MB" with the language's decimal mark.
[[nodiscard]] QString sizeText(qint64 bytes, QStringView language);

// The conversation navigator's buttons for `count` members with `current` shown: every
// member up to 9, beyond that the first, the last and the current one with up to two
// neighbours each side (never the first or last again). -1 stands where members are skipped.
[[nodiscard]] QList<int> navigatorEntries(int count, int current);

// The day a mail is about: the first date written in the subject, else in the body
// ("3. marts", "March 3, 2025", "3/3/2025", "2025-03-03"; a missing year is this year),
// else `today`. A date that does not exist, or lies before the first of January two
// years back, is passed over.
[[nodiscard]] QDate dayInMail(QStringView subject, QStringView body, QDate today);

// `text` cut to `limit` characters plus "…" (or `ellipsis`) when longer.
[[nodiscard]] QString cut(const QString &text, qsizetype limit, QStringView ellipsis = u"...");

} // namespace velko::mail
