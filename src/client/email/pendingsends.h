#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace velko {

class Api;
class ClientEvents;
class Toasts;

// Replies on their way out, one per e-mail, kept outside the reply panel so that closing or
// reopening the panel can neither cancel a send nor start a second one. A reply is marked
// before its draft is created and stays marked through the undo window until the service
// took it (or it failed, or the user undid it).
class PendingSends final : public QObject
{
    Q_OBJECT

public:
    static constexpr int UndoWindowMs = 5000;

    PendingSends(Api &api, Toasts *toasts, ClientEvents *events, std::function<QString()> language,
                 QObject *parent = nullptr);
    ~PendingSends() override;

    [[nodiscard]] bool isPending(const QString &emailId) const { return m_entries.contains(emailId); }
    [[nodiscard]] bool inUndoWindow(const QString &emailId) const;
    [[nodiscard]] int count() const { return int(m_entries.size()); }

    // False when a reply to this e-mail is already on its way.
    bool claim(const QString &emailId);
    // The draft could not be created: the e-mail may be answered again.
    void release(const QString &emailId);
    // The draft exists: the undo window opens, then the draft goes with the attachments that
    // are ready. `recipient` is shown in the toast.
    void schedule(const QString &emailId, const QString &draftId, const QStringList &attachmentIds,
                  const QString &recipient);
    // Tests shorten the window.
    void setUndoWindow(int milliseconds) { m_windowMs = milliseconds; }
    // "Fortryd": nothing is sent; the draft stays saved with the service.
    Q_INVOKABLE void undo(const QString &emailId);

    // Quitting: the user asked to send, so every reply in its window goes now. Resolves when
    // each send has answered.
    QCoro::Task<> sendAllNow();
    // Signing out: nothing more leaves; the drafts stay saved with the service.
    void cancelAll();

Q_SIGNALS:
    void pendingChanged(const QString &emailId);
    // The undo window was closed by "Fortryd".
    void undone(const QString &emailId, const QString &draftId);
    void sent(const QString &emailId, const QString &draftId);
    void failed(const QString &emailId, const QString &draftId);

private:
    struct Entry
    {
        QString draftId;
        QStringList attachmentIds;
        QString toastId;
        std::unique_ptr<QTimer> timer;
        bool sending = false;
    };

    QCoro::Task<> send(QString emailId);
    [[nodiscard]] QString text(const QString &key) const;

    Api &m_api;
    Toasts *m_toasts;
    ClientEvents *m_events;
    std::function<QString()> m_language;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    int m_windowMs = UndoWindowMs;
};

} // namespace velko
