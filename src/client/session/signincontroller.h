#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QJSEngine>
#include <QtQml/qqml.h>

#include <chrono>
#include <functional>

#include "session.h"

namespace velko {

class Api;
class Bridge;

// The sign-in screen's state and its three ways in: e-mail and password, Microsoft single
// sign-on (the system's sign-in sheet, else the browser and a deep link back), and Sign in
// with Apple (native, else the web flow). It stores the session only once an answer with
// token, tenant and user is complete, and signs in at most once per attempt.
class SignInController : public QObject
{
    Q_OBJECT

    Q_PROPERTY(bool createMode READ createMode NOTIFY createModeChanged)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY formChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY formChanged)
    Q_PROPERTY(QString passwordRepeat MEMBER m_passwordRepeat NOTIFY formChanged)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY formChanged)
    Q_PROPERTY(QString company MEMBER m_company NOTIFY formChanged)
    Q_PROPERTY(bool rememberMe MEMBER m_rememberMe NOTIFY formChanged)
    Q_PROPERTY(bool termsAccepted MEMBER m_termsAccepted NOTIFY formChanged)
    Q_PROPERTY(bool formOpen READ formOpen NOTIFY formOpenChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool ssoBusy READ ssoBusy NOTIFY busyChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool ssoEnabled READ ssoEnabled NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY messagesChanged)
    Q_PROPERTY(QString successText READ successText NOTIFY messagesChanged)

public:
    struct Dependencies
    {
        Api *api = nullptr;
        Bridge *bridge = nullptr;
        Session *session = nullptr;
        // The interface language, for the texts this controller writes.
        std::function<QString()> language;
    };
    explicit SignInController(Dependencies dependencies, QObject *parent = nullptr);
    ~SignInController() override;

    [[nodiscard]] bool createMode() const { return m_createMode; }
    [[nodiscard]] bool formOpen() const { return m_formOpen; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool ssoBusy() const { return m_ssoBusy; }
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] bool ssoEnabled() const { return m_ready && !m_busy && !m_ssoBusy; }
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] QString successText() const { return m_success; }

    // The screen opened (ready after 100 ms) or closed. Deep links are followed from the
    // start, so that an address given at a cold start meets the same check as later ones.
    Q_INVOKABLE void screenOpened();
    Q_INVOKABLE void screenClosed();

    Q_INVOKABLE void switchMode();
    Q_INVOKABLE void toggleForm();
    Q_INVOKABLE void submit();
    // Checks the e-mail, then asks the screen to confirm (resetConfirmationRequested).
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void confirmPasswordReset();
    Q_INVOKABLE void signInWithMicrosoft();
    Q_INVOKABLE void signInWithApple();
    // Gives up the single sign-on that waits for the browser: the buttons work again at once.
    Q_INVOKABLE void cancelSignIn();

    // The terms ("terms") or privacy ("privacy") text: Danish for "da", else English.
    // {title, updated, intro, sections: [{title, text, bullets, subsections}]}
    Q_INVOKABLE QVariantMap legalDocument(const QString &kind) const;

    // A "deep-link" payload from the host.
    void handleDeepLink(const QString &payload);

    // Test hook: how long a browser sign-in may take to come back as a deep link.
    void setDeepLinkWait(std::chrono::milliseconds wait) { m_deepLinkWait.setInterval(wait); }

    // Test hooks: awaitable forms of the actions.
    QCoro::Task<> submitAsync();
    QCoro::Task<> microsoftAsync();
    QCoro::Task<> appleAsync();
    QCoro::Task<> passwordResetAsync();

Q_SIGNALS:
    void createModeChanged();
    void formChanged();
    void formOpenChanged();
    void busyChanged();
    void readyChanged();
    void messagesChanged();
    void resetConfirmationRequested(const QString &question);
    // The session is stored: the frame switches to the signed-in routes.
    void signedIn();

private:
    [[nodiscard]] QString text(const char *key) const;
    [[nodiscard]] QString errorMessage(const char *key) const;
    void setBusy(bool busy);
    void setSsoBusy(bool busy);
    void setError(const QString &text);
    void setSuccess(const QString &text);
    // Starts a single-sign-on attempt; its number tells late answers from the live one.
    quint64 beginAttempt();
    [[nodiscard]] bool attemptWaiting(quint64 attempt) const { return m_ssoBusy && attempt == m_attempt; }
    void failAttempt(const QString &text);
    // The attempt ends without an answer: nothing of it may sign in later.
    void endAttempt();

    QCoro::Task<> openSsoAddress(QString address, quint64 attempt);
    QCoro::Task<> handleCallback(QString address, quint64 attempt);
    QCoro::Task<bool> storeAnswer(QJsonObject answer, const char *logPrefix);

    Dependencies m_deps;
    bool m_createMode = false;
    QString m_email;
    QString m_password;
    QString m_passwordRepeat;
    QString m_name;
    QString m_company;
    bool m_rememberMe = false;
    bool m_termsAccepted = false;
    bool m_formOpen = false;
    bool m_busy = false;
    bool m_ssoBusy = false;
    bool m_ready = false;
    QString m_error;
    QString m_success;
    quint64 m_attempt = 0;
    // The state the waiting attempt's callback must carry; empty when none waits.
    QString m_state;
    int m_deepLinkHandle = 0;
    QTimer m_readyTimer;
    QTimer m_deepLinkWait;
};

} // namespace velko

namespace velko {

// Hands the sign-in controller that main() built to QML as the singleton "SignIn".
struct SignInForeign
{
    Q_GADGET
    QML_FOREIGN(velko::SignInController)
    QML_NAMED_ELEMENT(SignIn)
    QML_SINGLETON
public:
    static SignInController *create(QQmlEngine *, QJSEngine *)
    {
        QJSEngine::setObjectOwnership(instance.data(), QJSEngine::CppOwnership);
        return instance.data();
    }
    static inline QPointer<SignInController> instance;
};

} // namespace velko
