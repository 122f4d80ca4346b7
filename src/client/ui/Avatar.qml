import QtQuick
import Velko.Ui // the module's C++ types are not seen through the implicit directory import

// A round mark for a person or organisation: the picture at `source` when given, else the
// initials of `name` (first and last word) on a colour that stays the same for the same
// name. `initials` overrides what is derived.
Item {
    id: avatar

    property string name
    property string initials: Monogram.initials(name)
    property url source
    property int size: 32

    readonly property var tones: ["accent", "purple", "teal", "rose", "orange", "blue", "green"]
    readonly property string tone: tones[Monogram.colorIndex(name, tones.length)]

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: name

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Tokens.toneSoft(avatar.tone)

        Text {
            anchors.centerIn: parent
            text: avatar.initials
            font.family: Tokens.type.family
            font.pixelSize: Math.round(avatar.size * 0.4)
            font.weight: Font.DemiBold
            color: Tokens.toneColor(avatar.tone)
            textFormat: Text.PlainText
        }
    }

    // Qt Quick 6.4 cannot mask an image without shader tooling, so the picture is clipped to
    // the circle while it is painted, over the initials. Rows without a picture build none
    // of this. (The linter of Qt 6.4 does not see ids across the Component boundary.)
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        active: String(avatar.source).length > 0
        sourceComponent: Canvas {
            id: canvas
            readonly property url picture: avatar.source
            onPictureChanged: loadImage(picture)
            onImageLoaded: requestPaint()
            Component.onCompleted: loadImage(picture)
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                if (!isImageLoaded(picture))
                    return
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
                ctx.closePath()
                ctx.clip()
                ctx.fillStyle = Tokens.colors.surfaceAlt
                ctx.fill()
                ctx.drawImage(picture, 0, 0, width, height)
            }
        }
    }
    // qmllint enable unqualified
}
