#pragma once

#include <QJsonValue>
#include <QString>

namespace velko {

// The outcome of one service operation: the parsed answer (null for "no result") or the
// user-facing error text.
struct ApiResult
{
    bool ok = true;
    QJsonValue data;
    QString error;

    static ApiResult success(QJsonValue value = QJsonValue::Null) { return {true, std::move(value), {}}; }
    static ApiResult failure(QString text) { return {false, QJsonValue::Null, std::move(text)}; }
};

} // namespace velko
