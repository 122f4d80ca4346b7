// The calendar and bookings screens against velko-service, offscreen: views and keys,
// creating from an hour cell with a suggested time, moving and resizing by dragging
// (15-minute snapping, saved), the event panel and deleting, hiding a calendar, a refused
// create with its message, and the banner once no calendar is connected; booking links
// created (slug rule, a taken slug), copied, edited and deleted, a preset saved, the
// switches saved, and a guest's booking through the public API seen under "Kommende
// møder" and in the calendar. Pictures in both themes.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <numeric>
#include <unistd.h>

#include "api.h"
#include "awaittask.h"
#include "bookinglinkform.h"
#include <numeric>

#include "bookingactivity.h"
#include "bookingscontroller.h"
#include "calendarcontroller.h"
#include "calendarform.h"
#include "client.h"
#include "preferences/language.h"
#include "preferences/theme.h"
#include "appdriver.h"
#include "qmltestkit.h"
#include "router.h"
#include "storage/localstore.h"
#include "storage/storagekeys.h"
#include "testclient.h"
#include "testservice.h"

Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::App;

using test::click;
using test::item;
using test::reveal;
using test::shows;
using test::type;

// Gives the middle of an item in scene coordinates, rounded to whole pixels. QTest mouse events on
// a QQuickView take window points, and those are scene points.
QPoint centre(QQuickItem *target)
{
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
}

// The service's events of a local period.
QList<QJsonObject> serviceEvents(App &app, const calendar::Range &range)
{
    // Sends the local period's bounds as UTC ISO strings with milliseconds, then waits for the
    // answer.
    const ApiResult answer = test::await(app.client->api().getCalendarEvents(
        range.start.toUTC().toString(Qt::ISODateWithMs), range.end.toUTC().toString(Qt::ISODateWithMs)));
    QList<QJsonObject> out;
    // If the answer's data is not an array, toArray() gives an empty array, so an error or empty
    // answer yields no events rather than a failure here.
    for (const QJsonValue &e : answer.data.toArray())
        out.append(e.toObject());
    return out;
}

// Looks up one event by comparing its id as a string. The empty object it returns when nothing
// matches is what the deletion check waits for.
QJsonObject serviceEvent(App &app, const calendar::Range &range, const QString &id)
{
    for (const QJsonObject &e : serviceEvents(app, range))
        if (e[u"id"_s].toString() == id)
            return e;
    return {};
}

// Parses the ISO field and converts it to local time, so it compares equal with the local
// QDateTime values the form produced. A missing field gives an invalid QDateTime.
QDateTime localTime(const QJsonObject &event, const char *field)
{
    return QDateTime::fromString(event[QLatin1String(field)].toString(), Qt::ISODateWithMs).toLocalTime();
}

} // namespace

