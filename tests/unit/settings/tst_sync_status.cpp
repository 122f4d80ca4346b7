// The shared synchronisation status (its rules as a table, one refresh at a time, the
// timer, change-only notices, the dismissal and its undo, the reset), the following of one
// synchronisation (failure count, hidden window) and the views computed for the banner,
// the summary card and the progress dialog.

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "awaittask.h"
#include "poller.h"
#include "syncfollower.h"
#include "syncstatus.h"
#include "syncviews.h"

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

// Parses JSON text and wraps the top-level value. Arrays stay arrays and everything else becomes
// an object. Text that does not parse gives a null document, which is not an array, so it comes
// back as an empty object.
QJsonValue json(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// One operation of the service, answering what the test says, when the test says.
class FakeOperation : public QObject
{
    Q_OBJECT
public:
    // Copied at the moment of each call, so a test may change it while an earlier call is held
    // without changing what that call returns.
    ApiResult answer = ApiResult::success(QJsonObject());
    // While true, each call suspends after taking its answer and resumes only on release().
    bool hold = false;
    // Counted before any suspension, so a held call already counts as an ask that is out.
    int calls = 0;

    // Each call captures the answer, then suspends on the released signal only if hold is set, and
    // returns the captured answer.
    QCoro::Task<ApiResult> call()
    {
        ++calls;
        const ApiResult result = answer; // the answer at the time of asking
        if (hold)
            co_await qCoro(this, &FakeOperation::released);
        co_return result;
    }
    // Resumes every call waiting at that moment. Tests clear hold first so that calls made after
    // the release answer at once instead of waiting again.
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();
};

// The four fakes and the updates list are declared before status. They therefore exist when
// status's initialiser calls makeApi, whose lambdas capture this, and are destroyed only after
// status.
struct StatusFixture
{
    FakeOperation integrations;
    FakeOperation widget;
    FakeOperation latest;
    FakeOperation update;
    // Each hidden flag passed to updateSyncWidgetState, in call order; an empty list means no
    // dismissal reached the service.
    QList<bool> updates;
    SyncStatusManager status;

    // The tests below see 90 as the scheduled interval while idle and 40 once a synchronisation
    // runs.
    explicit StatusFixture(SyncStatusManager::Timing timing = {40, 90})
        : status(makeApi(), nullptr, nullptr, timing)
    {
        // Defaults give a first refresh with no integrations, a shown widget and no latest
        // synchronisation, which the rules table reads as idle.
        integrations.answer = ApiResult::success(QJsonArray());
        widget.answer = ApiResult::success(json(R"({"is_hidden": false})"));
        latest.answer = ApiResult::success(QJsonValue::Null);
    }
    // Wires each service function to its fake. The update function records the flag first, so it
    // is logged even when the fake is held or fails.
    SyncStatusApi makeApi()
    {
        SyncStatusApi api;
        api.getIntegrations = [this] { return integrations.call(); };
        api.getSyncWidgetState = [this] { return widget.call(); };
        api.getLatestSync = [this] { return latest.call(); };
        api.updateSyncWidgetState = [this](bool hidden) {
            updates.append(hidden);
            return update.call();
        };
        return api;
    }
    // Replaces the integrations with one connected mailbox whose metadata carries the given
    // status, which the rules count as a running synchronisation.
    void syncing(const char *status)
    {
        integrations.answer = ApiResult::success(QJsonArray{QJsonObject{
            {u"type"_s, u"outlook"_s}, {u"connected"_s, true}, {u"metadata"_s, QJsonObject{{u"sync_status"_s, QString::fromLatin1(status)}}}}});
    }
    // The id is sent as text. The rules compare it with the known completed id to decide whether a
    // completion is new.
    void completed(const char *id, int emails = 10)
    {
        latest.answer = ApiResult::success(QJsonObject{
            {u"id"_s, QString::fromLatin1(id)}, {u"sync_status"_s, u"completed"_s}, {u"emails_analyzed"_s, emails}});
    }
};

// A network failure. The follower test expects the follower to report its own "Network error" text
// rather than this message.
ApiResult failure() { return ApiResult::fail(u"Netværksfejl"_s, ApiResult::Failure::Network); }

} // namespace

// Each private slot runs as one test. A slot ending in _data fills the rows for the slot of the
// same name.
class TestSyncStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapshotRules_data();
    void snapshotRules();
    void aRevealedCompletionOutlivesTheStoredHiddenState();
    void refreshIsSingleFlightAndNotifiesOnlyChanges();
    void schedulingFollowsTheSubscribers();
    void dismissalIsOptimisticAndUndoneOnlyWhereItChanged();
    void resetForgetsARefreshInFlight();
    void followerGivesUpAfterThreeFailuresInARow();
    void followerPausesWhileHiddenWithoutOverlapping();
    void followerEndsOnTheServicesOutcome();
    void pollerBackOff_data();
    void pollerBackOff();
    void pollerFailureLimitAndDeadline();
    void progressSteps_data();
    void progressSteps();
    void progressDialogValues();
    void bannerValues_data();
    void bannerValues();
    void summaryValues();
};

// ---- The rules --------------------------------------------------------------------------------

