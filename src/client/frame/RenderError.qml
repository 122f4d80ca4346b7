import QtQuick

// Shown when the client's scene cannot be built: plain items only, so that it loads even
// when the design system is what failed.
Rectangle {
    id: view

    property string details

    color: "#F7F7F8"

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 32 }
        spacing: 12

        Text {
            text: "Render Error"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: "#18181B"
        }
        Text {
            width: parent.width
            text: view.details
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "monospace"
            font.pixelSize: 12
            color: "#52525B"
        }
    }
}
