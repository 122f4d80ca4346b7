import QtQuick
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// One event in a day column. A press on the body moves it, on its top or bottom edge
// resizes it; a press without moving opens the event panel.
Rectangle {
    id: box

    required property string eventId
    required property string title
    required property string time
    required property string tint
    required property bool google
    required property int column
    required property int lane
    required property int lanes
    required property real begin
    required property real extent
    property Item dragSurface
    property real gutter: 0
    property real columnWidth: 1
    property real dayHeight: 1
    property string dragKind: ""
    property bool dragged: false

    objectName: "calendarEvent-" + eventId
    // A blank row kept for the next period.
    visible: eventId !== ""
    radius: Tokens.radius.control
    // Google and Microsoft calendars are told apart: a left stripe for Google, a full border for others.
    color: tint !== "" ? Qt.alpha(tint, Tokens.dark ? 0.35 : 0.16) : "transparent"
    border.width: google ? 0 : 1
    border.color: tint !== "" ? tint : "transparent"
    readonly property var preview: Calendar.dragPreview
    opacity: preview.id === eventId ? 0.5 : 1
    clip: true
    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + time

    Rectangle {
        visible: box.google
        width: 3
        height: parent.height
        color: box.border.color
    }
    // Plain texts: the box itself carries the accessible name, and a few hundred of these
    // are refilled on every period step.
    Text {
        x: Tokens.space.xs
        y: 2
        width: parent.width - Tokens.space.xs * 2
        height: 16
        text: box.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Tokens.type.caption
        color: Tokens.colors.text
        Accessible.ignored: true
    }
    Text {
        x: Tokens.space.xs
        y: 18
        width: parent.width - Tokens.space.xs * 2
        height: 16
        visible: box.height > 30
        text: visible ? box.time : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Tokens.type.caption
        color: Tokens.colors.textMuted
        Accessible.ignored: true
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
            Calendar.dragTo(box.eventId, box.dragKind, column, y, box.dayHeight);
        }
        property real pressOffset: 0
        onPressedChanged: if (pressed) pressOffset = mouseY
        onReleased: {
            if (box.dragged)
                Calendar.dragEnd();
            else
                Calendar.select(box.eventId);
            box.dragged = false;
        }
        onCanceled: {
            Calendar.dragCancel();
            box.dragged = false;
        }
    }
}
