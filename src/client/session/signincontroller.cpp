/*
 * Drives the sign-in screen: e-mail and password through Api, and single sign-on through the host
 * Bridge, ending with the session stored by Session and signedIn emitted. Single sign-on runs as
 * numbered attempts. beginAttempt raises m_attempt and sets m_ssoBusy, every awaited step checks
 * attemptWaiting before going on, and success or failAttempt ends the attempt, so answers to an
 * earlier attempt are dropped. The Microsoft flow tries the system's sign-in sheet, else opens the
 * browser and waits up to five minutes for a deep link. handleDeepLink passes that link on only
 * while an attempt waits. screenOpened starts listening for deep links; screenClosed, also run by
 * the destructor, stops.
 */
#include "signincontroller.h"

#include <algorithm>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include "api.h"
#include "bridge.h"
#include "callbackaddress.h"
#include "i18n/dictionaries.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcSignIn, "velko.session")

namespace velko {

namespace {

// Ids may arrive as strings or numbers: "42" stays "42" and 42 becomes "42". Any other type gives
// an empty string, which storeAnswer treats as missing.
QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

SignInController::SignInController(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // Until this timer fires, ready and therefore ssoEnabled are false, so the single-sign-on
    // buttons stay off.
    m_readyTimer.setSingleShot(true);
    m_readyTimer.setInterval(100);
    connect(&m_readyTimer, &QTimer::timeout, this, [this] {
        m_ready = true;
        Q_EMIT readyChanged();
        Q_EMIT busyChanged();
    });
    // A browser sign-in that never comes back must not keep the buttons off, nor keep a
    // door open for a deep link much later.
    m_deepLinkWait.setSingleShot(true);
    m_deepLinkWait.setInterval(std::chrono::minutes(5));
    // Acts only while an attempt waits. Raising m_attempt and then failAttempt both end the
    // attempt, so a sheet answer or deep link arriving later fails attemptWaiting.
    connect(&m_deepLinkWait, &QTimer::timeout, this, [this] {
        if (!m_ssoBusy)
            return;
        qCWarning(lcSignIn).noquote() << "[Login] No sign-in answer from the browser within 300 s";
        ++m_attempt;
        failAttempt(errorMessage("ssoLoginFailed"));
    });
}

SignInController::~SignInController()
{
    // Stops the ready timer and drops the bridge listener, exactly as when the screen closes.
    screenClosed();
}

QString SignInController::text(const char *key) const
{
    // Without a language function the texts are Danish.
    const QString language = m_deps.language ? m_deps.language() : u"da"_s;
    return i18n::text(u"login"_s, QString::fromLatin1(key), language);
}

QString SignInController::errorMessage(const char *key) const
{
    const QString language = m_deps.language ? m_deps.language() : u"da"_s;
    return i18n::text(u"errors"_s, QString::fromLatin1(key), language);
}

void SignInController::screenOpened()
{
    // Readiness is reset on every opening, so a reopened screen keeps single sign-on off for
    // another 100 ms.
    m_ready = false;
    Q_EMIT readyChanged();
    Q_EMIT busyChanged();
    m_readyTimer.start();
    // A nonzero handle means a listener is already registered, so reopening does not add another.
    // The callback holds a QPointer, so a payload arriving after the controller is gone is
    // dropped.
    if (m_deps.bridge && m_deepLinkHandle == 0) {
        const QPointer<SignInController> self(this);
        m_deepLinkHandle = m_deps.bridge->listen(Bridge::mainWindow, u"deep-link"_s, [self](const QJsonValue &payload) {
            if (self)
                self->handleDeepLink(payload.toString());
        });
        qCInfo(lcSignIn).noquote() << "[DeepLink] Listener registered";
    }
}

void SignInController::screenClosed()
{
    m_readyTimer.stop();
    if (m_deps.bridge && m_deepLinkHandle != 0)
        m_deps.bridge->unlisten(m_deepLinkHandle);
    // The handle is reset even without a bridge, so the next screenOpened registers afresh.
    m_deepLinkHandle = 0;
}

void SignInController::setBusy(bool busy)
{
    // Signals only on a real change; busyChanged also drives ssoEnabled.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void SignInController::setSsoBusy(bool busy)
{
    if (m_ssoBusy == busy)
        return;
    m_ssoBusy = busy;
    Q_EMIT busyChanged();
}

void SignInController::setError(const QString &text)
{
    m_error = text;
    Q_EMIT messagesChanged();
}

void SignInController::setSuccess(const QString &text)
{
    m_success = text;
    Q_EMIT messagesChanged();
}

void SignInController::switchMode()
{
    // Passwords, messages and the open form are reset; the e-mail, name, company and terms flag
    // stay.
    m_createMode = !m_createMode;
    m_password.clear();
    m_passwordRepeat.clear();
    m_error.clear();
    m_success.clear();
    m_formOpen = false;
    Q_EMIT createModeChanged();
    Q_EMIT formChanged();
    Q_EMIT messagesChanged();
    Q_EMIT formOpenChanged();
}

void SignInController::toggleForm()
{
    m_formOpen = !m_formOpen;
    Q_EMIT formOpenChanged();
}

QVariantMap SignInController::legalDocument(const QString &kind) const
{
    // Only these two kinds ever become a resource name. A file that cannot be opened gives an
    // empty map, and any language except "da" gets the English text.
    if (kind != "terms"_L1 && kind != "privacy"_L1)
        return {};
    QFile file(u":/velko/legal/"_s + kind + u".json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject texts = QJsonDocument::fromJson(file.readAll()).object();
    const QString language = m_deps.language ? m_deps.language() : u"da"_s;
    return texts.value(language == "da"_L1 ? "da"_L1 : "en"_L1).toObject().toVariantMap();
}

// ---- Password -------------------------------------------------------------------------------

void SignInController::submit()
{
    // Starts the task bound to this object; its end is ignored.
    QCoro::connect(submitAsync(), this, [] {});
}

QCoro::Task<> SignInController::submitAsync()
{
    // A second submit while one is running returns at once.
    if (m_busy)
        co_return;
    // The controller may be deleted during an await, so self is checked after each one.
    const QPointer<SignInController> self(this);
    setError(QString());
    setBusy(true);
    ApiResult result;
    if (m_createMode) {
        // Sign-up checks the terms, then the repeated password, before any request; each failure
        // clears busy again.
        if (!m_termsAccepted) {
            setError(text("mustAcceptTerms"));
            setBusy(false);
            co_return;
        }
        if (m_password != m_passwordRepeat) {
            setError(text("passwordsDontMatch"));
            setBusy(false);
            co_return;
        }
        // The form values are copied before the await, so the request uses them as they were at
        // submit time.
        const QString email = m_email;
        const QString password = m_password;
        const QString name = m_name;
        const QString company = m_company;
        const std::optional<bool> terms(m_termsAccepted);
        const QString termsVersion = u"1.0"_s;
        result = co_await m_deps.api->signup(email, password, name, company, terms, termsVersion);
    } else {
        const QString email = m_email;
        const QString password = m_password;
        result = co_await m_deps.api->login(email, password);
    }
    if (!self)
        co_return;
    if (!result.ok) {
        // An empty error text from the service becomes the fixed "Login failed".
        setError(result.error.isEmpty() ? u"Login failed"_s : result.error);
        setBusy(false);
        co_return;
    }
    const QJsonObject answer = result.data.toObject();
    // An answer without token, tenant or user makes storeAnswer return false, which is also
    // reported as "Login failed".
    const bool stored = co_await storeAnswer(answer, "[Login]");
    if (!self)
        co_return;
    if (!stored) {
        setError(u"Login failed"_s);
        setBusy(false);
        co_return;
    }
    setBusy(false);
    // Passwords are cleared only after success; after a failure they stay for another try.
    m_password.clear();
    m_passwordRepeat.clear();
    Q_EMIT formChanged();
    Q_EMIT signedIn();
}

// Nothing is stored unless the answer names the token, the tenant and the user.
QCoro::Task<bool> SignInController::storeAnswer(QJsonObject answer, const char *logPrefix)
{
    SessionTokens tokens;
    tokens.token = answer.value("token"_L1).toString();
    tokens.tenantId = idText(answer.value("tenant_id"_L1));
    tokens.userId = idText(answer.value("user_id"_L1));
    tokens.refreshToken = answer.value("refresh_token"_L1).toString();
    if (tokens.token.isEmpty() || tokens.tenantId.isEmpty() || tokens.userId.isEmpty())
        co_return false;
    const QString prefix = QString::fromLatin1(logPrefix);
    // The refresh token is copied first because tokens is moved into store, and the log still
    // needs it.
    const QString refreshToken = tokens.refreshToken;
    const bool kept = co_await m_deps.session->store(std::move(tokens));
    if (refreshToken.isEmpty())
        qCWarning(lcSignIn).noquote() << prefix + u" No refresh_token in response!"_s;
    else
        qCInfo(lcSignIn).noquote() << prefix + u" Refresh token stored:"_s << kept << "length:" << refreshToken.size();
    co_return true;
}

void SignInController::forgotPassword()
{
    setError(QString());
    setSuccess(QString());
    // A blank e-mail stops here with an error. Otherwise the screen is asked to confirm, and the
    // request is sent only by confirmPasswordReset.
    if (m_email.trimmed().isEmpty()) {
        setError(text("enterEmailFirst"));
        return;
    }
    Q_EMIT resetConfirmationRequested(text("resetConfirmation"));
}

void SignInController::confirmPasswordReset()
{
    QCoro::connect(passwordResetAsync(), this, [] {});
}

QCoro::Task<> SignInController::passwordResetAsync()
{
    const QPointer<SignInController> self(this);
    const QString email = m_email.trimmed();
    // The same answer for known and unknown addresses: the screen must not reveal accounts.
    (void)co_await m_deps.api->requestPasswordReset(email);
    // The service's answer is ignored: success is shown every time.
    if (self)
        setSuccess(text("resetSuccess"));
}

// ---- Single sign-on ---------------------------------------------------------------------------

quint64 SignInController::beginAttempt()
{
    // Setting ssoBusy also turns ssoEnabled off. After two attempts m_attempt is 2, so this one
    // gets number 3.
    setError(QString());
    setSsoBusy(true);
    return ++m_attempt;
}

void SignInController::failAttempt(const QString &text)
{
    // Stops the deep-link wait and clears ssoBusy, after which attemptWaiting is false for every
    // number.
    m_deepLinkWait.stop();
    setError(text);
    setSsoBusy(false);
}

void SignInController::signInWithMicrosoft()
{
    QCoro::connect(microsoftAsync(), this, [] {});
}

QCoro::Task<> SignInController::microsoftAsync()
{
    // Does nothing unless the screen is ready and no sign-in is busy, so a double click starts
    // only one attempt.
    if (!ssoEnabled())
        co_return;
    const QPointer<SignInController> self(this);
    const quint64 attempt = beginAttempt();
    const QString flow = u"login"_s;
    const std::optional<QString> platform(u"desktop"_s);
    const ApiResult result = co_await m_deps.api->getMicrosoftAuthUrl(flow, platform);
    // If the controller is gone, or the attempt ended meanwhile by a timeout or failure, this
    // answer is dropped.
    if (!self || !attemptWaiting(attempt))
        co_return;
    QString failure = result.error;
    const QString address = result.ok ? result.data.toObject().value("auth_url"_L1).toString() : QString();
    // An ok answer without auth_url still fails with "No OAuth URL returned"; a failed answer with
    // an empty error reports "SSO failed".
    if (result.ok && address.isEmpty())
        failure = u"No OAuth URL returned"_s;
    if (!failure.isEmpty() || address.isEmpty()) {
        qCWarning(lcSignIn).noquote() << "[Login] Microsoft SSO failed:" << failure;
        failAttempt(failure.isEmpty() ? u"SSO failed"_s : failure);
        co_return;
    }
    co_await openSsoAddress(address, attempt);
}

QCoro::Task<> SignInController::openSsoAddress(QString address, quint64 attempt)
{
    const QPointer<SignInController> self(this);
    Bridge *bridge = m_deps.bridge;
    const QString sessionCommand = u"open_auth_session"_s;
    const QJsonObject request{{u"request"_s, QJsonObject{{u"url"_s, address}, {u"callback_url_scheme"_s, u"velko"_s}}}};
    const BridgeResult sheet = co_await bridge->invoke(sessionCommand, request);
    if (!self || !attemptWaiting(attempt))
        co_return;
    if (sheet.ok) {
        const QJsonObject answer = sheet.value.toObject();
        const QString callback = answer.value("url"_L1).toString();
        // A successful sheet hands its callback address straight to handleCallback, without any
        // deep link.
        if (answer.value("success"_L1).toBool() && !callback.isEmpty()) {
            co_await handleCallback(callback, attempt);
            co_return;
        }
        const QString error = answer.value("error"_L1).toString();
        qCWarning(lcSignIn).noquote() << "[Login] OAuth session error:" << error;
        // The sheet showed and the user cancelled, or it timed out: that is the answer.
        // Only a sheet that could not start hands over to the browser.
        static const QLatin1StringView notStarted[] = {"failed to start"_L1, "Failed to initialize"_L1,
                                                       "Failed to allocate"_L1, "Failed to create"_L1,
                                                       "Invalid URL format"_L1};
        // An error containing one of these texts means the sheet never showed, so the browser is
        // tried. Any other error, including an empty one, fails the attempt; an empty error shows
        // the ssoLoginFailed text.
        const bool started = std::none_of(std::begin(notStarted), std::end(notStarted), [&error](QLatin1StringView text) {
            return error.contains(text, Qt::CaseInsensitive);
        });
        if (started) {
            failAttempt(error.isEmpty() ? errorMessage("ssoLoginFailed") : error);
            co_return;
        }
    } else {
        // When the command itself fails, the browser is tried as well.
        qCWarning(lcSignIn).noquote() << "[Login] open_auth_session not available:" << sheet.error;
    }

    // The browser then: its answer comes back later as a deep link.
    const QString openCommand = u"open_with_system"_s;
    const QJsonObject openArgs{{u"path"_s, address}};
    const BridgeResult opened = co_await bridge->invoke(openCommand, openArgs);
    if (!self || !attemptWaiting(attempt))
        co_return;
    if (!opened.ok) {
        qCWarning(lcSignIn).noquote() << "[Login] Failed to open OAuth URL:" << opened.error;
        failAttempt(errorMessage("failedToOpenLoginWindow"));
        co_return;
    }
    // The five-minute wait starts only once the browser opened; handleCallback or the timeout
    // stops it.
    m_deepLinkWait.start();
}

QCoro::Task<> SignInController::handleCallback(QString address, quint64 attempt)
{
    // Checked first, so a duplicate or late answer does nothing.
    if (!attemptWaiting(attempt))
        co_return;
    const QPointer<SignInController> self(this);
    const session::SsoCallback callback = session::readCallback(address);
    // Every kind except Session fails the attempt. Refused shows the service's error text when it
    // gave one.
    switch (callback.kind) {
    case session::SsoCallback::Kind::Unreadable:
        qCWarning(lcSignIn).noquote() << "[Login] Failed to parse OAuth callback URL:" << session::withoutQuery(address);
        failAttempt(errorMessage("failedToParseSsoCallback"));
        co_return;
    case session::SsoCallback::Kind::Refused:
        failAttempt(callback.error.isEmpty() ? errorMessage("ssoLoginFailed") : callback.error);
        co_return;
    case session::SsoCallback::Kind::Incomplete:
        failAttempt(errorMessage("invalidSsoResponse"));
        co_return;
    case session::SsoCallback::Kind::Session:
        break;
    }
    // From here this attempt is spent: a second copy of the same answer (the sheet's and
    // the deep link's) finds no attempt waiting.
    ++m_attempt;
    m_deepLinkWait.stop();
    // expiresIn passes through, so Session::store can arm the token renewal.
    SessionTokens tokens{callback.token, callback.tenantId, callback.userId, callback.refreshToken, callback.expiresIn};
    const bool kept = co_await m_deps.session->store(std::move(tokens));
    if (!self)
        co_return;
    if (callback.refreshToken.isEmpty())
        qCWarning(lcSignIn).noquote()
            << "[SSO Login] ⚠️ No refresh_token in SSO callback - token refresh will fail!";
    else
        qCInfo(lcSignIn).noquote() << "[SSO Login] Refresh token stored:" << kept;
    // ssoBusy is cleared only after storing; while storing, the attempt is already spent but the
    // buttons stay off.
    setSsoBusy(false);
    Q_EMIT signedIn();
}

void SignInController::handleDeepLink(const QString &payload)
{
    // Only the part before the query is logged, keeping tokens out of the log.
    qCInfo(lcSignIn).noquote() << "[DeepLink] Received:" << session::withoutQuery(payload.trimmed());
    const session::DeepLinkCheck check = session::checkDeepLink(payload);
    if (!check.accepted) {
        qCWarning(lcSignIn).noquote() << "[DeepLink] Rejected:" << check.reason;
        return;
    }
    qCInfo(lcSignIn).noquote() << "[DeepLink] Parsed path:" << check.path;
    qCInfo(lcSignIn).noquote() << "[DeepLink] OAuth callback detected for provider:" << session::callbackProvider(check.path);
    // Any page can open a velko: address. A session it carries is taken only as the answer
    // to a sign-in this screen started, never unasked (that would sign the user in to
    // whatever account the sender chose).
    if (!m_ssoBusy) {
        qCWarning(lcSignIn).noquote() << "[DeepLink] Rejected: no sign-in is waiting for an answer";
        return;
    }
    // The current attempt number is passed, and handleCallback checks it again before using the
    // answer.
    QCoro::connect(handleCallback(payload.trimmed(), m_attempt), this, [] {});
}

// ---- Apple ------------------------------------------------------------------------------------

void SignInController::signInWithApple()
{
    QCoro::connect(appleAsync(), this, [] {});
}

QCoro::Task<> SignInController::appleAsync()
{
    // The same guard as the Microsoft flow: no new attempt while one runs or before the screen is
    // ready.
    if (!ssoEnabled())
        co_return;
    const QPointer<SignInController> self(this);
    const quint64 attempt = beginAttempt();
    qCInfo(lcSignIn).noquote() << "[Login] Starting native Apple Sign In...";
    const QString command = u"native_apple_signin"_s;
    const QJsonObject noArguments;
    const BridgeResult native = co_await m_deps.bridge->invoke(command, noArguments);
    if (!self || !attemptWaiting(attempt))
        co_return;
    const QJsonObject credential = native.ok ? native.value.toObject() : QJsonObject();
    const bool success = native.ok && credential.value("success"_L1).toBool();
    const QString error = native.ok ? credential.value("error"_L1).toString() : native.error;
    qCInfo(lcSignIn).noquote() << "[Login] Native Apple Sign In result:" << "success" << success << "has token"
                               << !credential.value("identity_token"_L1).toString().isEmpty() << "has user"
                               << !credential.value("user_identifier"_L1).toString().isEmpty() << "error" << error;

    if (!success) {
        // Only the native path's "only available on macOS" error falls back to the web page; any
        // other error fails the attempt.
        if (error.contains("only available on macOS"_L1)) {
            qCInfo(lcSignIn).noquote() << "[Login] Native Apple Sign In not available, falling back to web OAuth";
            qCInfo(lcSignIn).noquote() << "[Login] Using web OAuth fallback for Apple Sign In";
            const std::optional<QString> platform(u"desktop"_s);
            const ApiResult page = co_await m_deps.api->getAppleAuthUrl(platform);
            if (!self || !attemptWaiting(attempt))
                co_return;
            const QString address = page.ok ? page.data.toObject().value("auth_url"_L1).toString() : QString();
            if (address.isEmpty()) {
                // An ok answer without a URL reports "No OAuth URL returned"; otherwise the
                // server's error is shown, or "SSO failed" when it is empty.
                const QString failure = page.ok ? u"No OAuth URL returned"_s : page.error;
                qCWarning(lcSignIn).noquote() << "[Login] Apple SSO failed:" << failure;
                failAttempt(failure.isEmpty() ? u"SSO failed"_s : failure);
                co_return;
            }
            co_await openSsoAddress(address, attempt);
            co_return;
        }
        const QString failure = error.isEmpty() ? u"Apple Sign In failed"_s : error;
        qCWarning(lcSignIn).noquote() << "[Login] Apple SSO failed:" << failure;
        failAttempt(failure);
        co_return;
    }
    const QString identityToken = credential.value("identity_token"_L1).toString();
    // A native success without an identity token fails before anything is sent to the server.
    if (identityToken.isEmpty()) {
        qCWarning(lcSignIn).noquote() << "[Login] Apple SSO failed: No identity token received from Apple";
        failAttempt(u"No identity token received from Apple"_s);
        co_return;
    }
    qCInfo(lcSignIn).noquote() << "[Login] Sending identity token to backend...";
    QJsonObject record;
    // The five fields are sent as strings; missing ones go as empty strings.
    for (const QLatin1StringView field :
         {"identity_token"_L1, "user_identifier"_L1, "email"_L1, "full_name"_L1, "authorization_code"_L1})
        record.insert(field, credential.value(field).toString());
    const ApiResult answer = co_await m_deps.api->appleNativeLogin(record);
    if (!self || !attemptWaiting(attempt))
        co_return;
    QString failure = answer.error;
    // An ok answer without a token is treated as a failure too.
    if (answer.ok && answer.data.toObject().value("token"_L1).toString().isEmpty())
        failure = u"No token received from server"_s;
    if (!answer.ok || !failure.isEmpty()) {
        qCWarning(lcSignIn).noquote() << "[Login] Apple SSO failed:" << failure;
        failAttempt(failure.isEmpty() ? u"SSO failed"_s : failure);
        co_return;
    }
    // The attempt is spent before storing, as in handleCallback, so a late duplicate finds nothing
    // waiting; ssoBusy stays true until the store ends.
    ++m_attempt;
    const QJsonObject session = answer.data.toObject();
    const bool stored = co_await storeAnswer(session, "[Login]");
    if (!self)
        co_return;
    if (!stored) {
        // storeAnswer also returns false when the tenant or user is missing, and that is reported
        // with the same text. failAttempt then clears ssoBusy.
        failAttempt(u"No token received from server"_s);
        co_return;
    }
    setSsoBusy(false);
    Q_EMIT signedIn();
}

} // namespace velko
