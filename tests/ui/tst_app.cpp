// The whole client against velko-service, offscreen: the start signed out, signing in,
// moving around with the sidebar, the keyboard, the palette and the host's events,
// the themes, toasts and signing out. Every route is drawn in light and dark into
// build/screenshots for people to look at (the screenshot tour). The tasks screen and the
// task extraction settings are worked through against the service's demo tasks.

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include "api.h"
#include "awaittask.h"
#include "bridge.h"
#include "client.h"
#include "commandpalette.h"
#include "framesingletons.h"
#include "aidraftpanel.h"
#include "hostconnection.h"
#include "inboxcontroller.h"
#include "preferences/language.h"
#include "preferences/systemtheme.h"
#include "preferences/theme.h"
#include "appdriver.h"
#include "qmltestkit.h"
#include "router.h"
#include "sidebar.h"
#include "signincontroller.h"
#include "splash.h"
#include "taskextraction.h"
#include "taskcreateform.h"
#include "tasklist.h"
#include "tasklistmodel.h"
#include "taskscontroller.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "testclient.h"
#include "testservice.h"
#include "toasts.h"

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
using test::unnamedControls;

// The tasks as the service has them now.
QHash<QString, QJsonObject> serviceTasks(App &app, bool archived = false)
{
    Api::TaskListOptions options;
    options.includeArchived = archived;
    const ApiResult answer = test::await(app.client->api().getAllTasks(options));
    QHash<QString, QJsonObject> out;
    for (const QJsonValue &task : answer.data.toArray())
        out.insert(task[u"id"_s].toString(), task.toObject());
    return out;
}

QString serviceActivityStatus(App &app, const QString &id)
{
    return test::await(app.client->api().getActivity(id)).data[u"status"_s].toString();
}

const tasks::TaskEntry *firstEntry(TasksController &tasks, const std::function<bool(const tasks::TaskEntry &)> &match)
{
    for (const tasks::TaskEntry &entry : tasks.list().entries()) {
        if (match(entry))
            return &entry;
    }
    return nullptr;
}

