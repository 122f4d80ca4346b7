import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// One document: its type, whose it is, its name, summary and chunks; dimmed while disabled.
// A click opens its detail.
Card {
    id: card
    objectName: "documentCard-" + entry.id

    property var entry: ({})
    readonly property bool canShare: Knowledge.canShare
    readonly property bool own: !entry.colleagueShared

    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    opacity: entry.enabled ? 1 : 0.55
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: entry.filename
    Accessible.onPressAction: Knowledge.openDocument(card.entry.id)
    Keys.onReturnPressed: Knowledge.openDocument(card.entry.id)
    FocusRing { parent: card; visible: card.activeFocus; baseRadius: Tokens.radius.card }

    TapHandler { onTapped: Knowledge.openDocument(card.entry.id) }
    HoverHandler { cursorShape: Qt.PointingHandCursor }

    ColumnLayout {
        anchors { left: parent.left; right: parent.right }
        spacing: Tokens.space.xs

        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            Icon { name: card.entry.mailbox ? "envelope" : "file-earmark-text"; size: 16; color: Tokens.colors.textMuted }
            Badge { text: card.entry.mailbox ? card.tr("documents.mailbox") : card.entry.fileType.toUpperCase(); tone: "accent" }
            Badge { visible: card.entry.shared; text: card.tr("shared"); tone: "success" }
            Badge {
                visible: card.entry.colleagueShared
                text: card.entry.sharedByName !== "" ? card.tr("from").arg(card.entry.sharedByName) : card.tr("fromColleague")
                tone: "info"
            }
            Badge { visible: card.entry.status === "failed"; text: card.tr("documents.failed"); tone: "danger" }
            Item { Layout.fillWidth: true }
            Switch {
                objectName: "documentEnabled-" + card.entry.id
                visible: card.own
                checked: card.entry.enabled
                Accessible.name: card.tr("enabled") + ": " + card.entry.filename
                onToggled: {
                    Knowledge.setDocumentEnabled(card.entry.id, checked);
                    checked = Qt.binding(() => card.entry.enabled); // a refusal puts it back
                }
            }
            IconButton {
                objectName: "documentShare-" + card.entry.id
                visible: card.canShare && card.own
                iconName: "people"
                checked: card.entry.shared
                text: card.entry.shared ? card.tr("unshare") : card.tr("share")
                onClicked: Knowledge.shareDocument(card.entry.id, !card.entry.shared)
            }
            IconButton {
                objectName: "documentDelete-" + card.entry.id
                visible: card.own
                iconName: "trash"
                tone: "danger"
                text: card.tr("delete")
                onClicked: Knowledge.askDelete("document", card.entry.id, card.entry.filename)
            }
        }
        Label { Layout.fillWidth: true; text: card.entry.filename; variant: "bodyStrong"; elide: Text.ElideMiddle }
        Label {
            Layout.fillWidth: true
            visible: text !== ""
            text: card.entry.summary
            tone: "muted"
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Label { text: card.tr("documents.chunks").arg(card.entry.chunkCount); tone: "subtle"; variant: "small" }
    }
}
