import QtQuick
import QtQuick.Templates as T

// A sheet that slides in from the right edge (440 px) for details beside the current screen
// (deal, event, relationship). Title and close button on top, children below. Escape, the
// close button (named by `closeText`) and a click on the dimmed rest close it.
T.Drawer {
    id: control

    property string title
    property string closeText
    default property alias content: body.data
    property alias headerActions: headerActionRow.data

    parent: T.Overlay.overlay
    edge: Qt.RightEdge
    width: Math.min(Tokens.layout.sidePanel, parent ? parent.width : Tokens.layout.sidePanel)
    height: parent ? parent.height : 0
    modal: true
    dim: true
    interactive: true
    dragMargin: 0
    focus: true
    padding: 0
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    font: Tokens.type.body

    // Ids inside contentItem make Qt build it at once rather than deferred; screens do not
    // replace it, so nothing is built twice.
    contentItem: Item { // qmllint disable deferred-property-id
        Item {
            id: header
            width: parent.width
            height: Tokens.layout.pageHeader

            Text {
                anchors.left: parent.left
                anchors.leftMargin: Tokens.space.xl
                anchors.right: headerActionRow.left
                anchors.rightMargin: Tokens.space.xs
                anchors.verticalCenter: parent.verticalCenter
                text: control.title
                font: Tokens.type.subtitle
                color: Tokens.colors.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Row {
                id: headerActionRow
                anchors.right: closeButton.left
                anchors.rightMargin: Tokens.space.xxs
                anchors.verticalCenter: parent.verticalCenter
                spacing: Tokens.space.xxs
            }
            IconButton {
                id: closeButton
                anchors.right: parent.right
                anchors.rightMargin: Tokens.space.md
                anchors.verticalCenter: parent.verticalCenter
                iconName: "x-lg"
                text: control.closeText
                onClicked: control.close()
            }
            Rectangle {
                width: parent.width
                height: 1
                y: parent.height - 1
                color: Tokens.colors.border
            }
        }
        Item {
            id: body
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    background: Rectangle {
        color: Tokens.colors.surface

        Rectangle {
            width: 1
            height: parent.height
            color: Tokens.colors.border
        }
        Shadow {
            z: -1
            spec: Tokens.elevation.dialog
            cornerRadius: 0
        }
    }

    T.Overlay.modal: Rectangle {
        color: Tokens.colors.scrim
    }

    enter: Transition {
        NumberAnimation { duration: Tokens.motion.medium; easing.type: Tokens.motion.easing }
    }
    exit: Transition {
        NumberAnimation { duration: Tokens.motion.medium; easing.type: Tokens.motion.easing }
    }
}
