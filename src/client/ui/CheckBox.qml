import QtQuick
import QtQuick.Templates as T

// A box with a label to its right; tristate boxes show a dash when partly checked.
T.CheckBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding, 24)
    padding: 0
    spacing: Tokens.space.xs
    font: Tokens.type.body
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.CheckBox
    Accessible.name: text

    indicator: Rectangle {
        readonly property bool filled: control.checkState !== Qt.Unchecked

        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 16
        implicitHeight: 16
        radius: 4
        color: filled ? (control.hovered ? Tokens.colors.accentHover : Tokens.colors.accent) : Tokens.colors.surface
        border.width: filled ? 0 : 1
        border.color: control.hovered || control.down ? Tokens.colors.textSubtle : Tokens.colors.borderStrong

        Behavior on color {
            ColorAnimation { duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
        }

        Icon {
            anchors.centerIn: parent
            size: 12
            name: control.checkState === Qt.Checked ? "check-lg" : control.checkState === Qt.PartiallyChecked ? "dash-lg" : ""
            color: Tokens.colors.textOnAccent
        }

        FocusRing {
            baseRadius: 4
            visible: control.visualFocus
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: Tokens.colors.text
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        visible: text.length > 0
    }
}
