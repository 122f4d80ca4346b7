import QtQuick
import QtQuick.Templates as T

// A centred modal dialog over a dimmed window. size: "small" (480), "medium" (640), "large"
// (880), never wider than the window allows. Content goes in as children; `actions` holds
// the footer buttons, right-aligned (put the primary one last). Escape, the close button
// (named by `closeText`) and a click outside close it.
T.Dialog {
    id: control

    property string size: "small"
    property string closeText
    property alias actions: actionRow.data

    readonly property int preferredWidth: size === "large" ? Tokens.layout.dialogLarge
                                        : size === "medium" ? Tokens.layout.dialogMedium : Tokens.layout.dialogSmall

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(preferredWidth, (parent ? parent.width : preferredWidth) - 2 * Tokens.space.xl)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 2 * Tokens.space.xl)
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: Tokens.space.xl
    topPadding: Tokens.space.xs
    bottomPadding: Tokens.space.xl
    spacing: 0
    font: Tokens.type.bodyLarge

    header: Item {
        implicitHeight: Tokens.space.xl + Tokens.type.lineHeight("subtitle") + Tokens.space.xs

        Text {
            anchors.left: parent.left
            anchors.leftMargin: Tokens.space.xl
            anchors.right: closeButton.left
            anchors.rightMargin: Tokens.space.xs
            y: Tokens.space.xl
            height: Tokens.type.lineHeight("subtitle")
            text: control.title
            font: Tokens.type.subtitle
            color: Tokens.colors.text
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        IconButton {
            id: closeButton
            anchors.right: parent.right
            anchors.rightMargin: Tokens.space.md
            y: Tokens.space.md + 2
            iconName: "x-lg"
            text: control.closeText
            onClicked: control.reject()
        }
    }

    footer: Rectangle {
        implicitHeight: actionRow.children.length > 0 ? actionRow.implicitHeight + 2 * Tokens.space.md : 0
        visible: actionRow.children.length > 0
        color: Tokens.colors.bg
        radius: Tokens.radius.dialog

        // Squares the footer's top corners; only the bottom follows the dialog's radius.
        Rectangle {
            width: parent.width
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Tokens.colors.border
        }
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: Tokens.space.xl
            anchors.verticalCenter: parent.verticalCenter
            spacing: Tokens.space.xs
        }
    }

    background: Rectangle {
        radius: Tokens.radius.dialog
        color: Tokens.colors.surface
        border.width: Tokens.dark ? 1 : 0
        border.color: Tokens.colors.border

        Shadow {
            z: -1
            spec: Tokens.elevation.dialog
            cornerRadius: Tokens.radius.dialog
        }
    }

    T.Overlay.modal: Rectangle {
        color: Tokens.colors.scrim

        Behavior on opacity {
            NumberAnimation { duration: Tokens.motion.slow; easing.type: Tokens.motion.easing }
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Tokens.motion.slow; easing.type: Tokens.motion.easing }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: Tokens.motion.slow; easing.type: Tokens.motion.easing }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
    }
}
