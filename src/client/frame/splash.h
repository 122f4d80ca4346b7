#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

namespace velko {

class SessionStore;

// The splash, once per launch: "enter" at once, "show" after 100 ms, "exit" at 1000 ms and
// "done" at 1500 ms, when it hides, notes in the launch's store that it ran, and hands the
// focus to the window.
class Splash : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    // 20 × {delay (ms, 0-2000), left (%, 0-100), duration (ms, 2000-4000)}
    Q_PROPERTY(QVariantList particles READ particles CONSTANT)

public:
    static constexpr int DurationMs = 1500;
    static constexpr int ShowAtMs = 100;
    static constexpr int ExitAtMs = DurationMs - 500;
    static constexpr int ParticleCount = 20;

    // `launchStore` (the per-launch store) must outlive the splash; null shows it every time.
    explicit Splash(SessionStore *launchStore, QObject *parent = nullptr);

    [[nodiscard]] bool isVisible() const { return m_visible; }
    [[nodiscard]] QString phase() const { return m_phase; }
    [[nodiscard]] QVariantList particles() const { return m_particles; }

    // Runs the phases; does nothing when the splash already ran in this launch.
    Q_INVOKABLE void start();

Q_SIGNALS:
    void visibleChanged();
    void phaseChanged();
    void finished();
    void focusRequested();

private:
    void setPhase(const QString &phase);
    void finish();

    SessionStore *m_store;
    bool m_visible = true;
    bool m_started = false;
    QString m_phase;
    QVariantList m_particles;
    QTimer m_show;
    QTimer m_exit;
    QTimer m_done;
};

} // namespace velko
