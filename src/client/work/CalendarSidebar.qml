pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The mini calendar (its own month arrows; a day opens the day view) and "Mine kalendere".
Rectangle {
    id: side
    color: Tokens.colors.surface

    function tr(key: string): string {
        return qsTranslate("calendar", key);
    }

    ColumnLayout {
        anchors { fill: parent; margins: Tokens.space.md }
        spacing: Tokens.space.md

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                objectName: "calendarMiniTitle"
                text: Calendar.miniTitle
                variant: "label"
            }
            IconButton {
                iconName: "chevron-left"
                size: "small"
                Accessible.name: side.tr("previous")
                onClicked: Calendar.miniStep(-1)
            }
            IconButton {
                iconName: "chevron-right"
                size: "small"
                Accessible.name: side.tr("next")
                onClicked: Calendar.miniStep(1)
            }
        }

        Grid {
            id: mini
            objectName: "calendarMini"
            columns: 7
            Layout.fillWidth: true
            readonly property real cell: Math.floor(width / 7)
            Repeater {
                model: ["mon", "tue", "wed", "thu", "fri", "sat", "sun"]
                delegate: Label {
                    required property string modelData
                    width: mini.cell
                    horizontalAlignment: Text.AlignHCenter
                    text: side.tr("initials." + modelData)
                    variant: "caption"
                    tone: "subtle"
                }
            }
            Repeater {
                model: Calendar.miniDays
                delegate: Rectangle {
                    id: dayCell
                    required property var modelData
                    width: mini.cell
                    height: mini.cell
                    radius: width / 2
                    color: modelData.selected ? Tokens.colors.accentSoft : dayArea.containsMouse ? Tokens.colors.surfaceAlt : "transparent"
                    border.width: modelData.today ? 1 : 0
                    border.color: Tokens.colors.accent
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.date
                    Label {
                        anchors.centerIn: parent
                        text: dayCell.modelData.day
                        variant: "small"
                        tone: dayCell.modelData.inMonth ? "default" : "subtle"
                    }
                    MouseArea {
                        id: dayArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: Calendar.openDay(dayCell.modelData.date)
                    }
                }
            }
        }

        Label {
            text: side.tr("myCalendars")
            variant: "label"
            tone: "muted"
        }
        Repeater {
            model: Calendar.calendars
            delegate: CheckBox {
                required property var modelData
                objectName: "calendarToggle-" + modelData.key
                Layout.fillWidth: true
                text: modelData.name
                checked: modelData.selected
                onToggled: Calendar.toggleCalendar(modelData.key)
                Rectangle {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    width: 10
                    height: 10
                    radius: 5
                    color: parent.modelData.color
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
