#pragma once

#include <QJsonValue>
#include <QString>

namespace velko {

// The outcome of one service operation: the parsed answer (null for "no result") or the
// user-facing error text.
struct ApiResult
{
    // What kind of failure: callers that must tell "the service said no" from "the service
    // could not be reached" look here rather than at the (localised) text.
    enum class Failure { None, Network, Timeout, Unauthorized, Service, Aborted };

    bool ok = true;
    QJsonValue data;
    QString error;
    Failure failure = Failure::None;
    // The answer's HTTP status where a caller needs it (the uploads: a missing route).
    int status = 0;

    static ApiResult success(QJsonValue value = QJsonValue::Null) { return {true, std::move(value), {}, Failure::None}; }
    static ApiResult fail(QString text, Failure kind = Failure::Service)
    {
        return {false, QJsonValue::Null, std::move(text), kind};
    }
};

} // namespace velko
