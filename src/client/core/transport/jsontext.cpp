#include "jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velko::jsontext {

namespace {

// Well-formed UTF-8 (RFC 3629): no overlong forms, surrogates or values past U+10FFFF.
bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        }
        p += length;
    }
    return true;
}

QJsonDocument parseDocument(QByteArrayView json, QJsonParseError *error)
{
    // Text decoding replaces broken sequences before anything reads the text; do the same
    // first, or the JSON reader would take a broken byte after a backslash as a character of its own.
    if (!isValidUtf8(json))
        return QJsonDocument::fromJson(QString::fromUtf8(json).toUtf8(), error);
    // The reader copies what it keeps, so the caller's bytes need no copy of their own
    // (a list answer runs to megabytes).
    return QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), error);
}

} // namespace

std::optional<QJsonValue> parse(QByteArrayView json)
{
    // QJsonDocument reads only objects and arrays at the top; one element of an array
    // holds any value. Trailing text such as "1,2" leaves two elements and is refused.
    // An object or array at the top is read as it is: the reader refuses text after it
    // itself, and wrapping would copy a whole (possibly megabytes long) answer.
    qsizetype first = 0;
    while (first < json.size() && (json[first] == ' ' || json[first] == '\t' || json[first] == '\n' || json[first] == '\r'))
        ++first;
    if (first < json.size() && (json[first] == '{' || json[first] == '[')) {
        QJsonParseError error{};
        const QJsonDocument document = parseDocument(json, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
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

QByteArray serializeUtf8(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A document holds only objects and arrays: wrap a scalar and take "[" and "]" off.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QString serialize(const QJsonValue &value)
{
    return QString::fromUtf8(serializeUtf8(value));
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
