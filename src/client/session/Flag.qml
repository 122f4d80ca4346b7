import QtQuick

// A small flag for a language code ("da", "en", "no", "sv", "de"). Drawn rather than written
// as an emoji: the desktop may have no colour emoji font. A flag's colours are its own, not
// the theme's.
Canvas {
    id: flag

    property string code

    implicitWidth: 20
    implicitHeight: 14
    antialiasing: true
    Accessible.ignored: true

    onCodeChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        const w = width
        const h = height
        ctx.reset()
        ctx.save()
        ctx.beginPath()
        ctx.roundedRect(0, 0, w, h, 2, 2)
        ctx.clip()

        // A Nordic cross: the upright sits off-centre towards the hoist.
        function cross(field, bar, barWidth, inner, innerWidth) {
            ctx.fillStyle = field
            ctx.fillRect(0, 0, w, h)
            const cx = w * 0.375
            ctx.fillStyle = bar
            ctx.fillRect(cx - barWidth / 2, 0, barWidth, h)
            ctx.fillRect(0, h / 2 - barWidth / 2, w, barWidth)
            if (inner) {
                ctx.fillStyle = inner
                ctx.fillRect(cx - innerWidth / 2, 0, innerWidth, h)
                ctx.fillRect(0, h / 2 - innerWidth / 2, w, innerWidth)
            }
        }

        switch (flag.code) {
        case "da":
            cross("#C8102E", "#FFFFFF", h * 0.16)
            break
        case "no":
            cross("#BA0C2F", "#FFFFFF", h * 0.26, "#00205B", h * 0.13)
            break
        case "sv":
            cross("#006AA7", "#FECC00", h * 0.2)
            break
        case "de":
            ctx.fillStyle = "#000000"
            ctx.fillRect(0, 0, w, h / 3)
            ctx.fillStyle = "#DD0000"
            ctx.fillRect(0, h / 3, w, h / 3)
            ctx.fillStyle = "#FFCE00"
            ctx.fillRect(0, 2 * h / 3, w, h / 3 + 1)
            break
        case "en":
            ctx.fillStyle = "#012169"
            ctx.fillRect(0, 0, w, h)
            ctx.lineCap = "butt"
            ctx.strokeStyle = "#FFFFFF"
            ctx.lineWidth = h * 0.2
            ctx.beginPath()
            ctx.moveTo(0, 0); ctx.lineTo(w, h)
            ctx.moveTo(w, 0); ctx.lineTo(0, h)
            ctx.stroke()
            ctx.strokeStyle = "#C8102E"
            ctx.lineWidth = h * 0.07
            ctx.stroke()
            ctx.fillStyle = "#FFFFFF"
            ctx.fillRect(w / 2 - h * 0.17, 0, h * 0.34, h)
            ctx.fillRect(0, h / 2 - h * 0.17, w, h * 0.34)
            ctx.fillStyle = "#C8102E"
            ctx.fillRect(w / 2 - h * 0.1, 0, h * 0.2, h)
            ctx.fillRect(0, h / 2 - h * 0.1, w, h * 0.2)
            break
        }
        ctx.restore()
        // A hairline keeps light fields apart from a light menu.
        ctx.strokeStyle = Qt.rgba(0, 0, 0, 0.12)
        ctx.lineWidth = 1
        ctx.beginPath()
        ctx.roundedRect(0.5, 0.5, w - 1, h - 1, 2, 2)
        ctx.stroke()
    }
}
