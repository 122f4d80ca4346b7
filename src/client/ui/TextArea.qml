import QtQuick
import QtQuick.Templates as T

// A multi-line input that grows with its text from `minimumHeight`; the label sits above and
// the error or helper line below, inside the control's height. Put it in a Flickable for long
// texts.
T.TextArea {
    id: control

    property string label
    property string errorText
    property string helperText
    property int minimumHeight: 88

    readonly property bool hasError: errorText.length > 0
    readonly property int labelSpace: label.length > 0 ? Tokens.type.lineHeight("label") + Tokens.space.xxs + 2 : 0
    readonly property int messageSpace: hasError || helperText.length > 0 ? Tokens.space.xxs + Tokens.type.lineHeight("small") : 0

    implicitWidth: 320
    implicitHeight: Math.max(labelSpace + minimumHeight + messageSpace,
                             implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    topInset: labelSpace
    bottomInset: messageSpace
    topPadding: labelSpace + Tokens.space.xs
    bottomPadding: messageSpace + Tokens.space.xs
    leftPadding: Tokens.space.sm
    rightPadding: Tokens.space.sm

    font: Tokens.type.bodyLarge
    color: Tokens.colors.text
    placeholderTextColor: Tokens.colors.textSubtle
    selectionColor: Tokens.colors.selection
    selectedTextColor: Tokens.colors.text
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    Accessible.name: label.length > 0 ? label : placeholderText
    Accessible.description: hasError ? errorText : helperText

    Text {
        x: 0
        y: 0
        width: control.width
        height: Tokens.type.lineHeight("label")
        text: control.label
        font: Tokens.type.label
        color: Tokens.colors.text
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        visible: control.label.length > 0
    }

    Text {
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        visible: control.length === 0 && control.preeditText.length === 0
    }

    Text {
        x: 0
        y: control.height - Tokens.type.lineHeight("small")
        width: control.width
        height: Tokens.type.lineHeight("small")
        text: control.hasError ? control.errorText : control.helperText
        font: Tokens.type.small
        color: control.hasError ? Tokens.colors.danger : Tokens.colors.textSubtle
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        visible: control.messageSpace > 0
    }

    background: Rectangle {
        radius: Tokens.radius.control
        color: control.readOnly ? Tokens.colors.surfaceAlt : Tokens.colors.surface
        border.width: 1
        border.color: control.hasError ? Tokens.colors.danger
                    : control.activeFocus ? Tokens.colors.accent
                    : control.hovered ? Tokens.colors.borderStrong : Tokens.colors.border

        FocusRing {
            visible: control.activeFocus
            opacity: 0.35
            gap: 0
            border.color: control.hasError ? Tokens.colors.danger : Tokens.colors.focusRing
        }
    }
}
