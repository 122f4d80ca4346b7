/*
 * Undo history for the draft text, with typing debounced through a FoldTimer. setText keeps
 * keystrokes as pending text and restarts the timer. When the timer fires, or first thing in push,
 * undo, redo and save, commitPendingEdit turns that text into a snapshot through append, which
 * cuts off the redo branch and drops the oldest entries beyond MaxSnapshots. reset, setText, push,
 * undo, redo and restore report through changed, so textChanged fires only when the shown text
 * differs.
 */
#include "drafthistory.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace velko::draft {

namespace {

class QtFoldTimer final : public FoldTimer
{
public:
    QtFoldTimer() { m_timer.setSingleShot(true); }
    void start(int milliseconds, std::function<void()> onTimeout) override
    {
        // Each start replaces the previous callback, so only the latest keystroke's fold runs.
        m_timer.stop();
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTimeout));
        m_timer.start(milliseconds);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

} // namespace

DraftHistory::DraftHistory(QObject *parent)
    : DraftHistory(std::make_unique<QtFoldTimer>(), [] { return QDateTime::currentMSecsSinceEpoch(); }, parent)
{
}

DraftHistory::DraftHistory(std::unique_ptr<FoldTimer> timer, Clock clock, QObject *parent)
    : QObject(parent)
    , m_timer(std::move(timer))
    , m_clock(std::move(clock))
{
    // The list is never empty from here on, so m_snapshots.at(m_index) is always valid.
    m_snapshots.append(DraftSnapshot{QString(), m_clock(), u"initial"_s});
}

DraftHistory::~DraftHistory() = default;

QString DraftHistory::text() const
{
    return m_pending ? *m_pending : m_snapshots.at(m_index).content;
}

bool DraftHistory::canUndo() const
{
    // A pending edit becomes a snapshot first, and undo then returns to the text before it.
    return m_index > 0 || (m_pending && *m_pending != m_snapshots.at(m_index).content);
}

bool DraftHistory::canRedo() const
{
    // Folding a pending edit would drop the future.
    return !m_pending && m_index < m_snapshots.size() - 1;
}

void DraftHistory::reset(const QString &initialText)
{
    const QString before = text();
    m_timer->stop();
    m_pending.reset();
    m_snapshots = {DraftSnapshot{initialText, m_clock(), u"initial"_s}};
    m_index = 0;
    changed(before);
}

void DraftHistory::setText(const QString &typedText)
{
    // Typing the current text back changes nothing and leaves the timer running.
    if (typedText == text())
        return;
    const QString before = text();
    m_pending = typedText;
    // The callback does nothing if the history is destroyed before it runs.
    const QPointer<DraftHistory> self(this);
    m_timer->start(FoldDelayMs, [self] {
        if (self)
            self->commitPendingEdit();
    });
    changed(before);
}

void DraftHistory::commitPendingEdit()
{
    m_timer->stop();
    if (!m_pending)
        return;
    const QString content = *std::exchange(m_pending, std::nullopt);
    // Typing back to the snapshot's own text adds no snapshot.
    if (content != m_snapshots.at(m_index).content)
        append(content, u"manual_edit"_s);
    Q_EMIT stateChanged();
}

void DraftHistory::push(const QString &content, const QString &action)
{
    const QString before = text();
    commitPendingEdit();
    append(content, action);
    changed(before);
}

void DraftHistory::undo()
{
    const QString before = text();
    // Example: snapshots [A] with B pending. The commit makes [A, B] at index 1, then undo goes to
    // A, with B left to redo.
    commitPendingEdit();
    if (m_index > 0)
        --m_index;
    changed(before);
}

void DraftHistory::redo()
{
    const QString before = text();
    commitPendingEdit();
    if (m_index < m_snapshots.size() - 1)
        ++m_index;
    changed(before);
}

DraftHistory::Saved DraftHistory::save()
{
    commitPendingEdit();
    return Saved{m_snapshots, m_index};
}

void DraftHistory::restore(const Saved &saved)
{
    if (saved.snapshots.isEmpty())
        return reset(QString());
    const QString before = text();
    m_timer->stop();
    m_pending.reset();
    m_snapshots = saved.snapshots;
    // An out-of-range index is clamped: index 25 with 20 snapshots gives 19, and -1 gives 0.
    m_index = std::clamp(saved.index, 0, int(m_snapshots.size()) - 1);
    changed(before);
}

void DraftHistory::append(const QString &content, const QString &action)
{
    // Example: five snapshots at index 2 become three, then four with the new one current. A 21st
    // snapshot drops the oldest, so the index ends at 19.
    m_snapshots.resize(m_index + 1);
    m_snapshots.append(DraftSnapshot{content, m_clock(), action});
    if (m_snapshots.size() > MaxSnapshots)
        m_snapshots.remove(0, m_snapshots.size() - MaxSnapshots);
    m_index = int(m_snapshots.size()) - 1;
}

void DraftHistory::changed(const QString &textBefore)
{
    Q_EMIT stateChanged();
    if (text() != textBefore)
        Q_EMIT textChanged();
}

} // namespace velko::draft
