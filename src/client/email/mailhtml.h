#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

namespace velko::mail {

// The look of the frame's document, from the design tokens of the current theme.
struct FrameStyle
{
    bool dark = false;
    QString text = QStringLiteral("#18181B");
    QString muted = QStringLiteral("#52525B");
    QString link = QStringLiteral("#4F46E5");
    QString border = QStringLiteral("#E4E4E7");
    QString fontFamily = QStringLiteral("Inter");
    // Tooltips of the quote toggle, in the interface language.
    QString showQuoted = QStringLiteral("Vis citeret tekst");
    QString hideQuoted = QStringLiteral("Skjul citeret tekst");
};

struct MailDocument
{
    QString html;          // the whole document for the frame
    bool hasQuotes = false;  // a "..." toggle was placed
    bool shortened = false;  // the mail was longer than the frame shows
    int removedImages = 0;   // tracking pixels and images from refused sources
};

// An untrusted mail body as a self-contained document: scripts, frames, forms, embedded
// objects, meta refreshes, base and link elements, event-handler attributes and every
// address outside http/https/mailto (links) or https/http/data/blob (images) are removed;
// tracking pixels are taken out before display; quoted text is collapsed behind a
// "..." toggle that works without scripts; a content policy that allows images and inline
// styles only, the base style sheet and, in dark mode, light text on a transparent page.
[[nodiscard]] MailDocument buildMailDocument(QStringView body, const FrameStyle &style);

// The markup without the document around it (what the tests read).
[[nodiscard]] MailDocument sanitizeMailHtml(QStringView body);

// Whether a link from a mail may be handed to the desktop: http, https, or mailto without
// attachment parameters.
[[nodiscard]] bool isOpenableLink(const QUrl &url);
// Whether the frame may fetch this address at all: images from http, https, data, blob.
[[nodiscard]] bool isAllowedImageSource(const QUrl &url);

// The view loads its document from one address, and an address may hold at most 2 MB with
// every byte outside letters, digits and "-._~" written as %XX: a mail's markup is cut to
// fit (within a text, not only between elements), with room left for the document around
// it, and an element that alone would take more than a quarter of it (an inline picture of
// megabytes) is left out.
inline constexpr qint64 MaxFrameBytes = 2 * 1024 * 1024 - 128 * 1024;
inline constexpr qint64 MaxInlineElementBytes = MaxFrameBytes / 4;
// What a text costs in that address.
[[nodiscard]] qint64 frameBytes(QStringView text);

} // namespace velko::mail
