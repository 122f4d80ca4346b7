pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The calendar screen: the toolbar (back, period, today, view tabs, booking links, new),
// the sidebar (mini calendar and "Mine kalendere"), the shown view, the hint bar, and the
// create form and event panel over it. Texts are Danish in every language.
FocusScope {
    id: page
    objectName: "calendarPage"

    function tr(key: string): string {
        return qsTranslate("calendar", key);
    }
    // Once a popup has given focus back to where it came from, the page takes the keys again.
    Timer {
        id: refocusLater
        interval: 0
        onTriggered: page.forceActiveFocus()
    }

    Component.onCompleted: {
        Calendar.enter();
        page.forceActiveFocus();
    }
    Component.onDestruction: Calendar.leave()

    Keys.onPressed: (event) => {
        const focused = Window.activeFocusItem;
        const inField = focused !== null && focused !== undefined && ("cursorPosition" in focused);
        if (Calendar.handleKey(event.key, event.modifiers, inField))
            event.accepted = true;
    }

    Connections {
        target: Calendar
        function onCreateRequested() { createDialog.open() }
        function onCreated() { createDialog.close() }
        function onCreateFailed(message: string) { alert.show(message) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Back, the period and its arrows, today, the view tabs, the bookings and "Ny".
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Tokens.colors.surface
            Divider { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }

            RowLayout {
                anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                spacing: Tokens.space.xs

                Button {
                    objectName: "calendarBack"
                    iconName: "arrow-left"
                    kind: "ghost"
                    text: page.tr("back")
                    onClicked: Calendar.navigate("/dashboard")
                }
                IconButton {
                    objectName: "calendarPrevious"
                    iconName: "chevron-left"
                    ToolTip.text: page.tr("previous")
                    Accessible.name: page.tr("previous")
                    enabled: Calendar.view !== "agenda"
                    onClicked: Calendar.previous()
                }
                IconButton {
                    objectName: "calendarNext"
                    iconName: "chevron-right"
                    ToolTip.text: page.tr("next")
                    Accessible.name: page.tr("next")
                    enabled: Calendar.view !== "agenda"
                    onClicked: Calendar.next()
                }
                Label {
                    objectName: "calendarHeader"
                    text: Calendar.header
                    variant: "subtitle"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Button {
                    objectName: "calendarToday"
                    text: page.tr("today")
                    onClicked: Calendar.goToday()
                }
                Item { Layout.fillWidth: true }
                Row {
                    spacing: Tokens.space.xxs
                    Accessible.role: Accessible.PageTabList
                    Repeater {
                        model: ["day", "week", "month", "agenda"]
                        delegate: Button {
                            required property string modelData
                            required property int index
                            objectName: "calendarView-" + modelData
                            kind: Calendar.view === modelData ? "primary" : "ghost"
                            text: page.tr("views." + modelData)
                            Accessible.role: Accessible.PageTab
                            Accessible.name: text + " (" + (index + 1) + ")"
                            ToolTip.text: String(index + 1)
                            ToolTip.visible: hovered
                            onClicked: Calendar.view = modelData
                        }
                    }
                }
                Button {
                    objectName: "calendarBookings"
                    iconName: "calendar-event"
                    text: page.tr("bookingLinks")
                    onClicked: Calendar.navigate("/bookings")
                }
                Button {
                    objectName: "calendarNew"
                    kind: "primary"
                    iconName: "plus-lg"
                    text: page.tr("new")
                    onClicked: Calendar.openCreate()
                }
            }
        }

        Banner {
            objectName: "calendarNoCalendar"
            Layout.fillWidth: true
            visible: Calendar.noCalendar
            tone: "warning"
            text: page.tr("banner.text")
            actionText: page.tr("banner.connect")
            onActionTriggered: Calendar.navigate("/integrations")
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            CalendarSidebar {
                Layout.preferredWidth: 232
                Layout.fillHeight: true
            }
            Divider { Layout.fillHeight: true; implicitWidth: 1 }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                CalendarTimeGrid {
                    anchors.fill: parent
                    visible: Calendar.view === "day" || Calendar.view === "week"
                }
                CalendarMonthView {
                    anchors.fill: parent
                    visible: Calendar.view === "month"
                }
                CalendarAgendaView {
                    anchors.fill: parent
                    visible: Calendar.view === "agenda"
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: Calendar.loading && Calendar.eventCount === 0
                }
            }
        }

        // The keys, while no panel is open.
        Rectangle {
            objectName: "calendarHints"
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            visible: !Calendar.panelOpen
            color: Tokens.colors.surfaceAlt
            Row {
                anchors.centerIn: parent
                spacing: Tokens.space.lg
                Repeater {
                    model: [["⌘N", "hints.new"], ["⌘T", "hints.today"], ["←→", "hints.navigate"], ["1-4", "hints.view"]]
                    delegate: Row {
                        id: hint
                        required property var modelData
                        spacing: Tokens.space.xxs
                        Badge { text: hint.modelData[0] }
                        Label { text: page.tr(hint.modelData[1]); variant: "small"; tone: "muted" }
                    }
                }
            }
        }
    }

    // Keys keep working once a dialog or the panel is gone.
    CalendarCreateDialog {
        id: createDialog
        onClosed: refocusLater.restart()
    }

    CalendarEventPanel {
        id: panel
    }
    Connections {
        target: panel
        function onClosed() { refocusLater.restart() }
    }

    Dialog {
        id: alert
        objectName: "calendarAlert"
        property string message
        function show(text: string) {
            alert.message = text;
            alert.open();
        }
        title: page.tr("form.title")
        closeText: page.tr("panel.close")
        onClosed: createDialog.visible ? createDialog.forceActiveFocus() : refocusLater.restart()
        Label {
            objectName: "calendarAlertText"
            width: parent.width
            text: alert.message
            wrapMode: Text.Wrap
        }
        actions: [
            Button {
                kind: "primary"
                text: page.tr("ok")
                onClicked: alert.close()
            }
        ]
    }
}
