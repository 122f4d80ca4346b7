import QtQuick
import QtQuick.Templates as T
import Velko.Ui

// Text in the accent colour that acts like a button (a link inside a sentence or under a
// form). Underlined on hover; the keyboard reaches it and sees the focus ring.
T.AbstractButton {
    id: control

    property string variant: "label"

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.Link
    Accessible.name: text

    contentItem: Text {
        text: control.text
        font.family: Tokens.type.font(control.variant).family
        font.pixelSize: Tokens.type.font(control.variant).pixelSize
        font.weight: Font.Medium
        font.underline: control.hovered
        color: control.down ? Tokens.colors.accentPressed
             : control.hovered ? Tokens.colors.accentHover : Tokens.colors.accent
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        lineHeight: Tokens.type.lineHeight(control.variant)
        lineHeightMode: Text.FixedHeight
    }

    background: Item {
        FocusRing {
            baseRadius: 4
            visible: control.visualFocus
        }
    }

    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            control.clicked()
    }
}
