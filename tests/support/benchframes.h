#pragma once

// The render passes of a window while it is watched: the time from the start of each
// pass to its end, in milliseconds (the software renderer draws on the GUI thread).

#include <QElapsedTimer>
#include <QQuickWindow>

#include <vector>

namespace velko::bench {

class RenderPasses
{
public:
    explicit RenderPasses(QQuickWindow *window)
    {
        m_before = QObject::connect(window, &QQuickWindow::beforeRendering, window, [this] { m_clock.start(); },
                                    Qt::DirectConnection);
        m_after = QObject::connect(window, &QQuickWindow::afterRendering, window,
                                   [this] { m_ms.push_back(double(m_clock.nsecsElapsed()) / 1e6); },
                                   Qt::DirectConnection);
    }
    ~RenderPasses() { stop(); }
    RenderPasses(const RenderPasses &) = delete;
    RenderPasses &operator=(const RenderPasses &) = delete;

    // Ends the watch; the passes seen so far stay.
    void stop()
    {
        QObject::disconnect(m_before);
        QObject::disconnect(m_after);
    }
    [[nodiscard]] const std::vector<double> &ms() const { return m_ms; }

private:
    QElapsedTimer m_clock;
    std::vector<double> m_ms;
    QMetaObject::Connection m_before, m_after;
};

} // namespace velko::bench
