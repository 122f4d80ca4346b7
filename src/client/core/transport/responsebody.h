#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

namespace velko {

// What an error answer says, before it is turned into a user text.
struct ErrorBodyMessage
{
    QString message;
    // Set when the body held "{…}" that did not parse; the caller logs it with the body.
    QString parseError;
};

// The message of an answer with a failure status. The service writes {"detail": …},
// {"message": …} or {"error": …}, sometimes after other text (a proxy's prefix), or plain
// text; an empty body falls back to "API error: <status> <status text>".
[[nodiscard]] ErrorBodyMessage extractErrorMessage(QByteArrayView body, int status, QStringView statusText);

// The user-facing text of that answer in a language: the message mapped exactly once.
[[nodiscard]] QString errorBodyText(QByteArrayView body, int status, QStringView statusText,
                                    QStringView language = u"da");

// The message of a failed answer where only "detail" and "message" count: a JSON object's
// `detail`, else its `message`, else "API error: <status text>"; a body that is not JSON is
// the message itself. Not mapped to a user text.
[[nodiscard]] QString detailOrMessage(QByteArrayView body, QStringView statusText);

// The result of an answer with a success status: its JSON (any value), or null when it has
// no JSON to give — 204, an empty 201, "Content-Length: 0", a type other than JSON, an
// empty or blank body, or text that does not parse. Header values as received; an absent
// header is an empty value.
[[nodiscard]] QJsonValue successBodyValue(int status, QByteArrayView contentType, QByteArrayView contentLength,
                                          QByteArrayView body);

} // namespace velko
