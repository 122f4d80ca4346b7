// The command palette, the sidebar with its footer, and the page headers.

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "awaittask.h"
#include "commandpalette.h"
#include "pagetitles.h"
#include "preferences/appmode.h"
#include "preferences/language.h"
#include "router.h"
#include "shortcuts.h"
#include "sidebar.h"

using namespace velko;
using velko::test::await;

namespace {

// Returns a read that finishes at once with the captured result, so each case decides exactly what
// the sidebar receives without any network or delay.
SidebarAccountApi::Read answer(ApiResult result)
{
    return [result]() -> QCoro::Task<ApiResult> { co_return result; };
}

// Returns a read that stops the whole test run through qFatal if it is ever called, so a row can
// prove a request is skipped; the co_return after qFatal only gives the lambda its coroutine
// return type.
SidebarAccountApi::Read unexpected()
{
    return []() -> QCoro::Task<ApiResult> {
        qFatal("a read that the rules do not ask for");
        co_return ApiResult::success();
    };
}

// Parses text and returns its top-level object; for text that is not a JSON object, QJsonDocument
// yields an empty object, so such input reads the same as "{}".
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Qt Test runs each private slot as a case; a slot ending in _data supplies the rows that the slot
// of the same base name fetches with QFETCH.
class TestPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a language, a query and the exact labels the filter must leave, in order. The
    // Swedish row expects Danish labels, so the palette falls back to Danish for Swedish. The
    // English row types upper case to show matching ignores case outside Danish too, and "nothing"
    // expects an empty list.
    void paletteFilters_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("labels");

