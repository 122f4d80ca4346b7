import QtQuick
import QtQuick.Templates as T

// A pop-up list of MenuItems (and MenuSeparators); open with popup() or open().
T.Menu {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    margins: Tokens.space.xs
    padding: Tokens.space.xxs
    overlap: 1

    delegate: MenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: 200
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
        T.ScrollBar.vertical: ScrollBar {}
    }

    background: Rectangle {
        implicitWidth: 200
        radius: Tokens.radius.card
        color: Tokens.colors.popover
        border.width: 1
        border.color: Tokens.colors.border

        Shadow {
            z: -1
            spec: Tokens.elevation.popover
            cornerRadius: Tokens.radius.card
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
    }
}
