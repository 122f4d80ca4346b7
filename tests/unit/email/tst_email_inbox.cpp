// The inbox list against a scripted service: what it asks for, how pages, the silent
// refresh and removals change the rows (by difference, never a reset), stale answers,
// threads, filters, folders, searches, the route's id and the keyboard.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include "api.h"
#include "awaittask.h"
#include "clientevents.h"
#include "fakenetwork.h"
#include "inboxcontroller.h"
#include "router.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "toasts.h"

using namespace velko;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// The fixed "now": `mailJson` counts back from it, and the controller's clock returns it.
const QDateTime kNow(QDate(2024, 3, 14), QTime(12, 0), QTimeZone::utc());

// For example, `minutesAgo` 3 gives a `received_at` of 2024-03-14T11:57:00Z. `thread_id` is added
// only when `thread` is not empty.
QJsonObject mailJson(const QString &id, int minutesAgo, const QString &thread = {}, bool read = false)
{
    QJsonObject o{{"id", id},
                  {"subject", QString("Emne " + id)},
                  {"from_email", QString(id + "@kunde.dk")},
                  {"from_name", QString("Afsender " + id)},
                  {"received_at", kNow.addSecs(-60 * minutesAgo).toString(Qt::ISODate)},
                  {"is_read", read},
                  {"snippet", QString("Uddrag " + id)}};
    if (!thread.isEmpty())
        o.insert("thread_id", thread);
    return o;
}

