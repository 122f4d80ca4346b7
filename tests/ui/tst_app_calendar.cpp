// The calendar screen against velko-service, offscreen: views and keys, creating from an
// hour cell with a suggested time, moving and resizing by dragging (15-minute snapping,
// saved), the event panel and deleting, hiding a calendar, a refused create with its
// message, and the banner once no calendar is connected. Pictures in both themes.

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include "api.h"
#include "awaittask.h"
#include "calendarcontroller.h"
#include "calendarform.h"
#include "client.h"
#include "preferences/language.h"
#include "preferences/theme.h"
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

static const bool webEngineReady = [] {
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    return true;
}();

namespace {

using test::App;

QQuickItem *item(App &app, const QString &name) { return test::findItem(app.view.contentItem(), name); }

bool shows(App &app, const QString &name)
{
    QQuickItem *found = item(app, name);
    return found && found->isVisible();
}

QPoint centre(QQuickItem *target)
{
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
}

void click(App &app, const QString &name)
{
    QVERIFY(test::waitForFrame(&app.view));
    QQuickItem *target = item(app, name);
    QVERIFY2(target && target->isVisible() && target->isEnabled(), qPrintable(name));
    QTest::mouseClick(&app.view, Qt::LeftButton, {}, centre(target));
}

void type(App &app, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&app.view, c.toLatin1());
}

// The service's events of a local period.
QList<QJsonObject> serviceEvents(App &app, const calendar::Range &range)
{
    const ApiResult answer = test::await(app.client->api().getCalendarEvents(
        range.start.toUTC().toString(Qt::ISODateWithMs), range.end.toUTC().toString(Qt::ISODateWithMs)));
    QList<QJsonObject> out;
    for (const QJsonValue &e : answer.data.toArray())
        out.append(e.toObject());
    return out;
}

QJsonObject serviceEvent(App &app, const calendar::Range &range, const QString &id)
{
    for (const QJsonObject &e : serviceEvents(app, range))
        if (e[u"id"_s].toString() == id)
            return e;
    return {};
}

QDateTime localTime(const QJsonObject &event, const char *field)
{
    return QDateTime::fromString(event[QLatin1String(field)].toString(), Qt::ISODateWithMs).toLocalTime();
}

} // namespace

class TestAppCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_service.start(QStringLiteral(VELKO_SERVICE), {u"--fault-injection"_s}), m_service.log().constData());
    }

    void calendarScreen()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        QTRY_VERIFY(!app.client->language().isLoading());
        app.client->language().setLanguage(u"da"_s);
        CalendarController &cal = app.client->calendar();
        const QDate today = QDate::currentDate();

        app.client->router().navigate(u"/calendar"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"calendarPage"_s), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!cal.loading() && cal.eventCount() > 0, 5000);
        QCOMPARE(cal.view(), u"week"_s);
        QCOMPARE(cal.header(), calendar::headerText(calendar::View::Week, today));
        QVERIFY(!cal.noCalendar());

        // Keys: views 1-4, three weeks back with ←, today with Ctrl+T.
        item(app, u"calendarPage"_s)->forceActiveFocus();
        QTest::keyClick(&app.view, Qt::Key_3);
        QCOMPARE(cal.view(), u"month"_s);
        QTRY_VERIFY(!cal.loading());
        QCOMPARE(cal.monthCells().size(), 42);
        snapshotBoth(app, u"calendar-month"_s);
        QTest::keyClick(&app.view, Qt::Key_4);
        QCOMPARE(cal.view(), u"agenda"_s);
        QTRY_VERIFY(!cal.loading() && !cal.agenda().isEmpty());
        snapshotBoth(app, u"calendar-agenda"_s);
        QTest::keyClick(&app.view, Qt::Key_2);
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
        const int primaryOnly = cal.eventCount();
        click(app, deliveries);
        QTRY_VERIFY(cal.eventCount() > primaryOnly);
        QVERIFY(cal.allDayRows() > 0);
        snapshotBoth(app, u"calendar-week"_s);
        // Hiding the primary calendar leaves only the deliveries drawn.
        const int both = cal.eventCount();
        click(app, u"calendarToggle-outlook::mette@holmogsoen.dk"_s);
        QTRY_COMPARE(cal.eventCount(), both - primaryOnly);
        click(app, u"calendarToggle-outlook::mette@holmogsoen.dk"_s);
        QTRY_COMPARE(cal.eventCount(), both);

        // Create from an hour cell, with the AI's first suggestion.
        click(app, u"calendarHourCell-0-9"_s);
        QTRY_VERIFY(shows(app, u"calendarCreateDialog"_s));
        CalendarForm &form = *cal.form();
        QCOMPARE(form.startTime(), u"09:00"_s);
        QCOMPARE(form.endTime(), u"10:00"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!form.suggestions().isEmpty(), 5000);
        snapshotBoth(app, u"calendar-create"_s);
        click(app, u"calendarSuggestion-0"_s);
        const QDateTime suggested = form.suggestions().first().toMap().value(u"start"_s).toDateTime();
        QCOMPARE(form.date(), suggested.date().toString(Qt::ISODate));
        QCOMPARE(form.startTime(), suggested.toString(u"HH:mm"_s));
        item(app, u"calendarFormTitle"_s)->forceActiveFocus();
        type(app, u"Materialeliste"_s);
        click(app, u"calendarFormCreate"_s);
        QTRY_VERIFY(!shows(app, u"calendarCreateDialog"_s));
        const calendar::Range suggestedDay = calendar::rangeFor(calendar::View::Day, suggested.date());
        QString createdId;
        for (const QJsonObject &e : serviceEvents(app, suggestedDay))
            if (e[u"title"_s].toString() == "Materialeliste"_L1) {
                createdId = e[u"id"_s].toString();
                QCOMPARE(localTime(e, "start"), suggested);
            }
        QVERIFY(!createdId.isEmpty());

        // A refused create keeps the form open with its message.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"POST"_s}, {u"path"_s, u"/calendar/events"_s}, {u"status"_s, 500}});
        QTest::keyClick(&app.view, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(shows(app, u"calendarCreateDialog"_s));
        item(app, u"calendarFormTitle"_s)->forceActiveFocus();
        type(app, u"Fejler"_s);
        click(app, u"calendarFormCreate"_s);
        QTRY_VERIFY(shows(app, u"calendarAlert"_s));
        QCOMPARE(item(app, u"calendarAlertText"_s)->property("text").toString(),
                 u"Kunne ikke oprette begivenheden. Tjek at din kalender er korrekt forbundet."_s);
        QVERIFY(shows(app, u"calendarCreateDialog"_s));
        QTest::keyClick(&app.view, Qt::Key_Escape);
        QTRY_VERIFY(!shows(app, u"calendarAlert"_s));
        QTest::keyClick(&app.view, Qt::Key_Escape);
        QTRY_VERIFY(!shows(app, u"calendarCreateDialog"_s));
        item(app, u"calendarPage"_s)->forceActiveFocus();

        // Move the created event by dragging: one hour down, on the hour.
        cal.openDay(suggested.date().toString(Qt::ISODate));
        QTRY_VERIFY(!cal.loading() && shows(app, u"calendarEvent-"_s + createdId));
        QQuickItem *hours = item(app, u"calendarHours"_s);
        QQuickItem *box = item(app, u"calendarEvent-"_s + createdId);
        hours->setProperty("contentY", std::max(0.0, box->mapToItem(hours, QPointF(0, 0)).y()
                                                        + hours->property("contentY").toReal() - 100));
        QVERIFY(test::waitForFrame(&app.view));
        const qreal hourHeight = 48;
        QPoint at = centre(box);
        QTest::mousePress(&app.view, Qt::LeftButton, {}, at);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(&app.view, at + QPoint(0, int(step * hourHeight / 4)));
        QTRY_VERIFY(shows(app, u"calendarDragPreview"_s));
        QTest::mouseRelease(&app.view, Qt::LeftButton, {}, at + QPoint(0, int(hourHeight)));
        QTRY_COMPARE(localTime(serviceEvent(app, suggestedDay, createdId), "start"), suggested.addSecs(3600));
        QCOMPARE(localTime(serviceEvent(app, suggestedDay, createdId), "end"), suggested.addSecs(3600 + 1800));

        // Resize at the bottom edge by 25 pixels: 31 minutes snap to 30.
        QTRY_VERIFY(!cal.loading());
        QTRY_VERIFY(item(app, u"calendarEvent-"_s + createdId)
                    && qAbs(item(app, u"calendarEvent-"_s + createdId)->y() - (suggested.time().hour() + 1) * hourHeight
                            - suggested.time().minute() * hourHeight / 60) < 1);
        box = item(app, u"calendarEvent-"_s + createdId);
        at = box->mapToScene(QPointF(box->width() / 2, box->height() - 2)).toPoint();
        QTest::mousePress(&app.view, Qt::LeftButton, {}, at);
        QTest::mouseMove(&app.view, at + QPoint(0, 12));
        QTest::mouseMove(&app.view, at + QPoint(0, 25));
        QTest::mouseRelease(&app.view, Qt::LeftButton, {}, at + QPoint(0, 25));
        QTRY_COMPARE(localTime(serviceEvent(app, suggestedDay, createdId), "end"), suggested.addSecs(3600 + 3600));
        QCOMPARE(localTime(serviceEvent(app, suggestedDay, createdId), "start"), suggested.addSecs(3600));

        // The panel, then delete with its confirmation.
        QTRY_VERIFY(!cal.loading());
        click(app, u"calendarEvent-"_s + createdId);
        QTRY_VERIFY(cal.panelOpen());
        QTRY_VERIFY(shows(app, u"calendarPanelDelete"_s));
        QVERIFY(shows(app, u"calendarPanelOpen"_s));  // the service's page is a web address
        snapshotBoth(app, u"calendar-panel"_s);
        click(app, u"calendarPanelDelete"_s);
        QTRY_VERIFY(shows(app, u"calendarDeleteConfirmButton"_s));
        click(app, u"calendarDeleteConfirmButton"_s);
        QTRY_VERIFY(serviceEvent(app, suggestedDay, createdId).isEmpty());
        QTRY_VERIFY(!cal.panelOpen());

        // Without a connected account: the banner that leads to the integrations.
        const QString tenant = app.plain.getItemSync(QString(StorageKeys::TENANT_ID)).value_or(QString());
        QVERIFY(test::await(app.client->api().disconnectIntegration(tenant, u"outlook"_s)).ok);
        app.client->router().navigate(u"/dashboard"_s);
        app.client->router().navigate(u"/calendar"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"calendarNoCalendar"_s), 5000);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

private:
    void snapshotBoth(App &app, const QString &name)
    {
        ThemeManager &theme = app.client->theme();
        QTRY_VERIFY(!theme.isLoading());
        for (const QString &themeName : {u"light"_s, u"dark"_s}) {
            test::await(theme.setThemeAsync(themeName));
            app.snapshot(name + u'-' + themeName);
        }
        test::await(theme.setThemeAsync(u"light"_s));
    }

    test::TestService m_service;
};

QTEST_MAIN(TestAppCalendar)
#include "tst_app_calendar.moc"
