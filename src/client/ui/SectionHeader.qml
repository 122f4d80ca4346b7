import QtQuick

// The head of a section inside a page: a title, an optional description under it and
// trailing actions (children go to the right, e.g. Buttons or IconButtons).
Item {
    id: header

    property string title
    property string description
    default property alias actions: actionRow.data

    implicitWidth: column.implicitWidth + (actionRow.children.length > 0 ? actionRow.implicitWidth + Tokens.space.md : 0)
    implicitHeight: Math.max(column.implicitHeight, actionRow.implicitHeight)
    Accessible.role: Accessible.Heading
    Accessible.name: title

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: actionRow.left
        anchors.rightMargin: actionRow.children.length > 0 ? Tokens.space.md : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Label {
            width: parent.width
            variant: "subtitle"
            text: header.title
        }
        Label {
            width: parent.width
            tone: "muted"
            text: header.description
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            visible: text.length > 0
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: Tokens.space.xs
    }
}
