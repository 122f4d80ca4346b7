#pragma once

#include <QString>

namespace velko::i18n {

// The text of an error-message key ("timeout", "server_error", …) in a language, else in
// English, else in Danish. An unknown key gives the "generic_error" text in the language,
// else in Danish.
[[nodiscard]] QString getErrorMessage(const QString &key, QStringView language = u"da");

// The error-message key that a raw error text (from the service or the network) maps to;
// empty when the text is short and plain enough to be shown as it is.
[[nodiscard]] QString errorMessageKey(const QString &text);

// The user-facing message for a raw error text. Never fails: every input gives a text.
[[nodiscard]] QString mapErrorMessage(const QString &text, QStringView language = u"da");

} // namespace velko::i18n
