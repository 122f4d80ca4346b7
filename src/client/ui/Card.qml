import QtQuick
import QtQuick.Templates as T

// A bordered surface that groups related content. Children go in as with a Pane; padding
// defaults to 16.
T.Pane {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: Tokens.space.md
    font: Tokens.type.body

    background: Rectangle {
        radius: Tokens.radius.card
        color: Tokens.colors.surface
        border.width: 1
        border.color: Tokens.colors.border
    }
}
