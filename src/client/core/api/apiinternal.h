#pragma once

// Helpers shared by the catalogue's source files.

#include "apiclient.h"
#include "apiresult.h"

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

namespace velko::apiinternal {

// The result of a request that got no answer, in the client's language.
[[nodiscard]] ApiResult noAnswer(const ApiClient::DirectResponse &response, const QString &language);
[[nodiscard]] ApiResult::Failure failureOfStatus(int status);
// A success answer's JSON, or null when it has none.
[[nodiscard]] QJsonValue successValue(const ApiClient::DirectResponse &response);
// A field of a JSON object answer as text when it is given, else empty.
[[nodiscard]] QString fieldText(const QByteArray &body, QLatin1StringView name);
// Filenames go into a quoted header parameter: a quote or line break there would end it.
[[nodiscard]] QString headerSafeFileName(QString name);

} // namespace velko::apiinternal
