#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "../platform/platform.h"
#include "replychannel.h"

namespace velko {

// The answer for a completed authorization (an AppleSignInResult), logging each field as it
// is read; the identity token itself never reaches the log.
[[nodiscard]] QJsonObject appleSignInAnswer(const AppleIdAuthorization &authorization);
// The text answered for an error of the sheet; logs the code and the description.
[[nodiscard]] QString appleSignInErrorText(const AppleIdError &error);

// Native Sign in with Apple behind native_apple_signin. The command waits on a worker while
// the sheet runs on the main thread; one host-wide slot holds the reply channel of the call
// that started last.
class AppleSignIn : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDeadline = std::chrono::seconds(120);

    explicit AppleSignIn(AppleIdAuthorizer *authorizer, std::chrono::milliseconds deadline = defaultDeadline,
                         QObject *parent = nullptr);
    ~AppleSignIn() override;

    // Answers an AppleSignInResult. Never fails.
    QCoro::Task<QJsonObject> signIn();

private:
    using Channel = ReplyChannel<QJsonObject>;

    // Calls arrive on the main thread; taking the slot there keeps their order, so the call
    // that came last is the one that stays.
    std::shared_ptr<Channel> takeSlot();
    QJsonObject waitForSheet(const std::shared_ptr<Channel> &channel); // on a worker
    void startSheet(const std::shared_ptr<Channel> &channel, quint64 id);
    void release(quint64 id, bool cancel);

    AppleIdAuthorizer *m_authorizer;
    std::chrono::milliseconds m_deadline;
    std::atomic<quint64> m_lastId{0};

    std::mutex m_slotMutex; // the pending-reply slot
    std::shared_ptr<Channel> m_slot;

    std::map<quint64, std::unique_ptr<AppleIdRequest>> m_requests; // main thread only
    QThreadPool m_workers;
};

} // namespace velko
