// The page header's bell against a scripted service, its age texts and targets, and the
// theme button's steps and tooltip.

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <chrono>

#include "awaittask.h"
#include "headercontroller.h"
#include "notificationcenter.h"
#include "preferences/language.h"
#include "preferences/systemtheme.h"
#include "preferences/theme.h"
#include "router.h"

using namespace velko;
using velko::test::await;

namespace {

// A fixed UTC instant handed to the center as its clock, so every age computed from it is the same
// on every run.
const QDateTime kNow(QDate(2024, 3, 15), QTime(12, 0), Qt::UTC);

// Text that does not parse as a JSON object gives an empty object, as QJsonDocument returns a null
// document for it.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// One notification in the service's wire shape: the id as a string, the title "Titel <id>", and a
// creation time 90 s before kNow.
QJsonObject entry(int id, const QString &type = QStringLiteral("hot_lead"), bool read = false,
                  const QJsonObject &data = {})
{
    return {{QStringLiteral("id"), QString::number(id)},
            {QStringLiteral("notification_type"), type},
            {QStringLiteral("title"), QStringLiteral("Titel %1").arg(id)},
            {QStringLiteral("body"), QStringLiteral("Tekst")},
            {QStringLiteral("created_at"), kNow.addSecs(-90).toString(Qt::ISODate)},
            {QStringLiteral("is_read"), read},
            {QStringLiteral("data"), data}};
}

// A page of `size` entries with consecutive ids starting at `first`, plus the unread count the
// service reports. For example, page(21, 5, 29) holds ids 21 to 25 and reports 29 unread.
QJsonObject page(int first, int size, int unread)
{
    QJsonArray items;
    for (int i = 0; i < size; ++i)
        items.append(entry(first + i));
    return {{QStringLiteral("notifications"), items}, {QStringLiteral("unread_count"), unread}};
}

// The service as the bell sees it: one answer per operation (or per page), and a record
// of what was asked.
struct ScriptedService
{
    // Keyed by page number. A page that is not scripted is answered with a failure by the lookup's
    // default.
    QMap<int, ApiResult> pages;
    ApiResult count = ApiResult::success(QJsonObject{{QStringLiteral("count"), 0}});
    // A positive value makes the count answer arrive later, so a test can run other operations
    // while it is still pending.
    int countDelayMs = 0;
    ApiResult markRead = ApiResult::success();
    ApiResult markAll = ApiResult::success();

    // What the center asked for, in order, so tests can check both the requests and their
    // arguments.
    QList<int> pagesAsked;
    QList<int> pageSizes;
    int countsAsked = 0;
    QStringList markedRead;
    int markAllAsked = 0;

    NotificationApi api()
    {
        NotificationApi out;
        // Every callable captures `this` and reads the scripted fields at call time, so answers
        // scripted after make() are still used. The service has to outlive the center; Fixture
        // declares it first, so it is destroyed last.
        out.getNotifications = [this](int number, int size) -> QCoro::Task<ApiResult> {
            pagesAsked.append(number);
            pageSizes.append(size);
            co_return pages.value(number, ApiResult::fail(QString::fromLatin1("no such page")));
        };
        out.getUnreadNotificationCount = [this]() -> QCoro::Task<ApiResult> {
            ++countsAsked;
            // The answer is taken before the delay, so a reply keeps the value that was scripted
            // when it was asked for.
            const ApiResult answer = count;
            if (countDelayMs > 0)
                co_await QCoro::sleepFor(std::chrono::milliseconds(countDelayMs));
            co_return answer;
        };
        // The id is taken by value, so the coroutine keeps its own copy in its frame.
        out.markNotificationRead = [this](QString id) -> QCoro::Task<ApiResult> {
            markedRead.append(id);
            co_return markRead;
        };
        out.markAllNotificationsRead = [this]() -> QCoro::Task<ApiResult> {
            ++markAllAsked;
            co_return markAll;
        };
        return out;
    }
};

struct Fixture
{
    ScriptedService service;
    Router router;
    LanguageManager language{PreferencesContext{}, {QStringLiteral("da")}};
    std::unique_ptr<NotificationCenter> center;

