// The tasks screen's parts against a scripted service: numbered loads and failed reloads,
// completing with one update in flight per entry, "complete all" and its undo, delete with
// its undo window, creating, and the task extraction form. The knowledge list's model:
// narrowing and widening announce only the rows that go and come.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "api.h"
#include "awaittask.h"
#include "clientevents.h"
#include "fakenetwork.h"
#include "knowledgelistmodel.h"
#include "router.h"
#include "storage/cachestorage.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "taskcreateform.h"
#include "taskextraction.h"
#include "tasklist.h"
#include "tasklistmodel.h"
#include "taskscontroller.h"
#include "toasts.h"
#include "undowindow.h"

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

// Three tasks in three statuses. t1's due date equals the fixture's fixed today, and it carries a
// source email. The same array is also written straight into the cache in the first test to stand
// for an earlier visit.
const QByteArray kTasks = R"([
    {"id": "t1", "title": "Ring til Jens", "status": "pending", "priority": "high", "due_date": "2026-12-15",
     "source_email_id": "m1", "source_email_subject": "Tilbud"},
    {"id": "t2", "title": "Send faktura", "status": "suggested", "priority": "medium"},
    {"id": "t3", "title": "Gammel", "status": "completed"}
])";
// One open activity with a deal title. The tests address it in the task list as "activity:a1", and
// a search for its deal title finds it.
const QByteArray kActivities = R"([{"id": "a1", "title": "Opkald", "activity_type": "call", "status": "open",
                                    "due_date": "2026-12-14", "deal_title": "Holm"}])";

// Builds a tasks controller over in-memory stores and a fake network. Each request is answered
// from `answers` under "METHOD /path", and any key that is missing gets a 200 with a success body.
// Every piece lives in the fixture, so two fixtures in one test share nothing.
struct Fixture
{
    LocalStore plain{u":memory:"_s};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    // The base path ends in "/api", which is why every key drops the first four path characters:
    // "/api/tasks/t1".mid(4) gives "/tasks/t1".
    ApiClient client{ApiClient::Config{QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    CacheStorage cache{&plain};
    Router router;
    ClientEvents events;
    Toasts toasts{&events};
    // The lookup happens when each request is sent, so a test can replace an entry mid-way and
    // only later requests see the new answer.
    QHash<QString, test::FakeAnswer> answers; // "METHOD /path"
    std::unique_ptr<TasksController> tasks;

    // Short undo windows let a delete go out within a test's wait, and a long one proves that only
    // leaving the screen sends it.
    explicit Fixture(int undoMs = 5000)
    {
        client.setNetworkAccessManager(&network);
        // The token is stored and awaited before any request, so the first load already goes out
        // signed in.
        test::await(secure.setItem(StorageKeys::TOKEN, u"access-1"_s));
        router.setSignedIn(true);
        router.navigate(u"/tasks"_s);
        answers.insert(u"GET /tasks"_s, {200, kTasks});
        answers.insert(u"GET /activities/upcoming"_s, {200, kActivities});
        // The lambda captures the fixture, so it reads the current `answers` rather than a copy
        // taken at construction.
        network.respond = [this](const test::RecordedRequest &request) {
            const QString key = QString::fromLatin1(request.method) + u' ' + request.url.path().mid(4);
            return answers.value(key, test::FakeAnswer{200, R"({"success": true})"});
        };
        TasksController::Deps deps;
        deps.api = &api;
        deps.cache = &cache;
        deps.toasts = &toasts;
        deps.router = &router;
        deps.events = &events;
        // Language and today are fixed: toasts come out in Danish, and the form's first date is
        // 2026-12-15, the same day as t1's due date.
        deps.language = [] { return u"da"_s; };
        deps.today = [] { return QDate(2026, 12, 15); };
        deps.undoWindowMs = undoMs;
        tasks = std::make_unique<TasksController>(std::move(deps));
    }
    // The body runs before any member is destroyed, so the client shuts down while the network,
    // stores and controller still exist.
    ~Fixture() { client.shutdown(); }

    // Returns false if the list has not finished loading within QTest::qWaitFor's default timeout,
    // so callers wrap it in QVERIFY.
    bool enter()
    {
        tasks->enter();
        return QTest::qWaitFor([this] { return tasks->list().loaded() && !tasks->loading(); });
    }
    // Matches by prefix on "METHOD /path" and appends the body when there is one. For example, a
    // PATCH to /api/tasks/t1 with {"status":"completed"} reads `PATCH /tasks/t1
    // {"status":"completed"}`. A prefix such as "GET /tasks" also matches longer paths under it.
    QStringList sent(const QString &prefix) const
    {
        QStringList out;
        for (const test::RecordedRequest &request : network.requests) {
            const QString withMethod = QString::fromLatin1(request.method) + u' ' + request.url.path().mid(4);
            if (withMethod.startsWith(prefix))
                out.append(withMethod + (request.body.isEmpty() ? QString() : u' ' + QString::fromUtf8(request.body)));
        }
        return out;
    }
    // Returns an empty string when the id is not listed, which lets the delete checks tell a
    // removed row from a row with a status.
    QString status(const QString &id) const
    {
        const tasks::TaskEntry *entry = tasks->list().find(id);
        return entry ? entry->status : QString();
    }
    // Titles come back in the toast model's row order, so a test can compare the whole list when
    // only one toast is expected.
    QStringList toastTitles() const
    {
        QStringList out;
        for (int i = 0; i < toasts.model().rowCount(); ++i)
            out.append(toasts.model().data(toasts.model().index(i), ToastModel::TitleRole).toString());
        return out;
    }
};

} // namespace

class TestWorkTasks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsPaintFromCacheAndDropStaleAnswers()
    {
        Fixture f;
        // The filter comes from the address once; an unknown one reads "all".
        f.router.navigate(u"/tasks?filter=action_required"_s);
        QVERIFY(f.enter());
        QCOMPARE(f.tasks->filter(), u"action_required"_s);
        QCOMPARE(f.tasks->listed(), 4);
        // Both requests carry the archive flag.
        QVERIFY(f.sent(u"GET /tasks"_s).size() == 1);
        QVERIFY(f.network.requests.at(0).url.query().contains(u"include_archived=false"_s));
        QVERIFY(f.network.requests.at(1).url.query().contains(u"include_overdue=true"_s));

