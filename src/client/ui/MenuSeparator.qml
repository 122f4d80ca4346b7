import QtQuick
import QtQuick.Templates as T

// A thin line between groups of MenuItems.
T.MenuSeparator {
    implicitWidth: 200
    implicitHeight: Tokens.space.xs + 1
    topPadding: Tokens.space.xxs
    bottomPadding: Tokens.space.xxs
    leftPadding: 0
    rightPadding: 0

    contentItem: Rectangle {
        implicitHeight: 1
        color: Tokens.colors.border
    }
}
