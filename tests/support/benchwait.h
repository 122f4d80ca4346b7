#pragma once

// Waiting inside a timed section. QTest::qWaitFor sleeps 10 ms between its looks at the
// event queue, so a reply, a relayout and a frame that follow one another each wait out
// part of a sleep and the figure measures the test's naps. This waits on the event loop
// itself: every step runs as soon as its event is posted, as in the application.

#include <QEventLoop>
#include <QTimer>

namespace velko::bench {

template<typename Predicate>
bool waitFor(Predicate done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look; // a look every few milliseconds sees a condition no signal announces
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace velko::bench