        // A slow answer for the first load arrives after the answer of a newer one.
        f.answers.insert(u"GET /tasks"_s, {200, R"([{"id": "old", "title": "Gammelt svar"}])", "application/json", "OK", 300});
        f.events.dispatchGlobalRefresh(u"test"_s);
        f.answers.insert(u"GET /tasks"_s, {200, R"([{"id": "new", "title": "Nyt svar"}])"});
        f.tasks->setIncludeArchived(true);
        QTRY_VERIFY(f.tasks->list().find(u"new"_s));
        QVERIFY(f.network.requests.last().url.query().contains(u"include_archived=true"_s));
        // This wait outlasts the 300 ms delay, so the old answer has surely arrived and must have
        // been discarded.
        QTest::qWait(400);
        QVERIFY(!f.tasks->list().find(u"old"_s));

        // A failed reload keeps the rows and says so; the next visit paints from the cache.
        f.answers.insert(u"GET /tasks"_s, {400, R"({"detail": "down"})"});
        f.tasks->retry();
        QTRY_VERIFY(!f.tasks->error().isEmpty());
        QVERIFY(f.tasks->list().find(u"new"_s));
        Fixture later;
        later.cache.set(TaskList::cacheKey(false), QJsonObject{{u"tasks"_s, QJsonDocument::fromJson(kTasks).array()}});
        // The service answer is held back by 300 ms, so the count just below can only come from
        // the cached three tasks.
        later.answers.insert(u"GET /tasks"_s, {200, "[]", "application/json", "OK", 300});
        later.tasks->enter();
        QCOMPARE(later.tasks->listed(), 3);
        QVERIFY(!later.tasks->loading()); // cached rows show at once, without the spinner
    }