// Scrolls the tasks list to an entry's row: a row far from view has no delegate to find.
void revealTask(App &app, TasksController &tasks, const QString &id)
{
    for (int row = 0; row < tasks.model()->rowCount(); ++row) {
        if (tasks.model()->index(row).data(TaskListModel::EntryIdRole).toString() == id) {
            QMetaObject::invokeMethod(item(app, u"tasksList"_s), "positionViewAtIndex", Q_ARG(int, row),
                                      Q_ARG(int, 2 /* ListView.Center */));
            QTRY_VERIFY(shows(app, u"taskRow_"_s + id));
            return;
        }
    }
    QFAIL(qPrintable(u"no row for "_s + id));
}

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_service.start(QStringLiteral(VELKO_SERVICE), {u"--fault-injection"_s}), m_service.log().constData());
    }

    void startsSignedOutAndKeepsHostNavigationOut()
    {
        App app(m_service.apiBase());
        QTRY_VERIFY(app.client->sessionChecked());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QCOMPARE(app.client->router().path(), u"/login"_s);
        app.bridge.emitEvent(u"navigate-to"_s, u"/calendar"_s);
        QTest::qWait(50);
        QCOMPARE(app.client->router().path(), u"/login"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    void signInMoveAroundAndSignOut()
    {
        App app(m_service.apiBase());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QVERIFY(app.signInAsDemo());
        Router &router = app.client->router();
        QCOMPARE(router.path(), u"/dashboard"_s);
        QTRY_COMPARE(app.pageTitle(), u"Dit overblik lige nu"_s);
        QVERIFY(test::await(app.secure.getItem(StorageKeys::TOKEN)).has_value());

        // The host's menu, the keyboard and the sidebar all move the route.
        app.bridge.emitEvent(u"navigate-to"_s, u"/inbox"_s);
        QTRY_COMPARE(router.path(), u"/inbox"_s);
        QTRY_COMPARE(app.pageTitle(), u"Dine nye beskeder"_s);
        QTest::keyClick(&app.view, Qt::Key_5, Qt::ControlModifier);
        QTRY_COMPARE(router.path(), u"/agents"_s);
        // The menu's keys arrive as host events; the scene itself leaves them alone.
        QTest::keyClick(&app.view, Qt::Key_2, Qt::ControlModifier);
        QTest::qWait(50);
        QCOMPARE(router.path(), u"/agents"_s);
        app.bridge.emitEvent(u"app-action"_s, u"toggle-sidebar"_s);
        QTRY_VERIFY(!SidebarForeign::instance->collapsed());
        auto *sidebar = SidebarForeign::instance.data();
        QVERIFY(sidebar);
        sidebar->openEntry(0);
        QTRY_COMPARE(router.path(), u"/dashboard"_s);

        // The palette: the menu's ⌘K opens it with the input focused, "deal" leaves one entry.
        app.bridge.emitEvent(u"app-action"_s, u"command-palette"_s);
        auto *palette = CommandPaletteForeign::instance.data();
        QTRY_VERIFY(palette->isOpen());
        QTRY_VERIFY(app.find(u"paletteInput"_s)->property("activeFocus").toBool());
        for (const char letter : {'d', 'e', 'a', 'l'})
            QTest::keyClick(&app.view, letter);
        QTRY_COMPARE(palette->rowCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        app.snapshot(u"frame-palette-light"_s);
        QTest::keyClick(&app.view, Qt::Key_Return);
        QTRY_COMPARE(router.path(), u"/deals"_s);
        QVERIFY(!palette->isOpen());

        // Sign-out leaves nothing of the session and shows the sign-in screen.
        QVERIFY(QMetaObject::invokeMethod(sidebar, "signOut"));
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QCOMPARE(router.path(), u"/login"_s);
        QVERIFY(!test::await(app.secure.getItem(StorageKeys::TOKEN)).has_value());
        QVERIFY(!app.plain.getItemSync(StorageKeys::TENANT_ID).has_value());
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // A new account: different passwords send nothing; then the account is made and used.
    // A screen that cannot be built shows the frame's error view with a retry, and the retry
    // builds it anew (here the inbox's file is swapped for a broken one until the retry).
    void brokenScreenOffersRetry()
    {
        struct Swap : QQmlAbstractUrlInterceptor
        {
            QUrl broken;
            bool active = true;
            QUrl intercept(const QUrl &url, DataType) override
            {
                return active && url.path().endsWith(u"/Velko/Email/InboxScreen.qml"_s) ? broken : url;
            }
        } swap;
        QTemporaryDir folder;
        QFile file(folder.filePath(u"InboxScreen.qml"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nItem { width: undefinedThing.width; notAProperty: 1 }\n");
        file.close();
        swap.broken = QUrl::fromLocalFile(file.fileName());

        App app(m_service.apiBase());
        app.view.engine()->addUrlInterceptor(&swap);
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QVERIFY(app.signInAsDemo());
        app.client->router().navigate(u"/inbox"_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"screenError"_s), 5000);
        QVERIFY(!app.gate->warnings().isEmpty());  // the failure is logged
        swap.active = false;
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        click(app, u"renderErrorRetry"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!shows(app, u"screenError"_s), 5000);
        QTRY_VERIFY(shows(app, u"inboxScreen"_s));
        app.view.engine()->removeUrlInterceptor(&swap);
    }

    void createAccount()
    {
        App app(m_service.apiBase());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        SignInController &signIn = app.client->signIn();
        signIn.switchMode();
        signIn.setProperty("name", u"Ida Krogh"_s);
        signIn.setProperty("company", u"Krogh VVS"_s);
        signIn.setProperty("email", u"ida@krogh-vvs.example"_s);
        signIn.setProperty("password", u"lang-og-sikker-42"_s);
        signIn.setProperty("passwordRepeat", u"lang-og-sikker-43"_s);
        signIn.setProperty("termsAccepted", true);
        test::await(signIn.submitAsync());
        QCOMPARE(signIn.errorText(), u"Kodeordene matcher ikke"_s);
        QVERIFY(!app.loaderActive(u"frameLoader"_s));
        signIn.setProperty("passwordRepeat", u"lang-og-sikker-42"_s);
        test::await(signIn.submitAsync());
        QTRY_VERIFY(app.loaderActive(u"frameLoader"_s));
        QTRY_COMPARE(SidebarForeign::instance->displayName(), u"Ida Krogh"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // The host's menus follow the language; a session the service refuses and that cannot be
    // renewed ends on the sign-in screen, once.
    void languageAndRefusedSession()
    {
        App app(m_service.apiBase());
        QJsonObject menuTexts;
        app.bridge.registerCommand(u"set_menu_texts"_s, {}, [&menuTexts](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
            menuTexts = args.value("texts"_L1).toObject();
            co_return BridgeResult::success();
        });
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QVERIFY(app.signInAsDemo());
        QTRY_COMPARE(menuTexts.value("inbox"_L1).toString(), u"Indbakke"_s);
        QTRY_VERIFY(!app.client->language().isLoading());
        app.client->language().setLanguage(u"en"_s);
        QTRY_COMPARE(menuTexts.value("inbox"_L1).toString(), u"Inbox"_s);

        test::await(app.secure.setItem(StorageKeys::TOKEN, u"not-a-valid-token"_s));
        test::await(app.secure.removeItem(StorageKeys::REFRESH_TOKEN));
        QSignalSpy routes(&app.client->router(), &Router::routeChanged);
        const ApiResult refused = test::await(app.client->api().getUserProfile());
        QVERIFY(!refused.ok);
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QCOMPARE(app.client->router().path(), u"/login"_s);
        QTest::qWait(300);
        QCOMPARE(app.client->router().path(), u"/login"_s);
        QVERIFY(routes.count() <= 2);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // A session the service refused ends like a sign-out: the next account, signed in on
    // the same screen, finds nothing of the last one in memory.
    void refusedSessionLeavesNothingForTheNextAccount()
    {
        App app(m_service.apiBase());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY(!app.client->theme().isLoading());
        // Account A leaves its marks: a theme, a language, a search, a reply language.
        test::await(app.client->theme().setThemeAsync(u"dark"_s));
        app.client->language().setLanguage(u"en"_s);
        app.client->inbox().mailboxSearch(u"faktura fra A"_s);
        QTRY_COMPARE(app.client->inbox().recentSearches(), QStringList{u"faktura fra A"_s});
        app.client->draftPanel().setReplyLanguage(u"en"_s);

        // The service refuses the session and it cannot be renewed.
        test::await(app.secure.setItem(StorageKeys::TOKEN, u"not-a-valid-token"_s));
        test::await(app.secure.removeItem(StorageKeys::REFRESH_TOKEN));
        (void)test::await(app.client->api().getUserProfile());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QCOMPARE(app.client->theme().theme(), u"system"_s);
        QCOMPARE(app.client->language().language(), u"da"_s);
        QVERIFY(app.client->inbox().recentSearches().isEmpty());
        QCOMPARE(app.client->draftPanel().replyLanguage(), u"auto"_s);
        QVERIFY(!app.plain.getItemSync(StorageKeys::THEME).has_value());

        // Account B.
        SignInController &signIn = app.client->signIn();
        signIn.switchMode();
        signIn.setProperty("name", u"Bo Berg"_s);
        signIn.setProperty("email", u"bo@berg.example"_s);
        signIn.setProperty("password", u"bo-er-sikker-77"_s);
        signIn.setProperty("passwordRepeat", u"bo-er-sikker-77"_s);
        signIn.setProperty("termsAccepted", true);
        test::await(signIn.submitAsync());
        QTRY_VERIFY(app.loaderActive(u"frameLoader"_s));
        QTRY_COMPARE(SidebarForeign::instance->displayName(), u"Bo Berg"_s);
        QVERIFY(app.client->inbox().recentSearches().isEmpty());
        QCOMPARE(app.client->draftPanel().replyLanguage(), u"auto"_s);
        QTRY_VERIFY(!app.client->theme().isLoading());
        QVERIFY(app.client->theme().theme() != u"dark"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // The screenshot tour: every route, both themes, the sidebar both ways, a toast.
    void screenshotTour()
    {
        App app(m_service.apiBase());
        QTRY_VERIFY(app.loaderActive(u"signInLoader"_s));
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        app.snapshot(u"tour-login-light"_s);
        QVERIFY(app.signInAsDemo());

        const QStringList routes{u"/dashboard"_s,    u"/dashboard/daily-overview"_s, u"/inbox"_s,        u"/tasks"_s,
                                 u"/deals"_s,        u"/customers"_s,                u"/agents"_s,       u"/calendar"_s,
                                 u"/knowledge"_s,    u"/bookings"_s,                 u"/integrations"_s, u"/settings"_s,
                                 u"/settings/ai"_s,  u"/profile"_s,                  u"/organization"_s, u"/tone-profiles"_s,
                                 u"/weekly-reports"_s, u"/compose"_s,                u"/guides"_s};
        ThemeManager &theme = app.client->theme();
        // The account's own preferences load after signing in; set the theme after them.
        QTRY_VERIFY(!theme.isLoading());
        for (const QString &themeName : {u"light"_s, u"dark"_s}) {
            test::await(theme.setThemeAsync(themeName));
            for (const QString &route : routes) {
                app.client->router().navigate(route);
                QTRY_COMPARE(app.client->router().path(), route);
                QString name = route.mid(1);
                name.replace(u'/', u'-');
                app.snapshot(u"tour-"_s + name + u'-' + themeName);
            }
        }
        auto *sidebar = SidebarForeign::instance.data();
        sidebar->setCollapsed(false);
        app.client->toasts().error(u"Kunne ikke gemme"_s, u"Prøv igen om lidt."_s);
        app.client->toasts().success(u"Kladde gemt"_s);
        QTest::qWait(250);
        app.snapshot(u"tour-sidebar-expanded-dark"_s);
        test::await(theme.setThemeAsync(u"light"_s));
        QTest::qWait(250);
        app.snapshot(u"tour-sidebar-expanded-light"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // The tasks screen against the demo tasks: the action-required list from the address,
    // completing and reopening, a refused update, "Klar alle" with undo, creating with all
    // options, editing, delete with undo and for real, and the archive.
    void tasksScreen()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        // The texts checked below are Danish; an earlier test may have left the account in English.
        QTRY_VERIFY(!app.client->language().isLoading());
        app.client->language().setLanguage(u"da"_s);
        TasksController &tasks = app.client->tasks();
        const QString today = tasks::dayKey(QDate::currentDate());

        // Opened from the dashboard: one list of what is overdue or due today.
        app.client->router().navigate(u"/tasks?filter=action_required"_s);
        QTRY_VERIFY_WITH_TIMEOUT(tasks.list().loaded() && !tasks.loading(), 5000);
        QCOMPARE(tasks.filter(), u"action_required"_s);
        QTRY_VERIFY(shows(app, u"tasksList"_s));
        QVERIFY(tasks.listed() > 0);
        for (int row = 0; row < tasks.model()->rowCount(); ++row) {
            const QModelIndex index = tasks.model()->index(row);
            QCOMPARE(index.data(TaskListModel::SectionRole).toString(), u"action_required"_s);
            const QString id = index.data(TaskListModel::EntryIdRole).toString();
            if (!id.isEmpty())
                QVERIFY2(!tasks.list().find(id)->dueDate.isEmpty() && tasks.list().find(id)->dueDate.left(10) <= today,
                         qPrintable(id + u' ' + tasks.list().find(id)->dueDate));
        }
        click(app, u"tasksFilter_all"_s);
        QCOMPARE(tasks.filter(), u"all"_s);
        QVERIFY(tasks.listed() > 30);
        test::snapshotBoth(app, u"tasks-all"_s);
        const QStringList unnamed = unnamedControls(item(app, u"tasksPage"_s));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));

        // Complete a task with its checkbox, reopen it from the detail panel.
        const tasks::TaskEntry *open = firstEntry(tasks, [&](const tasks::TaskEntry &e) {
            return !e.activity && e.status == "pending"_L1 && e.dueDate.left(10) == today;
        });
        QVERIFY(open);
        const QString taskId = open->id;
        QTRY_VERIFY(shows(app, u"taskCheck_"_s + taskId));
        click(app, u"taskCheck_"_s + taskId);
        QCOMPARE(tasks.list().find(taskId)->status, u"completed"_s);
        QTRY_COMPARE(serviceTasks(app).value(taskId)[u"status"_s].toString(), u"completed"_s);
        revealTask(app, tasks, taskId); // done, it moved down to the completed section
        click(app, u"taskRow_"_s + taskId);
        QTRY_VERIFY(shows(app, u"taskDetailStatus"_s));
        QCOMPARE(tasks.selectedId(), taskId);
        QCOMPARE(item(app, u"taskDetailStatus"_s)->property("text").toString(), u"Marker som aktiv"_s);
        test::snapshotBoth(app, u"tasks-detail"_s);
        click(app, u"taskDetailStatus"_s);
        QTRY_COMPARE(serviceTasks(app).value(taskId)[u"status"_s].toString(), u"pending"_s);

        // A refused update puts the row and the panel back together.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"PATCH"_s}, {u"path"_s, u"/tasks/*"_s}, {u"status"_s, 503}});
        click(app, u"taskDetailStatus"_s);
        QTRY_COMPARE(item(app, u"taskDetailStatus"_s)->property("text").toString(), u"Marker som fuldført"_s);
        QCOMPARE(tasks.list().find(taskId)->status, u"pending"_s);
        QCOMPARE(serviceTasks(app).value(taskId)[u"status"_s].toString(), u"pending"_s);
        QTest::keyClick(&app.view, Qt::Key_Escape);
        QTRY_VERIFY(tasks.selectedId().isEmpty());

        // An activity is completed and reopened with its own request.
        const tasks::TaskEntry *activity = firstEntry(tasks, [](const tasks::TaskEntry &e) { return e.activity && e.open(); });
        QVERIFY(activity);
        const QString activityId = activity->id;
        const QString activityServiceId = activity->serviceId;
        tasks.toggle(activityId);
        QTRY_COMPARE(serviceActivityStatus(app, activityServiceId), u"completed"_s);
        tasks.toggle(activityId);
        QTRY_COMPARE(serviceActivityStatus(app, activityServiceId), u"pending"_s);

        // "Klar alle": the count is what the service completes; undo brings all of it back.
        QHash<QString, QJsonObject> before = serviceTasks(app);
        int openTasks = 0;
        for (const QJsonObject &task : std::as_const(before))
            openTasks += task[u"status"_s].toString() != "completed"_L1;
        QCOMPARE(tasks.completeAllCount(), openTasks);
        click(app, u"tasksCompleteAll"_s);
        QTRY_VERIFY(shows(app, u"tasksConfirmYes"_s));
        QVERIFY(item(app, u"tasksConfirmLine"_s)->property("text").toString().startsWith(QString::number(openTasks) + u' '));
        test::snapshotBoth(app, u"tasks-confirm"_s);
        click(app, u"tasksConfirmYes"_s);
        QTRY_VERIFY(!shows(app, u"tasksConfirmYes"_s));
        QCOMPARE(tasks.completeAllCount(), 0);
        QVERIFY(firstEntry(tasks, [](const tasks::TaskEntry &e) { return e.activity && e.open(); })); // untouched
        for (const QJsonObject &task : serviceTasks(app))
            QCOMPARE(task[u"status"_s].toString(), u"completed"_s);
        const ToastModel &toasts = app.client->toasts().model();
        const QModelIndex done = toasts.index(toasts.rowCount() - 1);
        QCOMPARE(done.data(ToastModel::TitleRole).toString(), u"Alle opgaver markeret som fuldført"_s);
        app.client->toasts().triggerAction(done.data(ToastModel::IdRole).toString());
        QTRY_COMPARE(tasks.completeAllCount(), openTasks);
        const QHash<QString, QJsonObject> after = serviceTasks(app);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after.value(it.key())[u"status"_s], it.value()[u"status"_s]);

        // Create with all three options (Ctrl+N, Enter submits).
        QTest::keyClick(&app.view, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(shows(app, u"taskCreateText"_s));
        type(app, u"Bestil stilladser til Lystrup. Husk tilbud fra to firmaer"_s);
        click(app, u"taskCreateDeadline"_s);
        QTRY_VERIFY(shows(app, u"taskCreateDate"_s));
        QCOMPARE(tasks.form()->dueDate(), today);
        test::snapshotBoth(app, u"tasks-create-picker"_s);
        QVERIFY(shows(app, u"taskCreateDate"_s));
        const QString due = tasks::dayKey(QDate::currentDate().addDays(5));
        item(app, u"taskCreateDate"_s)->forceActiveFocus();
        QTest::keyClick(&app.view, Qt::Key_A, Qt::ControlModifier);
        type(app, due);
        QCOMPARE(tasks.form()->dueDate(), due);
        click(app, u"taskCreatePriority"_s); // the date picker closes: one at a time
        QTRY_VERIFY(shows(app, u"taskPriority_urgent"_s));
        QVERIFY(!shows(app, u"taskCreateDate"_s));
        click(app, u"taskPriority_urgent"_s);
        click(app, u"taskCreateCategory"_s);
        QTRY_VERIFY(item(app, u"taskCreateCategoryText"_s) && item(app, u"taskCreateCategoryText"_s)->hasActiveFocus());
        type(app, u"Byggeri"_s);
        QTest::keyClick(&app.view, Qt::Key_Return);
        QTRY_VERIFY(!shows(app, u"taskCreateCategoryText"_s));
        item(app, u"taskCreateText"_s)->forceActiveFocus();
        QTest::keyClick(&app.view, Qt::Key_Return);
        QTRY_VERIFY(!shows(app, u"taskCreateText"_s));
        QString createdId;
        QTRY_VERIFY([&] {
            for (const QJsonObject &task : serviceTasks(app)) {
                if (task[u"category"_s].toString() == "Byggeri"_L1)
                    createdId = task[u"id"_s].toString();
            }
            return !createdId.isEmpty() && tasks.list().find(createdId);
        }());
        const QJsonObject created = serviceTasks(app).value(createdId);
        // The service derives the title from the first sentence.
        QVERIFY(created[u"title"_s].toString().startsWith(u"Bestil stilladser til Lystrup"_s));
        QVERIFY(!created[u"title"_s].toString().contains(u"Husk"_s));
        QCOMPARE(created[u"priority"_s].toString(), u"urgent"_s);
        QCOMPARE(created[u"due_date"_s].toString().left(10), due);

        // Edit it in the detail panel.
        tasks.openDetails(createdId);
        QTRY_VERIFY(shows(app, u"taskDetailEdit"_s));
        click(app, u"taskDetailEdit"_s);
        QTRY_VERIFY(shows(app, u"taskEditTitle"_s));
        item(app, u"taskEditTitle"_s)->setProperty("text", u"Bestil stilladser"_s);
        click(app, u"taskEditSave"_s);
        QTRY_COMPARE(serviceTasks(app).value(createdId)[u"title"_s].toString(), u"Bestil stilladser"_s);
        QCOMPARE(item(app, u"taskDetailTitle"_s)->property("text").toString(), u"Bestil stilladser"_s);

        // Delete: undo brings it back; without undo it is gone once the screen is left.
        click(app, u"taskDetailDelete"_s);
        QTRY_VERIFY(!tasks.list().find(createdId));
        QVERIFY(tasks.selectedId().isEmpty());
        const QModelIndex deleted = toasts.index(toasts.rowCount() - 1);
        QCOMPARE(deleted.data(ToastModel::TitleRole).toString(), u"Opgave slettet"_s);
        app.client->toasts().triggerAction(deleted.data(ToastModel::IdRole).toString());
        QVERIFY(tasks.list().find(createdId));
        tasks.remove(createdId);
        app.client->router().navigate(u"/dashboard"_s);
        QTRY_VERIFY(!serviceTasks(app).contains(createdId));

        // The archive: both lists are asked again with it, and archived tasks show.
        app.client->router().navigate(u"/tasks"_s);
        QTRY_VERIFY(tasks.list().loaded() && !tasks.loading() && shows(app, u"tasksArchive"_s));
        const int unarchived = int(tasks.list().entries().size());
        click(app, u"tasksArchive"_s);
        QTRY_VERIFY(!tasks.loading() && int(tasks.list().entries().size()) > unarchived);
        QCOMPARE(item(app, u"tasksArchive"_s)->property("text").toString(), u"Skjul arkiv"_s);
        QCOMPARE(int(tasks.list().entries().size()) - unarchived,
                 int(serviceTasks(app, true).size() - serviceTasks(app).size()) + archivedActivities(app));
        tasks.setIncludeArchived(false);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // Task extraction: the switch, and rules created, edited and deleted; a pattern that is
    // not a valid expression is refused before it is sent.
    void taskExtractionRules()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        // The texts checked below are Danish; an earlier test may have left the account in English.
        QTRY_VERIFY(!app.client->language().isLoading());
        app.client->language().setLanguage(u"da"_s);
        TaskExtractionController &extraction = app.client->taskExtraction();
        app.client->router().navigate(u"/settings/task-extraction"_s);
        QTRY_VERIFY(!extraction.loading() && extraction.rules().size() == 3);
        QVERIFY(shows(app, u"extractionHint"_s)); // on in the demo account

        click(app, u"extractionSwitch"_s);
        QTRY_VERIFY(!extraction.autoExtract());
        QVERIFY(!test::await(app.client->api().getTaskExtractionSettings()).data[u"auto_extract_tasks"_s].toBool());
        QVERIFY(!shows(app, u"extractionHint"_s));
        click(app, u"extractionSwitch"_s);
        QTRY_VERIFY(extraction.autoExtract());

        click(app, u"ruleNew"_s);
        QTRY_VERIFY(shows(app, u"ruleName"_s));
        item(app, u"ruleName"_s)->forceActiveFocus();
        type(app, u"Kontrakter"_s);
        extraction.setFormField(u"type"_s, u"subject_pattern"_s);
        QTRY_VERIFY(shows(app, u"rulePattern"_s));
        item(app, u"rulePattern"_s)->forceActiveFocus();
        type(app, u"^(Kontrakt"_s);
        click(app, u"ruleSave"_s);
        QTRY_VERIFY(shows(app, u"ruleFormError"_s));
        QVERIFY(item(app, u"ruleFormError"_s)->property("text").toString().startsWith(u"Ugyldigt mønster"_s));
        test::snapshotBoth(app, u"task-extraction-form"_s);
        QCOMPARE(extraction.rules().size(), 3);
        item(app, u"rulePattern"_s)->forceActiveFocus();
        QTest::keyClick(&app.view, Qt::Key_End);
        type(app, u")"_s);
        click(app, u"ruleSave"_s);
        QTRY_COMPARE(extraction.rules().size(), 4);
        QVERIFY(!extraction.formOpen());
        const QVariantMap added = extraction.rules().last().toMap();
        QCOMPARE(added.value(u"description"_s).toString(), u"Pattern: ^(Kontrakt)"_s);

        // Edit: the form comes back filled; the name changes.
        extraction.editRule(added.value(u"id"_s).toString());
        QTRY_VERIFY(shows(app, u"ruleName"_s));
        QCOMPARE(item(app, u"rulePattern"_s)->property("text").toString(), u"^(Kontrakt)"_s);
        item(app, u"ruleName"_s)->forceActiveFocus();
        type(app, u" 2027"_s);
        click(app, u"ruleSave"_s);
        QTRY_VERIFY(!extraction.formOpen());
        QTRY_COMPARE(extraction.rules().last().toMap().value(u"name"_s).toString(), u"Kontrakter 2027"_s);

        // Delete, after the question.
        QQuickItem *card = item(app, u"ruleCard_"_s + added.value(u"id"_s).toString());
        QVERIFY(card);
        QQuickItem *remove = test::findItem(card, u"ruleDelete"_s);
        QTest::mouseClick(&app.view, Qt::LeftButton, {}, remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
        QTRY_VERIFY(shows(app, u"ruleDeleteConfirm"_s));
        click(app, u"ruleDeleteConfirm"_s);
        QTRY_COMPARE(extraction.rules().size(), 3);
        const QStringList unnamed = unnamedControls(item(app, u"taskExtractionPage"_s));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

private:
    int archivedActivities(App &app)
    {
        Api::UpcomingActivityOptions with;
        with.includeOverdue = true;
        with.includeArchived = true;
        Api::UpcomingActivityOptions without = with;
        without.includeArchived = false;
        return int(test::await(app.client->api().getUpcomingActivities(with)).data.toArray().size()
                   - test::await(app.client->api().getUpcomingActivities(without)).data.toArray().size());
    }

    test::TestService m_service;
};

VELKO_CLIENT_TEST_MAIN(TestApp)
#include "tst_app.moc"
