import QtQuick
import QtQuick.Templates as T

// A short hint above its parent after a pause on hover. Show it with
// `visible: someControl.hovered`; the delay applies.
T.ToolTip {
    id: control

    x: parent ? Math.round((parent.width - implicitWidth) / 2) : 0
    y: -implicitHeight - Tokens.space.xxs
    implicitWidth: Math.min(320, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    margins: Tokens.space.xs
    topPadding: Tokens.space.xxs
    bottomPadding: Tokens.space.xxs
    leftPadding: Tokens.space.xs
    rightPadding: Tokens.space.xs
    delay: 500
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        font: Tokens.type.small
        color: Tokens.colors.textOnTooltip
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    background: Rectangle {
        radius: Tokens.radius.control
        color: Tokens.colors.tooltip
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
    }
}