    void failedCompletionRevertsListAndPanel()
    {
        Fixture f;
        QVERIFY(f.enter());
        f.tasks->openDetails(u"t1"_s);
        // The 50 ms delay leaves time to see the optimistic state in both the list and the open
        // details before the 503 undoes it.
        f.answers.insert(u"PATCH /tasks/t1"_s, {503, R"({"detail": "busy"})", "application/json", "Busy", 50});
        f.tasks->toggle(u"t1"_s);
        QCOMPARE(f.status(u"t1"_s), u"completed"_s);
        QCOMPARE(f.tasks->selected().value(u"completed"_s).toBool(), true);
        QTRY_COMPARE(f.status(u"t1"_s), u"pending"_s);
        QCOMPARE(f.tasks->selected().value(u"completed"_s).toBool(), false);
        QVERIFY(f.toastTitles().contains(u"Kunne ikke opdatere opgave"_s));
        // Activities are saved with their own request.
        f.tasks->toggle(u"activity:a1"_s);
        // The "activity:" prefix routes the change to the activity endpoint, with PUT and only the
        // new status in the body.
        QTRY_COMPARE(f.sent(u"PUT /activities/a1"_s), QStringList{uR"(PUT /activities/a1 {"status":"completed"})"_s});
    }

    // With one update in flight, further clicks only decide the state to send next. Three clicks
    // end on completed, which is what the first request already sent, so nothing more goes out.
    // Four end on pending, so one more request follows.
    void quickClicksQueueAndTheLastWins_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("status");
        const QString done = uR"(PATCH /tasks/t1 {"status":"completed"})"_s;
        const QString open = uR"(PATCH /tasks/t1 {"status":"pending"})"_s;
        QTest::newRow("one") << 1 << QStringList{done} << u"completed"_s;
        QTest::newRow("two: the second waits, then goes") << 2 << QStringList{done, open} << u"pending"_s;
        QTest::newRow("three: back where the first went, nothing more") << 3 << QStringList{done} << u"completed"_s;
        QTest::newRow("four") << 4 << QStringList{done, open} << u"pending"_s;
    }
    void quickClicksQueueAndTheLastWins()
    {
        QFETCH(int, clicks);
        QFETCH(QStringList, requests);
        QFETCH(QString, status);
        Fixture f;
        QVERIFY(f.enter());
        f.answers.insert(u"PATCH /tasks/t1"_s, {200, R"({"success": true})", "application/json", "OK", 60});
        for (int i = 0; i < clicks; ++i)
            f.tasks->toggle(u"t1"_s);
        // Checked right after the loop: the 60 ms delay means the first PATCH has not answered, so
        // no second one can have been sent.
        QCOMPARE(f.sent(u"PATCH"_s).size(), 1); // one in flight
        QTRY_VERIFY(!f.tasks->selected().value(u"busy"_s).toBool() && f.sent(u"PATCH"_s).size() == requests.size());
        // This wait is longer than the answer delay, so any late extra request would have shown up
        // before the comparison.
        QTest::qWait(150);
        QCOMPARE(f.sent(u"PATCH"_s), requests);
        QCOMPARE(f.status(u"t1"_s), status);
    }

    void editsGoThroughTheSameQueue()
    {
        Fixture f;
        QVERIFY(f.enter());
        // The expected body carries only priority and the trimmed title. Neither this due date
        // string nor the empty category appears in it.
        f.tasks->saveEdit(u"t2"_s, {{u"title"_s, u" Send faktura nu "_s}, {u"due_date"_s, u"2026-12-2"_s},
                                    {u"priority"_s, u"urgent"_s}, {u"category"_s, QString()}});
        QTRY_COMPARE(f.sent(u"PATCH"_s), QStringList{uR"(PATCH /tasks/t2 {"priority":"urgent","title":"Send faktura nu"})"_s});
        QCOMPARE(f.tasks->list().find(u"t2"_s)->title, u"Send faktura nu"_s);
    }

    void completeAllMarksExactlyWhatTheServiceCompleted()
    {
        Fixture f;
        QVERIFY(f.enter());
        // The confirm count is what the service completes: open tasks, not deal activities.
        QCOMPARE(f.tasks->completeAllCount(), 2);
        // Only t2 is named in completed_ids, so only t2 may change locally, even though t1 was
        // open too.
        f.answers.insert(u"POST /tasks/complete-all"_s,
                         {200, R"({"success": true, "completed_ids": ["t2"], "original_statuses": {}})"});
        QSignalSpy finished(f.tasks.get(), &TasksController::completeAllFinished);
        f.tasks->completeAll();
        QVERIFY(finished.wait());
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(f.status(u"t2"_s), u"completed"_s);
        QCOMPARE(f.status(u"t1"_s), u"pending"_s); // not in completed_ids
        QCOMPARE(f.status(u"activity:a1"_s), u"pending"_s);
        // Undo restores what was completed, "pending" where no status was given.
        const QModelIndex toast = f.toasts.model().index(f.toasts.model().rowCount() - 1);
        QCOMPARE(toast.data(ToastModel::HasActionRole).toBool(), true);
        f.toasts.triggerAction(toast.data(ToastModel::IdRole).toString());
        QTRY_COMPARE(f.status(u"t2"_s), u"pending"_s);
        // The undo body lists each id from completed_ids, each with the status it gets back.
        QCOMPARE(f.sent(u"POST /tasks/undo"_s),
                 QStringList{uR"(POST /tasks/undo-complete-all {"tasks":[{"id":"t2","original_status":"pending"}]})"_s});

        // Nothing completed: the toast comes without undo.
        f.answers.insert(u"POST /tasks/complete-all"_s, {200, R"({"success": true, "completed_ids": []})"});
        f.tasks->completeAll();
        // The spy keeps every emission, which is why the later checks read last() instead of the
        // first entry.
        QVERIFY(finished.wait());
        const QModelIndex last = f.toasts.model().index(f.toasts.model().rowCount() - 1);
        QCOMPARE(last.data(ToastModel::HasActionRole).toBool(), false);
        // A refusal leaves the list and says so.
        f.answers.insert(u"POST /tasks/complete-all"_s, {500, R"({"detail": "x"})"});
        f.tasks->completeAll();
        QVERIFY(finished.wait());
        QCOMPARE(finished.last().at(0).toBool(), false);
        QVERIFY(f.toastTitles().contains(u"Kunne ikke markere opgaver"_s));
    }

    void deleteWaitsOutItsUndoWindow()
    {
        // An 80 ms window keeps the delete's countdown short enough for the waits below.
        Fixture f(80);
        QVERIFY(f.enter());
        f.tasks->openDetails(u"t1"_s);
        // Undo: the row comes back in its place and nothing is sent.
        f.tasks->remove(u"t1"_s);
        QVERIFY(!f.tasks->list().find(u"t1"_s));
        QVERIFY(f.tasks->selectedId().isEmpty());
        f.tasks->undoWindow().undo(u"t1"_s);
        // t1 was first in kTasks, so coming back first shows it returned to its old place rather
        // than being appended.
        QCOMPARE(f.tasks->list().entries().first().id, u"t1"_s);
        // This wait outlasts the 80 ms window, which proves that undo cancelled the send and did
        // not merely delay it.
        QTest::qWait(150);
        QVERIFY(f.sent(u"DELETE"_s).isEmpty());

        // A reload while the window is open does not bring the row back.
        f.tasks->remove(u"t1"_s);
        // The refresh lands while the window is open. The reloaded rows must not bring t1 back,
        // either before the DELETE is sent or after.
        f.events.dispatchGlobalRefresh(u"test"_s);
        QTRY_COMPARE(f.sent(u"DELETE"_s), QStringList{u"DELETE /tasks/t1"_s});
        QVERIFY(!f.tasks->list().find(u"t1"_s));

        // Refused: the row comes back with an error; an activity has its own request.
        f.answers.insert(u"DELETE /activities/a1"_s, {500, R"({"detail": "x"})"});
        f.tasks->remove(u"activity:a1"_s);
        QVERIFY(!f.tasks->list().find(u"activity:a1"_s));
        // The 500 arrives after the window closes, and only then does the activity row reappear.
        QTRY_VERIFY(f.tasks->list().find(u"activity:a1"_s));
        QVERIFY(f.toastTitles().contains(u"Kunne ikke slette opgave"_s));

        // Leaving the screen sends at once.
        Fixture g(60000);
        QVERIFY(g.enter());
        g.tasks->remove(u"t2"_s);
        g.tasks->leave();
        QTRY_COMPARE(g.sent(u"DELETE"_s), QStringList{u"DELETE /tasks/t2"_s});
    }

    void createSendsTheFormAndReloadsQuietly()
    {
        Fixture f;
        QVERIFY(f.enter());
        TaskCreateForm *form = f.tasks->form();
        // An empty text cannot be submitted.
        QVERIFY(!form->canSubmit());
        // The padding is trimmed before sending, as the expected "description" shows.
        form->setText(u"  Ring til revisor  "_s);
        form->togglePicker(u"deadline"_s);
        QCOMPARE(form->dueDate(), u"2026-12-15"_s); // today, on first opening
        // setDueDate reports whether it took the value. "2026-12-3" is refused and leaves the date
        // unchanged, while "2026-12-31" is taken.
        QVERIFY(!form->setDueDate(u"2026-12-3"_s));
        QVERIFY(form->setDueDate(u"2026-12-31"_s));
        // Opening the priority picker replaces the open deadline picker rather than opening a
        // second one.
        form->togglePicker(u"priority"_s); // one picker at a time
        QCOMPARE(form->picker(), u"priority"_s);
        form->setPriority(u"low"_s);
        // The 30 ms delay keeps creating() true long enough to be checked before the answer.
        f.answers.insert(u"POST /tasks"_s, {200, R"({"success": true, "id": "t9"})", "application/json", "OK", 30});
        QSignalSpy created(f.tasks.get(), &TasksController::created);
        f.tasks->submitCreate();
        QVERIFY(form->creating());
        QVERIFY(created.wait());
        QCOMPARE(f.sent(u"POST /tasks"_s),
                 QStringList{uR"(POST /tasks {"description":"Ring til revisor","due_date":"2026-12-31","priority":"low"})"_s});
        QVERIFY(form->text().isEmpty());
        // Two task loads means one from enter() and one after the create.
        QTRY_COMPARE(f.sent(u"GET /tasks"_s).size(), 2);
        QVERIFY(!f.tasks->loading()); // no spinner for this reload
        QVERIFY(f.toastTitles().contains(u"Opgave oprettet"_s));
    }

    void searchNarrowsAndSmartSearchIsAnnounced()
    {
        Fixture f;
        QVERIFY(f.enter());
        // "HOLM" matches a1's deal title "Holm" even though the case differs.
        f.tasks->setSearchText(u"HOLM"_s); // the deal title, any case
        QCOMPARE(f.tasks->listed(), 1);
        QCOMPARE(f.tasks->searchEntries().size(), 1);
        // Index -1 with Shift must neither run an entry nor raise a toast.
        f.tasks->runSearchEntry(-1, true); // Shift+Enter does nothing
        QVERIFY(f.toastTitles().isEmpty());
        f.tasks->runSearchEntry(0, false);
        QCOMPARE(f.toastTitles(), QStringList{u"Smart søgning kommer snart"_s});
        f.tasks->setSearchText(u"zzz"_s);
        QCOMPARE(f.tasks->listed(), 0);
        // With nothing listed, complete all is offered no more.
        QVERIFY(!f.tasks->canCompleteAll());
    }

    void extractionRulesAreCheckedBeforeSaving()
    {
        Fixture f;
        f.answers.insert(u"GET /task-extraction/settings"_s, {200, R"({"auto_extract_tasks": true})"});
        f.answers.insert(u"GET /task-extraction/rules"_s, {200, "[]"});
        // The extraction controller needs only the api, toasts and language, so the fixture's
        // tasks controller plays no part here.
        TaskExtractionController extraction({&f.api, &f.toasts, [] { return u"da"_s; }});
        extraction.enter();
        QTRY_VERIFY(!extraction.loading());
        QVERIFY(extraction.autoExtract());

        // A pattern the service could not use is refused with the reason; nothing is sent.
        extraction.toggleForm();
        extraction.setFormField(u"name"_s, u"Fakturaer"_s);
        extraction.setFormField(u"type"_s, u"subject_pattern"_s);
        // An unclosed group is refused before any request goes out, and the form error starts with
        // the reason.
        extraction.setFormField(u"pattern"_s, u"^(Faktura"_s);
        extraction.saveRule();
        QVERIFY(extraction.formError().startsWith(u"Ugyldigt mønster"_s));
        QVERIFY(f.sent(u"POST /task-extraction"_s).isEmpty());

        // Switching the type sends only the new type's field.
        extraction.setFormField(u"type"_s, u"keyword"_s);
        // Whitespace is trimmed and empty items between commas are dropped, which leaves two
        // keywords.
        extraction.setFormField(u"keywords"_s, u"urgent, , asap"_s);
        extraction.saveRule();
        QTRY_COMPARE(f.sent(u"POST /task-extraction/rules"_s).size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(f.network.requests.last().body).object();
        // rule_config holds only keywords. The pattern entered earlier for the other type is not
        // sent.
        QCOMPARE(body.value("rule_config"_L1).toObject(), (QJsonObject{{u"keywords"_s, QJsonArray{u"urgent"_s, u"asap"_s}}}));
        QTRY_VERIFY(!extraction.formOpen());

        // A refused save shows the service's text, or the fallback.
        f.answers.insert(u"PUT /task-extraction/settings"_s, {500, "{}"});
        extraction.toggleAutoExtract();
        QTRY_VERIFY(!extraction.bannerError().isEmpty());
        QVERIFY(extraction.autoExtract());
        extraction.dismissError();
        QVERIFY(extraction.bannerError().isEmpty());
    }
    // The counts are signals, not rows. Walking both lists in key order, a run of removals or
    // insertions ends at a kept key or at a change of the other kind. Take "both ways": walking 0r
    // 1i 2k 3i 4r 6r 7i gives removals {0} and {4,6}, which is 2, and insertions {1}, {3} and {7},
    // which is 3.
    void knowledgeListKeepsRowsThatStay_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<int>("removals");
        QTest::addColumn<int>("insertions");
        QTest::newRow("narrowed") << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{1, 4} << 3 << 0;
        QTest::newRow("widened") << QList<int>{2, 5} << QList<int>{0, 1, 2, 3, 5, 6} << 0 << 3;
        QTest::newRow("both ways") << QList<int>{0, 2, 4, 6} << QList<int>{1, 2, 3, 7} << 2 << 3;
        QTest::newRow("to nothing") << QList<int>{3, 4} << QList<int>{} << 1 << 0;
        QTest::newRow("from nothing") << QList<int>{} << QList<int>{0, 9} << 0 << 1;
        QTest::newRow("same") << QList<int>{1, 2} << QList<int>{1, 2} << 0 << 0;
    }
    void knowledgeListKeepsRowsThatStay()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(int, removals);
        QFETCH(int, insertions);
        // The first callable gives a row's data and the second its key, which is why KeyRole reads
        // back as QString::number of the value.
        KnowledgeListModel model([](int i) { return QVariantMap{{u"n"_s, i}}; }, [](int i) { return QString::number(i); });
        // The tester is attached only after this first fill, so it checks just the change made by
        // setRows(after, true).
        model.setRows(before);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // Passing true keeps the rows that stay in both lists: only the difference is announced,
        // and a reset must not happen.
        model.setRows(after, true);
        QCOMPARE(model.rows(), after);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(removed.count(), removals);
        QCOMPARE(inserted.count(), insertions);
        for (int row = 0; row < after.size(); ++row)
            QCOMPARE(model.index(row).data(KnowledgeListModel::KeyRole).toString(), QString::number(after.at(row)));
        // New data resets.
        model.setRows(before);
        QCOMPARE(reset.count(), 1);
    }
};

// Runs on a non-GUI application object, since every object under test here is a model, controller
// or store.
QTEST_GUILESS_MAIN(TestWorkTasks)
#include "tst_work_tasks.moc"
