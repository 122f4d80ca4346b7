#include "jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velko::jsontext {

namespace {

QJsonDocument parseDocument(QByteArrayView json, QJsonParseError *error)
{
    QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), error);
    if (error->error == QJsonParseError::IllegalUTF8String) {
        // Text decoding replaces broken sequences; read it the way it would be shown.
        document = QJsonDocument::fromJson(QString::fromUtf8(json).toUtf8(), error);
    }
    return document;
}

} // namespace

std::optional<QJsonValue> parse(QByteArrayView json)
{
    // QJsonDocument reads only objects and arrays at the top; one element of an array
    // holds any value. Trailing text such as "1,2" leaves two elements and is refused.
    QByteArray wrapped;
    wrapped.reserve(json.size() + 2);
    wrapped.append('[').append(json).append(']');
    QJsonParseError error{};
    const QJsonDocument document = parseDocument(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (array.size() != 1)
        return std::nullopt;
    return array.first();
}

std::optional<QJsonObject> parseObject(QByteArrayView json, QString *errorText)
{
    QJsonParseError error{};
    const QJsonDocument document = parseDocument(json, &error);
    if (error.error != QJsonParseError::NoError) {
        if (errorText)
            *errorText = error.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (errorText)
            *errorText = QStringLiteral("not an object");
        return std::nullopt;
    }
    return document.object();
}

QString serialize(const QJsonValue &value)
{
    const auto array = QJsonArray{value};
    const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // "[" + value + "]"
    return QString::fromUtf8(text.constData() + 1, text.size() - 2);
}

QString toText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : serialize(value);
}

bool isTruthy(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return false;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        return number == number && number != 0.0;
    }
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return true;
    }
    return false;
}

bool isWhiteSpace(char16_t c)
{
    switch (c) {
    case u'\t': case u'\n': case 0x0B: case u'\f': case u'\r': case u' ':
    case 0x00A0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

QByteArrayView withoutBom(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.sliced(3);
    return bytes;
}

} // namespace velko::jsontext