// Each slot builds its own App and signs in again. The one service started below is shared by
// every slot, so what a slot saves or disconnects is still there for the slots after it.
class TestAppCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The service runs with fault injection so later steps can make it refuse chosen requests.
        // If it fails to start, its log becomes the failure message.
        QVERIFY2(m_service.start(QStringLiteral(VELKO_SERVICE), {u"--fault-injection"_s}), m_service.log().constData());
    }

    void bookingsScreen()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        BookingsController &bookings = app.client->bookings();
        Api &api = app.client->api();
        app.client->router().navigate(u"/bookings"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"bookingsPage"_s), 5000);
        // The demo account is seeded with three booking links. Waiting for exactly three also
        // rules out checking a list that is still loading.
        QTRY_VERIFY_WITH_TIMEOUT(!bookings.loading() && bookings.links().size() == 3, 5000);
        // The first link is used throughout: it gets the preset, the guest books it, and Booking
        // Activity must list it first.
        const QString first = bookings.links().first().toMap().value(u"id"_s).toString();
        QCOMPARE(item(app, u"bookingsLinkPath-"_s + first)->property("text").toString(), u"/book/mette-holm/besigtigelse"_s);
        QVERIFY(!bookings.upcoming().isEmpty());

        // A preset for the week, saved for the first link.
        click(app, u"bookingsEditorToggle"_s);
        QTRY_VERIFY(shows(app, u"bookingsPreset-1"_s));
        click(app, u"bookingsPreset-1"_s);
        QVERIFY(bookings.presets().at(1).toMap().value(u"active"_s).toBool());
        test::snapshotBoth(app, u"bookings-editor"_s);
        click(app, u"bookingsSaveAvailability"_s);
        // Polls the service until entry 1 of the link's saved availability has the 08:00 start, so
        // the save has gone through before the switches are touched.
        QTRY_VERIFY(test::await(api.getBookingLinkAvailability(first)).data[u"settings"_s].toArray().at(1)
                        [u"start_time"_s].toString() == "08:00"_L1);

        // Both switches changed at once: saved together.
        QTRY_VERIFY(shows(app, u"bookingsSwitch-suggest"_s));
        QTest::qWait(150);  // past the load's settling time
        bookings.setAutoSuggest(false);
        bookings.setReminders(false);
        // The default of true means a missing key counts as still on. The check only passes once
        // the service holds an explicit false.
        QTRY_VERIFY_WITH_TIMEOUT(!test::await(api.getActivityPreferences()).data[u"booking_send_reminders"_s].toBool(true), 3000);
        QCOMPARE(test::await(api.getActivityPreferences()).data[u"booking_auto_suggest_times"_s].toBool(true), false);

        // Create: the slug as typed is sent by the rule; the same slug again is refused in the form.
        BookingLinkForm &form = *bookings.form();
        // Round 0 creates the link. Round 1 submits the same name and slug again, which must be
        // refused with the form left open. That is why only round 0 waits for the form to close.
        for (int round = 0; round < 2; ++round) {
            click(app, u"bookingsCreate"_s);
            QTRY_VERIFY(shows(app, u"bookingFormName"_s));
            form.setName(u"Kort tid"_s);
            form.setSlug(u"Kort Tid"_s);
            click(app, u"bookingFormSubmit"_s);
            if (round == 0) {
                QTRY_VERIFY(!form.isOpen());
                QTRY_VERIFY(!shows(app, u"bookingFormName"_s));
            }
        }
        QTRY_VERIFY(shows(app, u"bookingFormError"_s));
        QVERIFY(form.isOpen());
        QCOMPARE(form.error(), u"URL-slug er allerede i brug"_s);
        form.close();
        QTRY_VERIFY(!shows(app, u"bookingFormName"_s));  // its modal layer is gone too
        // Three seeded links plus the one created. The refused second submit adds nothing.
        QTRY_VERIFY(bookings.links().size() == 4);
        QString created;
        // The slug typed as "Kort Tid" is found saved as "kort-tid" in the path, which checks the
        // slug rule.
        for (const QVariant &link : bookings.links())
            if (link.toMap().value(u"path"_s).toString() == "/book/mette-holm/kort-tid"_L1)
                created = link.toMap().value(u"id"_s).toString();
        QVERIFY(!created.isEmpty());

        // Copy, edit, delete.
        click(app, u"bookingsCopy-"_s + created);
        QTRY_COMPARE(item(app, u"bookingsCopy-"_s + created)->property("text").toString(), u"Kopieret!"_s);
        click(app, u"bookingsEdit-"_s + created);
        // Edit reuses the same form object; editingId tells it apart from a create.
        QTRY_VERIFY(form.isOpen() && form.editingId() == created);
        form.setName(u"Kort snak"_s);
        click(app, u"bookingFormSubmit"_s);
        QTRY_COMPARE(test::await(api.getBookingLink(created)).data[u"name"_s].toString(), u"Kort snak"_s);
        QTRY_VERIFY(!shows(app, u"bookingFormName"_s));
        QTRY_VERIFY(shows(app, u"bookingsDelete-"_s + created));
        click(app, u"bookingsDelete-"_s + created);
        QTRY_VERIFY(shows(app, u"bookingsDeleteConfirmButton"_s));
        click(app, u"bookingsDeleteConfirmButton"_s);
        // Deleting the created link brings the list back to the three seeded ones.
        QTRY_COMPARE(bookings.links().size(), 3);

        // A guest books through the public API: the meeting is upcoming and in the calendar.
        QDate day = QDate::currentDate().addDays(9);
        // Takes the first Tuesday (ISO day 2) at least nine days ahead. For example, if that day
        // is a Thursday (4), five more days are added.
        while (day.dayOfWeek() != 2)
            day = day.addDays(1);
        // A separate network manager, outside the client, plays the guest. It calls the public
        // booking address directly.
        QNetworkAccessManager guest;
        const QUrl base(m_service.origin() + u"/api/book/mette-holm/besigtigelse"_s);
        QNetworkReply *open = guest.get(QNetworkRequest(QUrl(base.toString() + u"/availability?date="_s
                                                             + day.toString(Qt::ISODate) + u"&timezone=Europe/Copenhagen"_s)));
        // QTRY_VERIFY keeps the event loop running, so the reply can finish while the test waits.
        QTRY_VERIFY(open->isFinished());
        const QJsonArray slots = QJsonDocument::fromJson(open->readAll()).object()[u"slots"_s].toArray();
        QVERIFY(!slots.isEmpty());
        // The last offered slot is booked, and its start string is sent back as the service gave
        // it.
        const QString start = slots.last()[u"start"_s].toString();
        QNetworkRequest post(base);
        post.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        QNetworkReply *booked = guest.post(post, QJsonDocument(QJsonObject{{u"name"_s, u"Signe Gæst"_s},
                                                                           {u"email"_s, u"signe@eksempel.dk"_s},
                                                                           {u"start"_s, start}}).toJson());
        QTRY_VERIFY(booked->isFinished());
        // A successful booking answers 201.
        QCOMPARE(booked->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        open->deleteLater();
        booked->deleteLater();
        // The upcoming list is loaded again because the booking came from outside the client.
        bookings.reload();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QVariant &m : bookings.upcoming())
                    if (m.toMap().value(u"guestName"_s).toString() == u"Signe Gæst"_s)
                        return true;
                return false;
            }(),
            5000);
        test::snapshotBoth(app, u"bookings"_s);
        bool inCalendar = false;
        // The booking must also appear as an event on its day, titled with the link's name and the
        // guest.
        for (const QJsonObject &e : serviceEvents(app, calendar::rangeFor(calendar::View::Day, day)))
            inCalendar = inCalendar || e[u"title"_s].toString() == u"Besigtigelse: Signe Gæst"_s;
        QVERIFY(inCalendar);

        // Booking Activity: every link with its count, the two orders, and a row (by keyboard)
        // opening Bookings at that link.
        BookingActivityController &activity = app.client->bookingActivity();
        app.client->router().navigate(u"/booking-activity"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"bookingActivityPage"_s), 5000);
        // Three rows, one per seeded link, once loading has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!activity.loading() && activity.rows().size() == 3, 5000);
        QCOMPARE(activity.linkCount(), 3);
        const auto counts = [&] {
            QList<int> out;
            for (const QVariant &row : activity.rows())
                out.append(row.toMap().value(u"bookings"_s).toInt());
            return out;
        };
        const QList<int> most = counts();
        // The default order is by booking count, most first. std::greater accepts equal
        // neighbours, so counts of 2, 0, 0 pass.
        QVERIFY(std::is_sorted(most.begin(), most.end(), std::greater<>()));
        // The total shown equals the sum of the per-row counts.
        QCOMPARE(activity.bookingCount(), std::accumulate(most.begin(), most.end(), 0));
        QCOMPARE(activity.rows().first().toMap().value(u"id"_s).toString(), first);  // the booked link leads
        click(app, u"bookingActivitySort-recent"_s);
        QTRY_COMPARE(activity.sort(), u"recent"_s);
        test::snapshotBoth(app, u"booking-activity"_s);
        QQuickItem *row = item(app, u"bookingActivityRow-"_s + first);
        QVERIFY(row);
        // The row gets focus so that Return reaches it, not the page.
        row->forceActiveFocus();
        QTest::keyClick(&app.view, Qt::Key_Return);
        // The link travels as a query in the address, and the bookings screen highlights it.
        QTRY_COMPARE(app.client->router().path(), u"/bookings?link="_s + first);
        QTRY_COMPARE(bookings.highlightedId(), first);
        // Fails the slot if any QML warning was logged while it ran.
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void calendarScreen()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        // Danish is set only once the language has finished loading. The alert text compared later
        // is in Danish.
        QTRY_VERIFY(!app.client->language().isLoading());
        app.client->language().setLanguage(u"da"_s);
        CalendarController &cal = app.client->calendar();
        const QDate today = QDate::currentDate();

        app.client->router().navigate(u"/calendar"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"calendarPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!cal.loading() && cal.eventCount() > 0, 5000);
        // The calendar opens in week view on today, with the header as calendar::headerText builds
        // it.
        QCOMPARE(cal.view(), u"week"_s);
        QCOMPARE(cal.header(), calendar::headerText(calendar::View::Week, today));
        QVERIFY(!cal.noCalendar());

        // Keys: views 1-4, three weeks back with ←, today with Ctrl+T.
        item(app, u"calendarPage"_s)->forceActiveFocus();
        QTest::keyClick(&app.view, Qt::Key_3);
        QCOMPARE(cal.view(), u"month"_s);
        QTRY_VERIFY(!cal.loading());
        // The month grid always has 42 cells: six weeks of seven days.
        QCOMPARE(cal.monthCells().size(), 42);
        test::snapshotBoth(app, u"calendar-month"_s);
        QTest::keyClick(&app.view, Qt::Key_4);
        QCOMPARE(cal.view(), u"agenda"_s);
        QTRY_VERIFY(!cal.loading() && !cal.agenda().isEmpty());
        test::snapshotBoth(app, u"calendar-agenda"_s);
        QTest::keyClick(&app.view, Qt::Key_2);
        // Key 2 has selected the week view, so each Left steps back seven days: 3 × 7 = 21.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&app.view, Qt::Key_Left);
        QCOMPARE(cal.reference(), today.addDays(-21));
        QTest::keyClick(&app.view, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(cal.reference(), today);
        QTRY_VERIFY(!cal.loading());

        // The second calendar (deliveries) is off at first; on, its all-day row shows.
        const QString deliveries = u"calendarToggle-outlook::vaerksted"_s;
        QTRY_VERIFY(shows(app, deliveries));
        QVERIFY(!item(app, deliveries)->property("checked").toBool());
        // Only the primary calendar is drawn at this point, so this count is its events alone.
        const int primaryOnly = cal.eventCount();
        click(app, deliveries);
        QTRY_VERIFY(cal.eventCount() > primaryOnly);
        QVERIFY(cal.allDayRows() > 0);
        test::snapshotBoth(app, u"calendar-week"_s);
        // Hiding the primary calendar leaves only the deliveries drawn.
        const int both = cal.eventCount();
        click(app, u"calendarToggle-outlook::mette@holmogsoen.dk"_s);
        // Hiding the primary calendar should leave the difference. For example, 12 primary events
        // and 15 in total leave 3.
        QTRY_COMPARE(cal.eventCount(), both - primaryOnly);
        click(app, u"calendarToggle-outlook::mette@holmogsoen.dk"_s);
        QTRY_COMPARE(cal.eventCount(), both);

        // Create from an hour cell, with the AI's first suggestion.
        click(app, u"calendarHourCell-6-9"_s);  // Sunday: no events cover the cell
        QTRY_VERIFY(shows(app, u"calendarFormTitle"_s));
        CalendarForm &form = *cal.form();
        // The cell's 9 is the hour: the form opens at 09:00–10:00.
        QCOMPARE(form.startTime(), u"09:00"_s);
        QCOMPARE(form.endTime(), u"10:00"_s);
        // Suggestions arrive after the form opens, so the test waits for them.
        QTRY_VERIFY_WITH_TIMEOUT(!form.suggestions().isEmpty(), 5000);
        test::snapshotBoth(app, u"calendar-create"_s);
        click(app, u"calendarSuggestion-0"_s);
        // Read after the click, this is the start that suggestion 0 put into the form's date and
        // start time.
        const QDateTime suggested = form.suggestions().first().toMap().value(u"start"_s).toDateTime();
        QCOMPARE(form.date(), suggested.date().toString(Qt::ISODate));
        QCOMPARE(form.startTime(), suggested.toString(u"HH:mm"_s));
        item(app, u"calendarFormTitle"_s)->forceActiveFocus();
        type(app, u"Materialeliste"_s);
        click(app, u"calendarFormCreate"_s);
        QTRY_VERIFY(!shows(app, u"calendarFormTitle"_s));
        const calendar::Range suggestedDay = calendar::rangeFor(calendar::View::Day, suggested.date());
        QString createdId;
        // Searches the suggested day for the new title and checks its start against the
        // suggestion. If several events share the title, the last one's id is kept.
        for (const QJsonObject &e : serviceEvents(app, suggestedDay))
            if (e[u"title"_s].toString() == "Materialeliste"_L1) {
                createdId = e[u"id"_s].toString();
                QCOMPARE(localTime(e, "start"), suggested);
            }
        QVERIFY(!createdId.isEmpty());

        // A refused create keeps the form open with its message.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"POST"_s}, {u"path"_s, u"/calendar/events"_s}, {u"status"_s, 500}});
        QTest::keyClick(&app.view, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(shows(app, u"calendarFormTitle"_s));
        item(app, u"calendarFormTitle"_s)->forceActiveFocus();
        type(app, u"Fejler"_s);
        click(app, u"calendarFormCreate"_s);
        QTRY_VERIFY(shows(app, u"calendarAlertText"_s));
        QCOMPARE(item(app, u"calendarAlertText"_s)->property("text").toString(),
                 u"Kunne ikke oprette begivenheden. Tjek at din kalender er korrekt forbundet."_s);
        QVERIFY(shows(app, u"calendarFormTitle"_s));
        // The first Escape closes the alert and the second closes the form; the order matters.
        QTest::keyClick(&app.view, Qt::Key_Escape);
        QTRY_VERIFY(!shows(app, u"calendarAlertText"_s));
        QTest::keyClick(&app.view, Qt::Key_Escape);
        QTRY_VERIFY(!shows(app, u"calendarFormTitle"_s));
        // Focus goes back to the page so its keys and the drag below reach it.
        item(app, u"calendarPage"_s)->forceActiveFocus();

        // Move the created event by dragging: one hour down, on the hour.
        cal.openDay(suggested.date().toString(Qt::ISODate));
        QTRY_VERIFY(!cal.loading() && shows(app, u"calendarEvent-"_s + createdId));
        QQuickItem *hours = item(app, u"calendarHours"_s);
        QQuickItem *box = item(app, u"calendarEvent-"_s + createdId);
        // Scrolls the hours so the event sits about 100 px below the visible top, clamped at 0.
        // The press and drag then land inside the view.
        hours->setProperty("contentY", std::max(0.0, box->mapToItem(hours, QPointF(0, 0)).y()
                                                        + hours->property("contentY").toReal() - 100));
        // Waits for a frame so the event's position is mapped after the scroll.
        QVERIFY(test::waitForFrame(&app.view));
        // Hours are 48 px tall, that is 0.8 px per minute.
        const qreal hourHeight = 48;
        QPoint at = centre(box);
        QTest::mousePress(&app.view, Qt::LeftButton, {}, at);
        // Four moves of 12 px add up to 48 px, exactly one hour. The steps let the drag preview
        // start before the release.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(&app.view, at + QPoint(0, int(step * hourHeight / 4)));
        QTRY_VERIFY(shows(app, u"calendarDragPreview"_s));
        QTest::mouseRelease(&app.view, Qt::LeftButton, {}, at + QPoint(0, int(hourHeight)));
        // The start moves one hour. The end is the start plus one hour plus 30 minutes, so the
        // event keeps its 30-minute length.
        QTRY_COMPARE(localTime(serviceEvent(app, suggestedDay, createdId), "start"), suggested.addSecs(3600));
        QCOMPARE(localTime(serviceEvent(app, suggestedDay, createdId), "end"), suggested.addSecs(3600 + 1800));

        // Resize at the bottom edge: the pointer ends about 14 minutes past the end (0.8 pixels
        // a minute), and the end snaps to the next quarter.
        QTRY_VERIFY(!cal.loading());
        // Waits until the box is redrawn at its new time: y = (hour + 1) × 48 + minute × 0.8. For
        // example, 10:30 moved to 11:30 gives 528 + 24 = 552.
        QTRY_VERIFY(item(app, u"calendarEvent-"_s + createdId)
                    && qAbs(item(app, u"calendarEvent-"_s + createdId)->y() - (suggested.time().hour() + 1) * hourHeight
                            - suggested.time().minute() * hourHeight / 60) < 1);
        box = item(app, u"calendarEvent-"_s + createdId);
        // The press is 2 px above the box's bottom, so it grabs the bottom edge and resizes
        // instead of moving.
        at = box->mapToScene(QPointF(box->width() / 2, box->height() - 2)).toPoint();
        QTest::mousePress(&app.view, Qt::LeftButton, {}, at);
        QTest::mouseMove(&app.view, at + QPoint(0, 8));
        QTest::mouseMove(&app.view, at + QPoint(0, 15));
        QTest::mouseRelease(&app.view, Qt::LeftButton, {}, at + QPoint(0, 15));
        // The end goes from start + 5400 s to start + 6300 s: it snaps one quarter hour later.
        QTRY_COMPARE(localTime(serviceEvent(app, suggestedDay, createdId), "end"), suggested.addSecs(3600 + 2700));
        QCOMPARE(localTime(serviceEvent(app, suggestedDay, createdId), "start"), suggested.addSecs(3600));

        // The panel, then delete with its confirmation.
        QTRY_VERIFY(!cal.loading());
        click(app, u"calendarEvent-"_s + createdId);
        QTRY_VERIFY(cal.panelOpen());
        QTRY_VERIFY(shows(app, u"calendarPanelDelete"_s));
        QVERIFY(shows(app, u"calendarPanelOpen"_s));  // the service's page is a web address
        test::snapshotBoth(app, u"calendar-panel"_s);
        click(app, u"calendarPanelDelete"_s);
        QTRY_VERIFY(shows(app, u"calendarDeleteConfirmButton"_s));
        click(app, u"calendarDeleteConfirmButton"_s);
        // The event is gone once serviceEvent finds nothing on its day.
        QTRY_VERIFY(serviceEvent(app, suggestedDay, createdId).isEmpty());
        QTRY_VERIFY(!cal.panelOpen());

        // Without a connected account (last: the service is shared): the banner that leads to
        // the integrations.
        const QString tenant = app.plain.getItemSync(QString(StorageKeys::TENANT_ID)).value_or(QString());
        QVERIFY(test::await(app.client->api().disconnectIntegration(tenant, u"outlook"_s)).ok);
        // Leaving the calendar and coming back makes the screen load again, now with no connected
        // account.
        app.client->router().navigate(u"/dashboard"_s);
        app.client->router().navigate(u"/calendar"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"calendarNoCalendar"_s), 5000);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

private:
    // Started once in initTestCase and shared by both slots for the whole run.
    test::TestService m_service;
};

VELKO_CLIENT_TEST_MAIN(TestAppCalendar)
#include "tst_app_calendar.moc"
