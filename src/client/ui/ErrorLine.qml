import QtQuick

// One line of feedback under a form or section: an error (a warning mark in red) or, with
// tone "success", a confirmation (a check mark in green). Hidden while the text is empty.
Item {
    id: line

    property string text
    property string tone: "danger"

    readonly property int gap: Tokens.space.xs - 2

    implicitWidth: Tokens.layout.icon + gap + message.implicitWidth
    implicitHeight: Math.max(Tokens.type.lineHeight("body"), message.height)
    visible: text.length > 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Icon {
        y: (Tokens.type.lineHeight("body") - height) / 2
        name: line.tone === "success" ? "check-circle-fill" : "exclamation-circle-fill"
        color: Tokens.toneColor(line.tone)
    }
    Label {
        id: message
        x: Tokens.layout.icon + line.gap
        width: line.width - x
        text: line.text
        tone: line.tone
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }
}