void TestSyncStatus::snapshotRules_data()
{
    QTest::addColumn<QByteArray>("integrations"); // empty: the read failed
    QTest::addColumn<QByteArray>("widget");
    QTest::addColumn<QByteArray>("latest");
    QTest::addColumn<QString>("knownId"); // "-": no completed id read before
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("activeStatus");
    QTest::addColumn<int>("emails");

    // Shared reads for the rows; QByteArray() in a column means that read failed.
    const QByteArray none = "[]";
    const QByteArray shown = R"({"is_hidden": false})";
    const QByteArray hidden = R"({"is_hidden": true})";
    // A latest synchronisation object with no sync_status, so it is not a completed one.
    const QByteArray noSync = "{}";
    // The id is a JSON number here while knownId is text. The "completed, dismissed" row expects
    // "7" to match it.
    const QByteArray done7 = R"({"id": 7, "sync_status": "completed"})";
    // Builds a one-element connected integration list. The extra text is spliced inside metadata
    // after the status, e.g. `, "emails_analyzed": "120"` gives metadata {sync_status: processing,
    // emails_analyzed: "120"}.
    const auto mail = [](const char *type, const char *status, const char *extra = "") -> QByteArray {
        return QByteArray(R"([{"type": ")") + type + R"(", "connected": true, "metadata": {"sync_status": ")" + status
               + "\"" + extra + "}}]";
    };

    // No integrations and no completion give idle, and a shown widget state gives hidden false.
    QTest::newRow("nothing at all") << none << shown << noSync << "-" << "idle" << false << "" << 0;
    // Every status in this list counts as running, reports syncing, and passes its status through
    // unchanged as the active status.
    for (const char *status : {"queued", "syncing", "pending", "processing", "syncing_emails", "counting",
                               "tone_profile", "finalizing", "analyzing_relationships"})
        QTest::newRow(status) << mail("outlook", status) << shown << noSync << "-" << "syncing" << false << status << 0;
    // "completing" on an imap integration is its own phase, distinct from syncing.
    QTest::newRow("completing") << mail("imap", "completing") << shown << noSync << "-" << "completing" << false
                                << "completing" << 0;
    // A finished status is not running, and with no completion either the result is idle.
    QTest::newRow("finished status is not active") << mail("outlook", "completed") << shown << noSync << "-" << "idle"
                                                   << false << "" << 0;
    // Only mailbox types count; a calendar integration with a running status is ignored.
    QTest::newRow("calendar is not a mailbox") << mail("google_calendar", "syncing") << shown << noSync << "-" << "idle"
                                               << false << "" << 0;
    // The type may come under integration_type. This row also has no connected key and still
    // counts as running.
    QTest::newRow("integration_type read too") << QByteArray(R"([{"integration_type": "gmail", "metadata": {"sync_status": "queued"}}])")
                                               << shown << noSync << "-" << "syncing" << false << "queued" << 0;
    // A count given as decimal text is parsed: "120" gives 120, while "many" below falls back to
    // 0.
    QTest::newRow("counts as decimal text") << mail("outlook", "processing", R"(, "emails_analyzed": "120")") << shown
                                            << noSync << "-" << "syncing" << false << "processing" << 120;
    QTest::newRow("count that is no number") << mail("outlook", "processing", R"(, "emails_analyzed": "many")")
                                             << shown << noSync << "-" << "syncing" << false << "processing" << 0;
    // A running synchronisation wins over a completed latest one, even one whose id is known.
    QTest::newRow("running beats completed") << mail("outlook", "syncing") << shown << done7 << "7" << "syncing"
                                             << false << "syncing" << 0;
    // Same known id and stored shown gives completed-visible; with stored hidden it gives
    // completed-hidden.
    QTest::newRow("completed, shown") << none << shown << done7 << "7" << "completed-visible" << false << "" << 0;
    QTest::newRow("completed, dismissed") << none << hidden << done7 << "7" << "completed-hidden" << true << "" << 0;
    // Known id 6 differs from the read 7, so the completion is new and shown despite the stored
    // hidden state.
    QTest::newRow("a new completed id un-hides") << none << hidden << done7 << "6" << "completed-visible" << false << ""
                                                 << 0;
    // An empty known id differs from 7, so this completion also counts as new and is shown.
    QTest::newRow("after a running one, the completion is new") << none << hidden << done7 << "" << "completed-visible"
                                                                << false << "" << 0;
    // With no known id at all ("-"), nothing counts as new and the stored hidden flag decides.
    QTest::newRow("first read: the stored state decides") << none << hidden << done7 << "-" << "completed-hidden"
                                                          << true << "" << 0;
    // With the widget read failed and the id already known, the card stays hidden.
    QTest::newRow("failed widget read keeps it hidden") << none << QByteArray() << done7 << "7" << "completed-hidden"
                                                        << true << "" << 0;
    // A latest synchronisation that failed is not shown; with nothing running the phase is idle.
    QTest::newRow("latest not completed") << none << shown << QByteArray(R"({"id": 8, "sync_status": "failed"})") << "7"
                                          << "idle" << false << "" << 0;
    // With every read failed the snapshot still loads, as idle, and hidden defaults to true.
    QTest::newRow("every read failed") << QByteArray() << QByteArray() << QByteArray() << "7" << "idle" << true << ""
                                       << 0;
}

