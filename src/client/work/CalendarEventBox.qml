import QtQuick
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// One event in a day column. A press on the body moves it, on its top or bottom edge
// resizes it; a press without moving opens the event panel.
Rectangle {
    id: box

    property var event: ({})
    property int columnIndex: 0
    property Item dragSurface
    property real gutter: 0
    property real columnWidth: 1
    property real dayHeight: 1
    property string dragKind: ""
    property bool dragged: false

    objectName: "calendarEvent-" + (event.id ?? "")
    radius: Tokens.radius.control
    // Google and Microsoft calendars are told apart: a left stripe for Google, a full border for others.
    color: Qt.alpha(event.color ?? Tokens.colors.accent, Tokens.dark ? 0.35 : 0.16)
    border.width: event.google ? 0 : 1
    border.color: event.color ?? Tokens.colors.accent
    readonly property var preview: Calendar.dragPreview
    opacity: preview.id === event.id ? 0.5 : 1
    clip: true
    Accessible.role: Accessible.Button
    Accessible.name: (event.title ?? "") + ", " + (event.time ?? "")

    Rectangle {
        visible: box.event.google === true
        width: 3
        height: parent.height
        color: box.event.color ?? Tokens.colors.accent
    }
    Column {
        x: Tokens.space.xs
        y: 2
        width: parent.width - Tokens.space.xs * 2
        Label {
            width: parent.width
            text: box.event.title ?? ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            variant: "caption"
        }
        Label {
            width: parent.width
            visible: box.height > 30
            text: box.event.time ?? ""
            elide: Text.ElideRight
            variant: "caption"
            tone: "muted"
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        cursorShape: mouseY < 6 || mouseY > height - 6 ? Qt.SizeVerCursor : Qt.PointingHandCursor
        onPressed: (mouse) => {
            box.dragged = false;
            box.dragKind = mouse.y < 6 ? "top" : mouse.y > height - 6 ? "bottom" : "move";
        }
        onPositionChanged: (mouse) => {
            if (!pressed || !box.dragSurface)
                return;
            const p = area.mapToItem(box.dragSurface, mouse.x, mouse.y);
            const column = Math.floor((p.x - box.gutter) / box.columnWidth);
            const y = box.dragKind === "move" ? p.y - pressOffset : p.y;
            box.dragged = true;
            Calendar.dragTo(box.event.id, box.dragKind, column, y, box.dayHeight);
        }
        property real pressOffset: 0
        onPressedChanged: if (pressed) pressOffset = mouseY
        onReleased: {
            if (box.dragged)
                Calendar.dragEnd();
            else
                Calendar.select(box.event.id);
            box.dragged = false;
        }
        onCanceled: {
            Calendar.dragCancel();
            box.dragged = false;
        }
    }
}
