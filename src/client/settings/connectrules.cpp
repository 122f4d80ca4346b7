#include "connectrules.h"

#include <QHostAddress>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace velko {

namespace integrations {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare("localhost"_L1, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    // A host that is neither an IP literal nor "localhost" gives a null address and so does not
    // count as loopback.
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool isOpenableAuthAddress(const QString &address, const QUrl &serviceBase)
{
    const QUrl url(address, QUrl::StrictMode);
    // Addresses that carry user info are refused whatever their scheme, as are ones that fail
    // strict parsing or have no host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https"_L1)
        return true;
    return scheme == "http"_L1 && isLoopbackHost(url.host()) && isLoopbackHost(serviceBase.host());
}

bool ConnectCallback::alreadyConnected() const
{
    const QString lower = message.toLower();
    // Lowercasing first makes both phrase checks case-insensitive.
    return lower.contains("allerede tilsluttet"_L1) || lower.contains("already connected"_L1);
}

ConnectCallback readConnectCallback(const QString &address)
{
    ConnectCallback callback;
    QString text = address.trimmed();
    // The custom scheme parses like a web address once it is one.
    if (text.startsWith("velko://"_L1, Qt::CaseInsensitive))
        text = u"https://"_s + text.mid(8);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return callback;
    const QUrlQuery query(url);
    // Readable only means the address parsed and had a scheme; each value stays empty when its
    // query item is absent.
    callback.readable = true;
    callback.status = query.queryItemValue(u"status"_s, QUrl::FullyDecoded);
    callback.error = query.queryItemValue(u"error"_s, QUrl::FullyDecoded);
    callback.message = query.queryItemValue(u"message"_s, QUrl::FullyDecoded);
    return callback;
}

} // namespace integrations

} // namespace velko