// Mails "<prefix><first>" … newest first, a minute apart.
QByteArray page(const QString &prefix, int first, int count, int minutesOffset = 0)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(mailJson(prefix + QString::number(first + i), minutesOffset + first + i));
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// Compact JSON array of hand-built mails.
QByteArray array(std::initializer_list<QJsonObject> objects)
{
    QJsonArray items;
    for (const QJsonObject &o : objects)
        items.append(o);
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// Unlike the shared email fixture, answers here are keyed by path alone, without method or query.
// /emails goes to the replaceable `emails` function, which by default answers m0…m2.
struct Fixture
{
    LocalStore plain{QStringLiteral(":memory:")};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client{ApiClient::Config{QUrl("https://api.example.test/api"), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    Router router;
    ClientEvents events;
    Toasts toasts{&events};
    std::unique_ptr<InboxController> inbox;
    // Answers by path (without the API prefix and query); the page handler by query.
    std::function<FakeAnswer(const RecordedRequest &)> emails = [](const RecordedRequest &) {
        return FakeAnswer{200, page("m", 0, 3)};
    };
    QHash<QString, FakeAnswer> answers;

    Fixture()
    {
        client.setNetworkAccessManager(&network);
        test::await(secure.setItem(StorageKeys::TOKEN, QStringLiteral("access-1")));
        router.setSignedIn(true);
        router.navigate("/inbox");
        // Answers for the side requests made on entering: labels, three folders (the inbox with
        // 150 unread), one mailbox and a connected gmail integration.
        answers.insert("/emails/labels", FakeAnswer{200, R"({"labels": [{"label": "Marketing", "count": 3}], "tags": ["vip"]})"});
        answers.insert("/emails/folders", FakeAnswer{200, R"({"folders": [
            {"id": "f-inbox", "name": "INBOX", "type": "inbox", "provider": "gmail", "isSystem": true, "unreadCount": 150},
            {"id": "f-x", "name": "Projekter", "type": "custom", "provider": "gmail", "isSystem": false, "unreadCount": 0},
            {"id": "f-arch", "name": "Archive", "type": "archive", "provider": "outlook", "isSystem": true, "unreadCount": 2}]})"});
        answers.insert("/integrations/mailboxes", FakeAnswer{200, R"([{"id": "1", "email": "me@firma.dk"}])"});
        answers.insert("/integrations", FakeAnswer{200, R"([{"type": "gmail", "connected": true, "metadata": {}}])"});
        network.respond = [this](const RecordedRequest &request) {
            // The path excludes the query, so "/emails?page=2" still looks up "/emails".
            const QString path = request.url.path().mid(4); // after "/api"
            if (path == "/emails")
                return emails(request);
            return answers.value(path, FakeAnswer{200, "{}"});
        };
        inbox = std::make_unique<InboxController>(InboxDeps{&api, &toasts, &router, &events, [] { return QStringLiteral("da"); },
                                                            [] { return kNow; }});
    }
    ~Fixture() { client.shutdown(); }

    QStringList lines(const QString &pathPart) const
    {
        QStringList out;
        for (const RecordedRequest &r : network.requests) {
            if (r.line().contains(pathPart))
                out.append(r.line());
        }
        return out;
    }
    QStringList rowIds() const
    {
        QStringList out;
        // Ids of the rows the model shows, in order, including the members of any expanded thread.
        for (const InboxRow &row : inbox->rows()->rows())
            out.append(row.email.id);
        return out;
    }
    // Waits up to 5000 ms for both loading flags to clear, and returns false on timeout.
    bool settle() { return QTest::qWaitFor([this] { return !inbox->isLoading() && !inbox->isLoadingMore(); }, 5000); }
    QStringList toastTitles() const
    {
        QStringList out;
        const ToastModel &model = toasts.model();
        for (int i = 0; i < model.rowCount(); ++i)
            out.append(model.data(model.index(i), ToastModel::TitleRole).toString());
        return out;
    }
};

} // namespace

class TestEmailInbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstPageAndPagingChangeRowsByDifference()
    {
        Fixture f;
        // Page 1 is m0…m49 and page 2 is m49…m68. The merged count is 50 + 20 − 1 = 69, with 19
        // rows inserted. Page 2 holds 20 mails, fewer than the limit of 50, so there are no more
        // pages, and a third `loadMore` sends nothing.
        f.emails = [](const RecordedRequest &r) {
            const int number = QUrlQuery(r.url).queryItemValue("page").toInt();
            // Page 2 repeats the last mail of page 1 (the list moved on in between).
            return number == 1 ? FakeAnswer{200, page("m", 0, 50)} : FakeAnswer{200, page("m", 49, 20)};
        };
        QSignalSpy resets(f.inbox->rows(), &QAbstractItemModel::modelReset);
        QSignalSpy opened(f.inbox.get(), &InboxController::emailOpened);
        QSignalSpy shown(f.inbox.get(), &InboxController::emailShown);
        f.inbox->enter();
        QVERIFY(f.settle());
        // The excluded labels go out comma-joined, with the commas encoded as %2C.
        QCOMPARE(f.lines("/emails?").value(0),
                 "GET /api/emails?page=1&limit=50&exclude_labels=Marketing%2CNewsletter%2CSpam%2CPhishing&folder=inbox"
                 "&sort_by=date&sort_order=desc&include_snippet=true");
        QCOMPARE(f.inbox->rows()->rowCount(), 50);
        QVERIFY(f.inbox->hasMore());
        // The first mail is shown, not opened (no detail request, nothing marked read).
        QCOMPARE(f.inbox->selectedId(), "m0");
        QCOMPARE(f.inbox->cursor(), 0);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(opened.count(), 0);
        QVERIFY(f.lines("/read").isEmpty());

        f.inbox->loadMore();
        QVERIFY(f.settle());
        QCOMPARE(f.lines("page=2").size(), 1);
        QCOMPARE(f.inbox->emailCount(), 69); // m49 once
        QCOMPARE(f.inbox->rows()->lastChanges().inserted, 19);
        QCOMPARE(f.inbox->rows()->lastChanges().removed, 0);
        QVERIFY(!f.inbox->hasMore()); // 20 < 50
        QCOMPARE(f.inbox->selectedId(), "m0");
        QCOMPARE(resets.count(), 0);
        f.inbox->loadMore(); // nothing more to ask for
        QVERIFY(f.settle());
        QCOMPARE(f.lines("page=").size(), 2);
    }

    // A 200 answer that is not a list gives zero rows with no error and a cursor of -1. A 400
    // answer sets the error, clears the selection and raises a toast.
    void answersThatAreNotListsAndFailures()
    {
        Fixture f;
        f.emails = [](const RecordedRequest &) { return FakeAnswer{200, R"({"detail": "odd"})"}; };
        f.inbox->enter();
        QVERIFY(f.settle());
        QCOMPARE(f.inbox->rows()->rowCount(), 0);
        QVERIFY(f.inbox->error().isEmpty());
        QCOMPARE(f.inbox->cursor(), -1);

        f.emails = [](const RecordedRequest &) { return FakeAnswer{400, R"({"detail": "Boom"})", "application/json", "Bad Request"}; };
        f.inbox->reload();
        QVERIFY(f.settle());
        QVERIFY(!f.inbox->error().isEmpty());
        QVERIFY(f.inbox->selectedId().isEmpty());
        QVERIFY(!f.toastTitles().isEmpty());
    }

    // A page whose every mail the client filter removes keeps paging possible.
    void clientFiltersKeepTheMorePagesFlag()
    {
        Fixture f;
        f.inbox->enter();
        QVERIFY(f.settle());
        // All 50 mails are dropped by the draft-only filter. Because the server returned a full
        // page of 50, `hasMore` stays true.
        f.emails = [](const RecordedRequest &) { return FakeAnswer{200, page("n", 0, 50)}; };
        f.inbox->setHasDraftOnly(true);
        QVERIFY(f.settle());
        QCOMPARE(f.inbox->rows()->rowCount(), 0);
        QVERIFY(f.inbox->hasMore());
        QCOMPARE(f.inbox->filterCount(), 2);

        // Only "o1" carries `organization_id`, and it is the only row the "organisation" ownership
        // filter keeps.
        f.emails = [](const RecordedRequest &) {
            QJsonObject own = mailJson("o1", 1);
            own.insert("organization_id", "org-1");
            return FakeAnswer{200, array({own, mailJson("p1", 2)})};
        };
        f.inbox->setHasDraftOnly(false);
        f.inbox->setOwnership("organisation");
        QVERIFY(f.settle());
        QCOMPARE(f.rowIds(), QStringList{"o1"});
        f.inbox->setUnreadFirst(true);
        QVERIFY(f.settle());
        // `unreadFirst` is sent to the service as a query item rather than applied locally.
        QVERIFY(f.lines("/emails?").last().contains("unread_first=true"));
    }

    void staleAnswersAreDropped()
    {
        Fixture f;
        f.inbox->enter();
        QVERIFY(f.settle());
        // The first reload answers last: its mails must never show.
        int calls = 0;
        // The first reload's answer is delayed 300 ms and the second is immediate, so the older
        // answer arrives last and must be ignored.
        f.emails = [&calls](const RecordedRequest &) {
            ++calls;
            return calls == 1 ? FakeAnswer{200, page("old", 0, 2), "application/json", "OK", 300}
                              : FakeAnswer{200, page("new", 0, 2)};
        };
        f.inbox->reload();
        f.inbox->reload();
        // Every answer is in and handled, the late one last.
        QTRY_COMPARE(f.network.handled, int(f.network.requests.size()));
        QCOMPARE(calls, 2);
        QCOMPARE(f.rowIds(), (QStringList{"new0", "new1"}));

        // Searches too: the first AI search answers after the second.
        int searches = 0;
        f.answers.insert("/emails/smart-search", FakeAnswer{200, R"({"results": [{"id": "s-old"}]})", "application/json", "OK", 300});
        // The answer table delays the first smart search by 300 ms, while this responder answers
        // the second at once, so again the older answer arrives last.
        f.network.respond = [&f, &searches](const RecordedRequest &r) {
            const QString path = r.url.path().mid(4);
            if (path == "/emails/smart-search" && ++searches == 2)
                return FakeAnswer{200, R"({"results": [{"id": "s-new", "subject": "Ny"}]})"};
            return path == "/emails" ? f.emails(r) : f.answers.value(path, FakeAnswer{200, "{}"});
        };
        f.inbox->aiSearch("faktura");
        f.inbox->aiSearch("tilbud");
        QTRY_COMPARE(searches, 2);
        QTRY_COMPARE(f.network.handled, int(f.network.requests.size()));
        QCOMPARE(f.rowIds(), QStringList{"s-new"});
        QCOMPARE(f.inbox->searchMode(), "ai");
        QCOMPARE(f.inbox->searchBanner(), "Fandt 1 relevante e-mails via AI-søgning");
        // Recent searches are listed newest first.
        QCOMPARE(f.inbox->recentSearches(), (QStringList{"tilbud", "faktura"}));
    }

    void silentPollPrependsPatchesAndHonoursFilters()
    {
        Fixture f;
        // The rows are m1, m2 and m3.
        f.emails = [](const RecordedRequest &) { return FakeAnswer{200, page("m", 1, 3)}; };
        f.inbox->enter();
        QVERIFY(f.settle());
        f.inbox->setUnreadFirst(true);
        QVERIFY(f.settle());
        f.inbox->setSearchText("faktura");
        QSignalSpy resets(f.inbox->rows(), &QAbstractItemModel::modelReset);

        // Nothing changed: the rows are left alone.
        f.inbox->poll();
        // Three list requests in all: entering, the unread-first reload and the poll. The poll
        // keeps the unread and label query but carries no `q=` even though search text is set.
        QTRY_COMPARE(f.lines("/emails?").size(), 3);
        QTest::qWait(20);
        const QString pollLine = f.lines("/emails?").last();
        QVERIFY(pollLine.contains("unread_first=true"));
        QVERIFY(pollLine.contains("exclude_labels="));
        QVERIFY(!pollLine.contains("q="));
        QVERIFY(!pollLine.contains("source_email"));
        QCOMPARE(f.inbox->rows()->lastChanges().inserted, 0);

        // Flags change in place.
        f.emails = [](const RecordedRequest &) {
            // Only m1's read flag differs, so exactly one row changes.
            return FakeAnswer{200, array({mailJson("m1", 1, {}, true), mailJson("m2", 2), mailJson("m3", 3)})};
        };
        f.inbox->poll();
        QTRY_VERIFY(f.inbox->rows()->rows().first().email.isRead);
        QCOMPARE(f.inbox->rows()->lastChanges().changed, 1);

        // New mails go on top; the selection and cursor stay with their mail.
        f.inbox->moveCursor(1);
        f.emails = [](const RecordedRequest &) {
            return FakeAnswer{200, array({mailJson("n1", 0), mailJson("m1", 1, {}, true), mailJson("m2", 2)})};
        };
        f.inbox->poll();
        QTRY_COMPARE(f.rowIds(), (QStringList{"n1", "m1", "m2", "m3"}));
        QCOMPARE(f.inbox->rows()->lastChanges().inserted, 1);
        QCOMPARE(f.inbox->selectedId(), "m1");
        QCOMPARE(f.inbox->cursor(), 2);
        QCOMPARE(resets.count(), 0);

        // An open reply or forward panel holds the poll.
        const qsizetype before = f.network.requests.size();
        // While a reply or forward panel is open, a poll sends nothing at all.
        f.inbox->setPanelOpen(true);
        f.inbox->poll();
        QTest::qWait(20);
        QCOMPARE(f.network.requests.size(), before);
    }

    void archiveAndDeleteAreOptimisticAndCorrected()
    {
        Fixture f;
        f.emails = [](const RecordedRequest &) { return FakeAnswer{200, page("m", 1, 3)}; };
        // The archive answer is delayed 200 ms, so the poll below runs while the archive is still
        // out. Its answer still contains m2, yet m2 stays hidden.
        f.answers.insert("/emails/m2/archive", FakeAnswer{200, "{}", "application/json", "OK", 200});
        f.inbox->enter();
        QVERIFY(f.settle());

        f.inbox->archive("m2");
        QCOMPARE(f.rowIds(), (QStringList{"m1", "m3"})); // at once
        // A poll while the archive is out does not bring it back.
        f.inbox->poll();
        QTest::qWait(50);
        QCOMPARE(f.rowIds(), (QStringList{"m1", "m3"}));
        QTRY_COMPARE(f.toastTitles(), QStringList{"Email arkiveret"});
        QCOMPARE(f.lines("/archive"), QStringList{"POST /api/emails/m2/archive"});

        // A failed delete puts the mail back where it was, with an error toast.
        f.answers.insert("/emails/m3", FakeAnswer{409, R"({"detail": "Nej"})", "application/json", "Conflict", 100});
        // With the rows m1 and m3, the cursor moves to m3.
        f.inbox->moveCursor(1);
        f.inbox->openCursor();
        QCOMPARE(f.inbox->selectedId(), "m3");
        // The row goes at once and the selection is cleared. The 409 that arrives 100 ms later
        // puts m3 back at index 1.
        f.inbox->deleteSelected();
        QCOMPARE(f.rowIds(), QStringList{"m1"});
        QVERIFY(f.inbox->selectedId().isEmpty());
        QTRY_COMPARE(f.rowIds(), (QStringList{"m1", "m3"}));
        QTRY_VERIFY(f.toastTitles().contains("Kunne ikke slette e-mail"));
        QVERIFY(!f.toastTitles().contains("Email slettet"));
    }

    void keysAndEscape()
    {
        Fixture f;
        f.emails = [](const RecordedRequest &) { return FakeAnswer{200, page("m", 1, 3)}; };
        f.inbox->enter();
        QVERIFY(f.settle());
        QSignalSpy scrolled(f.inbox.get(), &InboxController::cursorMovedByKeys);
        // `moveCursor` clamps to the rows: -1 from the first row stays at 0, and +5 stops at 2.
        // Only the move that changed the cursor emits `cursorMovedByKeys`, so it fires once.
        f.inbox->moveCursor(-1);
        QCOMPARE(f.inbox->cursor(), 0); // stops at the first
        f.inbox->moveCursor(5);
        QCOMPARE(f.inbox->cursor(), 2); // and at the last
        QCOMPARE(scrolled.count(), 1);
        f.inbox->openCursor();
        QCOMPARE(f.inbox->selectedId(), "m3");
        // Opening, unlike merely showing, marks the mail read on the service.
        QTRY_COMPARE(f.lines("/read"), QStringList{"POST /api/emails/m3/read"});

        // D with a panel open deletes nothing; Escape closes the panel first, then the
        // selection.
        QSignalSpy closePanel(f.inbox.get(), &InboxController::panelCloseRequested);
        // With a panel open, delete does nothing. `escape` returns true while it still has
        // something to close: first the panel, then the selection, and then false.
        f.inbox->setPanelOpen(true);
        f.inbox->deleteSelected();
        QCOMPARE(f.rowIds().size(), 3);
        QVERIFY(f.inbox->escape());
        QCOMPARE(closePanel.count(), 1);
        QCOMPARE(f.inbox->selectedId(), "m3");
        f.inbox->setPanelOpen(false);
        QVERIFY(f.inbox->escape());
        QVERIFY(f.inbox->selectedId().isEmpty());
        QVERIFY(!f.inbox->escape());
    }

    void threadsGroupAndExpand()
    {
        Fixture f;
        f.emails = [](const RecordedRequest &) {
            QJsonObject latest = mailJson("t2", 1, "th");
            latest.insert("thread_count", 4);
            // t2 and t1 share the thread "th", so they collapse into one row led by t2. Its
            // `emailCount` of 4 comes from `thread_count`, not from the two mails present.
            return FakeAnswer{200, array({latest, mailJson("x", 2), mailJson("t1", 3, "th")})};
        };
        f.answers.insert("/emails/t2/thread", FakeAnswer{200, QJsonDocument(QJsonObject{{"messages", QJsonArray{
            mailJson("t2", 1, "th"), mailJson("t1", 3, "th"), mailJson("t0", 5, "th"), mailJson("tz", 7, "th")}}}).toJson()});
        f.inbox->enter();
        QVERIFY(f.settle());
        QCOMPARE(f.rowIds(), (QStringList{"t2", "x"}));
        QCOMPARE(f.inbox->rows()->rows().first().emailCount, 4);
        QVERIFY(f.inbox->rows()->rows().first().expandable());
        f.inbox->toggleThread("th");
        // Members are inserted after the leading row in the thread answer's order. The thread is
        // fetched by the leading mail's id, t2.
        QTRY_COMPARE(f.rowIds(), (QStringList{"t2", "t1", "t0", "tz", "x"}));
        QCOMPARE(f.lines("/thread"), QStringList{"GET /api/emails/t2/thread"});
        QVERIFY(f.inbox->rows()->rows().at(1).member);
        f.inbox->toggleThread("th");
        QCOMPARE(f.rowIds(), (QStringList{"t2", "x"}));
        // Expanding again reuses the members already fetched, so there is still only one thread
        // request.
        f.inbox->toggleThread("th"); // fetched once only
        QCOMPARE(f.lines("/thread").size(), 1);
    }

    void foldersMailboxesAndTheFallback()
    {
        Fixture f;
        f.inbox->enter();
        QVERIFY(f.settle());
        QTRY_COMPARE(f.inbox->folders().size(), 3);
        const QVariantMap inboxFolder = f.inbox->folders().at(0).toMap();
        // The inbox folder is labelled "Indbakke", and its 150 unread are shown as "99+". A custom
        // folder keeps its own name.
        QCOMPARE(inboxFolder.value("label").toString(), "Indbakke");
        QCOMPARE(inboxFolder.value("unread").toString(), "99+");
        QCOMPARE(f.inbox->folders().at(1).toMap().value("label").toString(), "Projekter");

        // A custom folder goes by id; an empty one other than inbox/sent asks the mailbox.
        f.emails = [](const RecordedRequest &) { return FakeAnswer{200, "[]"}; };
        f.answers.insert("/emails/folder-emails", FakeAnswer{200, R"({"results": [{"id": "fx1", "from": "a@b.dk", "snippet": "Hej"}]})"});
        // The empty list answer triggers the fallback, which sends the folder's id, type and
        // provider taken from the folders answer. A result without a subject shows "(Ingen emne)".
        f.inbox->chooseFolder("f-x");
        QVERIFY(f.settle());
        QVERIFY(f.lines("/emails?").last().contains("folder=f-x"));
        QCOMPARE(f.lines("/folder-emails").value(0),
                 "GET /api/emails/folder-emails?folder_id=f-x&folder_type=custom&provider=gmail&max_results=50");
        QCOMPARE(f.rowIds(), QStringList{"fx1"});
        QCOMPARE(f.inbox->rows()->rows().first().email.subject, "(Ingen emne)");
        f.inbox->chooseFolder("f-inbox");
        QVERIFY(f.settle());
        QCOMPARE(f.lines("/folder-emails").size(), 1); // the inbox never asks
        QCOMPARE(f.inbox->emptyHint(), "Ingen e-mails i \"Indbakke\"");

        f.inbox->chooseMailbox("me@firma.dk");
        QVERIFY(f.settle());
        // The mailbox address goes out as `source_email`, with "@" encoded as %40.
        QVERIFY(f.lines("/emails?").last().contains("source_email=me%40firma.dk"));
    }

    void routeIdWaitsForThePage()
    {
        Fixture f;
        // The page is answered after 100 ms, so the route's id is known before the rows are there.
        f.emails = [](const RecordedRequest &) { return FakeAnswer{200, page("m", 1, 3), "application/json", "OK", 100}; };
        QSignalSpy opened(f.inbox.get(), &InboxController::emailOpened);
        f.router.navigate("/inbox/m2");
        f.inbox->enter();
        QTest::qWait(20);
        QCOMPARE(opened.count(), 0); // the page is not there yet
        QVERIFY(f.settle());
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).value<mail::ListEmail>().id, "m2");
        // m2 is the second of m1, m2 and m3, so the cursor is 1.
        QCOMPARE(f.inbox->cursor(), 1);
        // An id the list does not hold opens by id alone.
        f.router.navigate("/inbox/zz");
        QCOMPARE(opened.count(), 2);
        // An id not in the list still opens, and the signal's second argument is true.
        QVERIFY(opened.at(1).at(1).toBool());
        // The same id again is handled once.
        f.inbox->openRouteId("zz");
        QCOMPARE(opened.count(), 2);
    }

    void aConnectionBlipKeepsTheLastState()
    {
        Fixture f;
        f.inbox->enter();
        QTRY_COMPARE(f.inbox->connection(), "connected");
        f.answers.insert("/integrations", FakeAnswer{400, R"({"detail": "down"})", "application/json", "Bad Request"});
        // Leaving and entering are queued and run from the event loop. A failed integrations
        // answer leaves the last known state, "connected", in place.
        QMetaObject::invokeMethod(f.inbox.get(), [&f] { f.inbox->leave(); f.inbox->enter(); });
        QTest::qWait(100);
        QTRY_VERIFY(f.lines("/integrations").size() >= 2);
        QTest::qWait(100);
        QCOMPARE(f.inbox->connection(), "connected");
        f.answers.insert("/integrations", FakeAnswer{200, R"([{"type": "outlook", "connected": false, "metadata": {"sync_status": "syncing"}}])"});
        f.inbox->leave();
        f.inbox->enter();
        // A disconnected integration whose `sync_status` is "syncing" reports both "disconnected"
        // and syncing.
        QTRY_COMPARE(f.inbox->connection(), "disconnected");
        QVERIFY(f.inbox->syncing());
        // A mailbox connected by IMAP is a mailbox like any other.
        f.answers.insert("/integrations", FakeAnswer{200, R"([{"type": "imap", "connected": true}])"});
        f.inbox->leave();
        f.inbox->enter();
        QTRY_COMPARE(f.inbox->connection(), "connected");
        QVERIFY(!f.inbox->syncing());
    }

    void searchEntriesAndMailboxSearch()
    {
        Fixture f;
        f.answers.insert("/customers", FakeAnswer{200, R"([{"name": "Jens Holm", "email": "jens@holm.dk", "company_name": "Holm ApS"}])"});
        f.inbox->enter();
        QVERIFY(f.settle());
        // With no text there are five fixed suggestions. Typing "je" leaves two: the AI search
        // entry and the matching customer, shown as "name - company".
        QCOMPARE(f.inbox->searchEntries().size(), 5); // the fixed suggestions
        f.inbox->setSearchText("je");
        QTRY_COMPARE(f.inbox->searchEntries().size(), 2);
        QCOMPARE(f.inbox->searchEntries().at(0).toMap().value("label").toString(), "AI-søg: \"je\"");
        QCOMPARE(f.inbox->searchEntries().at(1).toMap().value("label").toString(), "Jens Holm - Holm ApS");
        QCOMPARE(f.lines("/customers"), QStringList{"GET /api/customers?search=je"});

        f.emails = [](const RecordedRequest &r) {
            // The mailbox search is told apart from the plain list by its limit of 100.
            return r.url.query().contains("limit=100") ? FakeAnswer{200, page("s", 1, 2)} : FakeAnswer{200, page("m", 0, 3)};
        };
        // Index -1 with true runs the typed text as a mailbox search: page 1, limit 100 and
        // `q=je`. Escape leaves search mode and brings the three list rows back.
        f.inbox->runSearchEntry(-1, true);
        QTRY_COMPARE(f.inbox->searchMode(), "mailbox");
        QVERIFY(f.lines("limit=100").value(0).startsWith("GET /api/emails?page=1&limit=100&q=je&exclude_labels="));
        QCOMPARE(f.rowIds(), (QStringList{"s1", "s2"}));
        QCOMPARE(f.inbox->selectedId(), "s1");
        QVERIFY(f.inbox->escape());
        QCOMPARE(f.inbox->searchMode(), "");
        QCOMPARE(f.rowIds().size(), 3);
    }
};

// Runs under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestEmailInbox)
#include "tst_email_inbox.moc"
