// The draft history: its bound of 20, the dropped future, undo and redo at the ends, and
// typing folded into one snapshot after the pause without ever losing a pending edit.

#include <QSignalSpy>
#include <QTest>

#include "drafthistory.h"

using namespace velko::draft;

namespace {

// Fold timer for tests: start stores the delay and callback in the harness through the pointers
// below, stop clears the callback, and nothing fires until the test calls fire.
class ManualTimer final : public FoldTimer
{
public:
    // Set by Harness to its own fields before the timer is handed to the history; both pointers
    // must be set before start or stop runs.
    int *startedWith = nullptr;
    std::function<void()> *pending = nullptr;
    void start(int milliseconds, std::function<void()> onTimeout) override
    {
        *startedWith = milliseconds;
        *pending = std::move(onTimeout);
    }
    void stop() override { *pending = {}; }
};

struct Harness
{
    // Declared before history so that, by declaration order, these members are built before the
    // history constructor takes the lambdas that read them.
    int delay = 0;
    std::function<void()> timeout;
    qint64 now = 1000;
    DraftHistory history;

    // The immediately called lambda builds the manual timer; the second lambda is the clock, which
    // returns whatever now holds when it is asked.
    Harness()
        : history(
              [this] {
                  auto timer = std::make_unique<ManualTimer>();
                  timer->startedWith = &delay;
                  timer->pending = &timeout;
                  return timer;
              }(),
              [this] { return now; })
    {
    }
    void fire()
    {
        // The callback is moved out before it is called, so a callback that restarts the timer
        // keeps its new callback, and a second fire does nothing.
        if (auto call = std::exchange(timeout, {}))
            call();
    }
    QStringList actions() const
    {
        QStringList list;
        for (const DraftSnapshot &snapshot : history.snapshots())
            list << snapshot.action;
        return list;
    }
    QStringList contents() const
    {
        QStringList list;
        for (const DraftSnapshot &snapshot : history.snapshots())
            list << snapshot.content;
        return list;
    }
};

} // namespace

class TestDraftHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // reset plus 21 pushes make 22 snapshots; the bound of 20 drops v0 and v1, so the oldest is
    // v2, and extra undos stop there.
    void keepsTheNewestTwenty()
    {
        Harness h;
        h.history.reset("v0");
        for (int i = 1; i <= 21; ++i)
            h.history.push(QString("v%1").arg(i), "regenerate_full");
        QCOMPARE(h.history.snapshots().size(), 20);
        QCOMPARE(h.contents().first(), "v2");
        QCOMPARE(h.history.text(), "v21");
        for (int i = 0; i < 30; ++i)
            h.history.undo();
        QCOMPARE(h.history.text(), "v2");
        QVERIFY(!h.history.canUndo());
        QVERIFY(h.history.canRedo());
    }

    // After two undos back to "a", pushing "d" throws away "b" and "c", so redo has nothing left
    // to go to.
    void pushDropsTheFuture()
    {
        Harness h;
        h.history.reset("a");
        h.history.push("b", "regenerate_section");
        h.history.push("c", "refine_section");
        h.history.undo();
        h.history.undo();
        QCOMPARE(h.history.text(), "a");
        h.history.push("d", "delete_section");
        QCOMPARE(h.contents(), (QStringList{"a", "d"}));
        QVERIFY(!h.history.canRedo());
        h.history.redo();
        QCOMPARE(h.history.text(), "d");
        h.history.undo();
        h.history.undo();
        QCOMPARE(h.history.text(), "a");
        QCOMPARE(h.history.currentIndex(), 0);
    }

    // Typing changes the text and emits textChanged at once, but no snapshot is added until the
    // fold timer fires.
    void typingFoldsAfterThePause()
    {
        Harness h;
        h.history.reset("Hej");
        QSignalSpy textChanged(&h.history, &DraftHistory::textChanged);
        h.history.setText("Hej B");
        // The clock moves between edits to show that the snapshot's timestamp is taken when the
        // fold fires (4000), not when the typing happened.
        h.now = 2000;
        h.history.setText("Hej Bo");
        QCOMPARE(h.delay, DraftHistory::FoldDelayMs);
        QCOMPARE(h.history.text(), "Hej Bo");
        QCOMPARE(h.history.snapshots().size(), 1);
        QCOMPARE(textChanged.count(), 2);
        h.now = 4000;
        h.fire();
        QCOMPARE(h.actions(), (QStringList{"initial", "manual_edit"}));
        QCOMPARE(h.history.snapshots().last().content, "Hej Bo");
        QCOMPARE(h.history.snapshots().last().timestamp, 4000);
        QVERIFY(!h.history.editPending());
        // Folding stores the text already shown, so it emits no further textChanged.
        QCOMPARE(textChanged.count(), 2);
        // Setting the text the history already holds starts no pending edit.
        h.history.setText("Hej Bo");
        QVERIFY(!h.history.editPending());
    }

    // A typed edit still waiting for its pause becomes its own snapshot first.
    void pendingEditIsNeverLost_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("undo returns to the text before typing")
            << "undo" << "generated" << QStringList{"initial", "regenerate_full", "manual_edit"};
        QTest::newRow("push keeps the typing under it")
            << "push" << "refined" << QStringList{"initial", "regenerate_full", "manual_edit", "refine_section"};
        QTest::newRow("redo has no future after typing")
            << "redo" << "typed" << QStringList{"initial", "regenerate_full", "manual_edit"};
    }
    // From "future" an undo returns to "generated" and the typing starts a pending edit; canRedo
    // turns false at once because the pending edit will drop the future.
    void pendingEditIsNeverLost()
    {
        QFETCH(QString, operation);
        QFETCH(QString, shown);
        QFETCH(QStringList, actions);
        Harness h;
        h.history.reset("");
        h.history.push("generated", "regenerate_full");
        h.history.push("future", "regenerate_full");
        h.history.undo();
        h.history.setText("typed");
        QVERIFY(h.history.canUndo());
        QVERIFY(!h.history.canRedo());
        if (operation == "undo")
            h.history.undo();
        else if (operation == "push")
            h.history.push("refined", "refine_section");
        else
            h.history.redo();
        QCOMPARE(h.history.text(), shown);
        QCOMPARE(h.actions(), actions);
        QVERIFY(!h.timeout); // the fold timer no longer runs
        // The typed text was stored as its own snapshot before the undo, so redo brings it back.
        if (operation == "undo") {
            h.history.redo();
            QCOMPARE(h.history.text(), "typed");
        }
    }

    // reset drops every snapshot and the pending typing, leaving only "initial"; a late fire adds
    // nothing.
    void resetStartsOver()
    {
        Harness h;
        h.history.reset("a");
        h.history.push("b", "regenerate_full");
        h.history.setText("b typed");
        h.history.reset("other mail");
        QCOMPARE(h.actions(), QStringList{"initial"});
        QCOMPARE(h.history.text(), "other mail");
        QVERIFY(!h.history.canUndo());
        QVERIFY(!h.history.canRedo());
        h.fire();
        QCOMPARE(h.history.snapshots().size(), 1);
    }

    void realTimerFolds()
    {
        // Built without a timer or clock, this history uses real time, so the test waits up to
        // 5000 ms for the fold.
        DraftHistory history;
        history.reset("a");
        history.setText("ab");
        QTRY_VERIFY_WITH_TIMEOUT(!history.editPending(), 5000);
        QCOMPARE(history.snapshots().size(), 2);
    }
};

QTEST_MAIN(TestDraftHistory)
#include "tst_draft_history.moc"
