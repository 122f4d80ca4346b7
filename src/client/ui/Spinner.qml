import QtQuick

// An indeterminate activity mark for short waits inside controls; lists show skeletons.
// It keeps turning under reduced motion: it is the only sign that work is going on.
Item {
    id: spinner

    property int size: Tokens.layout.icon
    property color color: Tokens.colors.accent
    property bool running: visible
    // What is loading, for assistive technology.
    property string text

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: text

    Canvas {
        id: arc
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const ctx = getContext("2d")
            const line = Math.max(1.5, spinner.size / 8)
            const r = (Math.min(width, height) - line) / 2
            ctx.reset()
            ctx.lineWidth = line
            ctx.lineCap = "round"
            ctx.strokeStyle = Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.2)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, Math.PI / 2 * 0.6)
            ctx.stroke()
        }
        Connections {
            target: spinner
            function onColorChanged() { arc.requestPaint() }
            function onSizeChanged() { arc.requestPaint() }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 800
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
