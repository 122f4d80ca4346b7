// The calendar's and the bookings' parts against a scripted service: numbered event loads
// (a late answer of a week stepped past never lands), "Mine kalendere" with primaries at
// first, the create form's checks in their order and its request with the local offset,
// the booking switches saved once after a pause and never for what a load set, and the
// link form's refusals.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

#include "api.h"
#include "awaittask.h"
#include "bookinglinkform.h"
#include "bookingsettings.h"
#include "calendarevents.h"
#include "calendarform.h"
#include "calendarsources.h"
#include "fakenetwork.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

// Members are built in declaration order, so the two stores exist before the client that takes
// their addresses, and the client exists before the Api that wraps it.
struct Fixture
{
    LocalStore plain{u":memory:"_s};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client{ApiClient::Config{QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    // Keys drop the "/api" prefix of the base URL, so a request to /api/calendar/connected is
    // looked up as "GET /calendar/connected".
    QHash<QString, test::FakeAnswer> answers;  // "METHOD /path"

    Fixture()
    {
        // The fake network must be installed before anything sends, or requests would leave the
        // process.
        client.setNetworkAccessManager(&network);
        // The token is written and awaited here so it is already stored when a test's first
        // request goes out.
        test::await(secure.setItem(StorageKeys::TOKEN, u"access-1"_s));
        // The default connected list has one primary and one non-primary calendar, and only the
        // second has its own colour; the sources test relies on both facts.
        answers.insert(u"GET /calendar/connected"_s,
                       {200, R"([{"id": "me@holm.dk", "provider": "outlook", "name": "Mette", "isPrimary": true},
                                 {"id": "vaerksted", "provider": "outlook", "name": "Værksted", "isPrimary": false,
                                  "color": "#0f766e"}])"});
        // The lambda reads the answers table on each request, so entries a test inserts later
        // still apply. Any unmatched request gets 200 with {"success": true}.
        network.respond = [this](const test::RecordedRequest &request) {
            // mid(4) strips "/api" from the path, matching the key form of the answers table.
            const QString key = QString::fromLatin1(request.method) + u' ' + request.url.path().mid(4);
            return answers.value(key, test::FakeAnswer{200, R"({"success": true})"});
        };
    }
    // The client is shut down while the network and stores it points at are still alive.
    ~Fixture() { client.shutdown(); }

    // Returns the recorded requests whose "METHOD /path" key equals the given one, in the order
    // they were sent.
    QList<test::RecordedRequest> sent(const QString &methodAndPath) const
    {
        QList<test::RecordedRequest> out;
        for (const auto &r : network.requests)
            if (QString::fromLatin1(r.method) + u' ' + r.url.path().mid(4) == methodAndPath)
                out.append(r);
        return out;
    }
};

// Builds one event whose start and end are equal. The id and start are spliced in unescaped, so
// they must not contain quotes.
QByteArray eventJson(const char *id, const char *start)
{
    return QByteArray(R"({"id": ")") + id + R"(", "title": "x", "start": ")" + start + R"(", "end": ")" + start
        + R"(", "provider": "outlook", "calendarId": "me@holm.dk"})";
}

} // namespace

class TestWorkCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A fixed zone makes local offsets predictable. For example, 2026-07-01 10:00 is written
        // with +02:00 because it falls in summer time.
        qputenv("TZ", "Europe/Copenhagen");
        tzset();
    }

    void aLateWeekNeverLandsOverANewerOne()
    {
        Fixture f;
        CalendarEvents events({&f.api, nullptr});
        // The first week answers last.
        f.network.respond = [&](const test::RecordedRequest &request) {
            // The first week's request is recognised by 2026-11-29 in its query. It answers "old"
            // after 200 ms, while the second answers "new" at once, so the older load finishes
            // last.
            const bool first = request.url.query().contains(u"2026-11-29"_s);
            test::FakeAnswer answer{200, "[" + eventJson(first ? "old" : "new", "2026-12-08T09:00:00Z") + "]"};
            answer.delayMs = first ? 200 : 0;
            return answer;
        };
        events.load(calendar::rangeFor(calendar::View::Week, QDate(2026, 12, 1)));
        events.load(calendar::rangeFor(calendar::View::Week, QDate(2026, 12, 8)));
        // Waits until the newer answer has landed.
        QTRY_VERIFY(!events.loading() && !events.events().empty());
        // 300 ms is past the 200 ms delay, so by now the stale "old" answer has arrived and must
        // have been dropped.
        QTest::qWait(300);
        QCOMPARE(events.events().size(), 1u);
        QCOMPARE(events.events().front().id, u"new"_s);
        // A failed reload keeps what is shown.
        f.network.respond = [](const test::RecordedRequest &) { return test::FakeAnswer{400, R"({"detail": "nede"})"}; };
        // The reload gets a 400 answer; the single event from the earlier load must remain.
        events.reload();
        QTRY_VERIFY(!events.loading());
        QCOMPARE(events.events().size(), 1u);
    }

    void primariesFirstThenToggled()
    {
        Fixture f;
        CalendarSources sources({&f.api, nullptr});
        // Keys are "provider::id". Before any load, every key reads as shown.
        QVERIFY(sources.shows(u"outlook::vaerksted"_s));  // nothing known yet: all shown
        sources.load();
        QTRY_VERIFY(sources.loaded());
        QVERIFY(sources.shows(u"outlook::me@holm.dk"_s));
        QVERIFY(!sources.shows(u"outlook::vaerksted"_s));
        // The primary has no colour in the answer and reads as #4285f4, while the other calendar
        // keeps its own colour.
        QCOMPARE(sources.colorOf(u"outlook::me@holm.dk"_s), u"#4285f4"_s);
        QCOMPARE(sources.colorOf(u"outlook::vaerksted"_s), u"#0f766e"_s);
        sources.toggle(u"outlook::vaerksted"_s);
        sources.toggle(u"outlook::me@holm.dk"_s);
        QVERIFY(sources.shows(u"outlook::vaerksted"_s));
        QVERIFY(!sources.shows(u"outlook::me@holm.dk"_s));
        // A later answer keeps the user's choice.
        sources.load();
        QTRY_VERIFY(!sources.loading());
        QVERIFY(!sources.shows(u"outlook::me@holm.dk"_s));
    }

    // The rows follow the order of the checks. A missing title wins even when every other field is
    // empty, then date and time, then a connected calendar, then end after start.
    void createChecks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("calendars");
        QTest::addColumn<QString>("message");
        QTest::newRow("no title, nothing else either") << " " << "" << "" << "" << false << "Tilføj en titel til begivenheden";
        // The end time is set but the start is empty, which still counts as no time.
        QTest::newRow("no time") << "Møde" << "2026-12-16" << "" << "11:00" << true << "Vælg dato og tidspunkt";
        QTest::newRow("no calendar") << "Møde" << "2026-12-16" << "10:00" << "11:00" << false
                                     << "Ingen kalender forbundet. Gå til Indstillinger > Integrationer for at forbinde din kalender.";
        // Equal start and end are refused, so "after" is strict.
        QTest::newRow("end before start") << "Møde" << "2026-12-16" << "10:00" << "10:00" << true
                                          << "Sluttidspunkt skal være efter starttidspunkt";
    }
    void createChecks()
    {
        QFETCH(QString, title);
        QFETCH(QString, date);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, calendars);
        Fixture f;
        // An empty connected list makes the sources load with no calendar to send to.
        if (!calendars)
            f.answers.insert(u"GET /calendar/connected"_s, {200, "[]"});
        CalendarSources sources({&f.api, nullptr});
        sources.load();
        QTRY_VERIFY(sources.loaded());
        // The language function returns "da", so every message is the Danish text in the table.
        CalendarForm form({&f.api, &sources, [] { return u"da"_s; }});
        form.setTitle(title);
        form.setDate(date);
        form.setStartTime(start);
        form.setEndTime(end);
        QSignalSpy failed(&form, &CalendarForm::failed);
        form.create();
        QCOMPARE(failed.size(), 1);
        QTEST(failed.first().first().toString(), "message");
        // A failed check must send nothing.
        QVERIFY(f.sent(u"POST /calendar/events"_s).isEmpty());
    }

    void createSendsLocalTimesWithTheirOffset()
    {
        Fixture f;
        CalendarSources sources({&f.api, nullptr});
        sources.load();
        QTRY_VERIFY(sources.loaded());
        CalendarForm form({&f.api, &sources, [] { return u"en"_s; }});
        // The local times are in Copenhagen summer time, so the start goes out as 10:00+02:00
        // rather than being converted to UTC.
        form.open(QDateTime(QDate(2026, 7, 1), QTime(10, 0)), QDateTime(QDate(2026, 7, 1), QTime(10, 30)));
        // The surrounding spaces are trimmed from the title that is sent.
        form.setTitle(u"  Besigtigelse  "_s);
        QSignalSpy created(&form, &CalendarForm::created);
        form.create();
        QTRY_COMPARE(created.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(f.sent(u"POST /calendar/events"_s).first().body).object();
        QCOMPARE(body[u"title"_s].toString(), u"Besigtigelse"_s);
        QCOMPARE(body[u"start"_s].toString(), u"2026-07-01T10:00:00+02:00"_s);
        QCOMPARE(body[u"provider"_s].toString(), u"outlook"_s);
        // The request goes to the primary calendar's provider and id.
        QCOMPARE(body[u"calendar_id"_s].toString(), u"me@holm.dk"_s);
        // A refusal reads in the user's language.
        f.answers.insert(u"POST /calendar/events"_s, {500, R"({"detail": "x"})"});
        QSignalSpy failed(&form, &CalendarForm::failed);
        form.create();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(),
                 u"Could not create event. Check that your calendar is properly connected."_s);
    }

    void switchesSaveOnceAndNotWhatALoadSet()
    {
        Fixture f;
        // The loaded preferences carry daily_summary_time, which a later save must send back
        // unchanged.
        f.answers.insert(u"GET /user/activity-preferences"_s,
                         {200, R"({"daily_summary_enabled": true, "daily_summary_time": "07:30"})"});
        f.answers.insert(u"GET /agents"_s,
                         {200, R"([{"agent_type": "vevavuzure", "config": {"calendar_booking": {"enabled": true}}}])"});
        BookingSettings settings(&f.api);
        // This stands for a finished load; changes made right after it are taken as the load's own
        // settings and are not saved.
        settings.loaded(true, true);
        settings.setAutoSuggest(false);  // the load's own echo, within its settling time
        // 450 ms is long enough for a pending save to have gone out, so no PUT at this point shows
        // the echo was ignored.
        QTest::qWait(450);
        QVERIFY(f.sent(u"PUT /user/activity-preferences"_s).isEmpty());
        settings.setAutoSuggest(true);
        // Two changes in quick succession are saved as one request.
        settings.setReminders(false);
        QTRY_COMPARE(f.sent(u"PUT /user/activity-preferences"_s).size(), 1);
        QTRY_VERIFY(!settings.saving());
        // After the save has finished, a further 400 ms wait shows no second request follows.
        QTest::qWait(400);
        QCOMPARE(f.sent(u"PUT /user/activity-preferences"_s).size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(f.sent(u"PUT /user/activity-preferences"_s).first().body).object();
        // The one body carries both switches and the loaded daily_summary_time, so the second
        // change was not sent on its own.
        QCOMPARE(body[u"booking_auto_suggest_times"_s].toBool(), true);
        QCOMPARE(body[u"booking_send_reminders"_s].toBool(), false);
        QCOMPARE(body[u"booking_assistant_enabled"_s].toBool(), true);
        QCOMPARE(body[u"daily_summary_time"_s].toString(), u"07:30"_s);
    }

    void linkFormRefusals()
    {
        Fixture f;
        BookingLinkForm form(&f.api);
        form.openNew(u"mette-holm"_s);
        form.setName(u"Kort"_s);
        // A slug of letters outside a–z is refused in the form, with an error and no request.
        form.setSlug(u"ÆØÅ"_s);
        form.submit();
        QVERIFY(!form.error().isEmpty());
        QVERIFY(f.sent(u"POST /booking-links"_s).isEmpty());
        // The 409 answer's detail is what the form must show.
        test::FakeAnswer taken{409, R"({"detail": "URL-slug er allerede i brug"})"};
        taken.reason = "Conflict";
        f.answers.insert(u"POST /booking-links"_s, taken);
        form.setSlug(u"Mit Møde"_s);
        form.submit();
        // Waits for the single POST to finish.
        QTRY_VERIFY(!form.busy() && f.sent(u"POST /booking-links"_s).size() == 1);
        // A refused save keeps the form open with the service's message.
        QVERIFY(form.isOpen());
        QCOMPARE(form.error(), u"URL-slug er allerede i brug"_s);
        // "Mit Møde" is sent as "mit-m-de": lowercased, with the space and the ø each replaced by
        // a hyphen.
        QCOMPARE(QJsonDocument::fromJson(f.sent(u"POST /booking-links"_s).first().body).object()[u"slug"_s].toString(),
                 u"mit-m-de"_s);
    }
};

// Runs the test object with no GUI application.
QTEST_GUILESS_MAIN(TestWorkCalendar)
#include "tst_work_calendar.moc"
