#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace velko::draft {

struct DraftSnapshot
{
    QString content;
    qint64 timestamp = 0; // milliseconds since the epoch
    QString action;
};

// Starts a delayed call; tests replace it to fire by hand.
class FoldTimer
{
public:
    virtual ~FoldTimer() = default;
    virtual void start(int milliseconds, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
};

// The draft's undo history: at most 20 snapshots and a current index. Typing is held as a
// pending text and folded into one "manual_edit" snapshot 2000 ms after the last keystroke.
// A pending edit is never thrown away: a push, undo or redo first turns it into its own
// snapshot, so undo after typing returns to the text before the typing.
class DraftHistory : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY stateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY stateChanged)
    Q_PROPERTY(bool editPending READ editPending NOTIFY stateChanged)

public:
    static constexpr int MaxSnapshots = 20;
    static constexpr int FoldDelayMs = 2000;
    using Clock = std::function<qint64()>;

    explicit DraftHistory(QObject *parent = nullptr);
    DraftHistory(std::unique_ptr<FoldTimer> timer, Clock clock, QObject *parent = nullptr);
    ~DraftHistory() override;

    [[nodiscard]] QString text() const;
    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] bool canRedo() const;
    [[nodiscard]] bool editPending() const { return m_pending.has_value(); }
    [[nodiscard]] const QList<DraftSnapshot> &snapshots() const { return m_snapshots; }
    [[nodiscard]] int currentIndex() const { return m_index; }

    // A new initial text (another e-mail, another stored draft): one "initial" snapshot.
    Q_INVOKABLE void reset(const QString &initialText);
    // The user typed: the shown text changes now, the snapshot follows after the pause.
    Q_INVOKABLE void setText(const QString &typedText);
    Q_INVOKABLE void push(const QString &content, const QString &action);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    // Folds a pending edit now (the panel closes, the draft is saved).
    Q_INVOKABLE void commitPendingEdit();

    // The whole history, to be kept while the screen shows another draft and put back later.
    struct Saved
    {
        QList<DraftSnapshot> snapshots;
        int index = 0;
    };
    [[nodiscard]] Saved save();
    void restore(const Saved &saved);

Q_SIGNALS:
    void textChanged();
    void stateChanged();

private:
    void append(const QString &content, const QString &action);
    void changed(const QString &textBefore);

    std::unique_ptr<FoldTimer> m_timer;
    Clock m_clock;
    QList<DraftSnapshot> m_snapshots;
    int m_index = 0;
    std::optional<QString> m_pending;
};

} // namespace velko::draft
