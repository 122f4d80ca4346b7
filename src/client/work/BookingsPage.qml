pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The Bookings screen: counts, the booking assistant's switches, the weekly availability
// editor, the link cards and the upcoming meetings; the link form and the delete
// confirmation over it. Texts are Danish in every language.
Item {
    id: page
    objectName: "bookingsPage"

    function tr(key: string): string {
        return qsTranslate("bookings", key);
    }

    Component.onCompleted: Bookings.enter()
    Component.onDestruction: Bookings.leave()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: body.implicitHeight + 2 * Tokens.space.xl
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: body
            x: Math.max(Tokens.space.xl, (scroller.width - width) / 2)
            y: Tokens.space.xl
            width: Math.min(Tokens.layout.contentMaxWidth, scroller.width - 2 * Tokens.space.xl)
            spacing: Tokens.space.lg

            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "bookingsBack"
                    kind: "ghost"
                    iconName: "arrow-left"
                    text: page.tr("back")
                    onClicked: Bookings.back()
                }
                Label {
                    Layout.fillWidth: true
                    text: page.tr("subtitle")
                    tone: "muted"
                }
                Button {
                    objectName: "bookingsCreate"
                    kind: "primary"
                    iconName: "plus-lg"
                    text: page.tr("empty.create")
                    onClicked: Bookings.openCreate()
                }
            }

            // The counts.
            RowLayout {
                Layout.fillWidth: true
                spacing: Tokens.space.md
                Repeater {
                    model: [["stats.links", Bookings.links.length], ["stats.active", Bookings.activeCount],
                            ["stats.upcoming", Bookings.upcoming.length]]
                    delegate: Card {
                        id: stat
                        required property var modelData
                        Layout.fillWidth: true
                        Accessible.name: page.tr(modelData[0]) + ": " + modelData[1]
                        Column {
                            Label { text: String(stat.modelData[1]); variant: "title" }
                            Label { text: page.tr(stat.modelData[0]); tone: "muted"; variant: "small" }
                        }
                    }
                }
            }

            // The booking assistant's switches.
            Card {
                objectName: "bookingsAssistant"
                Layout.fillWidth: true
                visible: Bookings.assistantOn
                ColumnLayout {
                    width: parent.width
                    spacing: Tokens.space.sm
                    Label { text: page.tr("assistant.title"); variant: "subtitle" }
                    Repeater {
                        model: [["suggest", "assistant.suggest", "assistant.suggestHint"],
                                ["reminders", "assistant.reminders", "assistant.remindersHint"]]
                        delegate: RowLayout {
                            id: switchRow
                            required property var modelData
                            Layout.fillWidth: true
                            Column {
                                Layout.fillWidth: true
                                Label { text: page.tr(switchRow.modelData[1]); variant: "label" }
                                Label { text: page.tr(switchRow.modelData[2]); variant: "small"; tone: "muted" }
                            }
                            Switch {
                                objectName: "bookingsSwitch-" + switchRow.modelData[0]
                                Accessible.name: page.tr(switchRow.modelData[1])
                                enabled: !Bookings.savingSwitches
                                checked: switchRow.modelData[0] === "suggest" ? Bookings.autoSuggest : Bookings.reminders
                                onToggled: {
                                    if (switchRow.modelData[0] === "suggest")
                                        Bookings.autoSuggest = checked;
                                    else
                                        Bookings.reminders = checked;
                                }
                            }
                        }
                    }
                }
            }

            // The weekly availability of the first link.
            Card {
                objectName: "bookingsAvailability"
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: Tokens.space.sm
                    RowLayout {
                        Layout.fillWidth: true
                        Column {
                            Layout.fillWidth: true
                            Label { text: page.tr("availability.title"); variant: "subtitle" }
                            Label { text: page.tr("availability.hint"); variant: "small"; tone: "muted" }
                        }
                        IconButton {
                            objectName: "bookingsEditorToggle"
                            iconName: Bookings.editorOpen ? "chevron-up" : "chevron-down"
                            Accessible.name: page.tr("availability.title")
                            onClicked: Bookings.toggleEditor()
                        }
                    }
                    Row {
                        visible: Bookings.editorOpen
                        spacing: Tokens.space.xs
                        Repeater {
                            model: Bookings.presets
                            delegate: Button {
                                required property var modelData
                                required property int index
                                objectName: "bookingsPreset-" + index
                                kind: modelData.active ? "primary" : "secondary"
                                text: modelData.label
                                onClicked: Bookings.applyPreset(index)
                            }
                        }
                    }
                    Repeater {
                        model: Bookings.editorOpen ? Bookings.week : []
                        delegate: RowLayout {
                            id: dayRow
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: Tokens.space.sm
                            Switch {
                                objectName: "bookingsDay-" + dayRow.modelData.day
                                Accessible.name: dayRow.modelData.name
                                checked: dayRow.modelData.enabled
                                onToggled: Bookings.toggleDay(dayRow.modelData.day)
                            }
                            Label { text: dayRow.modelData.name; Layout.preferredWidth: 90 }
                            Label { visible: dayRow.modelData.off; text: page.tr("availability.off"); tone: "subtle" }
                            Button {
                                objectName: "bookingsStart-" + dayRow.modelData.day
                                visible: dayRow.modelData.enabled
                                size: "small"
                                text: dayRow.modelData.start
                                onClicked: Bookings.stepStart(dayRow.modelData.day)
                            }
                            Label { visible: dayRow.modelData.enabled; text: "–" }
                            Button {
                                objectName: "bookingsEnd-" + dayRow.modelData.day
                                visible: dayRow.modelData.enabled
                                size: "small"
                                text: dayRow.modelData.end
                                onClicked: Bookings.stepEnd(dayRow.modelData.day)
                            }
                            Label {
                                visible: dayRow.modelData.enabled
                                text: dayRow.modelData.hours
                                tone: "muted"
                                variant: "small"
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                    Label {
                        visible: Bookings.editorOpen && Bookings.links.length === 0
                        text: page.tr("availability.noLink")
                        tone: "warning"
                    }
                    Button {
                        objectName: "bookingsSaveAvailability"
                        visible: Bookings.editorOpen
                        kind: "primary"
                        enabled: Bookings.links.length > 0
                        text: page.tr("availability.save")
                        onClicked: Bookings.saveAvailability()
                    }
                }
            }

            Label { text: page.tr("links.title"); variant: "subtitle" }
            EmptyState {
                objectName: "bookingsEmpty"
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                visible: Bookings.links.length === 0 && !Bookings.loading
                iconName: "calendar-event"
                title: page.tr("empty.title")
                text: page.tr("empty.hint")
                actionText: page.tr("empty.create")
                onActionTriggered: Bookings.openCreate()
            }
            Repeater {
                model: Bookings.links
                delegate: Card {
                    id: card
                    required property var modelData
                    objectName: "bookingsLink-" + modelData.id
                    Layout.fillWidth: true
                    property bool marked: Bookings.highlightedId === modelData.id
                    Component.onCompleted: {
                        if (marked)
                            scroller.contentY = Math.max(0, Math.min(card.y, scroller.contentHeight - scroller.height));
                    }
                    ColumnLayout {
                        width: parent.width
                        spacing: Tokens.space.xxs
                        // The link the activity screen opened this screen for.
                        Rectangle {
                            objectName: "bookingsLinkMark-" + card.modelData.id
                            Layout.fillWidth: true
                            implicitHeight: 3
                            radius: 2
                            visible: card.marked
                            color: Tokens.colors.accent
                        }
                        RowLayout {
                            Label { text: card.modelData.name; textFormat: Text.PlainText; variant: "label" }
                            Badge { text: card.modelData.length }
                            Badge {
                                text: card.modelData.active ? page.tr("links.active") : page.tr("links.inactive")
                                tone: card.modelData.active ? "success" : "neutral"
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: card.modelData.description !== ""
                            text: card.modelData.description
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: "muted"
                        }
                        Label {
                            visible: card.modelData.location !== ""
                            text: card.modelData.location
                            textFormat: Text.PlainText
                            variant: "small"
                            tone: "subtle"
                        }
                        Label {
                            objectName: "bookingsLinkPath-" + card.modelData.id
                            text: card.modelData.path
                            textFormat: Text.PlainText
                            variant: "small"
                            tone: "subtle"
                        }
                        Row {
                            spacing: Tokens.space.xs
                            Button {
                                objectName: "bookingsCopy-" + card.modelData.id
                                size: "small"
                                text: card.modelData.copied ? page.tr("links.copied") : page.tr("links.copy")
                                onClicked: Bookings.copyLink(card.modelData.id)
                            }
                            Button {
                                size: "small"
                                visible: card.modelData.canOpen
                                text: page.tr("links.open")
                                onClicked: Bookings.openLink(card.modelData.id)
                            }
                            Button {
                                objectName: "bookingsEdit-" + card.modelData.id
                                size: "small"
                                text: page.tr("links.edit")
                                onClicked: Bookings.openEdit(card.modelData.id)
                            }
                            Button {
                                objectName: "bookingsDelete-" + card.modelData.id
                                size: "small"
                                kind: "danger"
                                enabled: !card.modelData.deleting
                                text: card.modelData.deleting ? page.tr("links.deleting") : page.tr("links.delete")
                                onClicked: {
                                    confirm.linkId = card.modelData.id;
                                    confirm.linkName = card.modelData.name;
                                    confirm.open();
                                }
                            }
                        }
                    }
                }
            }

            Label { text: page.tr("upcoming.title"); variant: "subtitle" }
            EmptyState {
                Layout.fillWidth: true
                Layout.preferredHeight: 160
                visible: Bookings.upcoming.length === 0 && !Bookings.loading
                iconName: "calendar"
                title: page.tr("upcoming.empty")
                text: page.tr("upcoming.emptyHint")
            }
            Repeater {
                model: Bookings.upcoming
                delegate: Rectangle {
                    id: meeting
                    required property var modelData
                    objectName: "bookingsMeeting-" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: 56
                    radius: Tokens.radius.card
                    color: Tokens.colors.surface
                    border.color: Tokens.colors.border
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.guestName + ", " + modelData.date + " " + modelData.time
                    RowLayout {
                        anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                        Column {
                            Layout.preferredWidth: 120
                            Label { text: meeting.modelData.date; variant: "label" }
                            Label { text: meeting.modelData.time; variant: "small"; tone: "muted" }
                        }
                        Column {
                            Layout.fillWidth: true
                            Label { text: meeting.modelData.guestName; textFormat: Text.PlainText }
                            Label {
                                text: meeting.modelData.guestEmail + " · " + meeting.modelData.linkName
                                textFormat: Text.PlainText
                                variant: "small"
                                tone: "subtle"
                            }
                        }
                        Badge { text: meeting.modelData.status; tone: "success" }
                    }
                }
            }
        }
    }

    BookingLinkDialog {}

    Dialog {
        id: confirm
        objectName: "bookingsDeleteConfirm"
        property string linkId
        property string linkName
        title: page.tr("links.confirm").arg(confirm.linkName)
        closeText: page.tr("links.cancel")
        Label {
            width: parent.width
            text: page.tr("links.confirmHint")
            wrapMode: Text.Wrap
        }
        actions: [
            Button {
                text: page.tr("links.cancel")
                onClicked: confirm.close()
            },
            Button {
                objectName: "bookingsDeleteConfirmButton"
                kind: "danger"
                text: page.tr("links.delete")
                onClicked: {
                    confirm.close();
                    Bookings.deleteLink(confirm.linkId);
                }
            }
        ]
    }
}
