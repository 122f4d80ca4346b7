import QtQuick
import QtQuick.Templates as T

// A thin scroll bar that shows while scrolling or hovered.
T.ScrollBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height
    visible: policy !== T.ScrollBar.AlwaysOff && size < 1.0

    contentItem: Rectangle {
        implicitWidth: control.interactive ? 8 : 4
        implicitHeight: control.interactive ? 8 : 4
        radius: width / 2
        color: control.pressed ? Tokens.colors.textSubtle : Tokens.colors.borderStrong
        opacity: control.policy === T.ScrollBar.AlwaysOn || control.active ? 1 : 0

        Behavior on opacity {
            NumberAnimation { duration: Tokens.motion.medium; easing.type: Tokens.motion.easing }
        }
    }
}
