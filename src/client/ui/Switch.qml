import QtQuick
import QtQuick.Templates as T

// An on/off switch with its label to the right (or no label when a row already names it).
T.Switch {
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
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 32
        implicitHeight: 18
        radius: height / 2
        color: control.checked ? (control.hovered ? Tokens.colors.accentHover : Tokens.colors.accent)
                               : (control.hovered ? Tokens.colors.textSubtle : Tokens.colors.borderStrong)

        Behavior on color {
            ColorAnimation { duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
        }

        Rectangle {
            width: 14
            height: 14
            radius: 7
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: Tokens.dark && !control.checked ? Tokens.colors.text : Tokens.colors.knob

            Behavior on x {
                NumberAnimation { duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
            }
        }

        FocusRing {
            baseRadius: 9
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
