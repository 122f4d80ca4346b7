/*
 * Turns a failed call's text, form and failure kind into a toast whose title and text are looked
 * up by key in the errors dictionary. The checks run in a fixed order and the first match wins, so
 * a Network failure or a connection word beats an auth or server word in the same text.
 */
#include "apierrornotice.h"

#include "i18n/dictionaries.h"

#include <array>

namespace velko {

namespace {

using namespace Qt::StringLiterals;

// True on the first needle found in the already lowered text; the needles are lower case, so the
// match ignores case.
bool containsAny(const QString &lower, const auto &needles)
{
    for (const QLatin1StringView needle : needles) {
        if (lower.contains(needle))
            return true;
    }
    return false;
}

constexpr std::array ConnectionWords{"network"_L1,          "econnrefused"_L1,       "proxy error"_L1,
                                     "failed to fetch"_L1,  "connection refused"_L1, "connection lost"_L1,
                                     "offline"_L1,          "bad gateway"_L1,        "service unavailable"_L1};
constexpr std::array AuthWords{"unauthorized"_L1, "401"_L1, "token"_L1};
constexpr std::array ServerWords{"500"_L1, "server error"_L1, "internal server"_L1};

// Texts longer than this, or JSON, are internals rather than messages for a person.
constexpr qsizetype ShownTextLimit = 200;

struct Texts
{
    QStringView language;
    QString operator()(const char *key) const
    {
        return i18n::text(QStringLiteral("errors"), QLatin1StringView(key), language);
    }
};

ApiErrorNotice connectionLost(const Texts &texts)
{
    return {texts("connectionLost"), texts("networkErrorDesc"), true};
}

} // namespace

ApiErrorNotice classifyApiError(const QString &errorText, ReportedErrorForm form, const QString &fallback,
                                ApiResult::Failure failure, QStringView language)
{
    const Texts texts{language};
    if (failure == ApiResult::Failure::Network)
        return connectionLost(texts);
    // Only SendFailure texts are checked for "fetch", and case-sensitively on the raw text, so
    // "Failed to fetch" counts but "FETCH" does not.
    if (form == ReportedErrorForm::SendFailure && errorText.contains("fetch"_L1))
        return connectionLost(texts);

    ApiErrorNotice notice{texts("unknownError"), fallback.isEmpty() ? texts("unknownErrorDesc") : fallback, false};
    const QString lower = errorText.toLower();
    if (containsAny(lower, ConnectionWords))
        return connectionLost(texts);
    // Bare screen texts stop here: "Token expired" as PlainText gives the fallback notice, while
    // as ErrorObject it becomes the auth notice.
    if (form == ReportedErrorForm::PlainText)
        return notice;

    if (failure == ApiResult::Failure::Unauthorized || containsAny(lower, AuthWords))
        return {texts("authError"), texts("authErrorDesc"), false};
    if (containsAny(lower, ServerWords))
        return {texts("serverError"), texts("serverErrorDesc"), false};
    // The error's own text replaces the fallback only when it is non-empty, under 200 characters
    // and does not start with "{".
    if (!errorText.isEmpty() && errorText.size() < ShownTextLimit && !errorText.startsWith(u'{'))
        notice.text = errorText;
    return notice;
}

} // namespace velko