// Each row is fed through sync::next from an empty previous snapshot. The result must be loaded
// whatever failed, so a failed refresh still ends the loading state.
void TestSyncStatus::snapshotRules()
{
    QFETCH(QByteArray, integrations);
    QFETCH(QByteArray, widget);
    QFETCH(QByteArray, latest);
    QFETCH(QString, knownId);
    sync::Reads reads;
    if (!integrations.isEmpty())
        reads.integrations = QJsonDocument::fromJson(integrations).array();
    if (!widget.isEmpty())
        reads.widgetState = QJsonDocument::fromJson(widget).object();
    if (!latest.isEmpty())
        reads.latest = QJsonDocument::fromJson(latest).object();
    sync::Memory memory;
    // "-" leaves knownCompletedId unset, which the rules treat differently from an empty id.
    if (knownId != "-"_L1)
        memory.knownCompletedId = knownId;

    const SyncSnapshot snapshot = sync::next(reads, SyncSnapshot(), memory);
    QVERIFY(snapshot.isLoaded);
    QTEST(phaseName(snapshot.phase), "phase");
    QTEST(snapshot.isWidgetHidden, "hidden");
    QTEST(snapshot.activeSync ? snapshot.activeSync->status : QString(), "activeStatus");
    QTEST(snapshot.activeSync ? snapshot.activeSync->emails : 0, "emails");
    // These two checks hold for every row: the completion is visible exactly in the
    // completed-visible phase, and syncing matches having an active synchronisation.
    QCOMPARE(snapshot.isCompletionVisible(), snapshot.phase == SyncPhase::CompletedVisible);
    QCOMPARE(snapshot.isSyncing(), snapshot.hasActiveSync());
}

// The stored state still says hidden after a new completion un-hid the card; the next
// refresh must not hide it again, and a dismissal must.
void TestSyncStatus::aRevealedCompletionOutlivesTheStoredHiddenState()
{
    // First read with stored hidden and id 1 gives hidden. Then id 2 is new and shown, and a
    // second refresh still reading hidden keeps it shown because the id is already known and was
    // revealed.
    StatusFixture f;
    f.widget.answer = ApiResult::success(json(R"({"is_hidden": true})"));
    f.completed("1");
    test::await(f.status.refresh());
    QCOMPARE(f.status.phase(), u"completed-hidden"_s);

    f.completed("2");
    test::await(f.status.refresh());
    QCOMPARE(f.status.phase(), u"completed-visible"_s);
    test::await(f.status.refresh());
    QCOMPARE(f.status.phase(), u"completed-visible"_s);

    (void)test::await(f.status.dismissCompletion());
    // Exactly one update, asking to hide; the refreshes before it sent none.
    QCOMPARE(f.updates, QList<bool>{true});
    QCOMPARE(f.status.phase(), u"completed-hidden"_s);
}

// Both refresh calls join one read: each fake is asked once, and both callers finish when the held
// read is released.
void TestSyncStatus::refreshIsSingleFlightAndNotifiesOnlyChanges()
{
    StatusFixture f;
    QSignalSpy changed(&f.status, &SyncStatusManager::changed);
    f.integrations.hold = true;
    bool firstDone = false;
    bool secondDone = false;
    QCoro::connect(f.status.refresh(), &f.status, [&] { firstDone = true; });
    QCoro::connect(f.status.refresh(), &f.status, [&] { secondDone = true; });
    QCOMPARE(f.integrations.calls, 1);
    // The latest read is already made while the integrations read is still held.
    QCOMPARE(f.latest.calls, 1);
    QVERIFY(f.status.refreshing());
    // Cleared before release so that the later refreshes in this test are not held.
    f.integrations.hold = false;
    f.integrations.release();
    QTRY_VERIFY(firstDone && secondDone);
    QCOMPARE(f.integrations.calls, 1);
    QCOMPARE(changed.count(), 1); // not loaded → loaded

    test::await(f.status.refresh());
    QCOMPARE(changed.count(), 1); // same answers, nothing to tell
    f.syncing("syncing_emails");
    test::await(f.status.refresh());
    // Only a changed snapshot emits changed: the identical refresh above emits nothing, and a
    // running synchronisation emits once more.
    QCOMPARE(changed.count(), 2);
    QVERIFY(f.status.isSyncing());
}

void TestSyncStatus::schedulingFollowsTheSubscribers()
{
    StatusFixture f({40, 90});
    test::await(f.status.refresh());
    // A refresh with no subscribers arms no timer.
    QVERIFY(!f.status.refreshScheduled()); // nobody listens

    // Subscribing starts a refresh only for the first subscriber, so the second subscribe adds no
    // ask, giving two calls in all with the explicit refresh.
    const int first = f.status.subscribe();
    const int second = f.status.subscribe();
    QTRY_VERIFY(f.status.isLoaded());
    QCOMPARE(f.integrations.calls, 2); // the first subscriber's refresh only
    QTRY_VERIFY(f.status.refreshScheduled());
    // While idle the idle interval, 90, is used; once the snapshot shows syncing, the timer is
    // re-armed with 40.
    QCOMPARE(f.status.scheduledInterval(), 90);
    f.syncing("processing");
    QTRY_VERIFY(f.status.isSyncing());
    QTRY_COMPARE(f.status.scheduledInterval(), 40);

    // A refresh asked for by someone while the timer waits re-arms the same timer.
    const int before = f.integrations.calls;
    // The wait of 30 ms is below the 40 ms interval, so one extra call proves the refresh re-armed
    // the timer rather than leaving the old one to fire as well.
    test::await(f.status.refresh());
    QTest::qWait(30);
    QCOMPARE(f.integrations.calls, before + 1);

    // The timer lives as long as any subscriber remains; removing the last stops it.
    f.status.unsubscribe(first);
    QVERIFY(f.status.refreshScheduled());
    f.status.unsubscribe(second);
    QVERIFY(!f.status.refreshScheduled());
    const int settled = f.integrations.calls;
    // 120 ms covers both intervals, so an unchanged count shows no refresh fired after the last
    // unsubscribe.
    QTest::qWait(120);
    QCOMPARE(f.integrations.calls, settled);
}

