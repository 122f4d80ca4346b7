/*
 * Checks and takes apart sign-in callback addresses. checkDeepLink narrows a deep-link payload to
 * "velko:" addresses whose host plus path is the oauth-callback path. callbackProvider and
 * withoutQuery derive log text from such addresses, and readCallback pulls either the session
 * fields or the service's refusal out of the query. newState, bindState and callbackMismatch tie a
 * sign-in attempt to a state value that its callback must carry back, with the comparison left to
 * signin::sameState. No function keeps anything between calls.
 */
#include "callbackaddress.h"

#include <QUrl>
#include <QUrlQuery>

#include "signinstate.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::session {

DeepLinkCheck checkDeepLink(const QString &payload)
{
    DeepLinkCheck check;
    const QString address = payload.trimmed();
    if (address.isEmpty()) {
        check.reason = u"Empty payload"_s;
        return check;
    }
    // Blocked prefixes match in any case, so "JAVASCRIPT:x" is refused here with the reason
    // "Blocked scheme: javascript"; chopped(1) drops the colon from the reason.
    for (const QLatin1StringView blocked : {"javascript:"_L1, "data:"_L1, "vbscript:"_L1, "file:"_L1}) {
        if (address.startsWith(blocked, Qt::CaseInsensitive)) {
            check.reason = u"Blocked scheme: "_s + blocked.chopped(1);
            return check;
        }
    }
    // Anything left that is not "velko:" is refused; the prefix test does not require the two
    // slashes, so the parser decides the rest.
    if (!address.startsWith("velko:"_L1, Qt::CaseInsensitive)) {
        check.reason = u"Only velko:// scheme allowed"_s;
        return check;
    }
    // In strict mode QUrl marks malformed input invalid instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        check.reason = u"Invalid URL"_s;
        return check;
    }
    QString path = url.host() + url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty())
        path = u"/"_s;
    // The path is recorded before the whitelist test, so a refused check still reports it.
    check.path = path;
    const QString lower = path.toLower();
    // Case-insensitive: exactly "oauth-callback", or anything under "oauth-callback/", passes;
    // "oauth-callbacks" does not.
    if (lower != "oauth-callback"_L1 && !lower.startsWith("oauth-callback/"_L1)) {
        check.reason = u"Path not in whitelist: "_s + path;
        return check;
    }
    check.accepted = true;
    return check;
}

QString callbackProvider(const QString &path)
{
    // The provider is everything after the first slash, cut at any '?':
    // "oauth-callback/microsoft?x=1" gives "microsoft". A path with no slash gives an empty
    // string.
    const qsizetype slash = path.indexOf(u'/');
    if (slash < 0)
        return {};
    QString provider = path.mid(slash + 1);
    if (const qsizetype query = provider.indexOf(u'?'); query >= 0)
        provider.truncate(query);
    return provider;
}

QString withoutQuery(const QString &address)
{
    qsizetype end = address.size();
    for (const QChar mark : {u'?', u'#'}) {
        const qsizetype at = address.indexOf(mark);
        if (at >= 0 && at < end)
            end = at;
    }
    return address.left(end);
}

SsoCallback readCallback(const QString &address)
{
    SsoCallback callback;
    QString text = address.trimmed();
    // The custom scheme parses like a web address once it is one.
    if (text.startsWith("velko://"_L1, Qt::CaseInsensitive))
        text = u"https://"_s + text.mid(8);
    // A strict-mode parse failure yields Unreadable, with every other field left empty.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        callback.kind = SsoCallback::Kind::Unreadable;
        return callback;
    }
    const QUrlQuery query(url);
    const auto value = [&query](const QString &name) { return query.queryItemValue(name, QUrl::FullyDecoded); };
    // The error text is read before the refusal test, so a Refused result carries the service's
    // text; it is empty when the query has none.
    callback.error = value(u"error"_s);
    // Either status=error or the bare presence of an error item (even "error=") refuses, and the
    // token fields are then never read.
    if (value(u"status"_s) == "error"_L1 || query.hasQueryItem(u"error"_s)) {
        callback.kind = SsoCallback::Kind::Refused;
        return callback;
    }
    callback.token = value(u"token"_s);
    callback.tenantId = value(u"tenant_id"_s);
    callback.userId = value(u"user_id"_s);
    callback.refreshToken = value(u"refresh_token"_s);
    // The expiry is kept only as a whole positive number. "3600" gives 3600, while "0", "-5", "1h"
    // or an empty value leave expiresIn unset.
    if (query.hasQueryItem(u"expires_in"_s)) {
        bool isNumber = false;
        const qint64 seconds = value(u"expires_in"_s).toLongLong(&isNumber);
        if (isNumber && seconds > 0)
            callback.expiresIn = seconds;
    }
    // The refresh token and the expiry are optional. A missing token, tenant_id or user_id gives
    // Incomplete, and the fields that were read are kept.
    const bool complete = !callback.token.isEmpty() && !callback.tenantId.isEmpty() && !callback.userId.isEmpty();
    callback.kind = complete ? SsoCallback::Kind::Session : SsoCallback::Kind::Incomplete;
    return callback;
}

namespace {
// Empty when the address has no state item.
QString stateOf(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(u"state"_s, QUrl::FullyDecoded);
}
} // namespace

QString newState()
{
    // The bytes from signin::newState map one to one to characters through Latin-1.
    return QString::fromLatin1(signin::newState());
}

BoundAddress bindState(const QString &address, const QString &fresh)
{
    // A state already on the page is kept when it has at least signin::minimumStateLength
    // characters, and the address then comes back unchanged. Otherwise `fresh` is written in and
    // the address is re-encoded fully.
    QUrl url(address);
    const QString own = stateOf(url);
    if (own.size() >= signin::minimumStateLength)
        return {address, own};
    QUrlQuery query(url);
    // Every existing state item is removed first, so the returned address carries only the one
    // state that is returned with it.
    query.removeAllQueryItems(u"state"_s);
    query.addQueryItem(u"state"_s, fresh);
    url.setQuery(query);
    return {url.toString(QUrl::FullyEncoded), fresh};
}

QString callbackMismatch(const QString &address, const QString &state)
{
    // The deep-link check comes first, so an address that is not a callback reports that reason
    // rather than a state problem. An empty expected state means no attempt is waiting.
    const DeepLinkCheck check = checkDeepLink(address);
    if (!check.accepted)
        return check.reason;
    if (state.isEmpty())
        return u"No sign-in is waiting for an answer"_s;
    // The address is trimmed as checkDeepLink trims it, so surrounding whitespace cannot hide the
    // state item.
    const QString given = stateOf(QUrl(address.trimmed()));
    if (given.isEmpty())
        return u"Callback without state"_s;
    // The states are compared as UTF-8 bytes; an empty return means the callback belongs to this
    // attempt.
    if (!signin::sameState(given.toUtf8(), state.toUtf8()))
        return u"State does not match this sign-in"_s;
    return {};
}

} // namespace velko::session
