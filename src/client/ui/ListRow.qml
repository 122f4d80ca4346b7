import QtQuick
import QtQuick.Templates as T

// A list entry: title with a trailing meta text (time, count) on the first line and an
// optional subtitle on the second (64 px high with it, 40 without). On the left an icon
// (`iconName`), an avatar (`avatarName`, `avatarSource`) or any item put into `leading`.
// `selected` marks the open entry; `emphasized` sets the title heavier (unread mail).
T.ItemDelegate {
    id: control

    property string title
    property string subtitle
    property string meta
    property string iconName
    property string avatarName
    property url avatarSource
    property alias leading: leadingSlot.data
    property bool selected: false
    property bool emphasized: false

    readonly property bool twoLines: subtitle.length > 0

    implicitWidth: 320
    implicitHeight: twoLines ? Tokens.layout.mailRow : Tokens.layout.row
    leftPadding: Tokens.space.sm
    rightPadding: Tokens.space.sm
    topPadding: 0
    bottomPadding: 0
    spacing: Tokens.space.sm
    text: title
    highlighted: selected
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.ListItem
    Accessible.name: twoLines ? title + ", " + subtitle : title
    Accessible.selected: selected

    // Ids inside contentItem make Qt build it at once rather than deferred; screens do not
    // replace it, so nothing is built twice.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitHeight: control.twoLines ? 40 : 20

        Row {
            id: leadingItem
            readonly property bool active: children.length > 0 && width > 0
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter

            Avatar {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.avatarName.length > 0 || String(control.avatarSource).length > 0
                name: control.avatarName
                source: control.avatarSource
                size: control.twoLines ? 36 : 24
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.avatarName.length > 0 ? "" : control.iconName
                color: control.selected ? Tokens.colors.accent : Tokens.colors.textMuted
            }
            Item {
                id: leadingSlot
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
                width: implicitWidth
                height: implicitHeight
                visible: children.length > 0
            }
        }

        Item {
            anchors.left: leadingItem.active ? leadingItem.right : parent.left
            anchors.leftMargin: leadingItem.active ? control.spacing : 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: control.twoLines ? 40 : 20

            Text {
                id: titleText
                anchors.left: parent.left
                anchors.right: metaText.left
                anchors.rightMargin: metaText.visible ? Tokens.space.xs : 0
                y: 0
                height: 20
                text: control.title
                font: control.emphasized ? Tokens.type.bodyStrong : Tokens.type.body
                color: Tokens.colors.text
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Text {
                id: metaText
                anchors.right: parent.right
                anchors.verticalCenter: titleText.verticalCenter
                text: control.meta
                font: Tokens.type.small
                color: control.emphasized ? Tokens.colors.accent : Tokens.colors.textSubtle
                textFormat: Text.PlainText
                visible: text.length > 0
            }
            Text {
                anchors.left: parent.left
                anchors.right: parent.right
                y: 20
                height: 20
                text: control.subtitle
                font: Tokens.type.body
                color: Tokens.colors.textMuted
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                visible: control.twoLines
            }
        }
    }

    background: Rectangle {
        radius: Tokens.radius.card

        // The unread mark, in the left padding beside the first line.
        Rectangle {
            x: 3
            y: control.twoLines ? (control.height - 40) / 2 + 7 : (control.height - 6) / 2
            width: 6
            height: 6
            radius: 3
            color: Tokens.colors.accent
            visible: control.emphasized
        }
        color: control.selected ? Tokens.colors.accentSoft
             : control.down ? Tokens.colors.surfacePressed
             : control.hovered ? Tokens.colors.surfaceAlt : "transparent"

        Behavior on color {
            ColorAnimation { duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
        }

        FocusRing {
            inset: true
            baseRadius: Tokens.radius.card
            visible: control.visualFocus
        }
    }

    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            control.clicked()
    }
}
