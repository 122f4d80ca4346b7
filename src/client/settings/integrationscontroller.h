#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <functional>
#include <optional>

#include "apiresult.h"
#include "connectrules.h"
#include "imapform.h"
#include "providercardmodel.h"
#include "syncfollower.h"

namespace velko {

class Api;
class Bridge;
class LanguageManager;
class LocalStore;
class SyncStatusManager;
class Toasts;


// The integrations screen: the accounts and their cards, connecting Microsoft 365 through
// the system's sign-in sheet (with the browser as fallback and the deep link as answer),
// the IMAP dialog, synchronising with its progress dialog, and disconnecting. Its work
// (the following of a synchronisation, a connection waiting for its answer) lives while
// the screen is open.
class IntegrationsController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velko::ProviderCardModel *providers READ providers CONSTANT)
    // Each card's state by provider id ("gmail", "outlook", "imap"): comingSoon, connected,
    // email, lastSyncText, integrationId, connecting, syncBusy.
    Q_PROPERTY(QVariantMap cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(velko::ImapConnectForm *imap READ imap CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadingChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY listChanged)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY listChanged)
    Q_PROPERTY(bool imapDialogOpen READ imapDialogOpen NOTIFY dialogsChanged)
    // The provider whose synchronisation waits for confirmation; empty when none.
    Q_PROPERTY(QString confirmingSync READ confirmingSync NOTIFY dialogsChanged)
    Q_PROPERTY(bool progressDialogOpen READ progressDialogOpen NOTIFY dialogsChanged)
    // The progress dialog's values (syncviews.h); follows the running synchronisation.
    Q_PROPERTY(QVariantMap progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool following READ following NOTIFY progressChanged)
    Q_PROPERTY(bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
    Q_PROPERTY(bool connectionWaiting READ connectionWaiting NOTIFY connectionWaitingChanged)

public:
    struct Dependencies
    {
        Api *api = nullptr;
        Bridge *bridge = nullptr;
        LocalStore *plain = nullptr;
        Toasts *toasts = nullptr;
        SyncStatusManager *status = nullptr; // optional
        LanguageManager *language = nullptr; // optional: Danish
        QUrl serviceBase;
        // Opens an address with the desktop's own handler when the host could not; answers
        // whether it could.
        std::function<bool(const QUrl &)> openExternally;
    };
    struct Timing
    {
        int verifyDelayMs = 2000;     // a sheet's answer, before the status is asked
        int deepLinkDelayMs = 1000;   // a deep link's answer, likewise
        int reloadAfterSyncMs = 2000; // the list again after a synchronisation started
        int syncBusyMs = 2000;        // the card's busy mark after a start
        int followIntervalMs = SyncFollower::DefaultIntervalMs;
        int connectionWaitMs = 10 * 60 * 1000; // how long a started connection waits for its answer
    };

    IntegrationsController(Dependencies dependencies, Timing timing, QObject *parent = nullptr);
    explicit IntegrationsController(Dependencies dependencies, QObject *parent = nullptr)
        : IntegrationsController(std::move(dependencies), Timing(), parent)
    {
    }
    ~IntegrationsController() override;

    [[nodiscard]] ProviderCardModel *providers() { return &m_cards; }
    [[nodiscard]] QVariantMap cards() const;
    [[nodiscard]] ImapConnectForm *imap() { return &m_imap; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] int connectedCount() const;
    [[nodiscard]] QString headerSubtitle() const;
    [[nodiscard]] bool imapDialogOpen() const { return m_imapDialogOpen; }
    [[nodiscard]] QString confirmingSync() const { return m_confirmingSync; }
    [[nodiscard]] bool progressDialogOpen() const { return m_progressDialogOpen; }
    [[nodiscard]] QVariantMap progress() const;
    [[nodiscard]] bool following() const { return m_follower.polling(); }
    [[nodiscard]] bool windowVisible() const { return m_windowVisible; }
    void setWindowVisible(bool visible);
    [[nodiscard]] bool connectionWaiting() const { return m_attemptState == AttemptState::Waiting; }
    [[nodiscard]] const QJsonArray &integrations() const { return m_list; }
    [[nodiscard]] const SyncFollower &follower() const { return m_follower; }
    [[nodiscard]] int queuedSeconds() const { return m_queuedSeconds; }

    // The screen opened (list loaded, deep links followed) or closed (its work ends).
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void reload();

    // A card's connect button: Microsoft 365 starts its sign-in, IMAP opens the dialog.
    Q_INVOKABLE void connectProvider(const QString &providerId);
    Q_INVOKABLE void closeImapDialog();
    // "Synkroniser" asks first; the answer starts the synchronisation or drops it.
    Q_INVOKABLE void askSync(const QString &providerId);
    Q_INVOKABLE void confirmSync();
    Q_INVOKABLE void cancelSync();
    Q_INVOKABLE void disconnectProvider(const QString &providerId);
    // Closing the dialog leaves the following running.
    Q_INVOKABLE void closeProgressDialog();
    Q_INVOKABLE void openProgressDialog();

    // A "deep-link" payload from the host.
    void handleDeepLink(const QString &payload);

    QCoro::Task<> loadAsync();
    QCoro::Task<> connectOutlookAsync();
    QCoro::Task<> syncAsync(QString providerId);
    QCoro::Task<> disconnectAsync(QString providerId);

Q_SIGNALS:
    void cardsChanged();
    void loadingChanged();
    void listChanged();
    void dialogsChanged();
    void progressChanged();
    void windowVisibleChanged();
    void connectionWaitingChanged();

private:
    enum class AttemptState { None, Waiting, Confirming };

    [[nodiscard]] QString language() const;
    [[nodiscard]] QString text(const char *key) const;
    [[nodiscard]] QString errorText(const char *key) const;
    [[nodiscard]] QString tenantId() const;
    [[nodiscard]] QString userId() const;
    [[nodiscard]] QJsonObject connectedEntry(const QString &type) const;
    void rebuildCards();
    void setLoading(bool loading);
    void setConnecting(bool connecting);
    void beginAttempt();
    void endAttempt();
    void markOutlookConnected(const QString &email);
    void refreshStatus();
    void onFollowerProgress();

    QCoro::Task<> openAuthAddress(QString address, quint64 attempt);
    QCoro::Task<> confirmConnection(integrations::ConnectCallback callback, quint64 attempt, int delayMs);

    Dependencies m_deps;
    Timing m_timing;
    ProviderCardModel m_cards;
    ImapConnectForm m_imap;
    SyncFollower m_follower;
    QJsonArray m_list;
    bool m_open = false;
    bool m_loaded = false;
    bool m_loading = false;
    quint64 m_loadGeneration = 0;
    bool m_connecting = false;
    QSet<QString> m_syncBusy;
    bool m_imapDialogOpen = false;
    QString m_confirmingSync;
    bool m_progressDialogOpen = false;
    bool m_windowVisible = true;
    int m_queuedSeconds = 0;
    QTimer m_queuedClock;
    AttemptState m_attemptState = AttemptState::None;
    quint64 m_attempt = 0;
    QTimer m_attemptTimer;
    int m_deepLinkHandle = 0;
};

} // namespace velko
