import QtQuick

// Shown when the client's scene cannot be built: plain items only, so that it loads even
// when the design system is what failed.
Rectangle {
    id: view

    property string details
    property string title: "Render Error"
    property color textColor: "#18181B"
    property color mutedColor: "#52525B"
    // A screen that failed after start offers to build it again.
    property string retryText
    signal retryRequested()

    color: "#F7F7F8"

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 32 }
        spacing: 12

        Text {
            text: view.title
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: view.textColor
        }
        Text {
            width: parent.width
            text: view.details
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "monospace"
            font.pixelSize: 12
            color: view.mutedColor
        }
        Rectangle {
            objectName: "renderErrorRetry"
            visible: view.retryText.length > 0
            width: retryLabel.implicitWidth + 24
            height: 32
            radius: 6
            color: retryArea.containsMouse || activeFocus ? "#E4E4E7" : "#F4F4F5"
            border.color: activeFocus ? "#4F46E5" : "#D4D4D8"
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: view.retryText
            Keys.onReturnPressed: view.retryRequested()
            Keys.onSpacePressed: view.retryRequested()
            Text {
                id: retryLabel
                anchors.centerIn: parent
                text: view.retryText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#18181B"
            }
            MouseArea {
                id: retryArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: view.retryRequested()
            }
        }
    }
}
