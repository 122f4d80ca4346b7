import QtQuick
import QtQuick.Templates as T

// One tab of a TabBar, with an optional icon and a count badge (shown when count >= 0).
T.TabButton {
    id: control

    property string iconName
    property int count: -1

    readonly property color foreground: checked ? Tokens.colors.text : hovered ? Tokens.colors.text : Tokens.colors.textMuted

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    // Tabs hug their labels; a TabBar stretches only tabs without a width of their own.
    width: implicitWidth
    implicitHeight: Tokens.layout.controlLarge
    padding: 0
    leftPadding: Tokens.space.xxs
    rightPadding: Tokens.space.xxs
    spacing: Tokens.space.xs - 2
    font: Tokens.type.label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.PageTab
    Accessible.name: text

    // Ids inside contentItem make Qt build it at once rather than deferred; screens do not
    // replace it, so nothing is built twice.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: control.spacing

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName
                color: control.checked ? Tokens.colors.accent : control.foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.foreground
                textFormat: Text.PlainText
            }
            Badge {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.count >= 0
                text: control.count > 99 ? "99+" : String(control.count)
                tone: control.checked ? "accent" : "neutral"
                compact: true
            }
        }
    }

    background: Item {
        FocusRing {
            anchors.bottomMargin: 4
            anchors.topMargin: 4
            visible: control.visualFocus
        }
    }

    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat && !control.checked) {
            control.toggle()
            control.toggled()
            control.clicked()
        }
    }
}
