#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velko {

// The shape a command argument must have. Records list their required text fields; fields
// beyond those are ignored.
struct ArgSpec
{
    enum class Kind {
        Text,         // a JSON string
        OptionalText, // a JSON string, null, or absent
        Bool,
        ByteArray,    // an array of whole numbers 0-255
        TextRecord,   // an object whose named fields are all strings
    };

    QString name;
    Kind kind = Kind::Text;
    QStringList fields; // for TextRecord: required fields, in order
    QStringList optionalFields; // for TextRecord: fields that may be absent or null

    static ArgSpec text(QString n) { return {std::move(n), Kind::Text, {}, {}}; }
    static ArgSpec optionalText(QString n) { return {std::move(n), Kind::OptionalText, {}, {}}; }
    static ArgSpec boolean(QString n) { return {std::move(n), Kind::Bool, {}, {}}; }
    static ArgSpec bytes(QString n) { return {std::move(n), Kind::ByteArray, {}, {}}; }
    static ArgSpec record(QString n, QStringList required, QStringList optional = {})
    {
        return {std::move(n), Kind::TextRecord, std::move(required), std::move(optional)};
    }
};

// The error text that rejects the call, or nothing when every argument fits.
[[nodiscard]] std::optional<QString> checkArguments(const QString &command,
                                                    const std::vector<ArgSpec> &specs,
                                                    const QJsonObject &args);

// Reads a checked byte array argument.
[[nodiscard]] QByteArray bytesFromJson(const QJsonValue &value);

} // namespace velko
