import QtQuick
import QtQuick.Templates as T

// A one-line input with an optional label above and an error or helper line below (both
// inside the control's height, so forms lay out by implicitHeight). `password` hides the
// text and adds a show/hide button named by `revealText` / `concealText`.
T.TextField {
    id: control

    property string label
    property string errorText
    property string helperText
    property string iconName
    property bool password: false
    property bool revealed: false
    property string revealText
    property string concealText

    readonly property bool hasError: errorText.length > 0
    readonly property int labelSpace: label.length > 0 ? Tokens.type.lineHeight("label") + Tokens.space.xxs + 2 : 0
    readonly property int messageSpace: hasError || helperText.length > 0 ? Tokens.space.xxs + Tokens.type.lineHeight("small") : 0
    readonly property int box: Tokens.layout.field

    implicitWidth: 240
    implicitHeight: labelSpace + box + messageSpace
    topInset: labelSpace
    bottomInset: messageSpace
    topPadding: labelSpace + (box - Tokens.type.lineHeight("bodyLarge")) / 2
    bottomPadding: messageSpace + (box - Tokens.type.lineHeight("bodyLarge")) / 2
    leftPadding: iconName.length > 0 ? Tokens.space.sm + Tokens.layout.icon + Tokens.space.xs : Tokens.space.sm
    rightPadding: password ? Tokens.space.xxs + 24 + Tokens.space.xxs : Tokens.space.sm

    font: Tokens.type.bodyLarge
    color: Tokens.colors.text
    placeholderTextColor: Tokens.colors.textSubtle
    selectionColor: Tokens.colors.selection
    selectedTextColor: Tokens.colors.text
    verticalAlignment: TextInput.AlignVCenter
    echoMode: password && !revealed ? TextInput.Password : TextInput.Normal
    passwordCharacter: "\u2022"
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    Accessible.name: label.length > 0 ? label : placeholderText
    Accessible.description: hasError ? errorText : helperText
    Accessible.passwordEdit: password && !revealed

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
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        visible: control.length === 0 && control.preeditText.length === 0
    }

    Icon {
        x: Tokens.space.sm
        y: control.labelSpace + (control.box - height) / 2
        name: control.iconName
        color: Tokens.colors.textSubtle
    }

    IconButton {
        x: control.width - width - Tokens.space.xxs - 2
        y: control.labelSpace + (control.box - height) / 2
        size: "small"
        visible: control.password
        iconName: control.revealed ? "eye-slash" : "eye"
        text: control.revealed ? control.concealText : control.revealText
        focusPolicy: Qt.TabFocus
        onClicked: control.revealed = !control.revealed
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
        implicitHeight: control.box
        radius: Tokens.radius.control
        color: control.readOnly ? Tokens.colors.surfaceAlt : Tokens.colors.surface
        border.width: 1
        border.color: control.hasError ? Tokens.colors.danger
                    : control.activeFocus ? Tokens.colors.accent
                    : control.hovered ? Tokens.colors.borderStrong : Tokens.colors.border

        FocusRing {
            visible: control.activeFocus
            opacity: 0.35
            border.color: control.hasError ? Tokens.colors.danger : Tokens.colors.focusRing
            gap: 0
        }
    }
}
