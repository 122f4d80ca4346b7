#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include "apiresult.h"

namespace velko {

// Asks the service about one piece of long work again and again until the answer says it
// is over: a fixed interval, longer after each failed ask in a row, a limit on failed asks in
// a row, optionally no asks while the window is hidden (and one at once when it shows
// again), and an optional deadline. Each ask arms the next only after it ended, so asks never
// overlap; a stopped poller drops an answer still out.
class Poller : public QObject
{
    Q_OBJECT

public:
    struct Options {
        int intervalMs = 2000;
        int backoffMs = 0;        // added per failed ask in a row before the last one
        int failureLimit = 0;     // failed asks in a row that end it; 0: no limit
        bool pauseWhileHidden = false;
        int deadlineMs = 0;       // 0: none
    };
    using Ask = std::function<QCoro::Task<ApiResult>()>;
    // Called with each good answer; answers whether to go on asking.
    using Answer = std::function<bool(const QJsonValue &)>;

    Poller(Options options, Ask ask, Answer answer, QObject *parent = nullptr);
    ~Poller() override;

    // The wait before the next ask after `failures` failed asks in a row (0 after a good one).
    [[nodiscard]] static int delayAfter(const Options &options, int failures);

    // Starts asking (at once, or after one interval), ending an earlier run.
    void start(bool askAtOnce = true);
    void stop();
    void setWindowVisible(bool visible);
    void setOptions(const Options &options) { m_options = options; }
    [[nodiscard]] const Options &options() const { return m_options; }

    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] bool asking() const { return m_asking; }
    [[nodiscard]] int failures() const { return m_failures; }
    [[nodiscard]] int asks() const { return m_asks; }

Q_SIGNALS:
    void runningChanged();
    // The failure limit was reached; `error` is the last failed ask's.
    void gaveUp(const QString &error);
    void timedOut();

private:
    void askNow();
    QCoro::Task<> askAsync(quint64 generation);
    void setRunning(bool running);

    Options m_options;
    Ask m_ask;
    Answer m_answer;
    QTimer m_timer;
    QElapsedTimer m_started;
    bool m_running = false;
    bool m_asking = false;
    bool m_visible = true;
    int m_failures = 0;
    int m_asks = 0;
    quint64 m_generation = 0;
};

} // namespace velko
