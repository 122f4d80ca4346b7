/*
 * Turns raw answer bodies into a failure message or a success value. Failure bodies go through
 * extractErrorMessage, which parses the span from the first "{" to the last "}", or through
 * detailOrMessage, which needs the whole body to be JSON. Both choose fields with firstGiven, and
 * errorBodyText passes the extracted message to the i18n mapping, dropping any parse error.
 * successBodyValue filters by status, headers and blankness before it parses.
 */
#include "responsebody.h"

#include "jsontext.h"

#include "i18n/errormessages.h"

#include <QJsonObject>

namespace velko {

namespace {

// The first given of the fields, as text; null when none is given.
QString firstGiven(const QJsonObject &object, std::initializer_list<QLatin1StringView> names)
{
    // The order of names is the priority: a name whose value fails jsontext::isTruthy is passed
    // over.
    for (const QLatin1StringView name : names) {
        const QJsonValue value = object.value(name);
        if (jsontext::isTruthy(value))
            return jsontext::toText(value);
    }
    return {};
}

// A detail object gives its message or error, or else itself serialized. Otherwise the first
// top-level detail, message or error is used, and otherwise the whole value as text. Example:
// {"detail":{"error":"quota"}} gives "quota".
QString messageOf(const QJsonValue &parsed)
{
    if (parsed.isObject()) {
        const QJsonObject object = parsed.toObject();
        const QJsonValue detail = object.value(QLatin1StringView("detail"));
        if (detail.isObject()) {
            const QString inner = firstGiven(detail.toObject(),
                                             {QLatin1StringView("message"), QLatin1StringView("error")});
            return inner.isNull() ? jsontext::serialize(detail) : inner;
        }
        const QString given = firstGiven(object, {QLatin1StringView("detail"), QLatin1StringView("message"),
                                                  QLatin1StringView("error")});
        if (!given.isNull())
            return given;
    }
    return jsontext::toText(parsed);
}

// Answers run to megabytes; decode only when the first visible byte is not ASCII.
bool isBlank(QByteArrayView bytes)
{
    // Space, tab, line feed, vertical tab, form feed and carriage return are skipped; any other
    // ASCII byte means not blank. An empty body is blank.
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            return jsontext::trimmed(QString::fromUtf8(bytes)).isEmpty();
        if (!(byte == ' ' || (byte >= '\t' && byte <= '\r')))
            return false;
    }
    return true;
}

} // namespace

ErrorBodyMessage extractErrorMessage(QByteArrayView body, int status, QStringView statusText)
{
    const QString text = QString::fromUtf8(jsontext::withoutBom(body));
    // Text around the object, such as a prefix, is skipped: "upstream: {\"error\":\"timeout\"}"
    // gives "timeout". With no "}" after the first "{", the text is kept as it is.
    const qsizetype open = text.indexOf(u'{');
    const qsizetype close = text.lastIndexOf(u'}');
    if (open >= 0 && close > open) {
        QString error;
        const QByteArray json = QStringView(text).sliced(open, close - open + 1).toUtf8();
        if (const std::optional<QJsonObject> parsed = jsontext::parseObject(json, &error))
            return {messageOf(*parsed), {}};
        return {text, error};
    }
    if (!text.isEmpty())
        return {text, {}};
    // Only an empty decoded body gets here; a body of blanks alone was returned as text above.
    const QString reason = statusText.isEmpty() ? QStringLiteral("Unknown error") : statusText.toString();
    return {QStringLiteral("API error: ") + QString::number(status) + u' ' + reason, {}};
}

QString detailOrMessage(QByteArrayView body, QStringView statusText)
{
    const QByteArrayView bytes = jsontext::withoutBom(body);
    const QString fallback = QStringLiteral("API error: ") + statusText;
    if (isBlank(bytes))
        return fallback;
    const std::optional<QJsonValue> parsed = jsontext::parse(bytes);
    // A body that does not parse is returned as text; a parsed array or scalar gets the fallback
    // below.
    if (!parsed)
        return QString::fromUtf8(bytes);
    if (!parsed->isObject())
        return fallback;
    const QJsonObject object = parsed->toObject();
    const QJsonValue detail = object.value(QLatin1StringView("detail"));
    if (detail.isObject()) {
        const QString inner = firstGiven(detail.toObject(), {QLatin1StringView("message")});
        return inner.isNull() ? jsontext::serialize(detail) : inner;
    }
    const QString given = firstGiven(object, {QLatin1StringView("detail"), QLatin1StringView("message")});
    return given.isNull() ? fallback : given;
}

QString errorBodyText(QByteArrayView body, int status, QStringView statusText, QStringView language)
{
    return i18n::mapErrorMessage(extractErrorMessage(body, status, statusText).message, language);
}

QJsonValue successBodyValue(int status, QByteArrayView contentType, QByteArrayView contentLength, QByteArrayView body)
{
    // Only the exact header value "0" counts as an empty body.
    if (status == 204 || contentLength == "0")
        return QJsonValue::Null;
    // Media types are case-insensitive; "Application/JSON; charset=utf-8" is JSON too.
    if (!QLatin1StringView(contentType).contains(QLatin1StringView("application/json"), Qt::CaseInsensitive))
        return QJsonValue::Null;
    const QByteArrayView bytes = jsontext::withoutBom(body);
    if (isBlank(bytes))
        return QJsonValue::Null;
    return jsontext::parse(bytes).value_or(QJsonValue::Null);
}

} // namespace velko
