#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "../platform/platform.h"

namespace velko {

// The browser sign-in session behind open_auth_session: the sheet runs on the main thread,
// the command waits for its one answer on a worker, for at most the deadline.
class AuthSessions : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDeadline = std::chrono::seconds(300);

    explicit AuthSessions(AuthSheet *sheet, std::chrono::milliseconds deadline = defaultDeadline,
                          QObject *parent = nullptr);
    // Ends every waiting call at once and takes their sheets away.
    ~AuthSessions() override;

    // Answers an AuthSessionResult: {success, url, error}. Never fails.
    QCoro::Task<QJsonObject> open(QString url, QString callbackScheme);

    // The user cancelled: every waiting call answers the cancellation at once and its
    // sheet is taken away. Main thread.
    void cancelAll();
    static constexpr const char *cancelledText = "Authentication cancelled or failed";

private:
    struct Call;

    QJsonObject waitForSheet(const QString &url, const QString &callbackScheme); // on a worker
    void startSheet(const std::shared_ptr<Call> &call, const QString &url, const QString &callbackScheme);
    // Lets go of a sheet's objects; `cancel` takes the sheet off the screen first.
    void release(quint64 id, bool cancel);

    AuthSheet *m_sheet;
    std::chrono::milliseconds m_deadline;
    std::atomic<quint64> m_lastId{0};

    std::mutex m_callsMutex; // guards the two below; workers and the main thread
    bool m_closing = false;
    std::map<quint64, std::shared_ptr<Call>> m_waiting;

    std::map<quint64, std::unique_ptr<AuthSheetSession>> m_sheets; // main thread only
    QThreadPool m_workers;
};

} // namespace velko
