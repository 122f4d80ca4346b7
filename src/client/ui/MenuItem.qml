import QtQuick
import QtQuick.Templates as T

// One entry of a Menu: icon, text, a right-aligned hint (a shortcut such as "⌘K"), a check
// mark when checkable, an arrow when it opens a submenu. `danger` marks destructive entries.
T.MenuItem {
    id: control

    property string iconName
    property string hint
    property bool danger: false

    readonly property color foreground: danger ? Tokens.colors.danger : Tokens.colors.text

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Tokens.layout.controlMedium
    leftPadding: Tokens.space.xs
    rightPadding: Tokens.space.xs
    spacing: Tokens.space.xs
    font: Tokens.type.body
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.MenuItem
    Accessible.name: text

    // Ids inside contentItem make Qt build it at once rather than deferred; screens do not
    // replace it, so nothing is built twice.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: row.implicitWidth
        implicitHeight: Tokens.type.lineHeight("body")

        Row {
            id: row
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: control.spacing

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.checkable ? (control.checked ? "check2" : "") : control.iconName
                visible: control.checkable || control.iconName.length > 0
                color: control.danger ? Tokens.colors.danger : control.checkable ? Tokens.colors.accent : Tokens.colors.textMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.foreground
                textFormat: Text.PlainText
                rightPadding: hintText.visible ? hintText.implicitWidth + Tokens.space.lg : 0
            }
        }
        Text {
            id: hintText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: control.hint
            font: Tokens.type.small
            color: Tokens.colors.textSubtle
            textFormat: Text.PlainText
            visible: control.hint.length > 0 && !control.subMenu
        }
    }

    arrow: Icon {
        x: control.mirrored ? control.leftPadding : control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        visible: control.subMenu !== null
        name: "chevron-right"
        size: 12
        color: Tokens.colors.textSubtle
    }

    background: Rectangle {
        radius: Tokens.radius.control - 2
        color: control.down ? Tokens.colors.surfacePressed
             : control.highlighted || control.hovered ? (control.danger ? Tokens.colors.dangerSoft : Tokens.colors.popoverHover)
             : "transparent"
    }
}
