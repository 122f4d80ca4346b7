#pragma once

#include "apiresult.h"

#include <QString>

namespace velko {

// How an error reached the toast service.
enum class ReportedErrorForm {
    SendFailure, // the request got no answer (the network layer's failure)
    ErrorObject, // a failed operation with its text (ApiResult::error)
    PlainText,   // a bare text from a screen
};

// The toast that reports a failed service call.
struct ApiErrorNotice
{
    QString title;
    QString text;
    bool offersRetry = false; // a "retry" action that asks every screen to reload
};

// Chooses the toast for an error: lost connection (with retry), ended session, server
// fault, the error's own short text, or the fallback. The failure kind, when known, decides
// before the words do: a Danish network text names no "network", and the words differ per
// language. Texts come from the "errors" dictionary in the given language.
[[nodiscard]] ApiErrorNotice classifyApiError(const QString &errorText, ReportedErrorForm form,
                                              const QString &fallback = {},
                                              ApiResult::Failure failure = ApiResult::Failure::None,
                                              QStringView language = u"da");

} // namespace velko
