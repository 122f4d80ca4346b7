import QtQuick

// A placeholder block in the shape of content still loading. A soft light sweeps across it
// unless reduced motion is asked for.
Rectangle {
    id: skeleton

    implicitWidth: 120
    implicitHeight: Tokens.type.lineHeight("body") - 6
    radius: 4
    color: Tokens.colors.surfaceAlt
    clip: true
    Accessible.ignored: true

    Rectangle {
        id: sweep
        width: Math.max(80, skeleton.width * 0.4)
        height: parent.height
        visible: !Tokens.reducedMotion
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.5; color: Tokens.colors.shimmer }
            GradientStop { position: 1.0; color: "transparent" }
        }

        XAnimator on x {
            from: -sweep.width
            to: skeleton.width
            duration: 1400
            loops: Animation.Infinite
            running: sweep.visible && skeleton.visible
        }
    }
}
