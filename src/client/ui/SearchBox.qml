import QtQuick
import QtQuick.Templates as T

// A search field with its drop-down of entries (an AI search, contacts, recent and fixed
// searches). Each entry is {kind, label, query}; kind "ai", "contact", "recent" or another
// word picks its icon. Arrows move through the entries, Enter chooses the highlighted one
// (index -1 when none is), Shift+Enter is passed on as such, Escape closes the drop-down
// and then leaves the field.
Item {
    id: box

    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias field: field
    property var entries: []
    // The drop-down's list, for tests and screen readers.
    property alias entryList: list
    property string menuObjectName

    // The user typed: `text` is the field's new text.
    signal edited(string text)
    // An entry was clicked or Enter was pressed (`index` -1: nothing highlighted).
    signal entryChosen(int index, bool shift)
    // Escape with the drop-down closed: the screen takes the focus back.
    signal escaped()

    // Chosen or closed with Escape: the drop-down stays shut while the field keeps the focus,
    // however its entries change, until the user types again.
    property bool dismissed: false

    implicitWidth: 360
    implicitHeight: field.implicitHeight

    function focusField() {
        field.forceActiveFocus();
        field.selectAll();
    }

    function choose(index, shift) {
        box.entryChosen(index, shift);
        box.dismissed = true;
        menu.close();
        list.currentIndex = -1;
    }

    TextField {
        id: field
        anchors.fill: parent
        iconName: "search"
        Accessible.role: Accessible.EditableText
        Accessible.name: placeholderText
        onTextEdited: {
            box.dismissed = false;
            box.edited(text);
            if (activeFocus && box.entries.length > 0)
                menu.open();
        }
        onActiveFocusChanged: {
            box.dismissed = false;
            if (activeFocus && box.entries.length > 0)
                menu.open();
            else if (!activeFocus)
                menu.close();
        }
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Down) {
                list.currentIndex = Math.min(list.currentIndex + 1, box.entries.length - 1);
                event.accepted = true;
            } else if (event.key === Qt.Key_Up) {
                list.currentIndex = Math.max(list.currentIndex - 1, -1);
                event.accepted = true;
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                box.choose(list.currentIndex, (event.modifiers & Qt.ShiftModifier) !== 0);
                event.accepted = true;
            } else if (event.key === Qt.Key_Escape) {
                if (menu.visible) {
                    box.dismissed = true;
                    menu.close();
                } else
                    box.escaped();
                event.accepted = true;
            }
        }
    }

    onEntriesChanged: {
        if (entries.length === 0)
            menu.close();
        else if (field.activeFocus && !box.dismissed)
            menu.open();
        if (list.currentIndex >= entries.length)
            list.currentIndex = -1;
    }

    T.Popup {
        id: menu
        objectName: box.menuObjectName
        x: Tokens.space.md
        y: field.height + Tokens.space.xxs
        width: field.width - Tokens.space.md
        height: list.contentHeight + 2 * padding
        padding: Tokens.space.xxs
        // The field keeps the keys; a click elsewhere closes.
        focus: false
        closePolicy: T.Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: Tokens.radius.card
            color: Tokens.colors.popover
            border.color: Tokens.colors.border
            Shadow {
                z: -1
                spec: Tokens.elevation.popover
                cornerRadius: Tokens.radius.card
            }
        }
        ListView {
            id: list
            width: menu.availableWidth
            interactive: false
            implicitHeight: contentHeight
            model: box.entries
            currentIndex: -1
            Accessible.role: Accessible.List
            delegate: Rectangle {
                id: entry
                required property var modelData
                required property int index
                width: ListView.view.width
                height: Tokens.layout.row
                radius: Tokens.radius.control
                color: ListView.isCurrentItem ? Tokens.colors.popoverHover : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: entry.modelData.label
                Row {
                    anchors { left: parent.left; leftMargin: Tokens.space.xs; verticalCenter: parent.verticalCenter }
                    spacing: Tokens.space.xs
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: entry.modelData.kind === "ai" ? "stars" : entry.modelData.kind === "contact" ? "person"
                              : entry.modelData.kind === "recent" ? "clock" : "search"
                        color: Tokens.colors.textMuted
                    }
                    Label { text: entry.modelData.label; width: entry.width - 48; elide: Text.ElideRight }
                }
            }
        }
        // One pointer area over the entries: the pointer moves the same cursor as the keys.
        MouseArea {
            anchors.fill: list
            hoverEnabled: true
            onPositionChanged: mouse => list.currentIndex = list.indexAt(mouse.x, mouse.y + list.contentY)
            onClicked: mouse => {
                const index = list.indexAt(mouse.x, mouse.y + list.contentY);
                if (index >= 0)
                    box.choose(index, false);
            }
        }
    }
}
