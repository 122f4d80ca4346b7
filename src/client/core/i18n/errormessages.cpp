/*
 * Turns raw error texts from the service or the network into keys of the "errorMessages"
 * dictionary, and looks those keys up with fallbacks. errorMessageKey() lower-cases the text and
 * tries fixed phrase rules in order, so the first matching rule wins. mapErrorMessage() chains the
 * two and shows the raw text unchanged when no key is chosen.
 */
#include "errormessages.h"

#include "dictionaries.h"

#include <array>
#include <initializer_list>

namespace velko::i18n {

namespace {

const QString &table()
{
    static const QString name = QStringLiteral("errorMessages");
    return name;
}

template<typename Needles>
bool containsAny(const QString &text, const Needles &needles)
{
    // Rules fill only some of their four slots, and the rest are empty views; without this check
    // an empty needle would match every text.
    for (const QLatin1StringView needle : needles) {
        if (!needle.isEmpty() && text.contains(needle))
            return true;
    }
    return false;
}

bool containsAll(const QString &text, std::initializer_list<QStringView> needles)
{
    for (const QStringView needle : needles) {
        if (!text.contains(needle))
            return false;
    }
    return true;
}

// The ordered rules: the first whose words occur in the lower-cased text decides.
struct Rule
{
    std::array<QLatin1StringView, 4> any;
    const char *key;
};

using namespace Qt::StringLiterals;

} // namespace

QString getErrorMessage(const QString &key, QStringView language)
{
    const DictionarySet &set = DictionarySet::builtIn();
    // The first language that has the key wins: a key missing in "sv" but present in "en" gives
    // the English text.
    for (const QStringView code : {language, QStringView(u"en"), QStringView(u"da")}) {
        if (auto found = set.find(table(), key, code))
            return *found;
    }
    if (auto generic = set.find(table(), QStringLiteral("generic_error"), language))
        return *generic;
    // text() falls back to the key itself, so even a dictionary without "generic_error" still
    // yields a string.
    return set.text(table(), QStringLiteral("generic_error"), u"da");
}

QString errorMessageKey(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("unknown_error");
    const QString lower = text.toLower();

    // Account rules run first, so "gmail not connected: dial tcp timeout" gives
    // "gmail_not_connected" rather than a network key.
    static const Rule early[] = {
        {{"gmail not connected"_L1}, "gmail_not_connected"},
        {{"outlook not connected"_L1}, "outlook_not_connected"},
        {{"gmail credentials are incomplete"_L1, "please reconnect gmail"_L1}, "gmail_expired"},
        {{"outlook credentials are incomplete"_L1, "please reconnect outlook"_L1}, "outlook_expired"},
    };
    for (const Rule &rule : early) {
        if (containsAny(lower, rule.any))
            return QLatin1StringView(rule.key);
    }
    if (containsAll(lower, {u"credentials are expired", u"refresh failed"}))
        return QStringLiteral("credentials_expired_refresh_failed");
    if (lower.contains("no sent emails found"_L1))
        return QStringLiteral("no_sent_emails");
    if (lower.contains("not enough emails"_L1))
        return QStringLiteral("not_enough_emails");
    // The Danish phrasings need both words, in any order and anywhere in the text; these rules are
    // checked before the generic network patterns below.
    if (lower.contains("email_account_mismatch"_L1) || containsAll(lower, {u"din nuværende", u"forbindelse"}))
        return QStringLiteral("email_account_mismatch");
    if (lower.contains("no_integration_connected"_L1) || containsAll(lower, {u"ingen", u"forbindelse"}))
        return QStringLiteral("no_integration_connected");

    // Order matters here: a text with "gateway timeout" already matches "timeout" in the second
    // rule, so the 504 rule only takes texts carrying "504" without those words.
    static const Rule late[] = {
        {{"connection refused"_L1, "econnrefused"_L1, "dial tcp"_L1}, "connection_refused"},
        {{"timeout"_L1, "timed out"_L1, "request timeout"_L1}, "timeout"},
        {{"network error"_L1, "failed to fetch"_L1, "no such host"_L1, "cors"_L1}, "network_error"},
        {{"context canceled"_L1, "context deadline exceeded"_L1}, "context_cancelled"},
        {{"failed to proxy"_L1, "proxy error"_L1, "bad gateway"_L1}, "proxy_error"},
        {{"internal server error"_L1, "500"_L1}, "server_error"},
        {{"service unavailable"_L1, "503"_L1}, "service_unavailable"},
        {{"gateway timeout"_L1, "504"_L1}, "timeout"},
        {{"404"_L1, "page not found"_L1, "not found"_L1}, "feature_not_available"},
    };
    for (const Rule &rule : late) {
        if (containsAny(lower, rule.any))
            return QLatin1StringView(rule.key);
    }

    // Short plain texts are already messages; long ones and anything naming transport
    // internals are not for users. Checked on the text as received, in its own letter case.
    static const std::array<QLatin1StringView, 3> internals{"http"_L1, "tcp"_L1, "dial"_L1};
    // "Invalid password" (short, no internals) gives an empty key and is shown as it is; "dial
    // failed" or any text of 150 characters or more becomes "generic_error".
    if (text.size() < 150 && !containsAny(text, internals))
        return {};
    return QStringLiteral("generic_error");
}

QString mapErrorMessage(const QString &text, QStringView language)
{
    const QString key = errorMessageKey(text);
    // An empty key means the raw text is already fit to show.
    return key.isEmpty() ? text : getErrorMessage(key, language);
}

} // namespace velko::i18n
