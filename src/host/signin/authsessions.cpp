/*
 * Runs browser sign-in sheets for any number of calls at once. open parks a pool worker in
 * waitForSheet, which registers a Call in m_waiting, queues startSheet onto this object's thread
 * and blocks on the Call's channel until the deadline. startSheet checks the address and the
 * callback scheme, starts the sheet and keeps its session by id. The sheet's completion fills the
 * Call once and sends the answer. Timeouts, cancelAll and the destructor end waiting calls early
 * and take their sheets away through release.
 */
#include "authsessions.h"

#include <QCoroFuture>
#include <QFuture>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPromise>

#include <vector>

#include "../log/hostlog.h"
#include "anchor.h"
#include "replychannel.h"

namespace velko {

namespace {

QJsonObject succeeded(const QString &callback)
{
    // Success and failure answers share the same three keys, with url or error set to null as the
    // case requires.
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("url"), callback},
                       {QStringLiteral("error"), QJsonValue::Null}};
}

QJsonObject failed(const QString &error)
{
    return QJsonObject{{QStringLiteral("success"), false},
                       {QStringLiteral("url"), QJsonValue::Null},
                       {QStringLiteral("error"), error}};
}

QJsonObject timedOut()
{
    return failed(QStringLiteral("Timeout waiting for authentication response"));
}

// The sheet only shows web pages; anything else (plain words, a relative path, a file)
// never reaches it.
bool isSignInPage(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
           && !url.host().isEmpty();
}

QJsonObject resultOf(const QFuture<QJsonObject> &future)
{
    // A worker that never ran (the host closed first) leaves the future without a result.
    if (future.isCanceled() || future.resultCount() == 0)
        return timedOut();
    return future.result();
}

} // namespace

// The reply record one sheet shares with its waiting worker.
struct AuthSessions::Call
{
    // The key of this call in m_waiting and in m_sheets.
    quint64 id = 0;
    // Guards callback, error and completed; the channel has its own lock.
    QMutex mutex;
    std::optional<QString> callback;
    std::optional<QString> error;
    bool completed = false;
    ReplyChannel<QJsonObject> channel;

    // Only the first completion counts; a later one, such as cancelAll racing the sheet, returns
    // at once. A callback wins over an error: with both present the answer is success. With
    // neither, as cancelAll passes, the answer is a failure carrying cancelledText. The address is
    // logged only in redacted form.
    void complete(std::optional<QString> address, std::optional<QString> description)
    {
        QMutexLocker lock(&mutex);
        if (completed)
            return;
        if (address) {
            callback = address;
            qCInfo(lcAuthSession).noquote() << QStringLiteral("OAuth callback received: ") + HostLog::redactAddress(*address);
        }
        if (description) {
            error = description;
            qCCritical(lcAuthSession).noquote() << QStringLiteral("OAuth error: ") + *description;
        }
        completed = true;
        channel.send(callback ? succeeded(*callback)
                              : failed(error.value_or(QString::fromLatin1(AuthSessions::cancelledText))));
    }
};

AuthSessions::AuthSessions(AuthSheet *sheet, std::chrono::milliseconds deadline, QObject *parent)
    : QObject(parent)
    , m_sheet(sheet)
    , m_deadline(deadline)
{
    // Each waiting call holds a thread; sign-ins side by side must not queue behind each other.
    m_workers.setMaxThreadCount(16);
}

// m_closing is set under the same lock that waitForSheet checks, so no worker registers after this
// point. Closing each waiting channel wakes its worker with End::Closed, and that worker answers
// the timeout. Sheets are cancelled before waitForDone blocks on the workers.
AuthSessions::~AuthSessions()
{
    {
        std::lock_guard lock(m_callsMutex);
        m_closing = true;
        for (auto &[id, call] : m_waiting)
            call->channel.close();
    }
    for (auto &[id, session] : m_sheets)
        session->cancel();
    m_sheets.clear();
    m_workers.waitForDone();
}

// url and callbackScheme are taken by value, so the coroutine frame and the worker lambda hold
// their own copies.
QCoro::Task<QJsonObject> AuthSessions::open(QString url, QString callbackScheme)
{
    auto promise = std::make_shared<QPromise<QJsonObject>>();
    QFuture<QJsonObject> future = promise->future();
    promise->start();
    m_workers.start([this, promise, url, callbackScheme] {
        promise->addResult(waitForSheet(url, callbackScheme));
        promise->finish();
    });
    co_await future;
    co_return resultOf(future);
}

