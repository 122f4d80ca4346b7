import QtQuick

// The 2 px accent ring around a control that has keyboard focus. Placed inside a control's
// background; `inset` draws it inside the bounds where a list would clip it.
Rectangle {
    id: ring

    property int baseRadius: Tokens.radius.control
    property bool inset: false
    property int gap: inset ? -2 : 2

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -(gap + border.width)
    radius: baseRadius > 0 ? baseRadius + gap + border.width : 0
    color: "transparent"
    border.width: 2
    border.color: Tokens.colors.focusRing
}
