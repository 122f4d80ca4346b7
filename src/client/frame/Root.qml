import QtQuick
import Velko.Core

// The scene the host shows until the real frame arrives: proof that routes and host events
// reach the client.
Rectangle {
    id: root
    color: Theme.isDark ? "#0B0B0E" : "#F7F7F8"

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Velko"
            font.family: "Inter"
            font.pixelSize: 28
            font.weight: Font.DemiBold
            color: Theme.isDark ? "#F4F4F5" : "#18181B"
        }
        Text {
            objectName: "routeLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: Host.route
            font.family: "Inter"
            font.pixelSize: 16
            color: Theme.isDark ? "#818CF8" : "#4F46E5"
        }
        Text {
            objectName: "eventLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: Host.lastEvent.length > 0 ? Host.lastEvent : "—"
            font.family: "Inter"
            font.pixelSize: 13
            color: Theme.isDark ? "#A1A1AA" : "#52525B"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: Host.version
            font.family: "Inter"
            font.pixelSize: 12
            color: Theme.isDark ? "#8B8B94" : "#71717A"
        }
    }
}
