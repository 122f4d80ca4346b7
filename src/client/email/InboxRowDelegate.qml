import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Frame
import Velko.Email

// One row of the list: sender, badges, date and priority; subject; preview. A thread's row
// carries its expand button; an expanded thread's other members follow indented.
Rectangle {
    id: row

    required property int index
    required property string emailId
    required property string threadId
    required property bool isMember
    required property string sender
    required property string subject
    required property string preview
    required property string dateLabel
    required property bool isRead
    required property bool showDraft
    required property bool showSent
    required property string meetingBadge
    required property string meetingTone
    required property string meetingTooltip
    required property bool highPriority
    required property int emailCount
    required property bool expandable
    required property bool expanded
    required property bool selected
    required property bool current

    readonly property string language: Language.language
    function tr(key: string): string {
        row.language;
        return qsTranslate("inbox", key);
    }

    // A pooled row keeps its last mail's values until it is reused: it must not answer to
    // that mail's name, for tests or for assistive technology.
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false

    objectName: pooled ? "" : "inboxRow_" + emailId
    Accessible.role: Accessible.ListItem
    Accessible.ignored: pooled
    Accessible.name: sender + ", " + (subject === "" ? tr("noSubject") : subject) + ", " + dateLabel
    height: Tokens.layout.mailRow + (isMember ? -8 : 12)
    color: selected ? Tokens.colors.accentSoft : hover.containsMouse ? Tokens.colors.surfaceAlt : "transparent"

    Rectangle {
        // The keyboard cursor.
        visible: row.current && !row.selected
        anchors.fill: parent
        color: "transparent"
        border.width: 2
        border.color: Tokens.colors.focusRing
        radius: Tokens.radius.control
    }
    Rectangle {
        visible: !row.isRead
        width: 3
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        color: Tokens.colors.accent
    }

    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                menu.popup();
            else
                Inbox.activateRow(row.index);
        }
    }

    ColumnLayout {
        anchors {
            fill: parent
            leftMargin: Tokens.space.md + (row.isMember ? Tokens.space.lg : 0)
            rightMargin: Tokens.space.md
            topMargin: Tokens.space.xs
            bottomMargin: Tokens.space.xs
        }
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xxs
            Label {
                Layout.fillWidth: true
                text: row.sender
                variant: row.isRead ? "body" : "bodyStrong"
            }
            Badge { visible: row.meetingBadge !== ""; text: row.meetingBadge; tone: row.meetingTone; compact: true
                ToolTip.visible: meetingHover.hovered && row.meetingTooltip !== ""; ToolTip.text: row.meetingTooltip
                HoverHandler { id: meetingHover } }
            Badge { visible: row.showDraft; text: row.tr("draft"); tone: "warning"; compact: true }
            Badge { visible: row.showSent; text: row.tr("sent"); tone: "success"; compact: true }
            Icon {
                visible: row.highPriority
                name: "exclamation-circle-fill"
                color: Tokens.colors.danger
                ToolTip.visible: priorityHover.hovered
                ToolTip.text: row.tr("highPriority")
                HoverHandler { id: priorityHover }
            }
            Label { text: row.dateLabel; variant: "small"; tone: "subtle" }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xxs
            Label {
                Layout.fillWidth: true
                text: row.subject === "" ? row.tr("noSubject") : row.subject
                variant: row.isRead ? "body" : "bodyStrong"
                tone: row.isRead ? "muted" : "default"
            }
            // The thread's expand button with its count.
            Rectangle {
                objectName: row.pooled ? "" : "inboxExpand_" + row.threadId
                visible: row.expandable
                implicitWidth: countText.implicitWidth + 20
                implicitHeight: 18
                radius: 9
                color: row.expanded ? Tokens.colors.accentSoft : Tokens.colors.surfaceAlt
                Row {
                    anchors.centerIn: parent
                    spacing: 2
                    Label { id: countText; text: row.emailCount; variant: "caption"; tone: "muted" }
                    Icon { name: row.expanded ? "chevron-up" : "chevron-down"; size: 10; color: Tokens.colors.textMuted
                           anchors.verticalCenter: parent.verticalCenter }
                }
                ToolTip.visible: expandHover.hovered
                ToolTip.text: row.expanded ? row.tr("hideThread") : row.tr("showThread")
                HoverHandler { id: expandHover }
                TapHandler { onTapped: Inbox.toggleThread(row.threadId) }
            }
        }
        Label {
            Layout.fillWidth: true
            visible: !row.isMember || row.preview !== ""
            text: row.preview
            variant: "small"
            tone: "subtle"
        }
    }

    // Hover actions.
    Row {
        visible: hover.containsMouse
        anchors { right: parent.right; rightMargin: Tokens.space.xs; bottom: parent.bottom; bottomMargin: Tokens.space.xxs }
        spacing: 2
        IconButton { iconName: "archive"; size: "small"; ToolTip.text: row.tr("archive"); onClicked: Inbox.archive(row.emailId) }
        IconButton { iconName: "clock"; size: "small"; ToolTip.text: row.tr("snooze"); onClicked: Toasts.info(row.tr("snoozeSoon")) }
        IconButton { iconName: "trash"; size: "small"; tone: "danger"; ToolTip.text: row.tr("delete"); onClicked: Inbox.remove(row.emailId) }
    }

    Menu {
        id: menu
        MenuItem { text: row.tr("reply"); iconName: "reply"; onTriggered: Inbox.activateRow(row.index) }
        MenuItem { text: row.tr("forward"); iconName: "forward"
            onTriggered: { Inbox.activateRow(row.index); ReadingPane.openForward(); } }
        MenuSeparator {}
        MenuItem { text: row.tr("archive"); iconName: "archive"; onTriggered: Inbox.archive(row.emailId) }
        MenuItem { text: row.tr("snooze"); iconName: "clock"; onTriggered: Toasts.info(row.tr("snoozeSoon")) }
        MenuItem { text: row.tr("markUnread"); iconName: "envelope"; onTriggered: Toasts.info(row.tr("unreadSoon")) }
        MenuSeparator {}
        MenuItem { text: row.tr("delete"); iconName: "trash"; danger: true; onTriggered: Inbox.remove(row.emailId) }
    }
}