    // Starts signed in on /settings, which lets a test see when opening an entry leads nowhere:
    // the path stays /settings.
    Fixture()
    {
        router.setSignedIn(true);
        router.navigate(QStringLiteral("/settings"));
    }
    // The center is built on demand, after the test has set up the service. Its clock always
    // returns kNow.
    NotificationCenter &make()
    {
        center = std::make_unique<NotificationCenter>(service.api(), &router, &language, [] { return kNow; });
        return *center;
    }
    QStringList titles() const
    {
        QStringList out;
        for (const Notification &n : center->model().entries())
            out.append(n.title);
        return out;
    }
};

ApiResult ok(const QJsonObject &object)
{
    return ApiResult::success(object);
}

} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Counts above 99 are shown capped as "99+", and zero shows no badge text at all.
    void badge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("150") << 150 << "99+";
    }
    void badge()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(notifications::badgeText(count), text);
    }

    // The count read at start, from `count` or else `unread_count`; a failure keeps it.
    void unreadCountAtStart_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::newRow("150 shows 99+") << true << QByteArray(R"({"count": 150})") << 150 << "99+";
        QTest::newRow("unread_count") << true << QByteArray(R"({"unread_count": 7})") << 7 << "7";
        QTest::newRow("count first") << true << QByteArray(R"({"count": 3, "unread_count": 9})") << 3 << "3";
        // The 4 comes from the unread count on the first page loaded below; a failed count request
        // leaves it in place.
        QTest::newRow("failure keeps it") << false << QByteArray() << 4 << "4";
    }
    void unreadCountAtStart()
    {
        QFETCH(bool, succeeds);
        QFETCH(QByteArray, answer);
        QFETCH(int, count);
        QFETCH(QString, badge);
        Fixture f;
        // The first page is loaded before attach(), so the count from that page is already set
        // when the count request answers.
        f.service.pages[1] = ok(page(1, 1, 4));
        NotificationCenter &center = f.make();
        await(center.loadFirstPage());
        f.service.count = succeeds ? ok(json(answer)) : ApiResult::fail(QStringLiteral("down"));
        center.attach();
        QCOMPARE(f.service.countsAsked, 1);
        QCOMPARE(center.unreadCount(), count);
        QCOMPARE(center.badgeText(), badge);
    }

    // Each attach() asks for the count once. Polling continues until every attach() has been
    // matched by a detach(), as with two headers open at the same time.
    void pollsWhileABellShows()
    {
        Fixture f;
        NotificationCenter &center = f.make();
        QVERIFY(!center.polling());
        center.attach();
        center.attach(); // a second header
        QCOMPARE(f.service.countsAsked, 2);
        QVERIFY(center.polling());
        center.detach();
        QVERIFY(center.polling());
        center.detach();
        QVERIFY(!center.polling());
    }

    // Pages are asked for 20 at a time. Only a full page suggests there may be more, so 19 entries
    // or none offer nothing further.
    void moreIsOfferedAfterAFullPage_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("more");
        QTest::newRow("20") << 20 << true;
        QTest::newRow("19") << 19 << false;
        QTest::newRow("none") << 0 << false;
    }
    void moreIsOfferedAfterAFullPage()
    {
        QFETCH(int, size);
        QFETCH(bool, more);
        Fixture f;
        f.service.pages[1] = ok(page(1, size, 12));
        NotificationCenter &center = f.make();
        // Opening loads only page 1, and the unread count is taken from that page's answer.
        center.setOpen(true);
        QCOMPARE(f.service.pagesAsked, QList<int>{1});
        QCOMPARE(center.model().rowCount(), size);
        QCOMPARE(center.hasMore(), more);
        QCOMPARE(center.unreadCount(), 12);
    }

    void openingReplacesAndMoreAppends()
    {
        Fixture f;
        f.service.pages[1] = ok(page(1, 20, 30));
        f.service.pages[2] = ok(page(21, 5, 29));
        NotificationCenter &center = f.make();
        center.setOpen(true);
        await(center.loadNextPage());
        // Page 2 is also asked for with size 20. Its 5 entries are appended after the first 20,
        // and its unread count of 29 replaces 30.
        QCOMPARE(f.service.pagesAsked, (QList<int>{1, 2}));
        QCOMPARE(f.service.pageSizes, (QList<int>{20, 20}));
        QCOMPARE(center.model().rowCount(), 25);
        QCOMPARE(f.titles().first(), QStringLiteral("Titel 1"));
        QCOMPARE(f.titles().last(), QStringLiteral("Titel 25"));
        QCOMPARE(center.unreadCount(), 29);
        QVERIFY(!center.hasMore());
        // With hasMore() false, the call returns without asking the service.
        await(center.loadNextPage()); // nothing more to ask for
        QCOMPARE(f.service.pagesAsked.size(), 2);

        // Opened again: page 1 afresh, replacing what was there.
        center.setOpen(false);
        f.service.pages[1] = ok(page(100, 3, 2));
        center.setOpen(true);
        QCOMPARE(f.service.pagesAsked, (QList<int>{1, 2, 1}));
        QCOMPARE(f.titles(), (QStringList{"Titel 100", "Titel 101", "Titel 102"}));
        QCOMPARE(center.unreadCount(), 2);
    }

    void failedLoadsChangeNothing()
    {
        Fixture f;
        f.service.pages[1] = ok(page(1, 20, 5));
        NotificationCenter &center = f.make();
        center.setOpen(true);
        // Page 2 is not scripted: it fails.
        await(center.loadNextPage());
        QCOMPARE(center.model().rowCount(), 20);
        QVERIFY(center.hasMore());
        QVERIFY(!center.loadingMore());

        center.setOpen(false);
        // A failed reload on opening keeps the old rows and count and still clears loading().
        f.service.pages[1] = ApiResult::fail(QStringLiteral("Server error"));
        center.setOpen(true);
        QCOMPARE(center.model().rowCount(), 20);
        QCOMPARE(center.unreadCount(), 5);
        QVERIFY(!center.loading());
    }

    // A click: mark an unread entry read, then go where its type leads, then close.
    void openEntry_data()
    {
        // `path` is where the router must end up, `patched` is whether a mark-read request is
        // expected, and `readAfter` and `countAfter` describe the entry and the count once the
        // click has finished.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("markSucceeds");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("patched");
        QTest::addColumn<bool>("readAfter");
        QTest::addColumn<int>("countAfter");

        QTest::newRow("draft without data") << "draft_ready" << QByteArray("{}") << false << 3 << true << "/inbox" << true << true << 2;
        QTest::newRow("draft with e-mail") << "draft_ready" << QByteArray(R"({"email_id": "42"})") << false << 3 << true << "/inbox/42" << true << true << 2;
        // A numeric deal_id yields the same query form as a string id.
        QTest::newRow("new deal, numeric id") << "new_deal" << QByteArray(R"({"deal_id": 7})") << false << 1 << true << "/deals?id=7" << true << true << 0;
        // deal_alert without a deal_id goes to plain /deals; the task_id is not used for it.
        QTest::newRow("deal alert without id") << "deal_alert" << QByteArray(R"({"task_id": "3"})") << false << 1 << true << "/deals" << true << true << 0;
        QTest::newRow("score change") << "deal_score_change" << QByteArray(R"({"deal_id": "d-9"})") << false << 1 << true << "/deals?id=d-9" << true << true << 0;
        QTest::newRow("briefing") << "briefing_ready" << QByteArray("{}") << false << 1 << true << "/dashboard" << true << true << 0;
        QTest::newRow("morning") << "morning_ready" << QByteArray("{}") << false << 1 << true << "/dashboard" << true << true << 0;
        // hot_lead goes to /inbox even when an email_id is present.
        QTest::newRow("hot lead") << "hot_lead" << QByteArray(R"({"email_id": "5"})") << false << 1 << true << "/inbox" << true << true << 0;
        QTest::newRow("task reminder") << "task_reminder" << QByteArray(R"({"task_id": "5"})") << false << 1 << true << "/tasks" << true << true << 0;
        // An unknown type is still marked read but moves nowhere, so the router stays on the
        // fixture's /settings.
        QTest::newRow("unknown type opens nothing") << "system_update" << QByteArray("{}") << false << 1 << true << "/settings" << true << true << 0;
        // The count does not go below zero when an unread entry is opened at a count of 0.
        QTest::newRow("count already 0 stays 0") << "hot_lead" << QByteArray("{}") << false << 0 << true << "/inbox" << true << true << 0;
        // When mark-read fails, the entry stays unread and the count unchanged, but navigation
        // still happens.
        QTest::newRow("failed mark-read still navigates") << "new_deal" << QByteArray(R"({"deal_id": "8"})") << false << 2 << false << "/deals?id=8" << true << false << 2;
        // An entry that is already read is not sent again, and the count is left alone.
        QTest::newRow("read entry is not marked again") << "task_reminder" << QByteArray("{}") << true << 2 << true << "/tasks" << false << true << 2;
    }
    void openEntry()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, data);
        QFETCH(bool, read);
        QFETCH(int, count);
        QFETCH(bool, markSucceeds);
        QFETCH(QString, path);
        QFETCH(bool, patched);
        QFETCH(bool, readAfter);
        QFETCH(int, countAfter);

        Fixture f;
        // Two entries: row 1 is the one opened, and row 0 checks that no other entry changes.
        const QJsonArray items{entry(1), entry(2, type, read, json(data))};
        f.service.pages[1] = ok({{QStringLiteral("notifications"), items}, {QStringLiteral("unread_count"), count}});
        if (!markSucceeds)
            f.service.markRead = ApiResult::fail(QStringLiteral("Not found"));
        NotificationCenter &center = f.make();
        center.setOpen(true);
        QVERIFY(center.isOpen());

        await(center.openEntry(1));
        QCOMPARE(f.service.markedRead, patched ? QStringList{"2"} : QStringList{});
        QCOMPARE(f.router.path(), path);
        QCOMPARE(center.model().entries().at(1).read, readAfter);
        // The model's role must show the same read state as the stored entry, so views bound to
        // the role update too.
        QCOMPARE(center.model().data(center.model().index(1), NotificationModel::IsReadRole).toBool(), readAfter);
        QVERIFY(!center.model().entries().at(0).read);
        QCOMPARE(center.unreadCount(), countAfter);
        QVERIFY(!center.isOpen());
    }

    // At a count of 0 marking all is not offered and no request is made. A failed request changes
    // neither the count nor the entries.
    void markAllRead_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("countAfter");
        QTest::addColumn<bool>("allRead");
        QTest::newRow("marks every entry") << 2 << true << 1 << 0 << true;
        QTest::newRow("failure changes nothing") << 2 << false << 1 << 2 << false;
        QTest::newRow("not offered at 0") << 0 << true << 0 << 0 << false;
    }
    void markAllRead()
    {
        QFETCH(int, count);
        QFETCH(bool, succeeds);
        QFETCH(int, asked);
        QFETCH(int, countAfter);
        QFETCH(bool, allRead);
        Fixture f;
        f.service.pages[1] = ok(page(1, 3, count));
        if (!succeeds)
            f.service.markAll = ApiResult::fail(QStringLiteral("down"));
        NotificationCenter &center = f.make();
        center.setOpen(true);
        QCOMPARE(center.canMarkAllRead(), count > 0);

        await(center.markAllReadAsync());
        QCOMPARE(f.service.markAllAsked, asked);
        QCOMPARE(center.unreadCount(), countAfter);
        QCOMPARE(center.canMarkAllRead(), countAfter > 0);
        for (const Notification &n : center.model().entries())
            QCOMPARE(n.read, allRead);
        // Unlike opening an entry, marking all read keeps the list open.
        QVERIFY(center.isOpen());
    }

    // A count asked for before the user marked everything read arrives after it: the older
    // answer must not bring the badge back.
    void staleCountIsDropped()
    {
        Fixture f;
        f.service.pages[1] = ok(page(1, 2, 2));
        f.service.count = ok(QJsonObject{{QStringLiteral("count"), 2}});
        f.service.countDelayMs = 50;
        NotificationCenter &center = f.make();
        center.setOpen(true);
        // The refresh is started first and held back 50 ms by the scripted delay, so its answer of
        // 2 arrives after mark-all has set the count to 0. That later answer must be ignored.
        QCoro::Task<> poll = center.refreshCount();
        await(center.markAllReadAsync());
        QCOMPARE(center.unreadCount(), 0);
        await(std::move(poll));
        QCOMPARE(center.unreadCount(), 0);
    }

    // Signed out: the list and the count go, and a count still on its way stays away.
    void clearForgetsTheAccount()
    {
        Fixture f;
        f.service.pages[1] = ok(page(1, 20, 5));
        f.service.count = ok(QJsonObject{{QStringLiteral("count"), 5}});
        f.service.countDelayMs = 50;
        NotificationCenter &center = f.make();
        center.setOpen(true);
        QCoro::Task<> poll = center.refreshCount();
        // Clearing while the delayed count of 5 is still pending; awaiting it afterwards must not
        // bring the count back.
        center.clear();
        await(std::move(poll));
        QCOMPARE(center.model().rowCount(), 0);
        QCOMPARE(center.unreadCount(), 0);
        QVERIFY(!center.hasMore());
        QVERIFY(!center.isOpen());
    }

    // Thresholds: under a minute, including times in the future, is "just now"; then whole minutes
    // up to 59, whole hours up to 23, 24 to 47 hours is "yesterday", 2 to 6 days are counted, and
    // from 7 days a short date is shown.
    void ageText_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        const qint64 min = 60, hour = 3600, day = 86400;
        QTest::newRow("da 30 s") << qint64(30) << "da" << "Lige nu";
        QTest::newRow("da in the future") << -5 * min << "da" << "Lige nu";
        QTest::newRow("da 1 min") << min << "da" << "1 min siden";
        QTest::newRow("da 59 min") << 59 * min + 59 << "da" << "59 min siden";
        QTest::newRow("da 1 h") << hour << "da" << "1 time(r) siden";
        QTest::newRow("da 23 h") << 23 * hour + 59 * min << "da" << "23 time(r) siden";
        QTest::newRow("da 24 h") << day << "da" << "I går";
        QTest::newRow("da 47 h") << 2 * day - 1 << "da" << "I går";
        QTest::newRow("da 2 days") << 2 * day << "da" << "2 dage siden";
        QTest::newRow("da 6 days") << 7 * day - 1 << "da" << "6 dage siden";
        // Seven days before 15 March at noon is 8 March.
        QTest::newRow("da 7 days") << 7 * day << "da" << "8. mar.";
        // Forty days before 15 March 2024 passes 29 February of the leap year and lands on 4
        // February.
        QTest::newRow("da a month") << 40 * day << "da" << "4. feb.";
        QTest::newRow("en 30 s") << qint64(30) << "en" << "Just now";
        QTest::newRow("en 5 min") << 5 * min << "en" << "5 min ago";
        QTest::newRow("en 3 h") << 3 * hour << "en" << "3 hour(s) ago";
        QTest::newRow("en 1 day") << day + hour << "en" << "Yesterday";
        QTest::newRow("en 4 days") << 4 * day << "en" << "4 days ago";
        QTest::newRow("en 7 days") << 7 * day << "en" << "Mar 8";
        // The sv and de rows get the English texts.
        QTest::newRow("sv reads English") << 4 * day << "sv" << "4 days ago";
        QTest::newRow("de reads English") << qint64(30) << "de" << "Just now";
    }
    void ageText()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, language);
        QFETCH(QString, text);
        // Local noon, so that the day of the short date does not hang on the time zone.
        const QDateTime now(QDate(2024, 3, 15), QTime(12, 0));
        // A negative secondsAgo puts the creation time in the future.
        QCOMPARE(notifications::ageText(now.addSecs(-secondsAgo), now, language), text);
    }

    void ageFollowsTheLanguage()
    {
        Fixture f;
        // 90 s is rounded down to whole minutes, giving "1 min".
        f.service.pages[1] = ok(page(1, 1, 1)); // created 90 s before the injected clock
        NotificationCenter &center = f.make();
        center.setOpen(true);
        const QModelIndex first = center.model().index(0);
        QCOMPARE(first.data(NotificationModel::AgeTextRole).toString(), QStringLiteral("1 min siden"));
        QCOMPARE(center.markAllReadText(), QStringLiteral("Marker alle læst"));
        QCOMPARE(center.badgeDescription(), QStringLiteral("1 ulæste"));
        // The same model index gives English once the language changes, without reloading the
        // list.
        f.language.setLanguage(QStringLiteral("en"));
        QCOMPARE(first.data(NotificationModel::AgeTextRole).toString(), QStringLiteral("1 min ago"));
        QCOMPARE(center.emptyText(), QStringLiteral("No notifications"));
        QCOMPARE(center.badgeDescription(), QStringLiteral("1 unread"));
    }

    void looksByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tone");
        QTest::newRow("morning") << "morning_ready" << "sun" << "orange";
        QTest::newRow("deal alert") << "deal_alert" << "exclamation-triangle-fill" << "warning";
        QTest::newRow("draft") << "draft_ready" << "pencil-square" << "accent";
        // Any type without a mapping falls back to a plain bell with a neutral tone.
        QTest::newRow("unknown: a plain bell") << "something_else" << "bell" << "neutral";
    }
    void looksByType()
    {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QFETCH(QString, tone);
        QCOMPARE(notifications::iconName(type), icon);
        QCOMPARE(notifications::tone(type), tone);
    }

    // From "light", each click goes to dark, then system, then back to light. The tooltip names
    // the next theme, while the icon shows the current one.
    void themeButtonCycles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("tooltips");
        // Starting from "light": the tooltip names where the next click leads.
        QTest::newRow("da") << "da"
                            << QStringList{"Skift til mørkt tema", "Skift til system tema", "Skift til lyst tema"};
        QTest::newRow("en") << "en"
                            << QStringList{"Switch to dark theme", "Switch to system theme", "Switch to light theme"};
        // The German texts keep their capitalised nouns instead of being lowercased like the
        // Danish ones.
        QTest::newRow("de keeps its capitals")
            << "de" << QStringList{"Wechseln zu: Dunkles Design", "Wechseln zu: Systemdesign", "Wechseln zu: Helles Design"};
    }
    void themeButtonCycles()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, tooltips);
        SystemTheme system;
        ThemeManager theme(PreferencesContext{}, &system);
        LanguageManager languages(PreferencesContext{}, {language});
        HeaderController controls(&theme, &languages);
        theme.setTheme(QStringLiteral("light"));

        QStringList themes, seen, icons;
        // Tooltip and icon are read before each click, so entry i belongs to the theme in force
        // before step i.
        for (int i = 0; i < 3; ++i) {
            seen.append(controls.themeToolTip());
            icons.append(controls.themeIcon());
            controls.cycleTheme();
            themes.append(theme.theme());
        }
        QCOMPARE(themes, (QStringList{"dark", "system", "light"}));
        QCOMPARE(icons, (QStringList{"sun", "moon", "circle-half"}));
        QCOMPARE(seen, tooltips);
        // The language label is the language code in upper case, for example "da" becomes "DA".
        QCOMPARE(controls.languageLabel(), language.toUpper());
    }
};

QTEST_MAIN(TestNotifications)
#include "tst_frame_notifications.moc"
