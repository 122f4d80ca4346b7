import QtQuick
import QtQuick.Templates as T
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import

// The command palette: a query field over the filtered entries, grouped, with the keyboard
// moving the selection and Enter running it.
T.Popup {
    id: palette

    parent: T.Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round(parent.height * 0.14)
    width: Math.min(560, parent.width - 2 * Tokens.space.xl)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    height: Math.min(implicitHeight, parent.height * 0.7)
    modal: true
    focus: true
    visible: CommandPalette.open
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    padding: 0
    onClosed: CommandPalette.close()

    T.Overlay.modal: Rectangle { color: Tokens.colors.scrim }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
    }

    background: Item {
        Shadow { spec: Tokens.elevation.popover; cornerRadius: Tokens.radius.dialog }
        Rectangle {
            anchors.fill: parent
            radius: Tokens.radius.dialog
            color: Tokens.colors.popover
            border.width: 1
            border.color: Tokens.colors.border
        }
    }

    Connections {
        target: CommandPalette
        function onInputFocusRequested() { input.forceActiveFocus() }
    }

    Column {
        width: parent.width

        Item {
            id: header
            width: parent.width
            height: 52

            Icon {
                id: searchIcon
                anchors { left: parent.left; leftMargin: Tokens.space.md; verticalCenter: parent.verticalCenter }
                name: "search"
                color: Tokens.colors.textSubtle
            }
            TextInput {
                id: input
                objectName: "paletteInput"
                anchors { left: searchIcon.right; leftMargin: Tokens.space.sm; right: escBadge.left; rightMargin: Tokens.space.sm
                          verticalCenter: parent.verticalCenter }
                font: Tokens.type.bodyLarge
                color: Tokens.colors.text
                selectionColor: Tokens.colors.selection
                selectByMouse: true
                clip: true
                text: CommandPalette.query
                onTextEdited: CommandPalette.query = text
                Keys.onDownPressed: CommandPalette.moveSelection(1)
                Keys.onUpPressed: CommandPalette.moveSelection(-1)
                Keys.onReturnPressed: CommandPalette.runSelected()
                Keys.onEnterPressed: CommandPalette.runSelected()
                Keys.onEscapePressed: CommandPalette.close()
                Accessible.name: CommandPalette.placeholderText

                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: input.text.length === 0
                    text: CommandPalette.placeholderText
                    variant: "bodyLarge"
                    tone: "subtle"
                }
            }
            Badge {
                id: escBadge
                anchors { right: parent.right; rightMargin: Tokens.space.md; verticalCenter: parent.verticalCenter }
                text: CommandPalette.escapeBadge
                compact: true
            }
            Divider { anchors.bottom: parent.bottom; width: parent.width }
        }

        ListView {
            id: list
            width: parent.width
            height: Math.min(contentHeight + topMargin + bottomMargin, 360)
            clip: true
            model: CommandPalette
            currentIndex: CommandPalette.selectedIndex
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 0
            topMargin: Tokens.space.xs
            bottomMargin: Tokens.space.xs
            section.property: "groupTitle"
            section.delegate: Label {
                required property string section
                width: ListView.view.width
                leftPadding: Tokens.space.md
                topPadding: Tokens.space.xs
                bottomPadding: Tokens.space.xxs
                text: section
                variant: "caption"
                tone: "subtle"
            }
            delegate: Item {
                id: entry
                required property int index
                required property string label
                required property string hint
                required property bool selected

                width: ListView.view.width
                height: 36

                Rectangle {
                    anchors { fill: parent; leftMargin: Tokens.space.xs; rightMargin: Tokens.space.xs }
                    radius: Tokens.radius.control
                    color: entry.selected ? Tokens.colors.accentSoft : "transparent"
                }
                Label {
                    anchors { left: parent.left; leftMargin: Tokens.space.md; right: hintText.left; verticalCenter: parent.verticalCenter }
                    text: entry.label
                    color: entry.selected ? Tokens.colors.accent : Tokens.colors.text
                    elide: Text.ElideRight
                }
                Label {
                    id: hintText
                    anchors { right: parent.right; rightMargin: Tokens.space.md; verticalCenter: parent.verticalCenter }
                    text: entry.hint
                    variant: "caption"
                    tone: "subtle"
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onEntered: CommandPalette.hover(entry.index)
                    onClicked: CommandPalette.activate(entry.index)
                }
            }

            Label {
                anchors.centerIn: parent
                visible: CommandPalette.count === 0
                text: CommandPalette.emptyText
                tone: "muted"
            }
        }
        Item {
            width: parent.width
            height: list.count === 0 ? 56 : 0
        }

        Item {
            id: footer
            width: parent.width
            height: 36
            Divider { anchors.top: parent.top; width: parent.width }
            Row {
                anchors { left: parent.left; leftMargin: Tokens.space.md; verticalCenter: parent.verticalCenter }
                spacing: Tokens.space.md
                Repeater {
                    model: CommandPalette.footerHints
                    delegate: Row {
                        id: footerHint
                        required property var modelData
                        spacing: Tokens.space.xxs
                        Badge { text: footerHint.modelData.keys ?? ""; compact: true }
                        Label { text: footerHint.modelData.label ?? ""; variant: "caption"; tone: "subtle"; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
    }
}
