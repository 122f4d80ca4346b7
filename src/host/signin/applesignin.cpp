/*
 * Runs native Sign in with Apple for coroutine callers. signIn takes the host-wide slot on the
 * caller's thread, which closes any older call's channel, then parks a pool worker in
 * waitForSheet. The worker queues startSheet onto this object's thread and blocks on the channel
 * until the deadline. startSheet starts the authorizer and keeps the returned request by id. The
 * request's handlers turn an authorization or an error into an answer object, send it through that
 * call's own channel and queue release. A wait that times out or is closed queues release with
 * cancel, so the sheet is taken away, and answers the timeout object.
 */
#include "applesignin.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>

#include "../log/hostlog.h"
#include "anchor.h"

namespace velko {

namespace {

// Shared texts for the yes/no log lines below.
const QString yes = QStringLiteral("true");
const QString no = QStringLiteral("false");

// Every answer carries the same seven keys, so the caller reads one shape either way. On failure,
// every field but success and error is null.
QJsonObject failed(const QString &error)
{
    return QJsonObject{{QStringLiteral("success"), false},
                       {QStringLiteral("identity_token"), QJsonValue::Null},
                       {QStringLiteral("user_identifier"), QJsonValue::Null},
                       {QStringLiteral("email"), QJsonValue::Null},
                       {QStringLiteral("full_name"), QJsonValue::Null},
                       {QStringLiteral("authorization_code"), QJsonValue::Null},
                       {QStringLiteral("error"), error}};
}

QJsonObject timedOut()
{
    return failed(QStringLiteral("Timeout waiting for Apple Sign In response"));
}

// A cancelled future, or one that finished without a result, reads as the timeout answer, so
// signIn always yields an answer object.
QJsonObject resultOf(const QFuture<QJsonObject> &future)
{
    if (future.isCanceled() || future.resultCount() == 0)
        return timedOut();
    return future.result();
}

// Strict UTF-8 decoding: a missing value or any invalid byte sequence gives nullopt, which the
// answer carries as null rather than a mangled string.
std::optional<QString> utf8Text(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QJsonValue json(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QString shown(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("none");
}

// Joins the given and family names with one space and trims, so a missing half leaves no stray
// space. Given "X" and family "Y" give "X Y", and given "X" alone gives "X". Both absent or empty
// give nullopt, answered as null.
std::optional<QString> fullName(const std::optional<AppleIdName> &name)
{
    if (!name)
        return std::nullopt;
    const QString joined = QString(name->given.value_or(QString()) + QLatin1Char(' ') + name->family.value_or(QString())).trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

} // namespace

QJsonObject appleSignInAnswer(const AppleIdAuthorization &authorization)
{
    qCInfo(lcAppleSignIn, "Apple Sign In: didCompleteWithAuthorization called");
    // Only the AppleId kind carries a credential worth reading; the other two kinds answer failure
    // before any field is touched.
    switch (authorization.kind) {
    case AppleIdAuthorization::Kind::NoCredential:
        qCCritical(lcAppleSignIn, "Apple Sign In: No credential in authorization");
        return failed(QStringLiteral("No credential received"));
    case AppleIdAuthorization::Kind::OtherCredential:
        qCCritical(lcAppleSignIn, "Apple Sign In: Credential is not ASAuthorizationAppleIDCredential");
        return failed(QStringLiteral("Invalid credential type"));
    case AppleIdAuthorization::Kind::AppleId:
        break;
    }
    const AppleIdCredential &credential = authorization.credential;
    const std::optional<QString> user = credential.user;
    qCInfo(lcAppleSignIn).noquote() << QStringLiteral("Apple Sign In: User identifier: ") + shown(user);
    const std::optional<QString> token = utf8Text(credential.identityToken);
    // Only whether the token and the code are present is logged, never their text.
    qCInfo(lcAppleSignIn).noquote() << QStringLiteral("Apple Sign In: Identity token present: ") + (token ? yes : no);
    const std::optional<QString> code = utf8Text(credential.authorizationCode);
    qCInfo(lcAppleSignIn).noquote() << QStringLiteral("Apple Sign In: Authorization code present: ") + (code ? yes : no);
    const std::optional<QString> email = credential.email;
    qCInfo(lcAppleSignIn).noquote() << QStringLiteral("Apple Sign In: Email: ") + shown(email);
    const std::optional<QString> name = fullName(credential.name);
    qCInfo(lcAppleSignIn).noquote() << QStringLiteral("Apple Sign In: Full name: ") + shown(name);
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("identity_token"), json(token)},
                       {QStringLiteral("user_identifier"), json(user)},
                       {QStringLiteral("email"), json(email)},
                       {QStringLiteral("full_name"), json(name)},
                       {QStringLiteral("authorization_code"), json(code)},
                       {QStringLiteral("error"), QJsonValue::Null}};
}

QString appleSignInErrorText(const AppleIdError &error)
{
    // The description, or "Unknown error" when it is absent, is logged together with the code.
    // Known codes map to fixed texts, and any other code answers the description itself. For
    // example, an unlisted code with no description answers "Unknown error".
    const QString description = error.description.value_or(QStringLiteral("Unknown error"));
    qCCritical(lcAppleSignIn).noquote() << QStringLiteral("Apple Sign In error (code %1): %2").arg(error.code).arg(description);
    switch (error.code) {
    case appleIdError::canceled:
        return QStringLiteral("Sign in was cancelled");
    case appleIdError::invalidResponse:
        return QStringLiteral("Invalid response from Apple");
    case appleIdError::notHandled:
        return QStringLiteral("Request not handled");
    case appleIdError::failed:
        return QStringLiteral("Sign in failed");
    case appleIdError::notInteractive:
        return QStringLiteral("Not interactive");
    default:
        return description;
    }
}

// The authorizer is used only from startSheet, on this object's thread.
AppleSignIn::AppleSignIn(AppleIdAuthorizer *authorizer, std::chrono::milliseconds deadline, QObject *parent)
    : QObject(parent)
    , m_authorizer(authorizer)
    , m_deadline(deadline)
{
    // A superseded call ends at once, so at most two wait at any moment; a few more threads
    // keep a burst of calls from queueing behind each other.
    m_workers.setMaxThreadCount(4);
}

// takeSlot closes every channel it replaces, so closing the slot's channel is enough to wake a
// worker that is still waiting. Cancelling the stored requests takes their sheets away.
// waitForDone then blocks until every worker has returned.
AppleSignIn::~AppleSignIn()
{
    {
        std::lock_guard lock(m_slotMutex);
        if (m_slot)
            m_slot->close();
        m_slot.reset();
    }
    for (auto &[id, request] : m_requests)
        request->cancel();
    m_requests.clear();
    m_workers.waitForDone();
}

QCoro::Task<QJsonObject> AppleSignIn::signIn()
{
    // The promise is shared with the worker lambda, so it lives until the worker finishes. It is
    // started before the worker runs, so co_await sees a running future.
    auto promise = std::make_shared<QPromise<QJsonObject>>();
    QFuture<QJsonObject> future = promise->future();
    promise->start();
    // The slot is taken here, before the worker exists, so calls take it in the order they arrive.
    std::shared_ptr<Channel> channel = takeSlot();
    m_workers.start([this, promise, channel] {
        promise->addResult(waitForSheet(channel));
        promise->finish();
    });
    co_await future;
    co_return resultOf(future);
}

std::shared_ptr<AppleSignIn::Channel> AppleSignIn::takeSlot()
{
    qCInfo(lcAppleSignIn, "Starting native Apple Sign In flow");
    auto channel = std::make_shared<Channel>();
    std::shared_ptr<Channel> replaced;
    {
        std::lock_guard lock(m_slotMutex);
        // The swap happens under the mutex and the close happens outside it. The replaced call's
        // worker wakes with End::Closed and answers the timeout object.
        replaced = std::exchange(m_slot, channel);
    }
    // The older call ends now with the timeout answer; its sheet is taken away by its own
    // worker, and whatever that sheet still answers goes to its closed channel.
    if (replaced)
        replaced->close();
    return channel;
}

QJsonObject AppleSignIn::waitForSheet(const std::shared_ptr<Channel> &channel)
{
    // Ids from the atomic counter start at 1, and workers running at the same time never share
    // one.
    const quint64 id = ++m_lastId;
    // The deadline is fixed before startSheet is queued, so any delay before the main thread
    // reaches it counts against the wait. With the default, a sheet that never answers ends the
    // call 120 s after this line.
    const auto deadline = std::chrono::steady_clock::now() + m_deadline;
    QMetaObject::invokeMethod(this, [this, channel, id] { startSheet(channel, id); }, Qt::QueuedConnection);

    Channel::Received reply = channel->receive(deadline);
    {
        std::lock_guard lock(m_slotMutex);
        // The slot is cleared only if it still holds this call's channel; a newer call's channel
        // must stay so that the destructor can close it.
        if (m_slot == channel)
            m_slot.reset();
    }
    // TimedOut and Closed both land here, and either leaves the channel not open. startSheet was
    // queued earlier to the same object, so it runs first: either it skips on isOpen, or it stores
    // the request that this queued release then cancels. m_requests is touched only on that
    // thread.
    if (reply.end != Channel::End::Answered) {
        QMetaObject::invokeMethod(this, [this, id] { release(id, true); }, Qt::QueuedConnection);
        qCCritical(lcAppleSignIn, "Apple Sign In timeout - no response received");
        return timedOut();
    }
    const bool success = reply.value->value(QLatin1String("success")).toBool();
    qCInfo(lcAppleSignIn).noquote() << QStringLiteral("Apple Sign In completed: success=") + (success ? yes : no);
    return *reply.value;
}

void AppleSignIn::startSheet(const std::shared_ptr<Channel> &channel, quint64 id)
{
    // Superseded or given up before the main thread got here: no sheet for nobody.
    if (!channel->isOpen())
        return;
    // The QPointer lets a handler that fires after this object is gone still send to its channel
    // without touching the object.
    const QPointer<AppleSignIn> self(this);
    // Each sheet answers through its own channel: a late answer of a superseded sheet finds
    // that channel closed and is dropped, instead of answering the newer call.
    const auto finish = [self, channel, id](const QJsonObject &answer) {
        // send is dropped unless the channel is still open, so only the first answer of a current
        // call reaches its worker.
        channel->send(answer);
        // Release without cancel only drops the stored request, because the sheet has already
        // answered.
        if (self)
            QMetaObject::invokeMethod(self, [self, id] { self->release(id, false); }, Qt::QueuedConnection);
    };
    AppleIdAuthorizer::Handlers handlers;
    handlers.reached = [](AppleIdAuthorizer::Step step) {
        switch (step) {
        case AppleIdAuthorizer::Step::Scopes:
            qCInfo(lcAppleSignIn, "Apple Sign In: Set requested scopes (fullName, email)");
            break;
        case AppleIdAuthorizer::Step::Delegate:
            qCInfo(lcAppleSignIn, "Apple Sign In: Delegate and presentation context provider set");
            break;
        case AppleIdAuthorizer::Step::Perform:
            qCInfo(lcAppleSignIn, "Apple Sign In: Performing authorization request...");
            break;
        default:
            break;
        }
    };
    handlers.completed = [finish](const AppleIdAuthorization &authorization) { finish(appleSignInAnswer(authorization)); };
    handlers.failed = [finish](const AppleIdError &error) { finish(failed(appleSignInErrorText(error))); };
    // The anchor is looked up only when the authorizer calls this handler.
    handlers.anchor = [] { return presentationAnchor(AnchorUser::AppleSignIn); };

    AppleIdAuthorizer::Started started = m_authorizer->start(std::move(handlers));
    // A started request is kept by id until release; the answer will come later from a handler.
    if (started.request) {
        m_requests[id] = std::move(started.request);
        return;
    }
    // A non-empty unavailable text is both logged and answered as the error.
    if (!started.unavailable.isEmpty()) {
        qCWarning(lcAppleSignIn).noquote() << started.unavailable;
        channel->send(failed(started.unavailable));
        return;
    }
    // Otherwise failedAt names the step that broke. Request and Scopes share one error text, and
    // Delegate and Perform share another.
    const auto fail = [&channel](const char *logLine, const QString &error) {
        qCCritical(lcAppleSignIn, "%s", logLine);
        channel->send(failed(error));
    };
    switch (started.failedAt) {
    case AppleIdAuthorizer::Step::Provider:
        fail("Failed to create ASAuthorizationAppleIDProvider", QStringLiteral("Failed to create Apple ID provider"));
        break;
    case AppleIdAuthorizer::Step::Request:
    case AppleIdAuthorizer::Step::Scopes:
        fail("Failed to create authorization request", QStringLiteral("Failed to create authorization request"));
        break;
    case AppleIdAuthorizer::Step::Controller:
        fail("Failed to create ASAuthorizationController", QStringLiteral("Failed to create authorization controller"));
        break;
    case AppleIdAuthorizer::Step::Delegate:
    case AppleIdAuthorizer::Step::Perform:
        fail("Failed to create delegate instance", QStringLiteral("Failed to create delegate instance"));
        break;
    }
}

void AppleSignIn::release(quint64 id, bool cancel)
{
    // An unknown or already released id is ignored, so the second of the paired releases, from a
    // handler and from a timeout, does nothing.
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    // The entry is erased before cancel runs, so the map is already updated if cancel leads to
    // further calls.
    std::unique_ptr<AppleIdRequest> request = std::move(it->second);
    m_requests.erase(it);
    if (cancel)
        request->cancel();
}

} // namespace velko