void TestSyncStatus::dismissalIsOptimisticAndUndoneOnlyWhereItChanged()
{
    StatusFixture f;
    f.completed("5", 10);
    test::await(f.status.refresh());
    QVERIFY(f.status.isCompletionVisible());

    // Failing: hidden at once, shown again after, and the counts a refresh brought while
    // the dismissal was out stay.
    QSignalSpy changed(&f.status, &SyncStatusManager::changed);
    // The update is held and fails, so the state between the optimistic hide and the rollback can
    // be observed.
    f.update.hold = true;
    f.update.answer = ApiResult::fail(u"Serverfejl"_s);
    std::optional<ApiResult> outcome;
    // dismissCompletion hides at once, before the service answers, and emits changed for that
    // hide.
    QCoro::connect(f.status.dismissCompletion(), &f.status, [&](const ApiResult &r) { outcome = r; });
    QCOMPARE(f.status.phase(), u"completed-hidden"_s);
    QVERIFY(f.status.isWidgetHidden());
    QCOMPARE(changed.count(), 1);
    f.completed("5", 25);
    test::await(f.status.refresh());
    // The refresh during the pending dismissal updates the counts (10 to 25) but keeps the hidden
    // flag the dismissal set.
    QVERIFY(f.status.isWidgetHidden()); // a refresh does not undo a dismissal being saved
    QCOMPARE(f.status.latestCompletedSync().value(u"emails_analyzed"_s).toInt(), 25);
    f.update.hold = false;
    f.update.release();
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(!outcome->ok);
    QCOMPARE(outcome->error, u"Serverfejl"_s);
    // On failure only the hidden flag is rolled back, to completed-visible. The count of 25 the
    // refresh brought during the wait is kept, not restored to 10.
    QCOMPARE(f.status.phase(), u"completed-visible"_s);
    QCOMPARE(f.status.latestCompletedSync().value(u"emails_analyzed"_s).toInt(), 25);

    // Succeeding: it stays hidden once the service stores it.
    f.update.answer = ApiResult::success();
    // The read after the dismissal then agrees with it, so the phase stays hidden.
    f.widget.answer = ApiResult::success(json(R"({"is_hidden": true})"));
    const int reads = f.latest.calls;
    QVERIFY(test::await(f.status.dismissCompletion()).ok);
    QCOMPARE(f.status.phase(), u"completed-hidden"_s);
    // A successful dismissal is followed by one more read of the latest synchronisation.
    QCOMPARE(f.latest.calls, reads + 1); // read again afterwards

    // Without a completion there is nothing to dismiss.
    StatusFixture empty;
    test::await(empty.status.refresh());
    // Idle with no completion: the dismissal succeeds without calling the service.
    QVERIFY(test::await(empty.status.dismissCompletion()).ok);
    QVERIFY(empty.updates.isEmpty());
}

void TestSyncStatus::resetForgetsARefreshInFlight()
{
    StatusFixture f;
    // The first subscriber triggers a refresh and arms the timer; reset must undo both.
    const int handle = f.status.subscribe();
    QTRY_VERIFY(f.status.isLoaded());
    f.completed("3");
    f.latest.hold = true;
    bool joined = false;
    // Starts a refresh that stays held on the latest read; the refresh() below joins it instead of
    // reading again.
    f.status.requestRefresh();
    QCoro::connect(f.status.refresh(), &f.status, [&] { joined = true; });
    // Created after the refresh began, so it counts only reset's notice and anything later.
    QSignalSpy changed(&f.status, &SyncStatusManager::changed);

    // Reset emits one change and returns to the unloaded state: idle, hidden by default, no
    // subscribers, no timer. It also lets the joined caller finish.
    f.status.reset();
    QTRY_VERIFY(joined); // a caller waiting on the forgotten refresh is let go
    QCOMPARE(changed.count(), 1);
    QVERIFY(!f.status.isLoaded());
    QCOMPARE(f.status.phase(), u"idle"_s);
    QVERIFY(f.status.isWidgetHidden());
    QCOMPARE(f.status.subscriberCount(), 0);
    QVERIFY(!f.status.refreshScheduled());

    f.latest.hold = false;
    // The held answer arrives after the reset and must not load the snapshot or re-arm the timer.
    f.latest.release();
    QTest::qWait(20);
    QCOMPARE(changed.count(), 1); // the late answer wrote nothing
    QVERIFY(!f.status.isLoaded());
    QVERIFY(!f.status.refreshScheduled());
    // The handle was issued before the reset, and unsubscribing it leaves the count at zero.
    f.status.unsubscribe(handle); // an old handle is harmless
    QCOMPARE(f.status.subscriberCount(), 0);

    // The next account's first read is a first read: nothing counts as new.
    f.widget.answer = ApiResult::success(json(R"({"is_hidden": true})"));
    // Reset also forgets the known completed id, so id 3 is not new and the stored hidden flag
    // decides, as in the "first read" row.
    test::await(f.status.refresh());
    QCOMPARE(f.status.phase(), u"completed-hidden"_s);
}

// ---- Following one synchronisation ----------------------------------------------------------------

