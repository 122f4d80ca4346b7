/*
 * Holds the opened mail's attachments as QVariantMaps for the view and downloads single
 * attachments. load replaces the list from the Api answer unless the pane has meanwhile opened
 * another mail. download marks the entry busy, fetches its bytes, hands them to the bridge's
 * save_file_to_downloads command, then clears busy and reports the outcome with a toast. Every
 * change to the list emits changed.
 */
#include "mailattachments.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "bridge.h"
#include "listemail.h"
#include "mailtext.h"
#include "toasts.h"

Q_DECLARE_LOGGING_CATEGORY(lcPane)

namespace velko {

MailAttachments::MailAttachments(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

void MailAttachments::clear()
{
    m_list.clear();
    Q_EMIT changed();
}

void MailAttachments::setBusy(const QString &id, bool busy)
{
    // The maps are copies, so each matching entry is edited and written back; every entry with the
    // id is marked, and changed fires even when none matched.
    for (QVariant &value : m_list) {
        QVariantMap a = value.toMap();
        if (a.value(QLatin1String("id")).toString() == id) {
            a.insert(QLatin1String("busy"), busy);
            value = a;
        }
    }
    Q_EMIT changed();
}

QCoro::Task<> MailAttachments::load(QString id, quint64 ticket)
{
    QPointer<MailAttachments> self(this);
    const ApiResult answer = co_await m_deps.api->getAttachments(id);
    // A ticket that differs from the pane's current one means another mail was opened during the
    // request, so its answer is dropped.
    if (!self || ticket != m_deps.ticket())
        co_return;
    QVariantList list;
    if (answer.ok) {
        const QString lang = m_deps.language();
        // Accepts either a bare array or an object holding attachments; a failed request still
        // replaces the list, with an empty one.
        const QJsonArray items = answer.data.isArray()
                                     ? answer.data.toArray()
                                     : answer.data.toObject().value(QLatin1String("attachments")).toArray();
        for (const QJsonValue &value : items) {
            const QJsonObject a = value.toObject();
            QVariantMap item;
            item.insert(QLatin1String("id"), mail::idOf(a.value(QLatin1String("id"))));
            item.insert(QLatin1String("name"), mail::withoutBidiControls(a.value(QLatin1String("filename")).toString()));
            item.insert(QLatin1String("size"), mail::sizeText(qint64(a.value(QLatin1String("size")).toDouble()), lang));
            item.insert(QLatin1String("busy"), false);
            list.append(item);
        }
    }
    m_list = list;
    Q_EMIT changed();
}

QCoro::Task<> MailAttachments::download(QString emailId, QString attachmentId)
{
    QString name;
    // The name comes from the last entry with that id; an unknown id leaves it empty before
    // safeAttachmentName.
    for (const QVariant &value : std::as_const(m_list)) {
        if (value.toMap().value(QLatin1String("id")).toString() == attachmentId)
            name = value.toMap().value(QLatin1String("name")).toString();
    }
    QPointer<MailAttachments> self(this);
    setBusy(attachmentId, true);
    const ApiBlob blob = co_await m_deps.api->downloadAttachment(emailId, attachmentId);
    if (!self)
        co_return;
    bool saved = false;
    // A missing bridge is handled like a failed download: nothing is saved and the error toast
    // follows.
    if (blob.result.ok && m_deps.bridge) {
        QJsonObject args;
        args.insert(QLatin1String("filename"), mail::safeAttachmentName(name));
        BridgeBytes bytes;
        bytes.insert(QLatin1String("data"), blob.data);
        const BridgeResult result = co_await m_deps.bridge->invoke(QLatin1String("save_file_to_downloads"), args, bytes);
        if (!self)
            co_return;
        saved = result.ok;
        if (!result.ok)
            qCWarning(lcPane).noquote() << "[Inbox] Saving the attachment failed:" << result.error;
    } else {
        qCWarning(lcPane).noquote() << "[Inbox] Attachment download failed:" << blob.result.error;
    }
    // Busy is cleared on every path that reaches here, successful or not.
    setBusy(attachmentId, false);
    if (m_deps.toasts) {
        if (saved)
            m_deps.toasts->success(m_deps.text(QLatin1String("fileDownloaded")));
        else
            m_deps.toasts->error(m_deps.text(QLatin1String("downloadFailed")));
    }
}

} // namespace velko
