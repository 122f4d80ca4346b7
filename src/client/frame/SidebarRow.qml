import QtQuick
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import

// One sidebar entry: icon, label and shortcut hint; collapsed, the icon alone with a
// tooltip naming both.
FocusScope {
    id: row

    property string iconName
    property string label
    property string hint
    property bool selected: false
    property bool compact: false
    property bool outlined: false

    signal activated()

    implicitHeight: Tokens.layout.row - 4
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: row.label
    Keys.onReturnPressed: row.activated()
    Keys.onEnterPressed: row.activated()
    Keys.onSpacePressed: row.activated()

    Rectangle {
        anchors.fill: parent
        radius: Tokens.radius.control
        color: row.selected ? Tokens.colors.accentSoft
             : area.pressed ? Tokens.colors.surfacePressed
             : area.containsMouse ? Tokens.colors.surfacePressed
             : row.outlined ? Tokens.colors.surface : "transparent"
        border.width: row.outlined ? 1 : 0
        border.color: Tokens.colors.border
        Behavior on color { ColorAnimation { duration: Tokens.motion.fast } }
    }
    FocusRing { visible: row.activeFocus; inset: true }

    Icon {
        id: glyph
        anchors.verticalCenter: parent.verticalCenter
        x: row.compact ? (row.width - width) / 2 : Tokens.space.sm
        name: row.iconName
        size: 18
        color: row.selected ? Tokens.colors.accent : Tokens.colors.textMuted
    }
    Label {
        anchors { left: glyph.right; leftMargin: Tokens.space.sm; right: hintLabel.left; rightMargin: Tokens.space.xs
                  verticalCenter: parent.verticalCenter }
        visible: !row.compact
        text: row.label
        variant: row.selected ? "label" : "body"
        color: row.selected ? Tokens.colors.accent : (row.outlined ? Tokens.colors.textSubtle : Tokens.colors.text)
        elide: Text.ElideRight
    }
    Label {
        id: hintLabel
        anchors { right: parent.right; rightMargin: Tokens.space.sm; verticalCenter: parent.verticalCenter }
        visible: !row.compact && row.hint.length > 0
        text: row.hint
        variant: "caption"
        tone: "subtle"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }
    ToolTip {
        // Beside the narrow sidebar rather than over the next entry.
        x: row.width + Tokens.space.xs
        y: Math.round((row.height - implicitHeight) / 2)
        visible: row.compact && area.containsMouse
        text: row.hint.length > 0 ? row.label + "  " + row.hint : row.label
    }
}
