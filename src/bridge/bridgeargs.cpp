#include "bridgeargs.h"

#include <QJsonArray>

#include <cmath>

namespace velko {

namespace {

QString argumentError(const QString &command, const QString &arg, const QString &why)
{
    return QStringLiteral("Invalid argument '%1' for command '%2': %3").arg(arg, command, why);
}

QString typeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

std::optional<QString> checkBytes(const QJsonValue &value)
{
    if (!value.isArray())
        return QStringLiteral("expected an array of integers 0-255, got %1").arg(typeName(value));
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (!item.isDouble())
            return QStringLiteral("element %1 is %2, expected an integer 0-255").arg(i).arg(typeName(item));
        const double d = item.toDouble();
        // 1.5 is not a byte; truncating it would silently change the file.
        if (!std::isfinite(d) || std::floor(d) != d)
            return QStringLiteral("element %1 is not a whole number").arg(i);
        if (d < 0 || d > 255)
            return QStringLiteral("element %1 (%2) is outside 0-255").arg(i).arg(d);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> checkArguments(const QString &command, const std::vector<ArgSpec> &specs,
                                      const QJsonObject &args)
{
    for (const ArgSpec &spec : specs) {
        const QJsonValue value = args.value(spec.name);
        const bool absent = value.isUndefined();
        switch (spec.kind) {
        case ArgSpec::Kind::Text:
            if (absent)
                return argumentError(command, spec.name, QStringLiteral("missing required argument"));
            if (!value.isString())
                return argumentError(command, spec.name, QStringLiteral("expected a string, got %1").arg(typeName(value)));
            break;
        case ArgSpec::Kind::OptionalText:
            if (!absent && !value.isNull() && !value.isString())
                return argumentError(command, spec.name, QStringLiteral("expected a string or null, got %1").arg(typeName(value)));
            break;
        case ArgSpec::Kind::Bool:
            if (absent)
                return argumentError(command, spec.name, QStringLiteral("missing required argument"));
            if (!value.isBool())
                return argumentError(command, spec.name, QStringLiteral("expected a boolean, got %1").arg(typeName(value)));
            break;
        case ArgSpec::Kind::ByteArray:
            if (absent)
                return argumentError(command, spec.name, QStringLiteral("missing required argument"));
            if (auto why = checkBytes(value))
                return argumentError(command, spec.name, *why);
            break;
        case ArgSpec::Kind::TextRecord: {
            if (absent)
                return argumentError(command, spec.name, QStringLiteral("missing required argument"));
            if (!value.isObject())
                return argumentError(command, spec.name, QStringLiteral("expected an object, got %1").arg(typeName(value)));
            const QJsonObject record = value.toObject();
            for (const QString &field : spec.fields) {
                const QJsonValue f = record.value(field);
                if (f.isUndefined())
                    return argumentError(command, spec.name, QStringLiteral("missing field '%1'").arg(field));
                if (!f.isString())
                    return argumentError(command, spec.name,
                                         QStringLiteral("field '%1' must be a string, got %2").arg(field, typeName(f)));
            }
            for (const QString &field : spec.optionalFields) {
                const QJsonValue f = record.value(field);
                if (!f.isUndefined() && !f.isNull() && !f.isString())
                    return argumentError(command, spec.name,
                                         QStringLiteral("field '%1' must be a string or null, got %2").arg(field, typeName(f)));
            }
            break;
        }
        }
    }
    return std::nullopt;
}

QByteArray bytesFromJson(const QJsonValue &value)
{
    const QJsonArray array = value.toArray();
    QByteArray bytes;
    bytes.resize(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(array.at(i).toInt()));
    return bytes;
}

} // namespace velko
