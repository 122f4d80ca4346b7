import QtQuick

// A short notice in the corner of the window. tone: "success", "error" (or "danger"),
// "warning", "info". `actionText` adds an action button; the close button is named by
// `closeText` and shown while `dismissible`. The toast service decides when it goes.
Rectangle {
    id: toast

    property string tone: "info"
    property string title
    property string message
    property string actionText
    property string closeText
    property bool dismissible: true

    signal actionTriggered()
    signal closeRequested()

    readonly property string iconName: {
        switch (tone) {
        case "success": return "check-circle-fill"
        case "error": case "danger": return "x-circle-fill"
        case "warning": return "exclamation-triangle-fill"
        default: return "info-circle-fill"
        }
    }

    implicitWidth: Tokens.layout.toastWidth
    implicitHeight: Math.max(48, content.implicitHeight + 2 * Tokens.space.sm)
    radius: Tokens.radius.card
    color: Tokens.colors.popover
    border.width: 1
    border.color: Tokens.colors.border

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message.length > 0 ? title + ". " + message : title

    Shadow {
        z: -1
        spec: Tokens.elevation.toast
        cornerRadius: Tokens.radius.card
    }

    Icon {
        id: mark
        x: Tokens.space.sm
        y: Tokens.space.sm + 2
        name: toast.iconName
        color: Tokens.toneColor(toast.tone)
    }

    Column {
        id: content
        x: mark.x + mark.width + Tokens.space.sm - 2
        y: Tokens.space.sm
        width: (closeButton.visible ? closeButton.x - Tokens.space.xs : toast.width - Tokens.space.sm) - x
        spacing: 2

        Label {
            width: parent.width
            variant: "label"
            text: toast.title
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            visible: text.length > 0
        }
        Label {
            width: parent.width
            tone: "muted"
            text: toast.message
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            visible: text.length > 0
        }
        Item {
            width: 1
            height: Tokens.space.xxs
            visible: toast.actionText.length > 0
        }
        Button {
            kind: "secondary"
            size: "small"
            text: toast.actionText
            visible: text.length > 0
            onClicked: toast.actionTriggered()
        }
    }

    IconButton {
        id: closeButton
        x: toast.width - width - Tokens.space.xs
        y: Tokens.space.xs
        size: "small"
        iconName: "x-lg"
        text: toast.closeText
        visible: toast.dismissible
        onClicked: toast.closeRequested()
    }
}
