pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The next 30 days by local day, each event with its times, title, place and attendees.
Item {
    id: agenda

    function tr(key: string): string {
        return qsTranslate("calendar", key);
    }

    EmptyState {
        objectName: "calendarAgendaEmpty"
        anchors.centerIn: parent
        visible: Calendar.agenda.length === 0 && !Calendar.loading
        iconName: "calendar"
        title: agenda.tr("agendaEmpty.title")
        text: agenda.tr("agendaEmpty.hint")
        actionText: agenda.tr("agendaEmpty.create")
        onActionTriggered: Calendar.openCreate()
    }

    ListView {
        objectName: "calendarAgenda"
        anchors { fill: parent; margins: Tokens.space.md }
        clip: true
        spacing: Tokens.space.md
        model: Calendar.agenda
        delegate: Column {
            id: group
            required property var modelData
            width: ListView.view.width
            spacing: Tokens.space.xxs
            Row {
                spacing: Tokens.space.xs
                Label { text: group.modelData.heading; variant: "label" }
                Badge {
                    visible: group.modelData.today
                    text: agenda.tr("today")
                    tone: "accent"
                }
            }
            Repeater {
                model: group.modelData.events
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    width: group.width
                    height: 52
                    radius: Tokens.radius.card
                    color: rowArea.containsMouse ? Tokens.colors.surfaceAlt : Tokens.colors.surface
                    border.color: Tokens.colors.border
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title + ", " + modelData.time
                    Rectangle { width: 4; height: parent.height - 12; y: 6; x: 6; radius: 2; color: row.modelData.color }
                    Column {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28
                        Row {
                            spacing: Tokens.space.sm
                            Label { text: row.modelData.time; variant: "small"; tone: "muted" }
                            Label { text: row.modelData.title; textFormat: Text.PlainText; variant: "label" }
                        }
                        Label {
                            width: parent.width
                            text: [row.modelData.location, row.modelData.attendeesText].filter(t => t !== "").join(" · ")
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            variant: "small"
                            tone: "subtle"
                        }
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: Calendar.select(row.modelData.id)
                    }
                }
            }
        }
    }
}
