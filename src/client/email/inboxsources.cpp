/*
 * Reads from the API what the inbox shows beside its list: labels and tags, folders, mailboxes,
 * and whether a mailbox is connected and syncing. load() starts the three list reads and the
 * connection check as separate detached tasks. Each task returns early if the object was destroyed
 * while it waited; otherwise it stores its result and emits a signal. Folders and mailboxes share
 * foldersChanged, and connectionChanged fires only when the state or the syncing flag differs from
 * before.
 */
#include "inboxsources.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "integrationlist.h"
#include "listemail.h"

Q_DECLARE_LOGGING_CATEGORY(lcInbox)

namespace velko {

InboxSources::InboxSources(Api *api, std::function<QString(const QString &)> text, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_text(std::move(text))
{
}

QVariantMap InboxSources::folder(const QString &id) const
{
    // When several folders share the id, the last one wins; with no match the map stays empty.
    QVariantMap chosen;
    for (const QVariant &folder : m_folders) {
        if (folder.toMap().value(QLatin1String("id")).toString() == id)
            chosen = folder.toMap();
    }
    return chosen;
}

void InboxSources::load()
{
    QCoro::connect(loadLabels(), this, [] {});
    QCoro::connect(loadFolders(), this, [] {});
    QCoro::connect(loadMailboxes(), this, [] {});
    checkConnection();
}

void InboxSources::checkConnection()
{
    QCoro::connect(readConnection(), this, [] {});
}

QCoro::Task<> InboxSources::loadLabels()
{
    QPointer<InboxSources> self(this);
    const ApiResult answer = co_await m_api->getEmailLabels();
    if (!self)
        co_return;
    // On failure the labels and tags from the previous read stay.
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Labels failed:" << answer.error;
        co_return;
    }
    const QJsonObject object = answer.data.toObject();
    m_labels = object.value(QLatin1String("labels")).toArray().toVariantList();
    m_tags.clear();
    for (const QJsonValue &tag : object.value(QLatin1String("tags")).toArray())
        m_tags.append(tag.toString());
    Q_EMIT labelsChanged();
}

QCoro::Task<> InboxSources::loadFolders()
{
    QPointer<InboxSources> self(this);
    // The loading flag is raised and signalled before the request goes out.
    m_foldersLoading = true;
    Q_EMIT foldersChanged();
    const ApiResult answer = co_await m_api->getEmailFolders();
    if (!self)
        co_return;
    m_foldersLoading = false;
    // The list is cleared even when the read failed, and a failed answer is then parsed the same
    // way as a good one.
    m_folders.clear();
    if (!answer.ok)
        qCWarning(lcInbox).noquote() << "[Inbox] Folders failed:" << answer.error;
    for (const QJsonValue &value : answer.data.toObject().value(QLatin1String("folders")).toArray()) {
        const QJsonObject f = value.toObject();
        QVariantMap folder;
        const QString type = f.value(QLatin1String("type")).toString();
        const bool system = f.value(QLatin1String("isSystem")).toBool();
        folder.insert(QLatin1String("id"), mail::idOf(f.value(QLatin1String("id"))));
        folder.insert(QLatin1String("name"), f.value(QLatin1String("name")).toString());
        folder.insert(QLatin1String("type"), type);
        folder.insert(QLatin1String("provider"), f.value(QLatin1String("provider")).toString());
        folder.insert(QLatin1String("isSystem"), system);
        const int unread = f.value(QLatin1String("unreadCount")).toInt();
        // The unread count becomes empty for zero or less, the number itself up to 99, and "99+"
        // above that. Example: 150 gives "99+".
        folder.insert(QLatin1String("unread"), unread <= 0 ? QString() : unread > 99 ? QString(QLatin1String("99+")) : QString::number(unread));
        // A system folder looks up "folder." plus its type. If the lookup returns that key
        // unchanged, it counts as missing and the server's name is used instead.
        const QString systemName = system ? m_text(QLatin1String("folder.") + type) : QString();
        const bool known = system && systemName != QLatin1String("folder.") + type;
        folder.insert(QLatin1String("label"), known ? systemName : f.value(QLatin1String("name")).toString());
        m_folders.append(folder);
    }
    Q_EMIT foldersChanged();
}

QCoro::Task<> InboxSources::loadMailboxes()
{
    QPointer<InboxSources> self(this);
    const ApiResult answer = co_await m_api->getMailboxes();
    if (!self)
        co_return;
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Mailboxes failed:" << answer.error;
        co_return;
    }
    m_mailboxes.clear();
    // Accepts either a bare array or an object holding a mailboxes array.
    const QJsonArray items = answer.data.isArray() ? answer.data.toArray()
                                                   : answer.data.toObject().value(QLatin1String("mailboxes")).toArray();
    for (const QJsonValue &value : items) {
        const QJsonObject m = value.toObject();
        QVariantMap mailbox;
        mailbox.insert(QLatin1String("id"), mail::idOf(m.value(QLatin1String("id"))));
        mailbox.insert(QLatin1String("email"), m.value(QLatin1String("email")).toString());
        m_mailboxes.append(mailbox);
    }
    Q_EMIT foldersChanged();
}

QCoro::Task<> InboxSources::readConnection()
{
    QPointer<InboxSources> self(this);
    const ApiResult answer = co_await m_api->getIntegrations();
    if (!self)
        co_return;
    // One failed check is no news: the inbox, the pane and an open reply stay as they are.
    if (!answer.ok)
        co_return;
    const QJsonArray items = answer.data.isArray() ? answer.data.toArray()
                                                   : answer.data.toObject().value(QLatin1String("integrations")).toArray();
    // The one test every screen asks: an IMAP mailbox counts as much as the others.
    const bool connected = integrations::hasConnectedMailbox(items);
    // Syncing is true if any mail-type integration reports syncing, pending or processing in its
    // metadata.
    bool syncing = false;
    for (const QJsonValue &value : items) {
        const QJsonObject record = value.toObject();
        if (!integrations::isMailType(integrations::typeOf(record)))
            continue;
        const QString status = record.value(QLatin1String("metadata")).toObject().value(QLatin1String("sync_status")).toString();
        syncing = syncing || status == QLatin1String("syncing") || status == QLatin1String("pending")
                  || status == QLatin1String("processing");
    }
    // Only two states are set here, so the initial "unknown" lasts until the first successful
    // check.
    const QString state = QLatin1String(connected ? "connected" : "disconnected");
    // Signals only on a real change, so a check repeated with the same outcome causes no update.
    if (state != m_connection || syncing != m_syncing) {
        m_connection = state;
        m_syncing = syncing;
        Q_EMIT connectionChanged();
    }
}

} // namespace velko
