import QtQuick

// A strip across the top of a window or pane for a state that lasts (offline, update ready,
// synchronising). tone as for Badge; `actionText` adds a button, `dismissText` a close button
// named by it; `progress` from 0 to 1 adds a bar along the bottom edge (negative: none).
Rectangle {
    id: banner

    property string tone: "info"
    property string iconName: {
        switch (tone) {
        case "success": return "check-circle-fill"
        case "danger": case "error": return "exclamation-circle-fill"
        case "warning": return "exclamation-triangle-fill"
        default: return "info-circle-fill"
        }
    }
    property string title
    property string text
    property string actionText
    property string dismissText
    property real progress: -1
    property bool busy: false

    signal actionTriggered()
    signal dismissed()

    implicitWidth: 640
    implicitHeight: Tokens.layout.banner
    color: Tokens.toneSoft(tone)

    Accessible.role: Accessible.AlertMessage
    Accessible.name: title.length > 0 ? title + " " + text : text

    Row {
        anchors.left: parent.left
        anchors.leftMargin: Tokens.space.md
        anchors.right: trailing.left
        anchors.rightMargin: Tokens.space.sm
        anchors.verticalCenter: parent.verticalCenter
        spacing: Tokens.space.xs

        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: banner.busy
            color: Tokens.toneColor(banner.tone)
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: banner.busy ? "" : banner.iconName
            color: Tokens.toneColor(banner.tone)
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            variant: "label"
            text: banner.title
            visible: text.length > 0
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - x)
            tone: "muted"
            text: banner.text
            visible: text.length > 0
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: Tokens.space.xs
        anchors.verticalCenter: parent.verticalCenter
        spacing: Tokens.space.xxs

        Button {
            anchors.verticalCenter: parent.verticalCenter
            kind: "secondary"
            size: "small"
            text: banner.actionText
            visible: text.length > 0
            onClicked: banner.actionTriggered()
        }
        IconButton {
            anchors.verticalCenter: parent.verticalCenter
            size: "small"
            iconName: "x-lg"
            text: banner.dismissText
            visible: text.length > 0
            onClicked: banner.dismissed()
        }
    }

    Rectangle {
        readonly property color line: Tokens.toneColor(banner.tone)

        width: parent.width
        height: 1
        y: parent.height - 1
        color: Qt.rgba(line.r, line.g, line.b, 0.2)
    }

    Rectangle {
        y: parent.height - 2
        height: 2
        width: parent.width * Math.max(0, Math.min(1, banner.progress))
        color: Tokens.toneColor(banner.tone)
        visible: banner.progress >= 0

        Behavior on width {
            NumberAnimation { duration: Tokens.motion.medium; easing.type: Tokens.motion.easing }
        }
    }
}
