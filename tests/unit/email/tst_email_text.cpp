// The inbox's text rules: HTML to text, quoted parts, day labels, the conversation
// navigator, the day a mail talks about, the relationship panel's texts, forwarding, addresses,
// attachment names, thread rows, and the untrusted-markup cleaning with quote collapsing.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

#include "listemail.h"
#include "mailhtml.h"
#include "mailtext.h"
#include "relationshipview.h"

using namespace velko::mail;

namespace {

// Parses the bytes as JSON and returns the top-level object. Text that is malformed or is not an
// object gives an empty QJsonObject, so "{}" and a failed parse reach relationshipView the same
// way.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Turns each QuotedPart into "name|address|date|content" so a whole split can be compared as one
// QStringList. A part without a parsed header gives "|||content", which is the form of every first
// part in the data rows.
QStringList senders(const QList<QuotedPart> &parts)
{
    QStringList out;
    for (const QuotedPart &p : parts)
        out.append(p.senderName + u'|' + p.senderEmail + u'|' + p.date + u'|' + p.content);
    return out;
}

} // namespace

// Qt Test runs each private slot as one test. When a slot X has an X_data partner, X runs once per
// newRow, and QFETCH reads that row's columns by name and type.
class TestEmailText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Day labels count the days of this zone's calendar.
        qputenv("TZ", "Europe/Copenhagen");
        // Calls tzset after qputenv so the C runtime picks up the new TZ at once. Otherwise
        // local-time conversions could still use the zone the process started with, and the "UTC
        // time of the service read locally" row would depend on the machine.
        tzset();
    }

    void htmlToText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("text");
        // The column holds plain ints, so htmlToText casts them back with TextForm(form). The rows
        // show each form's effect: Flat puts everything on one line, Lines keeps line breaks, and
        // Paragraphs also keeps at most one empty line.
        const int flat = int(TextForm::Flat), lines = int(TextForm::Lines), paragraphs = int(TextForm::Paragraphs);
        QTest::newRow("tags are blanks, runs collapse") << "<b>Hej</b><i>med</i>  dig" << flat << "Hej med dig";
        // Entities decode in a single pass: "&amp;lt;b&amp;gt;" becomes "&lt;b&gt;" and is not
        // decoded again into a tag. The already-plain "&lt;i&gt;" becomes "<i>".
        QTest::newRow("entities decode once") << "&amp;lt;b&amp;gt; &lt;i&gt; &quot;x&quot; &#39;y&#39;" << flat
                                              << "&lt;b&gt; <i> \"x\" 'y'";
        // The named and numeric no-break spaces both become ordinary blanks. The hexadecimal and
        // decimal character references each become the letter they number, which is why "c" and
        // "A" end up with no blank between them.
        QTest::newRow("numeric and no-break entities") << "a&nbsp;b&#160;c&#x41;&#66;" << flat << "a b cAB";
        // Unrecognised entity names, and an ampersand with no entity after it, pass through
        // unchanged instead of being dropped.
        QTest::newRow("unknown entity stays") << "R&D &copy; &foo" << flat << "R&D &copy; &foo";
        // Expects head, style (in either case), script and comment elements to vanish together
        // with their contents. The two visible words are then joined by one blank.
        QTest::newRow("style, script, head and comments go with their contents")
            << "<head><title>T</title><style>p{color:red}</style></head><body><!-- hidden -->Synlig"
               "<script>var x = '<p>';</script><STYLE>.a{}</STYLE> tekst</body>"
            << flat << "Synlig tekst";
        // An opening script tag with no closing tag drops everything after it, rather than showing
        // the script's text.
        QTest::newRow("unclosed script drops the rest") << "før<script>alert(1) efter" << flat << "før";
        // The end of a tag is looked for outside quoted attribute values, so the '>' inside the
        // title does not end the tag early and leak "b\">" into the text.
        QTest::newRow("quoted > inside an attribute") << "<a title=\"a>b\">link</a>" << flat << "link";
        // A '<' or '>' that does not start a tag is kept as text. The spaces around them also
        // survive the collapsing of blank runs.
        QTest::newRow("a lone < is text") << "1 < 2 and 3 > 2" << flat << "1 < 2 and 3 > 2";
        // In Lines form a paragraph boundary gives one empty line and a br gives one line break.
        // The doubled blank inside the first paragraph still collapses to one.
        QTest::newRow("br and paragraphs in lines form") << "<p>Hej  Anna</p><p>Tak<br>for sidst</p>" << lines
                                                         << "Hej Anna\n\nTak\nfor sidst";
        QTest::newRow("divs end lines") << "<div>Linje 1</div><div>Linje 2</div>" << lines << "Linje 1\nLinje 2";
        // Blanks next to a line break are trimmed, so the blank after the br does not start the
        // next line with a space.
        QTest::newRow("blanks around line ends go") << "<b>Fra:</b> Jens<br> <b>Sendt:</b> i dag" << lines
                                                    << "Fra: Jens\nSendt: i dag";
        // CR LF, a lone CR and the Unicode line separator each become a single LF.
        QTest::newRow("line ends normalised") << "a\r\nb\rc\u2028d" << lines << "a\nb\nc\nd";
        // Four br in a row would give three empty lines; Paragraphs form keeps only one. The tabs
        // and the blank after them merge into one blank.
        QTest::newRow("paragraphs form keeps one empty line") << "a<br><br><br><br>b\t\t c" << paragraphs
                                                              << "a\n\nb c";
    }
    void htmlToText()
    {
        QFETCH(QString, html);
        QFETCH(int, form);
        QFETCH(QString, text);
        QCOMPARE(velko::mail::htmlToText(html, TextForm(form)), text);
    }

    // The expected results show that only something shaped like a known tag or a doctype counts as
    // HTML. A bare '<' in a comparison, "a<b", and an address in angle brackets do not count.
    void looksLikeHtml()
    {
        QVERIFY(velko::mail::looksLikeHtml(u"<p>Hej</p>"));
        QVERIFY(velko::mail::looksLikeHtml(u"Tekst<br>mere"));
        QVERIFY(velko::mail::looksLikeHtml(u"<!DOCTYPE html><html>"));
        QVERIFY(!velko::mail::looksLikeHtml(u"Pris < 100 kr og a<b"));
        QVERIFY(!velko::mail::looksLikeHtml(u"Skriv til <anna@firma.dk>"));
    }

    void quotedParts_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("parts"); // name|address|date|content
        // With no quote header the body comes back as one part with empty name, address and date
        // fields, and its text unchanged.
        QTest::newRow("no quote") << "Hej Anna\nTak for sidst." << QStringList{"|||Hej Anna\nTak for sidst."};
        // The header line itself is in no part. The text before it becomes the first part, the
        // sender splits into name and address, and the date keeps day, month, year and time but
        // loses "kl.".
        QTest::newRow("Danish header")
            << "Det lyder godt.\n\nDen 3. maj 2024 kl. 10.15 skrev Jens Holm <jens@holm.dk>:\nKan vi mødes?"
            << QStringList{"|||Det lyder godt.", "Jens Holm|jens@holm.dk|3. maj 2024 10.15|Kan vi mødes?"};
        // The expected date shows that a lower-case "den", a short month with its full stop, and a
        // colon in the time are all accepted and kept as written.
        QTest::newRow("Danish header, short month with full stop, any case")
            << "Ja.\nden 12. okt. 2023 kl. 9:05 skrev Anna <a@b.dk>:\nHar du tid?"
            << QStringList{"|||Ja.", "Anna|a@b.dk|12. okt. 2023 9:05|Har du tid?"};
        // Each header starts a new part, in the order the headers appear. In a reply chain that
        // order is newest first, so the result is own text, newer quote, older quote.
        QTest::newRow("two Danish quotes, newest first")
            << "C\nDen 2. maj 2024 kl. 10:00 skrev B <b@x.dk>:\nB\nDen 1. maj 2024 kl. 09:00 skrev A <a@x.dk>:\nA"
            << QStringList{"|||C", "B|b@x.dk|2. maj 2024 10:00|B", "A|a@x.dk|1. maj 2024 09:00|A"};
        // In this header form the name comes after "wrote", and only the address ends the header
        // at its colon. The rest of that line ("wrote:") becomes the first line of the quoted
        // content.
        QTest::newRow("English header of the settled form")
            << "Sounds good.\nOn 3 May 2024 wrote John Smith <john@smith.com>: wrote:\nCan we meet?"
            << QStringList{"|||Sounds good.", "John Smith|john@smith.com|3 May 2024|wrote:\nCan we meet?"};
        // Without an address the English header is not parsed into sender fields. A part still
        // begins at that line, but its fields are empty and the header line stays inside its
        // content.
        QTest::newRow("English header without an address stays in the part")
            << "Sounds good.\nOn Friday John wrote:\nOld" << QStringList{"|||Sounds good.", "|||On Friday John wrote:\nOld"};
        // In the common form the date is everything between "On " and the comma before the name,
        // weekday and "at" included. The header ends at "wrote:".
        QTest::newRow("English header of the common form")
            << "Fine.\nOn Mon, 3 Jun 2024 at 10:00, John Smith <john@smith.com> wrote:\nOld text"
            << QStringList{"|||Fine.", "John Smith|john@smith.com|Mon, 3 Jun 2024 at 10:00|Old text"};
        // A "wrote:" in the middle of a sentence, with no header form around it, leaves the whole
        // body as one unquoted part.
        QTest::newRow("'wrote:' inside prose does not split")
            << "We are planning on it, as John wrote: next week." << QStringList{"|||We are planning on it, as John wrote: next week."};
        // The HTML is turned into text before splitting. The sender comes from the "Fra:" line,
        // with its escaped angle brackets decoded, and the date from "Sendt:". The "Til:" and
        // "Emne:" lines appear in no part.
        QTest::newRow("Outlook block")
            << "<p>Svar her</p><p><b>Fra:</b> Jens Holm &lt;jens@holm.dk&gt;<br><b>Sendt:</b> 3. maj 2024 10:15<br>"
               "<b>Til:</b> Anna<br><b>Emne:</b> Tilbud</p><p>Gammel tekst</p>"
            << QStringList{"|||Svar her", "Jens Holm|jens@holm.dk|3. maj 2024 10:15|Gammel tekst"};
        // The mobile signature line is removed from both the own text and the quoted content. The
        // blank lines around it go too, so each part ends without trailing empty lines.
        QTest::newRow("iPhone signature goes")
            << "Fint\n\nSendt fra min iPhone\n\nDen 3. maj 2024 kl. 10.15 skrev Jens <j@h.dk>:\nOk?\nSendt fra min iPhone"
            << QStringList{"|||Fint", "Jens|j@h.dk|3. maj 2024 10.15|Ok?"};
        // A body that is only a signature gives an empty list, not one part with empty text.
        QTest::newRow("only a signature leaves nothing") << "Sendt fra min iPhone" << QStringList{};
        // Once a Danish header has been found, English headers are not split on. The English
        // header line stays inside the Danish quote's content together with what follows it.
        QTest::newRow("Danish wins over English")
            << "A\nDen 1. maj 2024 kl. 9:00 skrev X <x@y.dk>:\nB\nOn 1 May wrote Y <y@z.com>:\nC"
            << QStringList{"|||A", "X|x@y.dk|1. maj 2024 9:00|B\nOn 1 May wrote Y <y@z.com>:\nC"};
        // In an HTML body the quote header sits inside a div and the quoted text inside a
        // blockquote. After conversion the blockquote's text is the quote's whole content.
        QTest::newRow("HTML body") << "<div>Ja tak</div><div class=gmail_quote>Den 1. maj 2024 kl. 9.00 skrev "
                                      "Eva &lt;eva@x.dk&gt;:<br><blockquote>Vil du?</blockquote></div>"
                                   << QStringList{"|||Ja tak", "Eva|eva@x.dk|1. maj 2024 9.00|Vil du?"};
    }
    void quotedParts()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, parts);
        QCOMPARE(senders(splitQuotedParts(body)), parts);
    }

    // Long adversarial bodies: the bounded, anchored forms still find nothing wrong and
    // end (the figures are the benchmark's).
    void quotedPartsOnHugeBodies()
    {
        // About a million characters on one line that keep starting an English header and never
        // finish it. The expected single part shows that no header was found and that the call
        // returned.
        const QString oneLine = QString("On and on and on ").repeated(60000);
        QCOMPARE(splitQuotedParts(oneLine).size(), 1);
        // About 700,000 characters of repeated Outlook "Fra:" labels with no Sendt or other header
        // lines after them. The split is still expected to give one part.
        const QString manyFra = QString("Fra: x ").repeated(100000);
        QCOMPARE(splitQuotedParts(manyFra).size(), 1);
        // 40,000 copies of the 20-character start of a Danish header (800,000 characters) with no
        // "skrev" anywhere, so no header can complete.
        const QString danish = QString("Den 1. maj 2024 kl. ").repeated(40000);
        QCOMPARE(splitQuotedParts(danish).size(), 1);
    }

    void dayLabels_data()
    {
        QTest::addColumn<QDateTime>("received");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        const QTimeZone cph("Europe/Copenhagen");
        // The same fixed "now" is used for every row, so each label depends only on how many
        // calendar days lie between the two times.
        const QDateTime now(QDate(2024, 3, 14), QTime(8, 0), cph); // a Thursday
        // A time earlier on the same calendar day shows as hours and minutes.
        QTest::newRow("this morning") << QDateTime(QDate(2024, 3, 14), QTime(7, 5), cph) << now << "da" << "07:05";
        // Only nine hours earlier, but on the previous calendar day, so the label is "yesterday".
        // Days are counted by date, not by 24-hour spans.
        QTest::newRow("23:00 yesterday is yesterday") << QDateTime(QDate(2024, 3, 13), QTime(23, 0), cph) << now
                                                      << "da" << "I går";
        QTest::newRow("yesterday in English") << QDateTime(QDate(2024, 3, 13), QTime(9, 0), cph) << now << "en"
                                              << "Yesterday";
        // Two calendar days back shows the short weekday name, even when the time is late in the
        // evening.
        QTest::newRow("two days: weekday") << QDateTime(QDate(2024, 3, 12), QTime(23, 59), cph) << now << "en"
                                           << "Tue";
        // Six days back is still a weekday. In QLocale's numbering, 1 is Monday, so dayName(5) is
        // Friday, which is six days before the Thursday used as now.
        QTest::newRow("six days: weekday") << QDateTime(QDate(2024, 3, 8), QTime(12, 0), cph) << now << "da"
                                           << QLocale(QLocale::Danish).dayName(5, QLocale::ShortFormat);
        // Seven days back switches to day and short month. Danish puts a full stop after the day;
        // English writes day then month with no stop.
        QTest::newRow("a week: day and month, Danish") << QDateTime(QDate(2024, 3, 7), QTime(12, 0), cph) << now
                                                       << "da" << "7. " + QLocale(QLocale::Danish).monthName(3, QLocale::ShortFormat);
        QTest::newRow("a week: day and month, English") << QDateTime(QDate(2024, 3, 7), QTime(12, 0), cph) << now
                                                        << "en" << "7 Mar";
        // 23:30 in UTC is 00:30 at the zone's winter offset of one hour. The received time is
        // therefore read in local time, and it falls on the same day as now.
        QTest::newRow("UTC time of the service read locally")
            << QDateTime(QDate(2024, 3, 13), QTime(23, 30), QTimeZone::utc()) << now << "da" << "00:30";
        // A received time later than now, here the next day, is shown as a plain time instead of a
        // weekday or a date.
        QTest::newRow("a time ahead shows the time") << QDateTime(QDate(2024, 3, 15), QTime(9, 0), cph) << now
                                                     << "da" << "09:00";
    }
    void dayLabels()
    {
        QFETCH(QDateTime, received);
        QFETCH(QDateTime, now);
        QFETCH(QString, language);
        QFETCH(QString, label);
        // "now" is passed in, so the labels never depend on when the test actually runs.
        QCOMPARE(dayLabel(received, now, language), label);
    }

    // The navigator's buttons as the user reads them: member numbers, "…" for skipped ones.
    void navigator_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("buttons");
        // Zero members give no entries at all, and the joined string is empty.
        QTest::newRow("no conversation") << 0 << 0 << "";
        // Up to nine members, every one gets a button whatever the current index is.
        QTest::newRow("nine: every member") << 9 << 4 << "1 2 3 4 5 6 7 8 9";
        // The rows fit this rule: the first and last members are always shown, plus the members
        // within two of the current one. At index 0 that is indexes 0 to 2 and 9, printed as 1 2 3
        // … 10.
        QTest::newRow("ten, at the first") << 10 << 0 << "1 2 3 … 10";
        QTest::newRow("ten, at the last") << 10 << 9 << "1 … 8 9 10";
        // Index 5 shows indexes 3 to 7 (members 4 to 8). Members 2, 3 and 9 are skipped, which
        // gives one gap on each side.
        QTest::newRow("ten, in the middle") << 10 << 5 << "1 … 4 5 6 7 8 … 10";
        // Index 3 shows indexes 1 to 5, which touch the first member, so no gap marker comes
        // before them.
        QTest::newRow("neighbour of the first: nothing skipped before") << 12 << 3 << "1 2 3 4 5 6 … 12";
        QTest::newRow("second member") << 12 << 1 << "1 2 3 4 … 12";
        QTest::newRow("second to last") << 12 << 10 << "1 … 9 10 11 12";
        // Index 4 shows indexes 2 to 6, so only member 2 lies between the first member and the
        // window. Even that single member is replaced by "…" instead of its own button.
        QTest::newRow("one skipped is still marked") << 12 << 4 << "1 … 3 4 5 6 7 … 12";
        QTest::newRow("twenty, in the middle") << 20 << 10 << "1 … 9 10 11 12 13 … 20";
        // An index past the end is clamped to the last member, index 14. The window is then
        // indexes 12 to 14.
        QTest::newRow("current out of range reads as the last") << 15 << 40 << "1 … 13 14 15";
    }
    void navigator()
    {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(QString, buttons);
        QStringList shown;
        // A negative entry marks a skipped run and is shown as "…". Every other entry is a 0-based
        // index, shown plus one.
        for (const int entry : navigatorEntries(count, current))
            shown.append(entry < 0 ? QStringLiteral("…") : QString::number(entry + 1));
        QCOMPARE(shown.join(u' '), buttons);
    }

    // The calendar day view starts on the day a mail talks about; today is 14 March 2025.
    void dayInMail_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QDate>("day");
        // The reference day given to dayInMail. Rows with no usable date expect exactly this day
        // back.
        const QDate today(2025, 3, 14);
        QTest::newRow("nothing: today") << "Tilbud" << "Hej, ring gerne." << today;
        // A named-month date without a year takes the reference day's year.
        QTest::newRow("Danish, no year") << "Møde 3. april" << "" << QDate(2025, 4, 3);
        QTest::newRow("Danish without full stop, with year") << "" << "Kan vi ses 21 maj 2026?" << QDate(2026, 5, 21);
        // The day's full stop may be followed directly by the month name, with no blank between
        // them.
        QTest::newRow("Danish without a blank") << "" << "den 5.juni" << QDate(2025, 6, 5);
        QTest::newRow("Danish, capital month") << "" << "Levering 2. December 2025" << QDate(2025, 12, 2);
        // English dates are read in the "Month day, year" order.
        QTest::newRow("English with year") << "" << "Shall we meet on March 18, 2025?" << QDate(2025, 3, 18);
        QTest::newRow("English without year") << "" << "see you June 2" << QDate(2025, 6, 2);
        // Numeric dates are read day first, so 7/4 is the seventh day of the fourth month.
        // Slashes, dots and dashes all work as separators, as the next two rows show.
        QTest::newRow("day first with slashes") << "" << "Frist 7/4/2025" << QDate(2025, 4, 7);
        QTest::newRow("day first with dots") << "" << "Frist 07.04.2025" << QDate(2025, 4, 7);
        QTest::newRow("day first with dashes") << "" << "Frist 7-4-2025" << QDate(2025, 4, 7);
        // A four-digit year first, with dashes, is read as year, month, day.
        QTest::newRow("year first") << "" << "Dato: 2025-04-09" << QDate(2025, 4, 9);
        // The subject is searched before the body, and the first valid match wins, so the later
        // day in the body is ignored.
        QTest::newRow("subject before body") << "Besøg 2. maj" << "eller 9. maj" << QDate(2025, 5, 2);
        // Named-month dates are tried before numeric ones. The numeric date in the subject loses
        // to the named one in the body even though the subject is searched first.
        QTest::newRow("a Danish date wins over an earlier numeric one") << "Faktura 01/02/2025" << "Møde 10. marts"
                                                                        << QDate(2025, 3, 10);
        // An impossible date is skipped, and the search goes on to the next match instead of
        // stopping.
        QTest::newRow("31. februar does not exist: next date") << "31. februar" << "3. marts" << QDate(2025, 3, 3);
        // An impossible numeric date with nothing else to find falls back to the reference day.
        QTest::newRow("30/02 does not exist: today") << "" << "30/02/2025" << today;
        // The oldest accepted date is the first day of the year two years before the reference
        // year. One day earlier, as the next row shows, the date is passed over.
        QTest::newRow("two years back on 1 January is fine") << "" << "1. januar 2023" << QDate(2023, 1, 1);
        QTest::newRow("older is passed over") << "" << "31. december 2022" << today;
        // A date that is too old does not end the search. The next kind of date, here the
        // year-first form, is tried and used.
        QTest::newRow("a too old date falls through to the next kind") << "" << "12. maj 1999, ellers 2025-06-01"
                                                                      << QDate(2025, 6, 1);
        // A month name must stand as a whole word: "maj" at the start of a longer word is not
        // matched, so the later "12 marts" is used.
        QTest::newRow("month names inside words do not count") << "" << "5 majestæter, 12 marts" << QDate(2025, 3, 12);
        // Digits that belong to longer numbers are not read as day, month or year, so nothing
        // matches and the reference day is returned.
        QTest::newRow("digits inside longer numbers do not count") << "" << "Ordre 123/45/20251" << today;
    }
    void dayInMail()
    {
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QDate, day);
        QCOMPARE(velko::mail::dayInMail(subject, body, QDate(2025, 3, 14)), day);
    }

    // The relationship panel: who it is about and the contact data, from the given name, the
    // record and the customer in that order.
    void relationshipInfo_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("givenName");
        QTest::addColumn<QStringList>("shown"); // title, phone, company, first and last contact
        // The record has a contact name, company and phone, plus first and last email dates inside
        // communication_stats.
        const QString record = R"({"contact_name": "Jens K.", "contact_company": "Kristensen ApS", "phone": "11 22 33 44",
            "relationship_type": "client", "communication_stats": {"first_email_date": "2024-01-05T09:00:00Z", "last_email_date": "2024-03-02T09:00:00Z"}})";
        // The customer has an empty phone and a null last contact, so those two values must come
        // from the record or be shown as missing.
        const QString customer = R"({"name": "Jens Kristensen", "company": "Kristensen Ejendomme", "phone": "",
            "first_contact_at": "2023-11-20T10:00:00Z", "last_contact_at": null})";
        // The given name wins the title. The phone comes from the record because the customer's is
        // empty. Company and first contact come from the customer, and the last contact from the
        // record because the customer's is null.
        QTest::newRow("the given name and the customer's data win")
            << record << customer << "Jens" << QStringList{"Jens", "11 22 33 44", "Kristensen Ejendomme", "20. nov. 2023", "2. mar. 2024"};
        // With no customer and no given name, the record's contact name and company are used. Its
        // dates are shown in Danish as day, short month with a full stop, and year.
        QTest::newRow("the record's name, then its company")
            << record << "{}" << "" << QStringList{"Jens K.", "11 22 33 44", "Kristensen ApS", "5. jan. 2024", "2. mar. 2024"};
        // With only the customer, the empty phone shows the "not available" text and the null last
        // contact shows "-".
        QTest::newRow("only a customer") << "{}" << customer << ""
                                         << QStringList{"Jens Kristensen", "Ikke tilgængelig", "Kristensen Ejendomme", "20. nov. 2023", "-"};
        // A given name of only blanks counts as empty. When nothing else names the person, the
        // title falls back to the address.
        QTest::newRow("nothing known: the address") << "{}" << "{}" << "  "
                                                    << QStringList{"jens@k.dk", "Ikke tilgængelig", "Ikke tilgængelig", "-", "-"};
    }
    void relationshipInfo()
    {
        QFETCH(QString, record);
        QFETCH(QString, customer);
        QFETCH(QString, givenName);
        QFETCH(QStringList, shown);
        // The JSON strings are parsed back into objects. The address and the Danish language are
        // fixed for every row.
        const QVariantMap view = relationshipView(json(record.toUtf8().constData()), json(customer.toUtf8().constData()), "jens@k.dk", givenName, "da");
        const QStringList got{view.value("title").toString(), view.value("phone").toString(), view.value("company").toString(),
                              view.value("firstContact").toString(), view.value("lastContact").toString()};
        QCOMPARE(got, shown);
        // The subtitle is expected to be the address in every row, whoever the title names.
        QCOMPARE(view.value("subtitle").toString(), "jens@k.dk");
    }

    void relationshipRecord()
    {
        // One record that fills every section of the panel. The extra topics, the fourth "latest"
        // entry and the rule without a "rule" key test the limits and fallbacks.
        const QJsonObject record = json(R"({
            "relationship_type": "vendor", "relationship_subtype": "key_account", "contact_company": "Bygma",
            "contact_title": "Salgschef", "relationship_strength": 0.734, "sentiment_score": 0.25, "sentiment_trend": "improving",
            "communication_stats": {"total_emails_sent": 4, "total_emails_received": 9, "avg_emails_per_month": 2.25,
                                    "communication_gap_days": 12, "who_initiates_more": "them"},
            "last_interaction_summary": "Tilbud på tag", "last_interaction_direction": "outbound",
            "last_interaction_date": "2024-03-02T09:00:00Z",
            "shared_topics": [{"topic": "tag", "frequency": 3}, {"topic": "vinduer", "frequency": 1}, {"topic": "a"},
                              {"topic": "b"}, {"topic": "c"}, {"topic": "sjette"}],
            "known_colleagues": [{"name": "Eva"}, {"email": "ole@bygma.dk"}],
            "contact_facts": [{"fact_text": "Foretrækker telefon"}, {"subject": "Jens", "predicate": "works_at", "object_entity": "Bygma"}],
            "episodic_summary": {"total_interactions": 5, "accepted_unchanged": 2, "acceptance_rate": 0.4,
                                 "most_used_tools": ["faq_lookup", "calendar"],
                                 "latest": [{"email_subject": "Re: Tag", "similarity_score": 0.91}, {"email_subject": "2"},
                                            {"email_subject": "3"}, {"email_subject": "4"}]},
            "matching_rules": [{"rule": "Svar altid på dansk"}, {"when": "faktura"}]})");
        // Built with an empty customer and no given name, so only the record feeds the panel.
        const QVariantMap view = relationshipView(record, {}, "jens@bygma.dk", {}, "da");
        QVERIFY(view.value("known").toBool());
        // The "vendor" type maps to a Danish label and to the icon name "building".
        QCOMPARE(view.value("typeLabel").toString(), "Leverandør");
        QCOMPARE(view.value("typeIcon").toString(), "building");
        // Underscores in the subtype become blanks.
        QCOMPARE(view.value("subtype").toString(), "key account");
        // Company and title are joined with an em dash between blanks.
        QCOMPARE(view.value("role").toString(), "Bygma — Salgschef");
        // The strength 0.734 is shown as a whole percent: 73.4 rounds to "73 %".
        QCOMPARE(view.value("strength").toString(), "73 %");
        // The sentiment 0.25 is shown with a sign and one decimal, 0.25 rounding to 0.3, with the
        // Danish decimal comma.
        QCOMPARE(view.value("sentiment").toString(), "+0,3");
        QCOMPARE(view.value("trend").toString(), "Forbedres");
        QCOMPARE(view.value("sent").toInt(), 4);
        QCOMPARE(view.value("received").toInt(), 9);
        // 2.25 emails a month is shown with one decimal and a Danish comma: "2,3".
        QCOMPARE(view.value("perMonth").toString(), "2,3");
        QCOMPARE(view.value("gapDays").toInt(), 12);
        QCOMPARE(view.value("initiator").toString(), "De tager oftest initiativet");
        QCOMPARE(view.value("lastDirection").toString(), "Udgående");
        // Only the first five topics are kept. A count is added as "3x" only when the frequency is
        // above one, so a frequency of 1 shows the bare topic.
        QCOMPARE(view.value("topics").toStringList(), (QStringList{"tag 3x", "vinduer", "a", "b", "c"}));
        // A colleague is shown by name, or by email when there is no name.
        QCOMPARE(view.value("colleagues").toStringList(), (QStringList{"Eva", "ole@bygma.dk"}));
        // A fact with fact_text is shown as that text. Otherwise subject, predicate and object are
        // joined with blanks, and underscores in the predicate become blanks.
        QCOMPARE(view.value("facts").toStringList(), (QStringList{"Foretrækker telefon", "Jens works at Bygma"}));
        QCOMPARE(view.value("acceptanceRate").toString(), "40 %");
        // Tool names are joined with ", ", with underscores turned into blanks.
        QCOMPARE(view.value("tools").toString(), "faq lookup, calendar");
        const QVariantList latest = view.value("latest").toList();
        // Of the four latest entries only three are kept. The similarity 0.91 is shown as a whole
        // percent.
        QCOMPARE(latest.size(), 3);
        QCOMPARE(latest.first().toMap().value("similarity").toString(), "91 %");
        // A rule entry without a "rule" key is shown as its compact JSON text.
        QCOMPARE(view.value("rules").toStringList(), (QStringList{"Svar altid på dansk", R"({"when":"faktura"})"}));

        // No interactions: the episodic part has its empty text only; an unknown type reads so.
        const QVariantMap bare = relationshipView(json(R"({"relationship_type": "robotic", "episodic_summary": {"total_interactions": 0}})"),
                                                  {}, "x@y.dk", {}, "en");
        QCOMPARE(bare.value("typeLabel").toString(), "Unknown");
        QCOMPARE(bare.value("interactions").toInt(), 0);
        QVERIFY(!bare.contains("acceptanceRate"));
        // With no sentiment_trend and no who_initiates_more in the record, the English texts for a
        // stable trend and for the user reaching out first are expected.
        QCOMPARE(bare.value("trend").toString(), "Stable");
        QCOMPARE(bare.value("initiator").toString(), "You usually reach out first");
        // A failed or empty record is no relationship at all.
        QVERIFY(!relationshipView({}, {}, "x@y.dk", {}, "da").value("known").toBool());
    }

    void relationshipSentiment_data()
    {
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        // The rows place the colour bands: 0.3 and above is success, from -0.3 up to just under
        // 0.3 is warning, and below -0.3 is danger. The text has a sign and one decimal.
        QTest::newRow("0.3 is good") << 0.3 << "+0.3" << "success";
        QTest::newRow("just under") << 0.29 << "+0.3" << "warning"; // rounds for show, not for colour
        // Zero gets no plus sign and still shows one decimal.
        QTest::newRow("zero has no sign") << 0.0 << "0.0" << "warning";
        QTest::newRow("-0.3 is still amber") << -0.3 << "-0.3" << "warning";
        QTest::newRow("below is red") << -0.31 << "-0.3" << "danger";
    }
    void relationshipSentiment()
    {
        QFETCH(double, score);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        // Only a type and a score are given, so these two fields alone decide the sentiment text
        // and its tone.
        QJsonObject record{{"relationship_type", "client"}, {"sentiment_score", score}};
        const QVariantMap view = relationshipView(record, {}, "x@y.dk", {}, "en");
        QCOMPARE(view.value("sentiment").toString(), text);
        QCOMPARE(view.value("sentimentTone").toString(), tone);
    }

    void forwarding_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("forwarded");
        // Danish uses "Vs: ". English, and per the next rows also German, use "Fwd: ".
        QTest::newRow("Danish prefix") << "Tilbud" << "da" << "Vs: Tilbud";
        QTest::newRow("English prefix") << "Offer" << "en" << "Fwd: Offer";
        QTest::newRow("German reads English") << "Angebot" << "de" << "Fwd: Angebot";
        // A subject that already starts with a forward prefix, in any of these forms and in any
        // case, is returned unchanged whatever the language.
        QTest::newRow("FW: in capitals stays") << "FW: Tilbud" << "da" << "FW: Tilbud";
        QTest::newRow("vs: stays") << "vs: Tilbud" << "en" << "vs: Tilbud";
        QTest::newRow("Fwd: stays") << "Fwd: x" << "da" << "Fwd: x";
        // Only a prefix at the very start counts. "Fwd:" after "Re:" does not stop a new prefix
        // being added.
        QTest::newRow("prefix must lead") << "Re: Fwd: x" << "da" << "Vs: Re: Fwd: x";
    }
    void forwarding()
    {
        QFETCH(QString, subject);
        QFETCH(QString, language);
        QFETCH(QString, forwarded);
        QCOMPARE(forwardSubject(subject, language), forwarded);
    }

    void forwardBodies()
    {
        // A source with a sender, a date string, a subject and an HTML body. The body has a CR LF
        // between paragraphs, a no-break space, four br and two tabs.
        const ForwardSource source{"Jens <jens@holm.dk>", "3. maj 2024 10:15", "Tilbud",
                                   "<p>Hej</p>\r\n<p>Linje&nbsp;1<br><br><br><br>Linje\t\t2</p>"};
        // The own text is followed by two empty lines, then the separator and Danish labels. The
        // body is turned into text with one empty line at most: the four br give one gap, the
        // entity becomes a blank and the tabs merge.
        QCOMPARE(forwardBody("Se nedenfor", source, u"da"),
                 "Se nedenfor\n\n\n---------- Oprindelig besked ----------\nFra: Jens <jens@holm.dk>\n"
                 "Dato: 3. maj 2024 10:15\nEmne: Tilbud\n\nHej\n\nLinje 1\n\nLinje 2");
        // Own text of only blanks is left out, so the body starts with one newline before the
        // separator. The labels are English, but the date string passes through unchanged.
        QCOMPARE(forwardBody("  ", source, u"en"),
                 "\n---------- Original message ----------\nFrom: Jens <jens@holm.dk>\n"
                 "Date: 3. maj 2024 10:15\nSubject: Tilbud\n\nHej\n\nLinje 1\n\nLinje 2");
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        // The rows show the rules: blanks around the address are trimmed, exactly one "@" is
        // allowed, and the domain needs a dot that is not its last character. Blanks inside, a
        // no-break space included, make the address invalid.
        QTest::newRow("plain") << "anna@firma.dk" << true;
        QTest::newRow("trimmed") << "  anna@firma.dk\t" << true;
        QTest::newRow("sub-domain") << "a.b@mail.firma.co.uk" << true;
        QTest::newRow("no dot") << "anna@firma" << false;
        QTest::newRow("dot at the end only") << "anna@firma." << false;
        QTest::newRow("two @") << "a@b@c.dk" << false;
        QTest::newRow("blank inside") << "an na@firma.dk" << false;
        QTest::newRow("no-break space inside") << "anna@fir\u00A0ma.dk" << false;
        QTest::newRow("empty") << "" << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(isValidAddress(address), valid);
    }

    void attachmentNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("ordinary") << "Tilbud 2024.pdf" << "Tilbud 2024.pdf";
        // Direction overrides are removed outright, leaving the characters around them in stored
        // order.
        QTest::newRow("right-to-left override") << "invoice\u202Efdp.exe" << "invoicefdp.exe";
        // Isolates and direction marks are removed as well.
        QTest::newRow("isolates and marks") << "\u2066a\u2069\u200Fb\u200E.txt" << "ab.txt";
        // C0 control characters, the newline and the tab included, are removed without any
        // replacement, and so is the C1 control at 0x9B.
        QTest::newRow("control characters") << QString("a\nb\tc\u0007\u009B.txt") << "abc.txt";
        // Forward slashes become underscores while dots are kept, so a relative path becomes one
        // flat name.
        QTest::newRow("folders") << "../../etc/passwd" << ".._.._etc_passwd";
        // Backslashes are handled like forward slashes. The drive colon is kept.
        QTest::newRow("backslashes") << "C:\\x\\y.doc" << "C:_x_y.doc";
        // When nothing but removed characters and a trailing blank is left, the fixed name
        // "attachment" is returned.
        QTest::newRow("nothing left") << "\u202E\u0001 " << "attachment";
        // A name that is only dots also becomes "attachment".
        QTest::newRow("dots only") << ".." << "attachment";
    }
    void attachmentNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(safeAttachmentName(name), safe);
    }

    void sizes()
    {
        // Below 1024 bytes the size is a whole number of bytes. From 1024 it is KB with one
        // decimal, and the Danish form uses a decimal comma, as in 1536 bytes giving "1,5 KB".
        QCOMPARE(sizeText(0, u"en"), "0 B");
        QCOMPARE(sizeText(1023, u"en"), "1023 B");
        QCOMPARE(sizeText(1024, u"en"), "1.0 KB");
        QCOMPARE(sizeText(1536, u"da"), "1,5 KB");
        // One byte short of a MiB stays in KB: 1048575 / 1024 = 1023.999 shows as "1024.0 KB". So
        // the unit is chosen from the raw size before rounding.
        QCOMPARE(sizeText(1024 * 1024 - 1, u"en"), "1024.0 KB");
        // 104858 bytes is about 0.1 MiB, so 5 MiB plus that shows as "5.1 MB".
        QCOMPARE(sizeText(5 * 1024 * 1024 + 104858, u"en"), "5.1 MB");
        // cut keeps the first n characters and adds "..." only when the text is longer than n.
        QCOMPARE(cut("abcdef", 3), "abc...");
        QCOMPARE(cut("abc", 3), "abc");
    }

    void listEmailFallbacks()
    {
        // The numeric id is turned into the string "42". "from" fills fromEmail, and sender()
        // falls back to the address because there is no name. The first "to" entry becomes
        // toEmail, and the HTML body gives a plain-text preview.
        const ListEmail a = ListEmail::fromJson(json(R"({"id": 42, "from": "x@y.dk", "to": ["a@b.dk", "c@d.dk"],
            "body_text": "<p>Hej <b>Anna</b></p>", "tags": ["vip"], "thread_message_count": 3,
            "received_at": "2024-03-14T09:30:00Z", "source_email": "me@firma.dk"})"));
        QCOMPARE(a.id, "42");
        QCOMPARE(a.fromEmail, "x@y.dk");
        QCOMPARE(a.sender(), "x@y.dk");
        QCOMPARE(a.toEmail, "a@b.dk");
        QCOMPARE(a.labels, QStringList{"vip"});
        QCOMPARE(a.threadCount, 3);
        QCOMPARE(a.preview, "Hej Anna");
        QCOMPARE(a.receivedAt, QDateTime(QDate(2024, 3, 14), QTime(9, 30), QTimeZone::utc()));
        QVERIFY(a.sourceEmail.isEmpty()); // only the silent poll copies it
        // With the second argument true, source_email is copied into the result.
        QCOMPARE(ListEmail::fromJson(json(R"({"source_email": "me@firma.dk"})"), true).sourceEmail, "me@firma.dk");
        // The preview prefers summary over snippet and body.
        const ListEmail b = ListEmail::fromJson(json(R"({"summary": "Kort", "snippet": "Lang", "body": "x"})"));
        QCOMPARE(b.preview, "Kort");
        // The folder form takes the fallback subject, sender and time from its arguments when the
        // JSON lacks them. Its snippet goes into summary.
        const ListEmail folder = ListEmail::fromFolderResult(json(R"({"id": "f1", "snippet": "Uddrag"})"), "(Ingen emne)",
                                                             "Ukendt", QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()));
        QCOMPARE(folder.subject, "(Ingen emne)");
        QCOMPARE(folder.fromEmail, "Ukendt");
        QCOMPARE(folder.summary, "Uddrag");
        QVERIFY(folder.receivedAt.isValid());
    }

    void threadMembers()
    {
        // The row being expanded. Its subject and sender are the fallbacks for members that lack
        // their own.
        ListEmail row = ListEmail::fromJson(json(R"({"id": "1", "subject": "Tilbud", "from_email": "kunde@x.dk",
            "from_name": "Kunde", "thread_id": "t"})"));
        // The row's source address. Outgoing members are expected to get it as their sender.
        row.sourceEmail = "me@firma.dk";
        // Members come from the "emails" array. The thread id and the label used for the user's
        // own name are passed in.
        const QList<ListEmail> members = ListEmail::threadMembers(
            json(R"({"emails": [
                {"id": "1", "subject": "  ", "to_email": ["me@firma.dk"], "received_at": "2024-03-01T10:00:00Z"},
                {"id": "2", "direction": "outgoing", "to_emails": ["kunde@x.dk"], "cc": ["c@x.dk"],
                 "timestamp": "2024-03-02T10:00:00Z", "body_preview": "Svar"}]})"),
            row, "t", "Du");
        QCOMPARE(members.size(), 2);
        // The blank subject falls back to the row's subject, and the member without a sender takes
        // the row's sender. Its "to_email" array fills to.
        QCOMPARE(members[0].subject, "Tilbud");
        QCOMPARE(members[0].fromEmail, "kunde@x.dk");
        QCOMPARE(members[0].fromName, "Kunde");
        QCOMPARE(members[0].to, QStringList{"me@firma.dk"});
        // An outgoing member is sent by the row's source address under the given label. Its
        // recipient comes from to_emails and its snippet from body_preview.
        QCOMPARE(members[1].fromEmail, "me@firma.dk");
        QCOMPARE(members[1].fromName, "Du");
        QCOMPARE(members[1].toEmail, "kunde@x.dk");
        QCOMPARE(members[1].cc, QStringList{"c@x.dk"});
        QCOMPARE(members[1].snippet, "Svar");
        // Each member's threadCount is the number of members returned, and timestamp stands in
        // when received_at is missing.
        QCOMPARE(members[1].threadCount, 2);
        QCOMPARE(members[1].receivedAt.date(), QDate(2024, 3, 2));
    }

    void threadRows_data()
    {
        QTest::addColumn<QString>("mails");    // id:thread:day:thread_count, comma-separated
        QTest::addColumn<QString>("fetched");  // thread=ids fetched
        QTest::addColumn<QString>("rows");     // latest id/count/members per row
        // Mails without a thread id each form their own row, and rows are ordered newest first by
        // their day offset: 3, 2, 1.
        QTest::newRow("single mails sort by time") << "a::1:0,b::3:0,c::2:0" << "" << "b/1/b c/1/c a/1/a";
        // Mails sharing a thread form one row whose latest member is the newest. The row's members
        // are listed newest first, and the row sorts by that latest time.
        QTest::newRow("a thread gathers, newest first") << "a:t:1:0,b::2:0,c:t:3:0" << "" << "c/2/ca b/1/b";
        // A thread_count of 5 above the two loaded members is taken as the row's count, so a
        // larger server count wins.
        QTest::newRow("thread_count above the members wins") << "a:t:1:5,b:t:2:0" << "" << "b/5/ba";
        // A thread_count below the number of loaded members is ignored. The count of members
        // actually held is used instead.
        QTest::newRow("thread_count below the members loses") << "a:t:1:1,b:t:2:1" << "" << "b/2/ba";
        // The fetched specs are id:day with the thread taken from the key. Three fetched members
        // beat one loaded, so they replace it, sorted newest first (days 4, 2, 1), giving "xya"
        // and a count of 3.
        QTest::newRow("more fetched members replace the loaded")
            << "a:t:1:0" << "t=x:4,a:1,y:2" << "x/3/xya";
        // One fetched member is fewer than the two loaded, so the loaded members are kept.
        QTest::newRow("fewer fetched members do not") << "a:t:1:0,b:t:2:0" << "t=a:1" << "b/2/ba";
        // The "-" day leaves receivedAt invalid, and such a row is placed after every dated row.
        QTest::newRow("undated mails go last") << "a::-:0,b::1:0" << "" << "b/1/b a/1/a";
    }
    void threadRows()
    {
        QFETCH(QString, mails);
        QFETCH(QString, fetched);
        QFETCH(QString, rows);
        const QDateTime base(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
        // A spec from the mail list reads id:thread:day:count. A fetched spec, where thread is
        // non-null, reads id:day and takes its thread from the caller, with a count of 0.
        const auto make = [&](const QString &spec, const QString &thread) {
            const QStringList f = spec.split(u':');
            ListEmail e;
            e.id = f[0];
            // QStringList::value returns an empty string for a missing field, so short specs give
            // an empty thread or a count of 0 instead of going out of range.
            e.threadId = thread.isNull() ? f.value(1) : thread;
            const QString day = thread.isNull() ? f.value(2) : f.value(1);
            // Only a day other than "-" sets receivedAt; otherwise the QDateTime stays
            // default-constructed and invalid.
            if (day != u"-")
                e.receivedAt = base.addDays(day.toInt());
            e.threadCount = thread.isNull() ? f.value(3).toInt() : 0;
            return e;
        };
        QList<ListEmail> shown;
        for (const QString &spec : mails.split(u','))
            shown.append(make(spec, QString()));
        QHash<QString, QList<ListEmail>> members;
        if (!fetched.isEmpty()) {
            // The fetched column reads "thread=spec,spec,…": the text before '=' names the thread
            // and the rest is split into member specs.
            const QString thread = fetched.section(u'=', 0, 0);
            for (const QString &spec : fetched.section(u'=', 1).split(u','))
                members[thread].append(make(spec, thread));
        }
        QStringList out;
        // The set holds the threads marked as expanded. The check that follows expects the
        // expanded flag to be true exactly for rows of thread "t".
        for (const ThreadRow &row : groupThreadRows(shown, members, {QString("t")})) {
            QString ids;
            for (const ListEmail &e : row.emails)
                ids += e.id;
            out.append(row.latest().id + u'/' + QString::number(row.emailCount) + u'/' + ids);
            QCOMPARE(row.expanded, row.threadId == u"t");
        }
        QCOMPARE(out.join(u' '), rows);
    }

    // ---- Untrusted markup ----------------------------------------------------------------

    void hostileMarkup_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("absent");  // must not appear in the cleaned markup
        QTest::addColumn<QStringList>("present"); // must appear
        // Script elements are expected to go together with their contents, in any case and with or
        // without a src.
        QTest::newRow("script elements") << "<p>Hej</p><script>alert(1)</script><SCRIPT src=x.js></SCRIPT>"
                                         << QStringList{"script", "alert"} << QStringList{"<p>Hej</p>"};
        // Event-handler attributes vanish whatever their case or quoting. The unquoted src is
        // expected back in double quotes.
        QTest::newRow("event handlers") << "<div onclick=\"steal()\" OnMouseOver='x()' onload=y>Tekst</div><img src=https://a.dk/i.png onerror=z()>"
                                        << QStringList{"onclick", "steal", "onmouseover", "onload", "onerror"}
                                        << QStringList{"Tekst", "src=\"https://a.dk/i.png\""};
        QTest::newRow("frames and objects") << "<iframe src=https://evil.test></iframe><object data=x></object><embed src=y><frameset></frameset>ok"
                                            << QStringList{"iframe", "object", "embed", "evil", "frameset"} << QStringList{"ok"};
        // Form controls and the action address go, but the text inside the form stays.
        QTest::newRow("forms") << "<form action=https://evil.test/post><input name=pw><button>Send</button>Tekst</form>"
                               << QStringList{"form", "input", "button", "evil", "action"} << QStringList{"Tekst"};
        QTest::newRow("meta refresh, base and link") << "<meta http-equiv=refresh content=\"0;url=https://evil.test\"><base href=https://evil.test/>"
                                                        "<link rel=stylesheet href=https://evil.test/a.css>Hej"
                                                     << QStringList{"meta", "refresh", "base", "link", "evil"} << QStringList{"Hej"};
        // javascript:, its entity-encoded spelling, file: and data: links are removed. http(s)
        // links stay, and mailto stays unless it carries an attach parameter.
        QTest::newRow("link schemes") << "<a href=\"javascript:alert(1)\">a</a><a href=\"&#106;avascript:x\">b</a>"
                                         "<a href=file:///etc/passwd>c</a><a href=\"data:text/html,<script>\">d</a>"
                                         "<a href=\"https://velko.dk/x\">e</a><a href=\"mailto:a@b.dk?attach=/etc/passwd\">f</a>"
                                         "<a href=\"mailto:a@b.dk?subject=Hej\">g</a>"
                                      << QStringList{"javascript", "avascript", "file:", "data:", "attach"}
                                      << QStringList{"href=\"https://velko.dk/x\"", "href=\"mailto:a@b.dk?subject=Hej\""};
        // Image sources with file:, cid: or non-image data are removed, while a PNG data image is
        // kept.
        QTest::newRow("image sources") << "<img src=file:///etc/x.png><img src=cid:abc><img src=\"data:image/png;base64,AAAA\">"
                                          "<img src=\"data:text/html;base64,AAAA\">"
                                       << QStringList{"file:", "cid:", "text/html"} << QStringList{"data:image/png"};
        // @import, any remote url(), javascript: and file: in CSS, and expression() are removed
        // from both style elements and style attributes. A data-image url() remains.
        QTest::newRow("CSS addresses") << "<style>@import url(https://evil.test/a.css); @font-face { src: url(https://evil.test/f.woff) }"
                                          " .a { background: url('javascript:x') } .b { background: url(data:image/png;base64,AAAA) }</style>"
                                          "<div style=\"background-image: url(file:///x); width: expression(alert(1))\">x</div>"
                                       << QStringList{"@import", "evil.test", "javascript", "file:", "expression("}
                                       << QStringList{"url(data:image/png;base64,AAAA)"};
        // A remote picture in a style reaches the sender without passing the pixel rule.
        QTest::newRow("remote CSS url() forms")
            << "<style>.a{background:url(https://t.test/1.gif)} .b{background:URL( \"http://t.test/2.gif\" )}"
               " .c{background:u\\72 l(https://t.test/3.gif)} .d{background:u/**/rl(https://t.test/4.gif)}"
               " .e{background:-webkit-image-set(\"https://t.test/5.gif\" 1x)} .f{list-style:url('https://t.test/6.gif)')}"
               " .g{background:\\75\\72\\6c(//t.test/7.gif)}</style>"
               "<div style=\"background:url(https://t.test/8.gif)\">x</div><td background=\"https://t.test/9.gif\">y</td>"
               "<p style='background:image-set(\"https://t.test/10.gif\" 1x)'>z</p>"
            << QStringList{"t.test"} << QStringList{"x", "y", "z"};
        // An escaped sequence inside a CSS string must not come out as a closing style tag
        // followed by an image tag.
        QTest::newRow("escaped CSS cannot close the style element")
            << "<style>.a{content:\"\\3c/style\\3e\\3cimg src=https://t.test/x.gif\\3e\"}</style><p>ok</p>"
            << QStringList{"</style><img", "<img"} << QStringList{"ok"};
        // An open quote swallows the rest of the mail; written back it would be sent away.
        QTest::newRow("dangling single quote") << "<p>Hej</p><img src='https://t.test/?q=<p>Kode: 1234</p><p>Mvh Anna</p>"
                                               << QStringList{"t.test", "1234", "Anna"} << QStringList{"<p>Hej</p>"};
        // Text after an unclosed double quote is dropped along with the tag.
        QTest::newRow("dangling double quote") << "Hej<div title=\"x\"><img src=\"https://t.test/?q=hemmelig tekst"
                                               << QStringList{"t.test", "hemmelig"} << QStringList{"Hej"};
        // A tag cut off by the end of the body is dropped instead of completed.
        QTest::newRow("unfinished tag") << "Hej<img src=https://t.test/x.gif" << QStringList{"t.test", "<img"}
                                        << QStringList{"Hej"};
        // Image addresses holding markup characters, line breaks or escaped brackets are dropped.
        // An ordinary address is kept.
        QTest::newRow("image address with markup or line breaks")
            << "<img src='https://t.test/a?<p>x'><img src=\"https://t.test/b\nKode\"><img src=\"https://t.test/c?&lt;b&gt;\">"
               "<img src=https://img.test/ok.png>"
            << QStringList{"t.test"} << QStringList{"img.test/ok.png"};
        // Images sized 1 or 0 or hidden with display:none are removed. A normally sized image is
        // kept.
        QTest::newRow("tracking pixels go before display")
            << "<img src=https://t.test/o.gif width=1 height=1><img src=https://t.test/p.gif style=\"display:none\">"
               "<img src=https://t.test/q.gif height=\"0\"><img src=https://img.test/logo.png width=120>"
            << QStringList{"o.gif", "p.gif", "q.gif"} << QStringList{"logo.png"};
        // Unclosed elements are closed in reverse order of opening at the end of the markup.
        QTest::newRow("unclosed tags") << "<div><p><b>Hej<i>med<table><tr><td>dig" << QStringList{}
                                       << QStringList{"Hej", "med", "dig", "</td></tr></table></i></b></p></div>"};
        // A comment, and any markup inside it, is removed, and so is the doctype.
        QTest::newRow("comments and doctype") << "<!DOCTYPE html><!-- <script>x</script> -->Hej" << QStringList{"script", "DOCTYPE"}
                                              << QStringList{"Hej"};
        // Escaped text stays escaped and is never turned into live markup.
        QTest::newRow("text that looks like markup stays text") << "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"
                                                                << QStringList{"<script"} << QStringList{"&lt;script&gt;"};
        // A body that is not HTML is escaped and wrapped with a pre-wrap style, so its line breaks
        // still show.
        QTest::newRow("plain text is escaped") << "Pris < 100 kr\nSkriv til <anna@firma.dk>"
                                               << QStringList{"<anna"} << QStringList{"white-space: pre-wrap", "&lt;anna@firma.dk&gt;"};
    }
    void hostileMarkup()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, present);
        // Absent strings are checked without regard to case, so a capitalised leftover still
        // fails. Present strings must match exactly.
        const QString html = sanitizeMailHtml(body).html;
        for (const QString &text : absent)
            QVERIFY2(!html.contains(text, Qt::CaseInsensitive), qPrintable(text + u" in " + html));
        for (const QString &text : present)
            QVERIFY2(html.contains(text), qPrintable(text + u" not in " + html));
    }

    void deepAndHugeMarkupEnds()
    {
        // 200,000 nested divs must still give a document, and the text at the bottom must survive.
        const MailDocument deep = sanitizeMailHtml(QString(QString("<div>").repeated(200000) + "bund"));
        QVERIFY(deep.html.contains(u"bund"));
        // 200,000 paragraphs exceed the frame limit, so the result must be marked shortened and
        // stay within 64 bytes of MaxFrameBytes.
        const MailDocument many = sanitizeMailHtml(QString("<p>afsnit</p>").repeated(200000));
        QVERIFY(many.shortened);
        QVERIFY(frameBytes(many.html) <= MaxFrameBytes + 64);
        // Past what is read at all (a mail of tens of megabytes): still a whole start.
        const MailDocument vast = sanitizeMailHtml(QString("<p>afsnit</p>").repeated(800000));
        QVERIFY(vast.shortened);
        QVERIFY(vast.html.startsWith(u"<p>afsnit</p><p>afsnit</p>"));
        QVERIFY(frameBytes(vast.html) <= MaxFrameBytes + 64);
        // 1.6 million lines of plain text, about 9.6 million characters. The result is shortened,
        // but its line breaks are kept between whole lines.
        const MailDocument vastText = sanitizeMailHtml(QString("linje\n").repeated(1600000));
        QVERIFY(vastText.shortened);
        QVERIFY(vastText.html.contains(u"linje\nlinje"));
    }

    // What the view can load is counted as its address counts it: a body that is one text,
    // one long paragraph, non-Latin text or an inline picture of megabytes is cut (or the
    // picture left out) so that the whole document still fits in 2 MB.
    void bodiesFitTheFrameAddress_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<int>("removed");
        // One text node of about 19 million characters. It must be cut inside the text and still
        // begin with its first words.
        QTest::newRow("one text node") << QString("<html><body>Hej " + QString("tekst ").repeated(3 * 1024 * 1024) + "</body></html>")
                                       << "Hej tekst" << 0;
        // A single paragraph of 20 MiB of one letter tests cutting inside one element.
        QTest::newRow("one long paragraph") << QString("<p>Start " + QString("x").repeated(20 * 1024 * 1024) + "</p>") << "<p>Start x" << 0;
        // Characters that take several bytes each in UTF-8, one of them outside the basic plane,
        // so the byte count is well above the character count. The cut must respect the byte
        // limit.
        QTest::newRow("non-Latin newsletter")
            << QString("<h1>\u041D\u043E\u0432\u043E\u0441\u0442\u0438</h1>"
                       + QString("<p>\u041F\u0440\u0438\u0432\u0435\u0442 \u6F22\u5B57 \U0001F600 </p>").repeated(200000))
            << "<h1>\u041D\u043E\u0432" << 0;
        // A 3 MiB data image is left out and counted in removedImages. The paragraph before it
        // stays.
        QTest::newRow("3 MB inline image")
            << QString("<p>Se billedet</p><img src=\"data:image/png;base64," + QString("A").repeated(3 * 1024 * 1024) + "\"><p>Mvh</p>")
            << "<p>Se billedet</p>" << 1;
    }
    void bodiesFitTheFrameAddress()
    {
        QFETCH(QString, body);
        QFETCH(QString, starts);
        QFETCH(int, removed);
        const MailDocument doc = buildMailDocument(body, FrameStyle());
        // The limit is 2 MiB less 16 KiB, that is 2,080,768 bytes, measured by frameBytes.
        QVERIFY2(frameBytes(doc.html) < 2 * 1024 * 1024 - 16 * 1024, qPrintable(QString::number(frameBytes(doc.html))));
        // The text after the body wrapper's opening tag, which is where the mail's own content
        // starts.
        const QString inner = doc.html.section(QString("<div class=\"velko-body\">"), 1);
        QVERIFY2(inner.startsWith(starts), qPrintable(inner.left(80)));
        QCOMPARE(doc.removedImages, removed);
        // Even a cut document must end by closing the wrapper div, body and html.
        QVERIFY(doc.html.endsWith(u"</div></body></html>"));
    }

    void quoteCollapsing_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<QString>("visible"); // text before the toggle
        // 44 characters long. The "short blockquote stays" row uses a 10-character quote, so the
        // collapsing threshold lies between these two lengths.
        const QString longText = "Dette er en lang citeret tekst fra tidligere";
        QTest::newRow("blockquote") << "Svar<blockquote>" + longText + "</blockquote>" << true << "Svar";
        QTest::newRow("short blockquote stays") << "Svar<blockquote>kort citat</blockquote>" << false << "";
        QTest::newRow("gmail_quote") << "Svar<div class=\"gmail_quote\">" + longText + "</div>" << true << "Svar";
        QTest::newRow("gmail_extra") << "Svar<div class=\"x gmail_extra\">" + longText + "</div>" << true << "Svar";
        QTest::newRow("yahoo_quoted") << "Svar<div class=yahoo_quoted>" + longText + "</div>" << true << "Svar";
        QTest::newRow("divRplyFwdMsg") << "Svar<div id=divRplyFwdMsg>" + longText + "</div>" << true << "Svar";
        QTest::newRow("appendonsend") << "Svar<div id=appendonsend>" + longText + "</div>" << true << "Svar";
        QTest::newRow("moz-cite-prefix") << "Svar<div class=moz-cite-prefix>" + longText + "</div>" << true << "Svar";
        QTest::newRow("name=quote") << "Svar<div name=quote>" + longText + "</div>" << true << "Svar";
        // A class holding "Quote" with a capital Q is not collapsed. The next row's lower-case
        // "quote" is, so this class match is case-sensitive.
        QTest::newRow("class containing quote") << "Svar<div class=\"OutlookQuoteBlock\">" + longText + "</div>" << false << "";
        QTest::newRow("class containing lower-case quote") << "Svar<div class=\"myquoteblock\">" + longText + "</div>"
                                                           << true << "Svar";
        // A text line in the "On … wrote:" form starts a collapsed quote even without any quote
        // markup.
        QTest::newRow("On … wrote: text") << "<p>Svar</p><p>On Mon, 3 Jun 2024, Jens wrote:</p><p>" + longText + "</p>"
                                          << true << "Svar";
        QTest::newRow("Den … skrev: text") << "<p>Svar</p><div>Den 3. maj 2024 kl. 10.15 skrev Jens:</div><div>gl</div>"
                                           << true << "Svar";
        // A line starting "Fra:" or "From:" also begins the quote, here inside plain paragraphs
        // and a span.
        QTest::newRow("Fra: text") << "<p>Svar</p><p>Fra: Jens Holm</p><p>gl</p>" << true << "Svar";
        QTest::newRow("From: text") << "<p>Svar</p><span>From: Jens</span>" << true << "Svar";
        QTest::newRow("Am … schrieb: text") << "<p>Antwort</p><p>Am 3. Mai 2024 schrieb Jens:</p>" << true << "Antwort";
        QTest::newRow("forwarded dashes") << "<p>Se her</p><div>----- Forwarded message -----</div>" << true << "Se her";
        QTest::newRow("Danish forwarded dashes") << "<p>Se her</p><div>---------- Videresendt besked</div>" << true << "Se her";
        // "Fra" without a colon does not count, so an ordinary sentence starting with it is not
        // collapsed.
        QTest::newRow("no quote") << "<p>Bare en mail</p><p>Fra og med i morgen</p>" << false << "";
    }
    void quoteCollapsing()
    {
        QFETCH(QString, body);
        QFETCH(bool, collapsed);
        QFETCH(QString, visible);
        const MailDocument doc = buildMailDocument(body, FrameStyle());
        QCOMPARE(doc.hasQuotes, collapsed);
        QCOMPARE(doc.html.contains(u"velko-quoted\""), collapsed);
        if (collapsed) {
            // Takes the HTML before the toggle's class attribute, then everything after the body
            // wrapper marker. The next line skips the rest of that tag before turning it into
            // text.
            const QString before = doc.html.section(QString("class=\"velko-toggle\""), 0, 0).section(QString("velko-body"), 1);
            QCOMPARE(velko::mail::htmlToText(before.mid(before.indexOf(u'>') + 1)), visible);
            // The toggle shows "..." and carries the title "Vis citeret tekst".
            QVERIFY(doc.html.contains(u"title=\"Vis citeret tekst\">...</span>"));
        }
    }

    void documentCarriesPolicyAndTheme()
    {
        // A dark style with its own text colour. The next checks expect that colour forced with
        // !important over a transparent background.
        FrameStyle dark;
        dark.dark = true;
        dark.text = "#F4F4F5";
        const QString html = buildMailDocument(u"<p>Hej</p>", dark).html;
        QVERIFY(html.contains(u"Content-Security-Policy"));
        // The policy allows no sources by default. Images may come from http(s), data and blob,
        // and only inline styles are allowed.
        QVERIFY(html.contains(u"default-src 'none'; img-src https: http: data: blob:; style-src 'unsafe-inline'"));
        QVERIFY(html.contains(u"color: #F4F4F5 !important; background-color: transparent !important"));
        QVERIFY(html.contains(u"line-height: 1.7"));
        // The default style has no dark override, so "transparent !important" must not appear.
        QVERIFY(!buildMailDocument(u"<p>Hej</p>", FrameStyle()).html.contains(u"transparent !important"));
    }

    void linkAndImageRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::addColumn<bool>("image");
        // http and https are both openable and allowed as image sources.
        QTest::newRow("https") << "https://velko.dk/a" << true << true;
        QTest::newRow("http") << "http://velko.dk/a" << true << true;
        // mailto opens but is never an image source. The following rows show that a query key
        // starting with "attach" blocks it, whatever its case, percent-encoding, leading blank or
        // trailing plus.
        QTest::newRow("mailto") << "mailto:anna@firma.dk?subject=Hej" << true << false;
        QTest::newRow("mailto with attachment") << "mailto:anna@firma.dk?Attachment=/home/x" << false << false;
        QTest::newRow("mailto with encoded blank before attach") << "mailto:anna@firma.dk?%20attach=/etc/passwd" << false << false;
        QTest::newRow("mailto with encoded attach key") << "mailto:anna@firma.dk?%61ttach=/etc/passwd" << false << false;
        QTest::newRow("mailto with trailing blank and plus") << "mailto:a@b.dk?subject=x&ATTACH+=/etc/passwd" << false << false;
        QTest::newRow("mailto with attachments") << "mailto:a@b.dk?attachments=/etc/passwd" << false << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
        QTest::newRow("file") << "file:///etc/passwd" << false << false;
        // Data and blob URLs are allowed only as image sources and are never openable, and a data
        // URL must be an image type.
        QTest::newRow("data image") << "data:image/gif;base64,R0lGOD" << false << true;
        QTest::newRow("data html") << "data:text/html,<b>" << false << false;
        QTest::newRow("blob") << "blob:https://x.test/1" << false << true;
        // An app-specific scheme is neither openable nor an image source.
        QTest::newRow("velko deep link") << "velko://auth/callback" << false << false;
        // An https URL with an empty host is rejected for both uses.
        QTest::newRow("no host") << "https:///x" << false << false;
    }
    void linkAndImageRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QFETCH(bool, image);
        QCOMPARE(isOpenableLink(QUrl(url)), openable);
        QCOMPARE(isAllowedImageSource(QUrl(url)), image);
    }

    // Direction controls in a sender's texts reorder what is shown ("doc\u202Efdp.exe"
    // reads "docexe.pdf"): every place that builds a mail for display drops them.
    void bidiControlsAreDropped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("override in subject") << "subject" << QString::fromUtf16(u"Faktura \u202Efdp.exe") << "Faktura fdp.exe";
        QTest::newRow("embedding in sender name") << "from_name" << QString::fromUtf16(u"\u202BAnna\u202C Holm") << "Anna Holm";
        QTest::newRow("isolates and marks") << "from_name" << QString::fromUtf16(u"\u2067Ali\u2069\u200F\u200E\u061C") << "Ali";
        QTest::newRow("sender address") << "from_email" << QString::fromUtf16(u"anna@\u202Ekd.mrif") << "anna@kd.mrif";
        // Right-to-left letters are not direction controls, so Arabic text passes through
        // unchanged.
        QTest::newRow("Arabic text stays") << "subject" << QString::fromUtf16(u"\u0645\u0631\u062D\u0628\u0627") << QString::fromUtf16(u"\u0645\u0631\u062D\u0628\u0627");
    }
    void bidiControlsAreDropped()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        // A minimal record with only an id and the field under test. The same value then goes
        // through every builder.
        const QJsonObject record{{"id", 1}, {field, value}};
        // The list, search and thread-member builders must all give the same cleaned text. The
        // last two checks apply the same expectation to the attachment-name cleaner and to
        // withoutBidiControls.
        const ListEmail list = ListEmail::fromJson(record, true);
        const ListEmail search = ListEmail::fromSearchResult(record);
        const ListEmail member = ListEmail::fromThreadMessage(record, ListEmail(), "t", 2, "Du");
        const auto read = [&](const ListEmail &e) {
            return field == u"subject" ? e.subject : field == u"from_name" ? e.fromName : e.fromEmail;
        };
        QCOMPARE(read(list), shown);
        QCOMPARE(read(search), shown);
        QCOMPARE(read(member), shown);
        QCOMPARE(safeAttachmentName(value), shown);
        QCOMPARE(withoutBidiControls(value), shown);
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so no display is needed. The .moc include is
// needed because a Q_OBJECT class is declared inside this .cpp file.
QTEST_GUILESS_MAIN(TestEmailText)
#include "tst_email_text.moc"