        QTest::newRow("deal, Danish") << "da" << "deal" << QStringList{"Gå til Deals"};
        QTest::newRow("deal, English") << "en" << "DEAL" << QStringList{"Go to Deals"};
        QTest::newRow("Swedish reads Danish") << "sv" << "indbakke" << QStringList{"Gå til Indbakke"};
        QTest::newRow("letter case ignored") << "da" << "SØG" << QStringList{"Søg i emails"};
        QTest::newRow("nothing") << "da" << "xyz" << QStringList{};
    }
    // The language manager gets a one-entry list holding the row's language. Comparing rowCount
    // with the label count checks that the model rows are the filtered set, not just the labels
    // list.
    void paletteFilters()
    {
        QFETCH(QString, language);
        QFETCH(QString, query);
        QFETCH(QStringList, labels);
        LanguageManager languages(PreferencesContext{}, {language});
        CommandPalette palette(&languages);
        palette.setQuery(query);
        QCOMPARE(palette.labels(), labels);
        QCOMPARE(palette.rowCount(), labels.size());
    }

    // Built without a language manager, the palette shows Danish text. This checks entry order,
    // group order, key hints, the placeholder, the empty text and the footer, then switches to
    // English.
    void paletteAsShown()
    {
        CommandPalette palette;
        QCOMPARE(palette.labels(),
                 (QStringList{"Morning Briefing", "Gå til Dashboard", "Gå til Indbakke", "Gå til Handlinger",
                              "Gå til Kalender", "Gå til Deals", "Gå til Kunder", "Gå til AI Control Center",
                              "Gå til Vidensbase", "Gå til Indstillinger", "Hjælp & Guides", "Skjul/vis sidebar",
                              "Opdater", "Søg i emails"}));
        // Groups are collected in order of first appearance with repeats dropped, so the
        // comparison checks the order of the groups, not how many entries each holds.
        QStringList groups;
        QStringList hints;
        for (int row = 0; row < palette.rowCount(); ++row) {
            const QString group = palette.index(row).data(CommandPalette::GroupTitleRole).toString();
            if (!groups.contains(group))
                groups.append(group);
            hints.append(palette.index(row).data(CommandPalette::HintRole).toString());
        }
        QCOMPARE(groups, (QStringList{"AI Handlinger", "Navigation", "Hurtige Handlinger", "Søg"}));
        // The hints name the keys that really do it: the menu owns ⌘0–⌘4, ⌘6, ⌘7, ⌘B, ⌘K and ⌘,.
        // They read "Ctrl+" on this desktop; "⌘" is macOS's.
        QCOMPARE(hints, (QStringList{"", "Ctrl+0", "Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "", "Ctrl+5", "Ctrl+7", "Ctrl+,", "",
                                     "Ctrl+B", "Ctrl+R", "/"}));
        // With the flag true the text comes back unchanged; with it false the ⌘ becomes "Ctrl+",
        // even inside a longer label such as "Udvid (⌘B)".
        QCOMPARE(keyHint(u"⌘K", true), QStringLiteral("⌘K"));
        QCOMPARE(keyHint(u"Udvid (⌘B)", false), QStringLiteral("Udvid (Ctrl+B)"));
        QCOMPARE(palette.placeholderText(), QStringLiteral("Skriv en kommando eller søg..."));
        // The empty text quotes the current query, so it is read after setQuery; "zz" matches no
        // label.
        palette.setQuery(QStringLiteral("zz"));
        QCOMPARE(palette.emptyText(), QStringLiteral("Ingen kommandoer matcher \"zz\""));
        // Each footer hint is a map with "keys" and "label"; they are joined with no separator, so
        // the space in "↑↓ naviger" has to come from one of the two values.
        QStringList footer;
        for (const QVariant &hint : palette.footerHints())
            footer.append(hint.toMap().value(QStringLiteral("keys")).toString() + hint.toMap().value(QStringLiteral("label")).toString());
        QCOMPARE(footer, (QStringList{"↑↓ naviger", "↵ vælg", "esc luk"}));

        // Only the language manager differs here, and that alone switches the placeholder to
        // English.
        LanguageManager english(PreferencesContext{}, {QStringLiteral("en")});
        CommandPalette inEnglish(&english);
        QCOMPARE(inEnglish.placeholderText(), QStringLiteral("Type a command or search..."));
    }

    // Covers selection clamping, a new query resetting the selection, running and activating
    // entries, and the inbox search focus that arrives after navigation.
    void paletteSelectionAndRunning()
    {
        CommandPalette palette;
        QSignalSpy navigate(&palette, &CommandPalette::navigateRequested);
        QSignalSpy toggle(&palette, &CommandPalette::toggleSidebarRequested);
        QSignalSpy focusSearch(&palette, &CommandPalette::focusInboxSearchRequested);
        QSignalSpy focusInput(&palette, &CommandPalette::inputFocusRequested);

        palette.openPalette();
        QVERIFY(palette.isOpen());
        // QTRY_COMPARE lets the focus request arrive after openPalette has returned, rather than
        // requiring it during the call.
        QTRY_COMPARE(focusInput.count(), 1);
        // moveSelection takes a relative step and clamps it: -1 from row 0 stays at 0, and +100
        // lands on the last row instead of running past it.
        palette.moveSelection(-1);
        QCOMPARE(palette.selectedIndex(), 0); // stops at the top
        palette.moveSelection(100);
        QCOMPARE(palette.selectedIndex(), palette.rowCount() - 1); // and at the bottom
        QVERIFY(palette.index(palette.rowCount() - 1).data(CommandPalette::SelectedRole).toBool());

        // Typing returns the selection to the first entry; Enter runs it and closes.
        palette.setQuery(QStringLiteral("gå til"));
        QCOMPARE(palette.selectedIndex(), 0);
        // "gå til" matches regardless of case, giving Dashboard, Indbakke, Handlinger first; two
        // steps from row 0 select Handlinger, whose route is "/tasks".
        palette.moveSelection(2);
        palette.runSelected();
        // navigate.value(0).value(0) is the first argument of the first emission, i.e. the path.
        QCOMPARE(navigate.value(0).value(0).toString(), QStringLiteral("/tasks"));
        QVERIFY(!palette.isOpen());

        // Opening again clears query and selection.
        palette.hover(3);
        palette.openPalette();
        QCOMPARE(palette.query(), QString());
        QCOMPARE(palette.selectedIndex(), 0);

        palette.setQuery(QStringLiteral("sidebar"));
        // activate runs the row given by index instead of the current selection; row 0 of the
        // "sidebar" results toggles the sidebar.
        palette.activate(0);
        QCOMPARE(toggle.count(), 1);

        palette.openPalette();
        palette.setQuery(QStringLiteral("Søg i"));
        palette.runSelected();
        QCOMPARE(navigate.last().value(0).toString(), QStringLiteral("/inbox"));
        // The navigation signal has already been emitted at this point while the focus request has
        // not, so the focus comes later than the route change; the next line waits for it.
        QCOMPARE(focusSearch.count(), 0); // the inbox first has to be there
        QTRY_COMPARE(focusSearch.count(), 1);

        // Enter with nothing shown does nothing.
        palette.openPalette();
        palette.setQuery(QStringLiteral("zz"));
        // With no rows there is nothing to run; unlike the successful run above, which closed the
        // palette, this one leaves it open.
        palette.runSelected();
        QVERIFY(palette.isOpen());
    }

    // Email mode drops Deals and Kunder; the remaining entries keep their order. Labels follow the
    // language, and "AI-assistenter" is the same in Danish and Swedish.
    void sidebarEntries_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("labels");

        QTest::newRow("full, Danish") << "full" << "da"
                                      << QStringList{"Dashboard", "Indbakke", "Handlinger", "Deals", "Kunder",
                                                     "AI-assistenter", "Indstillinger"};
        QTest::newRow("email, Danish") << "email" << "da"
                                       << QStringList{"Dashboard", "Indbakke", "Handlinger", "AI-assistenter",
                                                      "Indstillinger"};
        QTest::newRow("full, Swedish") << "full" << "sv"
                                       << QStringList{"Dashboard", "Inkorg", "Uppgifter", "Affärer", "Kunder",
                                                      "AI-assistenter", "Inställningar"};
        QTest::newRow("email, German") << "email" << "de"
                                       << QStringList{"Dashboard", "Posteingang", "Aufgaben", "KI-Assistenten",
                                                      "Einstellungen"};
    }
    // The mode is set and awaited before the sidebar is built, so construction already sees it.
    // loadAccount is never called here, so the empty account reads are never used.
    void sidebarEntries()
    {
        QFETCH(QString, mode);
        QFETCH(QString, language);
        QFETCH(QStringList, labels);
        Router router;
        LanguageManager languages(PreferencesContext{}, {language});
        AppModeManager modes(PreferencesContext{});
        await(modes.setMode(mode));
        Sidebar sidebar(&router, &languages, &modes, {});
        QStringList shown;
        for (int row = 0; row < sidebar.rowCount(); ++row)
            shown.append(sidebar.index(row).data(Sidebar::LabelRole).toString());
        QCOMPARE(shown, labels);
    }

    void sidebarFollowsModeRouteAndCollapse()
    {
        Router router;
        // Signing in lets navigate and openEntry reach the asked route; footerOrganization leaves
        // the router signed out and ends up on "/login" instead.
        router.setSignedIn(true);
        AppModeManager modes(PreferencesContext{});
        await(modes.setMode(QStringLiteral("full")));
        // No language manager is given, and the texts checked below come out Danish.
        Sidebar sidebar(&router, nullptr, &modes, {});
        // In full mode row 3 is Deals and row 6 is Indstillinger; their hints match the palette's
        // "Ctrl+4" and "Ctrl+,".
        QCOMPARE(sidebar.index(3).data(Sidebar::HintRole).toString(), QStringLiteral("Ctrl+4"));
        QCOMPARE(sidebar.index(6).data(Sidebar::HintRole).toString(), QStringLiteral("Ctrl+,"));

        QCOMPARE(sidebar.activePath(), QStringLiteral("/dashboard"));
        // activePath cuts a route down to its sidebar entry: "/inbox/42?view=waiting" gives
        // "/inbox" and "/settings/ai" gives "/settings". "/calendar" has no entry, so the result
        // is empty.
        router.navigate(QStringLiteral("/inbox/42?view=waiting"));
        QCOMPARE(sidebar.activePath(), QStringLiteral("/inbox"));
        QVERIFY(sidebar.index(1).data(Sidebar::ActiveRole).toBool());
        router.navigate(QStringLiteral("/settings/ai"));
        QCOMPARE(sidebar.activePath(), QStringLiteral("/settings"));
        router.navigate(QStringLiteral("/calendar"));
        QCOMPARE(sidebar.activePath(), QString());
        // Row 4 in full mode is Kunder, so opening it routes to "/customers".
        sidebar.openEntry(4);
        QCOMPARE(router.path(), QStringLiteral("/customers"));

        // A mode change rebuilds the whole model with one modelReset; this count would catch a
        // second reset or a change sent row by row.
        QSignalSpy reset(&sidebar, &QAbstractItemModel::modelReset);
        await(modes.setMode(QStringLiteral("email")));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(sidebar.paths(), (QStringList{"/dashboard", "/inbox", "/tasks", "/agents", "/settings"}));

        // The collapse label names what the button would do next, "Udvid" while collapsed and
        // "Minimer" once expanded, each with the Ctrl+B hint.
        QVERIFY(sidebar.collapsed());
        QCOMPARE(sidebar.collapseLabel(), QStringLiteral("Udvid (Ctrl+B)"));
        sidebar.toggleCollapsed();
        QCOMPARE(sidebar.collapseLabel(), QStringLiteral("Minimer (Ctrl+B)"));

        // texts() is a map keyed by text id and holds the footer strings in the current language.
        QCOMPARE(sidebar.texts().value(QStringLiteral("searchCommand")).toString(), QStringLiteral("Søg eller kommando..."));
        QCOMPARE(sidebar.texts().value(QStringLiteral("logout")).toString(), QStringLiteral("Log ud"));
    }

    // The avatar letter is the uppercased first letter of the name, else of the e-mail, else "U";
    // e.g. "åse" gives "Å". A blank name is kept as the display name while its letter comes from
    // the e-mail ("cy" gives "C"). "Bruger" appears only when the name is absent.
    void footerProfile_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("name");

        QTest::newRow("name") << QByteArray(R"({"name": "åse", "email": "b@x.dk"})") << "Å" << "åse";
        QTest::newRow("e-mail only") << QByteArray(R"({"email": "bo@x.dk"})") << "B" << "Bruger";
        QTest::newRow("blank name") << QByteArray(R"({"name": "  ", "email": "cy@x.dk"})") << "C" << "  ";
        QTest::newRow("nothing") << QByteArray(R"({})") << "U" << "Bruger";
    }
    void footerProfile()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, letter);
        QFETCH(QString, name);
        Router router;
        // Only the profile read is given; the organization, members and tenant slots stay empty.
        Sidebar sidebar(&router, nullptr, nullptr, {answer(ApiResult::success(json(profile))), {}, {}, {}});
        await(sidebar.loadAccount());
        QCOMPARE(sidebar.avatarLetter(), letter);
        QCOMPARE(sidebar.displayName(), name);
    }

    // Each body column becomes a read: an empty body fails with "boom", "-" is a read that must
    // never run, and anything else is parsed as the answer. A "null" organization makes the
    // sidebar read the tenant; when the organization loads, the tenant is not asked.
    void footerOrganization_data()
    {
        QTest::addColumn<QByteArray>("organization"); // empty: the read fails
        QTest::addColumn<QByteArray>("members");      // empty: the read fails
        QTest::addColumn<QByteArray>("tenant");       // empty: the read fails; "-": not asked
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("log");

        const QString orgFailed = QStringLiteral("[Layout] Failed to load organization: boom");
        // The members answer may be a bare array or an object wrapping "members"; the count is its
        // length, but an empty list still counts 1.
        QTest::newRow("organization with members")
            << QByteArray(R"({"id": "o1", "name": "Nordlys"})") << QByteArray(R"([{"id": 1}, {"id": 2}, {"id": 3}])")
            << QByteArray("-") << true << "Nordlys" << 3 << "";
        QTest::newRow("members wrapped") << QByteArray(R"({"id": "o1", "name": "Nordlys"})")
                                         << QByteArray(R"({"members": [{"id": 1}, {"id": 2}]})") << QByteArray("-")
                                         << true << "Nordlys" << 2 << "";
        QTest::newRow("no members counts one") << QByteArray(R"({"id": "o1", "name": "Nordlys"})") << QByteArray("[]")
                                               << QByteArray("-") << true << "Nordlys" << 1 << "";
        // A members failure keeps the badge and the name, counts 1, and logs with the organization
        // message.
        QTest::newRow("members fail") << QByteArray(R"({"id": "o1", "name": "Nordlys"})") << QByteArray()
                                      << QByteArray("-") << true << "Nordlys" << 1 << orgFailed;
        // For a tenant the name comes from "company_name", then "name", then "Virksomhed"; when
        // the tenant or organization read fails, the badge stays hidden.
        QTest::newRow("tenant company name") << QByteArray("null") << QByteArray("-")
                                             << QByteArray(R"({"id": "t", "name": "Bo", "company_name": "Bo ApS"})")
                                             << true << "Bo ApS" << 1 << "";
        QTest::newRow("tenant name") << QByteArray("null") << QByteArray("-") << QByteArray(R"({"id": "t", "name": "Bo"})")
                                     << true << "Bo" << 1 << "";
        QTest::newRow("tenant without names") << QByteArray("null") << QByteArray("-") << QByteArray(R"({"id": "t"})")
                                              << true << "Virksomhed" << 1 << "";
        QTest::newRow("tenant fails") << QByteArray("null") << QByteArray("-") << QByteArray() << false << "Virksomhed"
                                      << 1 << orgFailed;
        QTest::newRow("organization fails") << QByteArray() << QByteArray("-") << QByteArray("-") << false
                                            << "Virksomhed" << 1 << orgFailed;
    }
    void footerOrganization()
    {
        QFETCH(QByteArray, organization);
        QFETCH(QByteArray, members);
        QFETCH(QByteArray, tenant);
        QFETCH(bool, badge);
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(QString, log);

        // Maps a row's body to a read. JSON that is neither array nor object, such as "null",
        // becomes a null answer, which the sidebar treats as no organization.
        const auto read = [](const QByteArray &body) -> SidebarAccountApi::Read {
            if (body == "-")
                return unexpected();
            if (body.isEmpty())
                return answer(ApiResult::fail(QStringLiteral("boom")));
            const QJsonDocument doc = QJsonDocument::fromJson(body);
            return answer(ApiResult::success(doc.isArray() ? QJsonValue(doc.array())
                                             : doc.isObject() ? QJsonValue(doc.object())
                                                              : QJsonValue(QJsonValue::Null)));
        };
        Router router;
        Sidebar sidebar(&router, nullptr, nullptr, {{}, read(organization), read(members), read(tenant)});
        // The expected warning is registered before loadAccount; Qt Test then fails the row if
        // that exact message is not printed.
        if (!log.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(log));
        // The spy is attached before loading so it also catches the emission for the loading
        // state.
        QSignalSpy changed(&sidebar, &Sidebar::organizationChanged);
        QVERIFY(!sidebar.showOrganizationBadge());
        await(sidebar.loadAccount());
        // At least two emissions: one as loading starts and one when it ends.
        QVERIFY(changed.count() >= 2); // loading, then loaded
        QVERIFY(!sidebar.organizationLoading());
        QCOMPARE(sidebar.showOrganizationBadge(), badge);
        QCOMPARE(sidebar.organizationName(), name);
        QCOMPARE(sidebar.memberCount(), count);

        // The router was never signed in, so the organization route is redirected to "/login".
        sidebar.openOrganization();
        QCOMPARE(router.path(), QStringLiteral("/login")); // signed out: guarded
    }

    // A failed profile read leaves the defaults "U" and an empty e-mail and logs a warning;
    // signOut emits signOutRequested once.
    void footerProfileFailureAndSignOut()
    {
        Router router;
        Sidebar sidebar(&router, nullptr, nullptr, {answer(ApiResult::fail(QStringLiteral("nope"))), {}, {}, {}});
        QTest::ignoreMessage(QtWarningMsg, "[Layout] Failed to load user profile: nope");
        await(sidebar.loadAccount());
        QCOMPARE(sidebar.avatarLetter(), QStringLiteral("U"));
        QCOMPARE(sidebar.userEmail(), QString());

        QSignalSpy signOut(&sidebar, &Sidebar::signOutRequested);
        sidebar.signOut();
        QCOMPARE(signOut.count(), 1);
    }

    // A read that ends after sign-out does not bring the old account back.
    void lateAnswersAfterClearingAreDropped()
    {
        Router router;
        // Sleeps 30 ms before answering, so clearAccount is called before the read can finish; it
        // serves both the profile and the organization read.
        const auto slow = []() -> QCoro::Task<ApiResult> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));
            co_return ApiResult::success(QJsonObject{{QStringLiteral("name"), QStringLiteral("Gammel")}});
        };
        Sidebar sidebar(&router, nullptr, nullptr, {slow, slow, {}, {}});
        QCoro::Task<> load = sidebar.loadAccount();
        sidebar.clearAccount();
        await(std::move(load));
        // Both the name and the badge stay cleared, so neither late answer is written back.
        QCOMPARE(sidebar.userName(), QString());
        QVERIFY(!sidebar.showOrganizationBadge());
    }

    // A count of -1 passes no count. Zero still counts, giving "0 active opportunities". The inbox
    // ignores its count and the calendar has no subtitle. An unknown language reads Danish, and an
    // unknown key, including a group that holds no page header such as "sidebar", is returned as
    // the title with an empty subtitle.
    void pageHeaders_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count"); // -1: none given
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");

        QTest::newRow("dashboard da") << "dashboard" << "da" << -1 << "Dit overblik lige nu"
                                      << "Det, der kræver din opmærksomhed i dag.";
        QTest::newRow("dashboard en") << "dashboard" << "en" << -1 << "Your Overview" << "What needs your attention today.";
        QTest::newRow("inbox en") << "inbox" << "en" << 4 << "Your new messages"
                                  << "AI helps with replies, tasks, and overview";
        QTest::newRow("tasks with count") << "tasks" << "da" << 3 << "Dine næste skridt" << "3 kræver opmærksomhed";
        QTest::newRow("tasks without count") << "tasks" << "da" << -1 << "Dine næste skridt" << "";
        QTest::newRow("assistants en") << "assistants" << "en" << 2 << "AI assistants" << "2 assistants active";
        QTest::newRow("deals zero") << "deals" << "en" << 0 << "Deals" << "0 active opportunities";
        QTest::newRow("customers") << "customers" << "da" << 12 << "Kunder" << "12 kontaktpersoner";
        QTest::newRow("calendar has no subtitle") << "calendar" << "en" << 5 << "Calendar" << "";
        QTest::newRow("settings de") << "settings" << "de" << -1 << "Einstellungen" << "Profil, Erscheinungsbild und Sicherheit";
        QTest::newRow("unknown language reads Danish") << "settings" << "fr" << -1 << "Indstillinger"
                                                       << "Profil, udseende og sikkerhed";
        QTest::newRow("unknown key") << "reports" << "en" << 3 << "reports" << "";
        QTest::newRow("group of another kind") << "sidebar" << "da" << -1 << "sidebar" << "";
    }
    // Checks both the C++ function and the QML entry point; PageTitles::header takes the count as
    // a QVariant, with an invalid one meaning none, and only its subtitle is compared.
    void pageHeaders()
    {
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const PageHeader header = pageHeader(key, language, count < 0 ? std::nullopt : std::optional<int>(count));
        QCOMPARE(header.title, title);
        QCOMPARE(header.subtitle, subtitle);

        PageTitles titles;
        const QVariantMap fromQml = titles.header(key, language, count < 0 ? QVariant() : QVariant(count));
        QCOMPARE(fromQml.value(QStringLiteral("subtitle")).toString(), subtitle);
    }
};

// QTEST_MAIN supplies main and runs every slot; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestPanels)
#include "tst_frame_panels.moc"
