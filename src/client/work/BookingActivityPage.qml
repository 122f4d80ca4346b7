pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// How much each booking link is used: totals, the two orders, and each link opening the
// Bookings screen at that link.
Item {
    id: page
    objectName: "bookingActivityPage"

    readonly property string language: Language.language
    function tr(key: string): string {
        page.language; // texts follow the language
        return qsTranslate("bookingActivity", key);
    }

    Component.onCompleted: BookingActivity.load()

    ColumnLayout {
        x: Math.max(Tokens.space.xl, (page.width - width) / 2)
        y: Tokens.space.xl
        width: Math.min(Tokens.layout.contentMaxWidth, page.width - 2 * Tokens.space.xl)
        height: page.height - 2 * Tokens.space.xl
        spacing: Tokens.space.md

        RowLayout {
            Layout.fillWidth: true
            Button {
                kind: "ghost"
                iconName: "arrow-left"
                text: page.tr("back")
                onClicked: BookingActivity.back()
            }
            Column {
                Layout.fillWidth: true
                Label { text: page.tr("title"); variant: "subtitle" }
                Label { text: page.tr("subtitle"); tone: "muted"; variant: "small" }
            }
            Repeater {
                model: ["most", "recent"]
                delegate: Button {
                    required property string modelData
                    objectName: "bookingActivitySort-" + modelData
                    kind: BookingActivity.sort === modelData ? "primary" : "secondary"
                    text: page.tr("sort." + modelData)
                    onClicked: BookingActivity.sort = modelData
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.md
            Repeater {
                model: [["totals.links", BookingActivity.linkCount], ["totals.bookings", BookingActivity.bookingCount],
                        ["totals.active", BookingActivity.activeCount]]
                delegate: Card {
                    id: total
                    required property var modelData
                    Layout.fillWidth: true
                    Accessible.name: page.tr(modelData[0]) + ": " + modelData[1]
                    Column {
                        Label { text: String(total.modelData[1]); variant: "title" }
                        Label { text: page.tr(total.modelData[0]); tone: "muted"; variant: "small" }
                    }
                }
            }
        }
        EmptyState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: BookingActivity.rows.length === 0 && !BookingActivity.loading
            iconName: "calendar-event"
            title: page.tr("empty.title")
            text: page.tr("empty.hint")
            actionText: page.tr("empty.action")
            onActionTriggered: BookingActivity.open("")
        }
        ListView {
            objectName: "bookingActivityList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: BookingActivity.rows.length > 0
            clip: true
            spacing: Tokens.space.xs
            model: BookingActivity.rows
            delegate: Rectangle {
                id: row
                required property var modelData
                objectName: "bookingActivityRow-" + modelData.id
                width: ListView.view.width
                height: 56
                radius: Tokens.radius.card
                color: rowArea.containsMouse ? Tokens.colors.surfaceAlt : Tokens.colors.surface
                border.color: Tokens.colors.border
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name + ", " + page.tr(modelData.bookings === 1 ? "countOne" : "count").arg(modelData.bookings)
                Accessible.onPressAction: BookingActivity.open(row.modelData.id)
                Keys.onReturnPressed: BookingActivity.open(row.modelData.id)
                Keys.onSpacePressed: BookingActivity.open(row.modelData.id)
                FocusRing { visible: row.activeFocus; inset: true; baseRadius: Tokens.radius.card }
                RowLayout {
                    anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                    Column {
                        Layout.fillWidth: true
                        Row {
                            spacing: Tokens.space.xs
                            Label { text: row.modelData.name; textFormat: Text.PlainText; variant: "label" }
                            Badge {
                                text: row.modelData.active ? page.tr("active") : page.tr("inactive")
                                tone: row.modelData.active ? "success" : "neutral"
                            }
                        }
                        Label { text: row.modelData.length + " · " + row.modelData.created; variant: "small"; tone: "subtle" }
                    }
                    Label { text: page.tr(row.modelData.bookings === 1 ? "countOne" : "count").arg(row.modelData.bookings); variant: "label" }
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: BookingActivity.open(row.modelData.id)
                }
            }
        }
    }
}
