import QtQuick
import QtQuick.Templates as T

// A thin bar for determinate progress (from..to, value); indeterminate shows a moving
// segment unless reduced motion is asked for.
T.ProgressBar {
    id: control

    property string tone: "accent"

    implicitWidth: 200
    implicitHeight: 4
    Accessible.role: Accessible.ProgressBar

    background: Rectangle {
        radius: height / 2
        color: Tokens.colors.surfaceAlt
    }

    contentItem: Item {
        clip: true

        Rectangle {
            height: parent.height
            width: control.indeterminate ? parent.width / 3 : control.visualPosition * parent.width
            radius: height / 2
            color: Tokens.toneColor(control.tone)

            NumberAnimation on x {
                running: control.indeterminate && control.visible && !Tokens.reducedMotion
                from: -control.width / 3
                to: control.width
                duration: 1200
                loops: Animation.Infinite
            }
        }
    }
}