void TestSyncStatus::followerGivesUpAfterThreeFailuresInARow()
{
    // Two failures, a success, then three failures. The success clears the run, so only the last
    // three failures in a row reach the give-up after six asks.
    QList<ApiResult> answers{failure(), failure(), ApiResult::success(json(R"({"phase": "queued"})")),
                             failure(), failure(), failure()};
    int asked = 0;
    // Each ask returns the next prepared answer in order; the second constructor argument is 5
    // here.
    SyncFollower follower([&](QString) -> QCoro::Task<ApiResult> {
        co_return answers.at(asked++);
    }, 5);
    QSignalSpy failed(&follower, &SyncFollower::failed);
    follower.start(u"42"_s);
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(asked, 6); // the success in between started the count again
    // The failed signal's second argument is the follower's own English text, not the service
    // message.
    QCOMPARE(failed.first().at(1).toString(), u"Network error"_s);
    QVERIFY(follower.gaveUp());
    QVERIFY(!follower.polling());
    // Giving up stops polling and clears the progress, and the wait below confirms no seventh ask.
    QVERIFY(!follower.progress().has_value());
    QTest::qWait(30);
    QCOMPARE(asked, 6);
}

void TestSyncStatus::followerPausesWhileHiddenWithoutOverlapping()
{
    FakeOperation progress;
    progress.answer = ApiResult::success(json(R"({"phase": "syncing_emails"})"));
    // Progress stays in a running phase, so the follower keeps asking until stopped.
    SyncFollower follower([&](QString) { return progress.call(); }, 20);
    follower.start(u"1"_s);
    // start asks immediately; later asks follow the 20 ms interval.
    QCOMPARE(progress.calls, 1); // at once
    QTRY_VERIFY(progress.calls >= 2);

    follower.setWindowVisible(false);
    // The first wait lets any ask started before hiding be counted; the second shows none follow
    // while hidden, though polling stays on.
    QTest::qWait(30);
    const int hiddenCalls = progress.calls;
    QTest::qWait(100);
    QCOMPARE(progress.calls, hiddenCalls);
    QVERIFY(follower.polling());

    follower.setWindowVisible(true);
    // Becoming visible asks right away instead of waiting out the interval.
    QCOMPARE(progress.calls, hiddenCalls + 1); // at once, not after the interval

    // Shown again while an ask is out: no second ask beside it.
    progress.hold = true;
    // The held ask is out, so asking() reports true until it answers.
    QTRY_VERIFY(follower.asking());
    const int outstanding = progress.calls;
    follower.setWindowVisible(false);
    follower.setWindowVisible(true);
    // Hiding and showing again while an ask is out starts no second ask beside it.
    QCOMPARE(progress.calls, outstanding);
    progress.hold = false;
    progress.release();
    QTRY_VERIFY(progress.calls > outstanding);
    // The released answer is still a running phase, so polling continues until stopped here.
    follower.stop();
}

void TestSyncStatus::followerEndsOnTheServicesOutcome()
{
    // The fetch lambda captures answer by reference, so each later start sees the value assigned
    // before it.
    QJsonObject answer{{u"phase"_s, u"completed"_s}};
    SyncFollower follower([&](QString) -> QCoro::Task<ApiResult> { co_return ApiResult::success(answer); }, 5);
    QSignalSpy completed(&follower, &SyncFollower::completed);
    QSignalSpy failed(&follower, &SyncFollower::failed);
    follower.start(u"9"_s);
    QTRY_COMPARE(completed.count(), 1);
    // A completed phase ends polling and emits completed with the followed id.
    QCOMPARE(completed.first().first().toString(), u"9"_s);
    QVERIFY(!follower.polling());

    answer = QJsonObject{{u"phase"_s, u"failed"_s}, {u"error"_s, u"IMAP login refused"_s}};
    follower.start(u"9"_s);
    // A failed phase emits failed with the service's error text as the second argument. start can
    // be called again after an earlier end.
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.last().at(1).toString(), u"IMAP login refused"_s);
    answer = QJsonObject{{u"phase"_s, u"failed"_s}};
    follower.start(u"9"_s);
    QTRY_COMPARE(failed.count(), 2);
    // With no error in the answer, the follower falls back to "Sync failed". gaveUp stays false
    // because the service reported the failure; it was not a run of failed asks.
    QCOMPARE(follower.error(), u"Sync failed"_s);
    QVERIFY(!follower.gaveUp());
}

// ---- The shared poller ------------------------------------------------------------------------------

void TestSyncStatus::pollerBackOff_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("waitMs");
    // An upload's schedule: 2 s, then 2, 3, 4 ... 8 s after one to seven failed asks in a row.
    QTest::newRow("after a good answer") << 0 << 2000;
    // The rows fit interval plus backoff times one less than the failures, but never less than the
    // interval: two failures give 2000 + 1000×1 = 3000.
    QTest::newRow("one failure") << 1 << 2000;
    QTest::newRow("two failures") << 2 << 3000;
    QTest::newRow("seven failures") << 7 << 8000;
}

void TestSyncStatus::pollerBackOff()
{
    QFETCH(int, failures);
    QFETCH(int, waitMs);
    Poller::Options options;
    options.intervalMs = 2000;
    options.backoffMs = 1000;
    QCOMPARE(Poller::delayAfter(options, failures), waitMs);
    // With no backoff, every failure count gives the plain interval.
    options.backoffMs = 0;
    QCOMPARE(Poller::delayAfter(options, failures), 2000);
}

