import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import
import Velko.Settings
import Velko.Work

// The routed screen. Screens that are not built yet show their page header over an
// empty body; each later screen replaces its entry here.
Item {
    id: page

    readonly property string routeKey: Router.routeKey
    // The frame's synchronisation banner shows: a screen's own one stays hidden.
    property bool syncBannerShown: false
    // How often a screen that failed to build was asked for again.
    property int buildAttempt: 0
    readonly property string language: Language.language

    // Route pattern → page-title key (the header table) or screen-title key ("screens").
    readonly property var headerKeys: ({
        "dashboard": "dashboard", "inbox": "inbox", "inbox/:id": "inbox", "tasks": "tasks", "deals": "deals",
        "customers": "customers", "customers/:id": "customers", "calendar": "calendar", "settings": "settings",
        "agents": "assistants", "ai-control-center": "assistants", "agents/:id/jobs/:jobId": "assistants"
    })
    readonly property var screenKeys: ({
        "dashboard/daily-overview": "dailyOverview", "agents/research-jobs": "researchJobs", "agents/create": "createAgent",
        "settings/ai": "aiSettings", "settings/task-extraction": "taskExtraction", "settings/llm-provider": "llmProvider",
        "settings/email-instructions": "emailInstructions", "knowledge": "knowledge",
        "knowledge-activity": "knowledgeActivity", "faq-resolved": "faqResolved", "bookings": "bookings",
        "booking-activity": "bookingActivity", "integrations": "integrations", "profile": "profile",
        "organization": "organization", "tone-profiles": "toneProfiles", "tone-profiles/:id": "toneProfiles",
        "weekly-reports": "weeklyReports", "compose": "compose", "guides": "guides", "tools": "tools", "learning": "learning"
    })
    readonly property string title: {
        page.language; // texts follow the language
        const headerKey = headerKeys[routeKey];
        if (headerKey !== undefined)
            return PageTitles.title(headerKey, language);
        const screenKey = screenKeys[routeKey];
        return screenKey !== undefined ? qsTranslate("screens", screenKey) : routeKey;
    }
    readonly property string subtitle: {
        if (routeKey === "integrations")
            return Integrations.headerSubtitle;
        const headerKey = headerKeys[routeKey];
        return headerKey !== undefined ? PageTitles.subtitle(headerKey, language) : "";
    }

    // One icon per area, the sidebar's where it has one.
    readonly property string iconName: {
        const area = routeKey.split("/")[0];
        const icons = {
            "dashboard": "speedometer2", "inbox": "inbox", "tasks": "check2-square", "deals": "briefcase",
            "customers": "people", "agents": "robot", "ai-control-center": "robot", "settings": "gear",
            "calendar": "calendar", "knowledge": "book", "knowledge-activity": "book", "faq-resolved": "book",
            "bookings": "calendar-event", "booking-activity": "calendar-event", "integrations": "link-45deg",
            "profile": "person-circle", "organization": "building", "tone-profiles": "pencil-square",
            "weekly-reports": "bar-chart", "compose": "send", "guides": "question-circle", "tools": "graph-up",
            "learning": "stars"
        };
        return icons[area] ?? "";
    }

    PageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: page.title
        subtitle: page.subtitle
        iconName: page.iconName
    }

    Item {
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }

        Column {
            anchors.centerIn: parent
            spacing: Tokens.space.xs
            visible: Router.lazy
            Spinner { anchors.horizontalCenter: parent.horizontalCenter }
            Label { text: Router.loadingText; tone: "muted" }
        }

        // The inbox, for both of its routes (one screen: opening a mail keeps the list).
        Loader {
            id: inboxLoader
            objectName: "inboxBody"
            anchors.fill: parent
            active: page.routeKey === "inbox" || page.routeKey === "inbox/:id"
            source: active ? "qrc:/Velko/Email/InboxScreen.qml" + (page.buildAttempt > 0 ? "?attempt=" + page.buildAttempt : "") : ""
        }
        Binding {
            target: inboxLoader.item
            property: "frameShowsSync"
            value: page.syncBannerShown
            when: inboxLoader.status === Loader.Ready
        }

        // The screens built so far, each in place of the empty body of its route.
        Loader {
            id: routeLoader
            objectName: "routeBody"
            anchors.fill: parent
            sourceComponent: page.routeKey === "integrations" ? integrationsBody
                           : page.routeKey === "dashboard" ? dashboardBody
                           : page.routeKey === "tasks" ? tasksBody
                           : page.routeKey === "calendar" ? calendarBody
                           : page.routeKey === "deals" ? dealsBody
                           : page.routeKey === "bookings" ? bookingsBody
                           : page.routeKey === "booking-activity" ? bookingActivityBody
                           : page.routeKey === "knowledge" ? knowledgeBody
                           : page.routeKey === "knowledge-activity" ? knowledgeActivityBody
                           : page.routeKey === "faq-resolved" ? resolvedBody
                           : page.routeKey === "settings/task-extraction" ? taskExtractionBody : null
        }
    }

    // A screen that cannot be built says so, with a way to build it again, instead of
    // leaving its body blank.
    RenderError {
        objectName: "screenError"
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
        visible: inboxLoader.status === Loader.Error || routeLoader.status === Loader.Error
        color: Tokens.colors.bg
        textColor: Tokens.colors.text
        mutedColor: Tokens.colors.textMuted
        title: qsTranslate("common", "screenFailed")
        details: qsTranslate("common", "screenFailedHint")
        retryText: qsTranslate("common", "retry")
        onRetryRequested: {
            // The engine keeps a file that failed to build as failed: the inbox is asked for
            // under a new address; a screen built in place is simply created again.
            page.buildAttempt += 1;
            for (const loader of [inboxLoader, routeLoader]) {
                if (loader.status === Loader.Error) {
                    loader.active = false;
                    loader.active = Qt.binding(() => loader === inboxLoader ? page.routeKey === "inbox" || page.routeKey === "inbox/:id" : true);
                }
            }
        }
    }

    Component {
        id: integrationsBody
        IntegrationsPage {}
    }

    Component {
        id: tasksBody
        TasksPage {}
    }

    Component {
        id: bookingsBody
        BookingsPage {}
    }

    Component {
        id: bookingActivityBody
        BookingActivityPage {}
    }

    Component {
        id: knowledgeBody
        KnowledgePage {}
    }

    Component {
        id: knowledgeActivityBody
        KnowledgeActivityPage {}
    }

    Component {
        id: resolvedBody
        ResolvedPage {}
    }

    Component {
        id: calendarBody
        CalendarPage {}
    }

    Component {
        id: dealsBody
        DealsPage {}
    }

    Component {
        id: taskExtractionBody
        TaskExtractionPage {
            onBackRequested: Router.navigate("/settings/ai")
        }
    }

    // The dashboard so far: the summary of the first completed synchronisation.
    Component {
        id: dashboardBody
        Flickable {
            id: dashboard
            contentHeight: summary.visible ? summary.height + 2 * Tokens.space.xl : 0
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            SyncSummaryCard {
                id: summary
                x: Math.max(Tokens.space.xl, (dashboard.width - width) / 2)
                y: Tokens.space.xl
                width: Math.min(Tokens.layout.contentMaxWidth, dashboard.width - 2 * Tokens.space.xl)
                // The industry is chosen on the profile until the dashboard has its own picker.
                onIndustryRequested: Router.navigate("/profile")
                onNavigateRequested: (path) => Router.navigate(path)
            }
        }
    }
}
