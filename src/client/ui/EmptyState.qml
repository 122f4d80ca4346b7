import QtQuick

// What a view shows when it has nothing to show: an icon in a soft circle, a title, a line
// of explanation and an optional action button (shown when `actionText` is set).
Item {
    id: state

    property string iconName: "inbox"
    property string title
    property string text
    property string actionText
    property string actionIconName

    signal actionTriggered()

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 2 * Tokens.space.xl

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Tokens.space.xl, 360)
        spacing: Tokens.space.xs

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
            radius: 24
            color: Tokens.colors.surfaceAlt

            Icon {
                anchors.centerIn: parent
                name: state.iconName
                size: 22
                color: Tokens.colors.textSubtle
            }
        }
        Item { width: 1; height: Tokens.space.xxs }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            variant: "subtitle"
            text: state.title
            visible: text.length > 0
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            variant: "body"
            tone: "muted"
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            text: state.text
            visible: text.length > 0
        }
        Item { width: 1; height: Tokens.space.xs; visible: state.actionText.length > 0 }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: state.actionText.length > 0
            kind: "secondary"
            text: state.actionText
            iconName: state.actionIconName
            onClicked: state.actionTriggered()
        }
    }
}