// The poller keeps asking while the predicate returns true. It ends when the predicate returns
// false, when failureLimit failures come in a row, or when the deadline passes.
void TestSyncStatus::pollerFailureLimitAndDeadline()
{
    Poller::Options options;
    options.intervalMs = 2;
    options.backoffMs = 1;
    options.failureLimit = 8;
    // Seven failed asks, then an answer that goes on, then one that ends it: no give-up.
    QList<ApiResult> answers(7, failure());
    answers << ApiResult::success(json(R"({"go": true})")) << ApiResult::success(json(R"({"go": false})"));
    int asked = 0;
    Poller poller(options, [&]() -> QCoro::Task<ApiResult> { co_return answers.at(asked++); },
                  [](const QJsonValue &answer) { return answer[u"go"_s].toBool(); });
    QSignalSpy gaveUp(&poller, &Poller::gaveUp);
    poller.start();
    QTRY_VERIFY(!poller.running());
    QCOMPARE(asked, 9);
    QCOMPARE(gaveUp.count(), 0);

    // Eight in a row end it with the last error.
    answers = QList<ApiResult>(8, failure());
    answers << ApiResult::success(json(R"({"go": false})"));
    asked = 0;
    poller.start();
    QTRY_COMPARE(gaveUp.count(), 1);
    // The eighth failure in a row gives up at once, so the final go false answer is never fetched.
    QCOMPARE(asked, 8);
    QVERIFY(!poller.running());
    QCOMPARE(poller.failures(), 8);

    // Past the deadline the next ask is not made.
    Poller::Options timed = options;
    // Every answer says go on, so only the 40 ms deadline can end this poller.
    timed.intervalMs = 30;
    timed.deadlineMs = 40;
    int timedAsks = 0;
    Poller slow(timed, [&]() -> QCoro::Task<ApiResult> {
        ++timedAsks;
        co_return ApiResult::success(json(R"({"go": true})"));
    }, [](const QJsonValue &answer) { return answer[u"go"_s].toBool(); });
    QSignalSpy timedOut(&slow, &Poller::timedOut);
    slow.start();
    QTRY_COMPARE(timedOut.count(), 1);
    QVERIFY(!slow.running());
    const int asksBefore = timedAsks;
    QVERIFY(asksBefore >= 1);
    // The 80 ms wait shows no ask is made after the timeout.
    QTest::qWait(80);
    QCOMPARE(timedAsks, asksBefore);
}

// ---- Views ----------------------------------------------------------------------------------------

void TestSyncStatus::progressSteps_data()
{
    QTest::addColumn<QString>("phase");
    // One state word per step, in order, joined by spaces.
    QTest::addColumn<QString>("states"); // the four steps
    QTest::newRow("queued") << "queued" << "active pending pending pending";
    QTest::newRow("connecting") << "connecting" << "active pending pending pending";
    QTest::newRow("fetching") << "syncing_emails" << "complete active pending pending";
    QTest::newRow("counting") << "counting" << "complete complete active pending";
    QTest::newRow("processing") << "processing" << "complete complete active pending";
    QTest::newRow("tone profile") << "tone_profile" << "complete complete complete active";
    QTest::newRow("completed") << "completed" << "complete complete complete complete";
    // A failure marks the first two steps complete and the last two as errors.
    QTest::newRow("failed") << "failed" << "complete complete error error";
    // A phase the view does not know is shown as queued.
    QTest::newRow("unknown phase reads as queued") << "reticulating" << "active pending pending pending";
}

void TestSyncStatus::progressSteps()
{
    QFETCH(QString, phase);
    QFETCH(QString, states);
    sync::ProgressInput input;
    input.progress = QJsonObject{{u"phase"_s, phase}};
    // Only the state of each step is compared; the locale is irrelevant to these words.
    const QVariantList steps = sync::progressView(input, u"da").value(u"steps"_s).toList();
    QStringList actual;
    for (const QVariant &step : steps)
        actual.append(step.toMap().value(u"state"_s).toString());
    QCOMPARE(actual.join(u' '), states);
}

