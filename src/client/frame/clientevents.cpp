/*
 * Relays client-wide requests as signals: each method emits its signal at once. Only a global
 * refresh is also logged, with its source tag, after its signal has gone out.
 */
#include "clientevents.h"

#include "framelog.h"

namespace velko {

Q_LOGGING_CATEGORY(lcFrame, "velko.client.frame", QtInfoMsg)

ClientEvents::ClientEvents(QObject *parent)
    : QObject(parent)
{
}

void ClientEvents::dispatchGlobalRefresh(const QString &source)
{
    Q_EMIT globalRefresh(source);
    qCInfo(lcFrame).noquote() << "[RefreshEvents] Dispatched global refresh event" << source;
}

void ClientEvents::announceDraftSent(const QString &draftId)
{
    Q_EMIT draftSent(draftId);
}

void ClientEvents::requestUpdateCheck()
{
    Q_EMIT checkForUpdates();
}

void ClientEvents::requestInboxSearchFocus()
{
    Q_EMIT focusInboxSearch();
}

} // namespace velko
