import QtQuick

// A small pill for status, tool and category marks and counts. tone: "neutral", "accent",
// "success", "warning", "danger", "info" or a named colour ("purple", "teal", "rose",
// "orange", "blue", "green"). `solid` fills it with the tone (counts that must stand out);
// `compact` is the tighter size for counts beside labels.
Rectangle {
    id: badge

    property string text
    property string tone: "neutral"
    property string iconName
    property bool solid: false
    property bool compact: false

    readonly property color foreground: solid ? (tone === "neutral" ? Tokens.colors.surface : Tokens.colors.textOnAccent)
                                      : tone === "neutral" ? Tokens.colors.textMuted : Tokens.toneColor(tone)

    readonly property int padding: compact ? 6 : Tokens.space.xs
    readonly property real iconSpace: icon.visible ? icon.width + row.spacing : 0

    // From the text's natural width, so a badge held narrower by its layout elides its text
    // instead of spilling over its neighbours.
    implicitWidth: Math.max(implicitHeight, iconSpace + label.implicitWidth + 2 * padding)
    implicitHeight: compact ? 18 : 20
    radius: Tokens.radius.full
    color: solid ? (tone === "neutral" ? Tokens.colors.textMuted : Tokens.toneColor(tone)) : Tokens.toneSoft(tone)

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Tokens.space.xxs

        Icon {
            id: icon
            visible: badge.iconName !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: badge.iconName
            size: 12
            color: badge.foreground
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, badge.width - badge.iconSpace - 2 * badge.padding)
            elide: Text.ElideRight
            text: badge.text
            font: Tokens.type.caption
            color: badge.foreground
            textFormat: Text.PlainText
        }
    }
}
