#pragma once

#include <QString>

namespace velko::draft {

// Removes the model's chatter around a generated text (notes about the rewriting, lead-ins,
// keyword blocks, tool markers, a subject line), folds runs of three or more line breaks
// to one blank line and trims. Linear in the length of the text.
[[nodiscard]] QString cleanDraftText(const QString &text);

// Line ends the way the expressions expect them: "\r\n", "\r", U+2028 and U+2029 become "\n".
[[nodiscard]] QString normalizeLineEnds(QString text);

// Trims the characters JavaScript's trim() removes (which include U+FEFF).
[[nodiscard]] QString trimmedText(const QString &text);

} // namespace velko::draft
