import QtQuick
import Velko.Ui

// The product's mark: a rounded accent tile with the initial, and the name beside it.
Row {
    id: mark

    property int size: 28

    spacing: Tokens.space.xs + 2
    Accessible.role: Accessible.StaticText
    Accessible.name: name.text

    Rectangle {
        width: mark.size
        height: mark.size
        radius: Math.round(mark.size * 0.28)
        color: Tokens.colors.accent

        Text {
            anchors.centerIn: parent
            text: "V"
            font.family: Tokens.type.family
            font.pixelSize: Math.round(mark.size * 0.56)
            font.weight: Font.DemiBold
            color: Tokens.colors.textOnAccent
            textFormat: Text.PlainText
        }
    }
    Text {
        id: name
        anchors.verticalCenter: parent.verticalCenter
        text: "Velko"
        font.family: Tokens.type.family
        font.pixelSize: Math.round(mark.size * 0.68)
        font.weight: Font.DemiBold
        font.letterSpacing: -0.3
        color: Tokens.colors.text
        textFormat: Text.PlainText
    }
}