void TestSyncStatus::progressDialogValues()
{
    sync::ProgressInput input;
    // With no progress at all, the dialog shows the waiting text and the background hint.
    QVariantMap view = sync::progressView(input, u"da");
    QCOMPARE(view.value(u"phaseText"_s).toString(), u"Venter på at starte..."_s);
    QVERIFY(view.value(u"showBackgroundHint"_s).toBool());
    QVERIFY(!view.value(u"showStillWaiting"_s).toBool());
    // The still-waiting hint appears from 15 queued seconds on: 14 gives false, 15 gives true.
    input.queuedSeconds = 14;
    QVERIFY(!sync::progressView(input, u"da").value(u"showStillWaiting"_s).toBool());
    input.queuedSeconds = 15;
    QVERIFY(sync::progressView(input, u"da").value(u"showStillWaiting"_s).toBool());

    // Percent 140 is clamped to 100. days feeds the second step's subtitle and current_step the
    // third's.
    input.progress = json(R"({"phase": "processing", "progress_percent": 140, "days": 30, "current_step": "Kunder",
                              "emails_found": 812, "customers_found": 0, "deals_found": 4})").toObject();
    view = sync::progressView(input, u"en");
    QVERIFY(!view.value(u"showStillWaiting"_s).toBool()); // only while queued
    QCOMPARE(view.value(u"phaseText"_s).toString(), u"Processing data..."_s);
    QCOMPARE(view.value(u"percent"_s).toDouble(), 100.0);
    const QVariantList steps = view.value(u"steps"_s).toList();
    QCOMPARE(steps.at(1).toMap().value(u"subtitle"_s).toString(), u"30 days synced"_s);
    QCOMPARE(steps.at(2).toMap().value(u"subtitle"_s).toString(), u"Kunder"_s);
    const QVariantList live = view.value(u"liveCounts"_s).toList();
    // Customers at 0 are dropped, leaving the 812 emails and 4 deals.
    QCOMPARE(live.size(), 2); // only counts above 0
    QCOMPARE(live.at(0).toMap().value(u"value"_s).toString(), u"812"_s);
    QCOMPARE(live.at(1).toMap().value(u"label"_s).toString(), u"Deals"_s);

    input.progress = json(R"({"phase": "completed", "emails_found": 1200, "tone_profile_created": true})").toObject();
    view = sync::progressView(input, u"da");
    QCOMPARE(view.value(u"state"_s).toString(), u"completed"_s);
    QVERIFY(!view.value(u"showBackgroundHint"_s).toBool());
    // Danish formatting groups thousands with a dot, so 1200 becomes "1.200". The fourth count,
    // absent from the answer, shows "0".
    QCOMPARE(view.value(u"completedCounts"_s).toList().at(0).toMap().value(u"value"_s).toString(), u"1.200"_s);
    QCOMPARE(view.value(u"completedCounts"_s).toList().at(3).toMap().value(u"value"_s).toString(), u"0"_s);
    QCOMPARE(view.value(u"toneLine"_s).toString(), u"Toneprofil genereret"_s);

    input.progress = json(R"({"phase": "failed"})").toObject();
    // A failed phase without an error text gets the default Danish failure text.
    QCOMPARE(sync::progressView(input, u"da").value(u"errorText"_s).toString(), u"Synkronisering fejlede"_s);
    // With no progress at all, the failed state comes only from followFailed, shows the follower's
    // error, and hides the steps.
    input.progress.reset();
    input.followFailed = true;
    input.error = u"Network error"_s;
    view = sync::progressView(input, u"da");
    QCOMPARE(view.value(u"state"_s).toString(), u"failed"_s);
    QCOMPARE(view.value(u"errorText"_s).toString(), u"Network error"_s);
    QVERIFY(!view.value(u"showSteps"_s).toBool());
}

void TestSyncStatus::bannerValues_data()
{
    // The active metadata is wrapped as a mailbox integration with no connected key, which the
    // rules still count as running.
    QTest::addColumn<QByteArray>("active");  // metadata of the running synchronisation, or empty
    QTest::addColumn<QByteArray>("latest");  // the completed one, or empty
    QTest::addColumn<bool>("emailMode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("reading, full mode")
        << QByteArray(R"({"sync_status": "syncing_emails", "emails_analyzed": 40, "customers_found": 3, "deals_found": 1})")
        << QByteArray() << false << "Læser dine e-mails..."
        << "Vi analyserer dine e-mails fra den sidste måned. (40 analyseret, 3 kunder, 1 deals)";
    QTest::newRow("reading, mail only")
        << QByteArray(R"({"sync_status": "queued", "emails_analyzed": 1500})") << QByteArray() << true
        << "Læser dine e-mails..." << "Vi analyserer dine e-mails fra den sidste måned. (1.500 analyseret)";
    // Processing without tone_profile_id is reported as creating the writing style.
    QTest::newRow("creating the style")
        << QByteArray(R"({"sync_status": "processing", "emails_analyzed": 40})") << QByteArray() << false
        << "Opretter din skrivestil..."
        << "Vi analyserer dine sendte e-mails og opretter en skrivestilsprofil baseret på din unikke måde at skrive på.";
    // With tone_profile_id present, processing is reported as still reading; emailMode drops the
    // customer and deal counts.
    QTest::newRow("processing with a profile is still reading")
        << QByteArray(R"({"sync_status": "processing", "emails_analyzed": 40, "tone_profile_id": 3})") << QByteArray()
        << true << "Læser dine e-mails..." << "Vi analyserer dine e-mails fra den sidste måned. (40 analyseret)";
    QTest::newRow("relationships")
        << QByteArray(R"({"sync_status": "analyzing_relationships"})") << QByteArray() << false
        << "Analyserer relationer..." << "Vi kortlægger dine kontakter og relationer baseret på din fulde mailhistorik.";
    // The new-email count, 90, wins over the 400 analysed. Customers created new are 0, so the
    // banner reports the 12 found instead.
    QTest::newRow("done, new items counted")
        << QByteArray()
        << QByteArray(R"({"id": 1, "sync_status": "completed", "tone_profile_created": true, "emails_created_new": 90,
                         "emails_analyzed": 400, "customers_created_new": 0, "customers_found": 12, "deals_found": 2})")
        << false << "Opsætning færdig"
        << "Synkronisering færdig! 90 e-mails analyseret, 12 kunder fundet, 2 deals opdateret.";
    QTest::newRow("done, mail only") << QByteArray()
                                     << QByteArray(R"({"id": 1, "sync_status": "completed", "tone_profile_created": true, "emails_analyzed": 400})")
                                     << true << "Opsætning færdig" << "Synkronisering færdig! 400 e-mails analyseret.";
    // The insufficient-emails flag gives its own completion text with the analysed count.
    QTest::newRow("done, too few sent")
        << QByteArray()
        << QByteArray(R"({"id": 1, "sync_status": "completed", "insufficient_emails_for_tone_profile": true, "emails_analyzed": 8})")
        << false << "Opsætning færdig"
        << "Opsætningen er færdig, men der var ikke nok sendte e-mails (8 analyseret) til at træne en skrivestil.";
    // Without tone_profile_created or the insufficient flag, the no-style text is used, and a
    // missing analysed count shows as 0.
    QTest::newRow("done, no style") << QByteArray() << QByteArray(R"({"id": 1, "sync_status": "completed"})") << false
                                    << "Opsætning færdig"
                                    << "Opsætningen er færdig, men vi kunne ikke oprette en skrivestil. (0 e-mails analyseret)";
}

