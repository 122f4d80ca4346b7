import QtQuick

// A hairline between groups; give it a width (horizontal) or a height (vertical).
Rectangle {
    property bool strong: false

    implicitWidth: 1
    implicitHeight: 1
    color: strong ? Tokens.colors.borderStrong : Tokens.colors.border
    Accessible.role: Accessible.Separator
}
