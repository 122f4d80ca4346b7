pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The day and week views: day headers, the all-day row, and 24 hour rows with the
// events in lanes, the current-time line, a click on an hour to create, and dragging an
// event's body (move) or its top or bottom edge (resize) with a preview of the new time.
Item {
    id: grid

    readonly property int gutter: 56
    readonly property int hourHeight: 48
    readonly property real dayHeight: hourHeight * 24
    readonly property int columnCount: Math.max(1, Calendar.columns.length)
    readonly property real columnWidth: (width - gutter) / columnCount
    readonly property int barHeight: 22
    // Where a dragged event would land, while one is dragged.
    readonly property var preview: Calendar.dragPreview

    function tr(key: string): string {
        return qsTranslate("calendar", key);
    }

    Component.onCompleted: hours.contentY = 7 * hourHeight

    // Day headers.
    Row {
        id: heads
        x: grid.gutter
        height: 40
        Repeater {
            model: Calendar.columns
            delegate: Item {
                required property var modelData
                width: grid.columnWidth
                height: heads.height
                Label {
                    anchors.centerIn: parent
                    text: parent.modelData.weekday + " " + parent.modelData.day
                    variant: parent.modelData.today ? "label" : "body"
                    color: parent.modelData.today ? Tokens.colors.accent : Tokens.colors.textMuted
                }
            }
        }
    }

    // All-day events above the hours, each bar over the days it covers.
    Item {
        id: allDay
        objectName: "calendarAllDay"
        anchors { left: parent.left; right: parent.right; top: heads.bottom }
        height: Calendar.allDayRows > 0 ? Calendar.allDayRows * (grid.barHeight + 2) + Tokens.space.xxs * 2 : 0
        Label {
            visible: allDay.height > 0
            x: Tokens.space.xxs
            y: Tokens.space.xxs
            text: grid.tr("allDay")
            variant: "caption"
            tone: "subtle"
        }
        Repeater {
            model: Calendar.allDayBars
            delegate: Rectangle {
                required property var modelData
                x: grid.gutter + modelData.column * grid.columnWidth + 2
                y: Tokens.space.xxs + modelData.row * (grid.barHeight + 2)
                width: modelData.span * grid.columnWidth - 4
                height: grid.barHeight
                radius: Tokens.radius.control
                color: Qt.alpha(modelData.color, Tokens.dark ? 0.35 : 0.18)
                border.color: modelData.color
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                Label {
                    anchors { fill: parent; leftMargin: Tokens.space.xs; rightMargin: Tokens.space.xs }
                    verticalAlignment: Text.AlignVCenter
                    text: parent.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    variant: "small"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: Calendar.select(parent.modelData.id)
                }
            }
        }
        Divider { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }
    }

    Flickable {
        id: hours
        objectName: "calendarHours"
        anchors { left: parent.left; right: parent.right; top: allDay.bottom; bottom: parent.bottom }
        contentHeight: grid.dayHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: grid.preview.id === undefined

        // Hour rows and labels; a click on an hour opens the form at that hour.
        Repeater {
            model: 24
            delegate: Item {
                id: hourRow
                required property int index
                y: index * grid.hourHeight
                width: hours.width
                height: grid.hourHeight
                Label {
                    x: Tokens.space.xs
                    y: -height / 2
                    visible: hourRow.index > 0
                    text: (hourRow.index < 10 ? "0" : "") + hourRow.index + ":00"
                    variant: "caption"
                    tone: "subtle"
                }
                Rectangle {
                    x: grid.gutter
                    width: parent.width - grid.gutter
                    height: 1
                    color: Tokens.colors.border
                }
                Repeater {
                    model: grid.columnCount
                    delegate: MouseArea {
                        required property int index
                        objectName: "calendarHourCell-" + index + "-" + hourRow.index
                        x: grid.gutter + index * grid.columnWidth
                        width: grid.columnWidth
                        height: grid.hourHeight
                        Accessible.role: Accessible.Button
                        Accessible.name: grid.tr("hourCell").arg(hourRow.index + ":00")
                        onClicked: Calendar.openCreateAt(index, hourRow.index)
                    }
                }
            }
        }

        // Column lines and today's current-time line.
        Repeater {
            model: Calendar.columns
            delegate: Item {
                required property var modelData
                required property int index
                x: grid.gutter + index * grid.columnWidth
                width: grid.columnWidth
                height: grid.dayHeight
                Rectangle { width: 1; height: parent.height; color: Tokens.colors.border }
                Rectangle {
                    objectName: "calendarNowLine"
                    visible: parent.modelData.today
                    y: Calendar.nowPosition * grid.dayHeight
                    width: parent.width
                    height: 2
                    color: Tokens.colors.danger
                }
            }
        }

        // The events of the shown days, in their lanes. One flat list whose rows (and so
        // these boxes) are reused when the period changes.
        Item {
            width: hours.width
            height: grid.dayHeight
            visible: Calendar.boxes.count > 0
            Repeater {
                model: Calendar.boxes
                delegate: CalendarEventBox {
                    readonly property real laneWidth: (grid.columnWidth - 4) / lanes
                    x: grid.gutter + column * grid.columnWidth + 2 + lane * laneWidth
                    y: begin * grid.dayHeight
                    width: laneWidth - 2
                    height: Math.max(extent * grid.dayHeight - 2, 14)
                    dragSurface: hours.contentItem
                    gutter: grid.gutter
                    columnWidth: grid.columnWidth
                    dayHeight: grid.dayHeight
                }
            }
        }

        // Where a dragged event lands.
        Rectangle {
            objectName: "calendarDragPreview"
            visible: grid.preview.id !== undefined
            x: grid.gutter + (grid.preview.column ?? 0) * grid.columnWidth + 2
            y: (grid.preview.top ?? 0) * grid.dayHeight
            width: grid.columnWidth - 4
            height: (grid.preview.height ?? 0) * grid.dayHeight
            radius: Tokens.radius.control
            color: Qt.alpha(Tokens.colors.accent, 0.18)
            border.color: Tokens.colors.accent
            border.width: 2
            Label {
                x: Tokens.space.xxs
                y: 2
                text: grid.preview.time ?? ""
                variant: "caption"
                color: Tokens.colors.accent
            }
        }
    }
}
