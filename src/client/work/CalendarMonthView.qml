pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The month: 6 × 7 days from the Monday on or before the first, two events a day and
// "+{n} mere"; a day opens the day view.
Item {
    id: month

    function tr(key: string): string {
        return qsTranslate("calendar", key);
    }

    Row {
        id: heads
        width: parent.width
        height: 32
        Repeater {
            model: ["mon", "tue", "wed", "thu", "fri", "sat", "sun"]
            delegate: Label {
                required property string modelData
                width: month.width / 7
                height: heads.height
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: month.tr("weekdays." + modelData)
                variant: "label"
                tone: "muted"
            }
        }
    }

    Grid {
        objectName: "calendarMonthGrid"
        anchors { left: parent.left; right: parent.right; top: heads.bottom; bottom: parent.bottom }
        columns: 7
        Repeater {
            model: Calendar.monthCells
            delegate: Rectangle {
                id: cell
                required property var modelData
                objectName: "calendarMonthDay-" + modelData.date
                width: month.width / 7
                height: (month.height - heads.height) / 6
                color: modelData.inMonth ? Tokens.colors.surface : Tokens.colors.bg
                border.color: Tokens.colors.border
                border.width: 1
                Accessible.role: Accessible.Button
                Accessible.name: modelData.date

                MouseArea {
                    anchors.fill: parent
                    onClicked: Calendar.openDay(cell.modelData.date)
                }
                Column {
                    anchors { fill: parent; margins: Tokens.space.xxs }
                    spacing: 2
                    Rectangle {
                        width: 22
                        height: 22
                        radius: 11
                        color: cell.modelData.today ? Tokens.colors.accent : "transparent"
                        Label {
                            anchors.centerIn: parent
                            text: cell.modelData.day
                            variant: "small"
                            color: cell.modelData.today ? Tokens.colors.textOnAccent
                                 : cell.modelData.inMonth ? Tokens.colors.text : Tokens.colors.textSubtle
                        }
                    }
                    Repeater {
                        model: cell.modelData.events
                        delegate: Rectangle {
                            required property var modelData
                            width: cell.width - Tokens.space.xs
                            height: 18
                            radius: 4
                            color: Qt.alpha(modelData.color, Tokens.dark ? 0.35 : 0.18)
                            Label {
                                anchors { fill: parent; leftMargin: 4; rightMargin: 4 }
                                verticalAlignment: Text.AlignVCenter
                                text: parent.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                variant: "caption"
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: Calendar.select(parent.modelData.id)
                            }
                        }
                    }
                    Label {
                        visible: cell.modelData.more !== ""
                        text: cell.modelData.more
                        variant: "caption"
                        tone: "muted"
                    }
                }
            }
        }
    }
}