void TestSyncStatus::bannerValues()
{
    QFETCH(QByteArray, active);
    QFETCH(QByteArray, latest);
    QFETCH(bool, emailMode);
    sync::Reads reads;
    if (!active.isEmpty()) {
        QJsonObject entry{{u"type"_s, u"outlook"_s}, {u"metadata"_s, QJsonDocument::fromJson(active).object()}};
        reads.integrations = QJsonArray{entry};
    }
    if (!latest.isEmpty())
        reads.latest = QJsonDocument::fromJson(latest).object();
    // The widget is read as shown and memory is empty, so a completed latest synchronisation is
    // visible in the banner.
    reads.widgetState = QJsonObject{{u"is_hidden"_s, false}};
    sync::Memory memory;
    const SyncSnapshot snapshot = sync::next(reads, SyncSnapshot(), memory);
    const sync::BannerView view = sync::bannerView(snapshot, u"da", emailMode);
    QTEST(view.title, "title");
    QTEST(view.text, "text");
}

void TestSyncStatus::summaryValues()
{
    const QJsonObject latest = json(R"({
        "id": 31, "sync_status": "completed", "sync_completed_at": "2026-03-14T09:30:00Z",
        "emails_analyzed": 420, "emails_created_new": 60, "customers_found": 12, "customers_created_new": 0,
        "deals_found": 3, "tasks_extracted": 9, "tone_profile_created": true, "tone_profile_id": 5,
        "relationships_analyzed": 1250, "industry_category_detected": "carpentry",
        "industry_category_previous": "construction", "industry_category_current": "construction",
        "integration_email": "kontor@holm-toemrer.dk"})").toObject();
    // The first tile shows new emails when known. The second shows 0 new customers and "12 i alt"
    // for the total. The third has no new count, so it shows the total and no total text.
    QVariantMap view = sync::summaryView(latest, u"da");
    QCOMPARE(view.value(u"title"_s).toString(), u"Alt er klar!"_s);
    const QVariantList tiles = view.value(u"tiles"_s).toList();
    QCOMPARE(tiles.at(0).toMap().value(u"value"_s).toString(), u"60"_s);   // new ones when known
    QCOMPARE(tiles.at(1).toMap().value(u"value"_s).toString(), u"0"_s);    // none new …
    QCOMPARE(tiles.at(1).toMap().value(u"totalText"_s).toString(), u"12 i alt"_s); // … of 12
    QCOMPARE(tiles.at(2).toMap().value(u"value"_s).toString(), u"3"_s);    // the total otherwise
    QCOMPARE(tiles.at(2).toMap().value(u"totalText"_s).toString(), QString());
    // Of the four tiles checked, the fourth is reviewable and the first is not.
    QVERIFY(!tiles.at(0).toMap().value(u"reviewable"_s).toBool());
    QVERIFY(tiles.at(3).toMap().value(u"reviewable"_s).toBool());
    // The detected category differs from the previous one, so the text names the detected category
    // as new, while industryValue carries the current one.
    QCOMPARE(view.value(u"industryText"_s).toString(), u"Velko har fundet en ny branche: Tømrer & Snedker"_s);
    QCOMPARE(view.value(u"industryValue"_s).toString(), u"construction"_s);
    QCOMPARE(view.value(u"relationshipsText"_s).toString(), u"1.250 kontaktrelationer kortlagt"_s);
    QCOMPARE(view.value(u"styleTarget"_s).toString(), u"/tone-profiles/5"_s);
    QVERIFY(view.value(u"footer"_s).toString().contains(u"via kontor@holm-toemrer.dk"_s));
    QVERIFY(view.value(u"footer"_s).toString().startsWith(u"Synkroniseret 14. mar"_s));

    const QJsonObject bare = json(R"({"id": 2, "sync_status": "completed", "insufficient_emails_for_tone_profile": true})")
                                 .toObject();
    // A bare completion in English: the insufficient flag sets the subtitle and style text, and no
    // tone_profile_id gives the plain style path.
    view = sync::summaryView(bare, u"en");
    QCOMPARE(view.value(u"title"_s).toString(), u"Setup complete"_s);
    QCOMPARE(view.value(u"subtitle"_s).toString(), u"But we lacked data for a writing style"_s);
    QCOMPARE(view.value(u"industryText"_s).toString(), u"Could not be determined – tap to choose"_s);
    QCOMPARE(view.value(u"relationshipsText"_s).toString(), u"No relationships analyzed"_s);
    QCOMPARE(view.value(u"styleText"_s).toString(), u"Not enough sent emails"_s);
    QCOMPARE(view.value(u"styleTarget"_s).toString(), u"/tone-profiles"_s);
    // With no completion time and no integration address, the footer is empty.
    QCOMPARE(view.value(u"footer"_s).toString(), QString());
}

QTEST_MAIN(TestSyncStatus)
#include "tst_sync_status.moc"