QJsonObject AuthSessions::waitForSheet(const QString &url, const QString &callbackScheme)
{
    qCInfo(lcAuthSession, "Starting ASWebAuthenticationSession OAuth flow");
    auto call = std::make_shared<Call>();
    call->id = ++m_lastId;
    {
        std::lock_guard lock(m_callsMutex);
        // A closing host answers the timeout at once and queues no sheet.
        if (m_closing)
            return timedOut();
        m_waiting.emplace(call->id, call);
    }
    const auto deadline = std::chrono::steady_clock::now() + m_deadline;
    QMetaObject::invokeMethod(
        this, [this, call, url, callbackScheme] { startSheet(call, url, callbackScheme); }, Qt::QueuedConnection);

    ReplyChannel<QJsonObject>::Received reply = call->channel.receive(deadline);
    {
        std::lock_guard lock(m_callsMutex);
        // The Call leaves m_waiting as soon as the wait ends, so cancelAll and the destructor no
        // longer reach it.
        m_waiting.erase(call->id);
    }
    if (reply.end != ReplyChannel<QJsonObject>::End::Answered) {
        // No sign-in page may stay open behind the timeout message.
        const quint64 id = call->id;
        QMetaObject::invokeMethod(this, [this, id] { release(id, true); }, Qt::QueuedConnection);
        qCCritical(lcAuthSession, "OAuth session timeout - no response received");
        return timedOut();
    }
    if (!reply.value->value(QLatin1String("success")).toBool())
        qCCritical(lcAuthSession, "OAuth authentication failed");
    return *reply.value;
}

void AuthSessions::startSheet(const std::shared_ptr<Call> &call, const QString &url, const QString &callbackScheme)
{
    // The command gave up before the main thread got here: nothing to show any more.
    if (!call->channel.isOpen())
        return;
    // Sends a failure through this call's channel; the waiting worker returns it as the answer.
    const auto answer = [&call](const QString &error) { call->channel.send(failed(error)); };
    if (!url.isValidUtf16()) {
        answer(QStringLiteral("Failed to create URL string"));
        return;
    }
    // StrictMode rejects malformed input instead of repairing it. isSignInPage then requires a
    // valid http or https address that has a host.
    const QUrl address(url, QUrl::StrictMode);
    if (!isSignInPage(address)) {
        answer(QStringLiteral("Invalid URL format"));
        return;
    }
    if (!callbackScheme.isValidUtf16()) {
        answer(QStringLiteral("Failed to create callback scheme string"));
        return;
    }

    const QPointer<AuthSessions> self(this);
    const quint64 id = call->id;
    // The Call is held by shared pointer, so the reply record outlives both the worker and this
    // object if the sheet answers late.
    AuthSheet::Completion done = [self, call, id](std::optional<QString> callback, std::optional<QString> error) {
        call->complete(std::move(callback), std::move(error));
        // The sheet's objects live until this answer; let them go once the sheet returned.
        if (self)
            QMetaObject::invokeMethod(self, [self, id] { self->release(id, false); }, Qt::QueuedConnection);
    };
    AuthSheet::Started started =
        m_sheet->start(address, callbackScheme, [] { return presentationAnchor(AnchorUser::AuthSession); }, std::move(done));
    // Allocate and Initialize answer their own texts. Start breaks out of the switch to the logged
    // generic failure below it.
    if (!started.session) {
        switch (started.failure) {
        case AuthSheet::StartFailure::Allocate:
            answer(QStringLiteral("Failed to allocate ASWebAuthenticationSession"));
            return;
        case AuthSheet::StartFailure::Initialize:
            answer(QStringLiteral("Failed to initialize ASWebAuthenticationSession"));
            return;
        case AuthSheet::StartFailure::Start:
            break;
        }
        qCCritical(lcAuthSession, "ASWebAuthenticationSession failed to start");
        answer(QStringLiteral("ASWebAuthenticationSession failed to start"));
        return;
    }
    // A session is stored only when its sheet started, so release finds entries only for real
    // sheets.
    m_sheets[id] = std::move(started.session);
}

void AuthSessions::cancelAll()
{
    // The Calls are copied under the lock and completed outside it. complete takes each Call's own
    // mutex, and release uses m_sheets, which belongs to this thread alone.
    std::vector<std::shared_ptr<Call>> waiting;
    {
        std::lock_guard lock(m_callsMutex);
        for (auto &[id, call] : m_waiting)
            waiting.push_back(call);
    }
    for (const std::shared_ptr<Call> &call : waiting) {
        // Completing first makes the worker answer the cancellation rather than the timeout.
        // release then cancels the sheet, and any later release for the same id finds nothing.
        call->complete(std::nullopt, std::nullopt);
        release(call->id, true);
    }
}

void AuthSessions::release(quint64 id, bool cancel)
{
    const auto it = m_sheets.find(id);
    if (it == m_sheets.end())
        return;
    std::unique_ptr<AuthSheetSession> session = std::move(it->second);
    m_sheets.erase(it);
    if (cancel)
        session->cancel();
}

} // namespace velko
