import QtQuick
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import

// Once per launch: the mark, the name, a loader bar and drifting particles over the dark
// gradient, fading in and out with the splash's phases.
Rectangle {
    id: splash
    objectName: "splash"

    readonly property bool dark: Theme.isDark

    visible: Splash.visible
    opacity: Splash.phase === "show" ? 1 : 0
    gradient: Gradient {
        GradientStop { position: 0; color: splash.dark ? "#0B0B0E" : "#F7F7F8" }
        GradientStop { position: 1; color: splash.dark ? "#1E1B4B" : "#EEF2FF" }
    }
    Behavior on opacity { NumberAnimation { duration: 400; easing.type: Tokens.motion.easing } }

    // Clicks and keys stop here while it shows.
    MouseArea { anchors.fill: parent; hoverEnabled: true }

    Repeater {
        model: Splash.particles
        delegate: Rectangle {
            id: particle
            required property var modelData
            width: 4
            height: 4
            radius: 2
            color: Tokens.colors.accent
            x: (parent ? parent.width : 0) * particle.modelData.left / 100
            y: (parent ? parent.height : 0)

            SequentialAnimation on y {
                running: Splash.visible && !Tokens.reducedMotion
                loops: Animation.Infinite
                PauseAnimation { duration: particle.modelData.delay }
                NumberAnimation { from: particle.parent ? particle.parent.height : 0; to: -8; duration: particle.modelData.duration }
            }
            SequentialAnimation on opacity {
                running: Splash.visible && !Tokens.reducedMotion
                loops: Animation.Infinite
                PauseAnimation { duration: particle.modelData.delay }
                NumberAnimation { from: 0; to: 0.6; duration: particle.modelData.duration / 2 }
                NumberAnimation { from: 0.6; to: 0; duration: particle.modelData.duration / 2 }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: Tokens.space.lg

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            radius: 16
            color: Tokens.colors.accent
            Label {
                anchors.centerIn: parent
                text: "v"
                variant: "display"
                color: Tokens.colors.textOnAccent
            }
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "velko"
            variant: "display"
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 3
            radius: 2
            color: Tokens.colors.border
            clip: true
            Rectangle {
                id: bar
                width: parent.width * 0.35
                height: parent.height
                radius: 2
                color: Tokens.colors.accent
                NumberAnimation on x {
                    running: Splash.visible && !Tokens.reducedMotion
                    loops: Animation.Infinite
                    from: -bar.width
                    to: 160
                    duration: 1100
                    easing.type: Easing.InOutCubic
                }
            }
        }
    }
}
