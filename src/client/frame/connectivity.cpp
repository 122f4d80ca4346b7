/*
 * Tracks whether the network is reachable and builds the offline banner text in the current
 * language. Under Source::System it follows QNetworkInformation, loading the default backend if
 * none is loaded yet. With no backend, or under Source::Manual, m_online stays true until
 * setReachability() says otherwise.
 */
#include "connectivity.h"

#include "framelog.h"
#include "i18n/dictionaries.h"
#include "preferences/language.h"

namespace velko {

Connectivity::Connectivity(LanguageManager *language, Source source, QObject *parent)
    : QObject(parent)
    , m_language(language)
{
    if (language)
        connect(language, &LanguageManager::languageChanged, this, &Connectivity::bannerTextChanged);
    if (source != Source::System)
        return;
    QNetworkInformation *network = QNetworkInformation::instance();
    if (!network && QNetworkInformation::loadDefaultBackend())
        network = QNetworkInformation::instance();
    if (!network) {
        qCInfo(lcFrame, "[Network] No reachability backend; assuming online");
        return;
    }
    connect(network, &QNetworkInformation::reachabilityChanged, this, &Connectivity::setReachability);
    // The current state is read at once, since the signal only reports later changes.
    setReachability(network->reachability());
}

QString Connectivity::bannerText() const
{
    // Without a language manager the banner is in Danish.
    const QString language = m_language ? m_language->language() : QStringLiteral("da");
    return i18n::text(QStringLiteral("errors"), QStringLiteral("connectionLost"), language) + QStringLiteral(" — ")
        + i18n::text(QStringLiteral("navigation"), QStringLiteral("offlineHint"), language);
}

void Connectivity::setReachability(QNetworkInformation::Reachability reachability)
{
    const bool online = isOnline(reachability);
    // Only a change of online state emits, so moving between two connected reachability levels
    // emits nothing.
    if (online == m_online)
        return;
    m_online = online;
    Q_EMIT onlineChanged();
}

} // namespace velko
