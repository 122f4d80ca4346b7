#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// JSON and text helpers shared by the answer readers. They follow what the service's other
// clients do with the same bytes, so every client reads an answer the same way.
namespace velko::jsontext {

// Any JSON value, top-level scalars included ("42", "\"text\"", "null"). Invalid UTF-8 is
// read with replacement characters rather than refused. nullopt when the text is not JSON.
[[nodiscard]] std::optional<QJsonValue> parse(QByteArrayView json);

// An object, or nullopt for anything else (invalid JSON included); same UTF-8 leniency.
[[nodiscard]] std::optional<QJsonObject> parseObject(QByteArrayView json, QString *error = nullptr);

// Compact JSON text of a value; a string gives its quoted form.
[[nodiscard]] QString serialize(const QJsonValue &value);
[[nodiscard]] QByteArray serializeUtf8(const QJsonValue &value);

// A value as message text: strings as they are, everything else as JSON text.
[[nodiscard]] QString toText(const QJsonValue &value);

// Whether a value counts as given: not null, not false, not 0, not "".
[[nodiscard]] bool isTruthy(const QJsonValue &value);

// Trims the white space of the web's text rules: ASCII white space plus the Unicode
// spaces, line and paragraph separators and the byte-order mark.
[[nodiscard]] QStringView trimmed(QStringView text);
[[nodiscard]] bool isWhiteSpace(char16_t c);

// Drops a leading UTF-8 byte-order mark, which text decoding removes as well.
[[nodiscard]] QByteArrayView withoutBom(QByteArrayView bytes);

} // namespace velko::jsontext
