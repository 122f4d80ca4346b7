import QtQuick

// Text in one of the type styles ("caption", "small", "body", "bodyStrong", "bodyLarge", "label",
// "subtitle", "title", "display") and a tone ("default", "muted", "subtle", "accent",
// "onAccent", or any tone of Tokens.toneColor). Plain text unless the caller opts in.
Text {
    id: label

    property string variant: "body"
    property string tone: "default"

    font: Tokens.type.font(variant)
    lineHeight: Tokens.type.lineHeight(variant)
    lineHeightMode: Text.FixedHeight
    color: {
        switch (tone) {
        case "default": return Tokens.colors.text
        case "muted": return Tokens.colors.textMuted
        case "subtle": return Tokens.colors.textSubtle
        case "onAccent": return Tokens.colors.textOnAccent
        default: return Tokens.toneColor(tone)
        }
    }
    textFormat: Text.PlainText
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
