import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velko.Core
import Velko.Ui
import Velko.Email

// Accounts (with two or more mailboxes) and folders by provider.
T.Popup {
    id: popup
    objectName: "folderPopup"
    readonly property string language: Language.language
    function tr(key: string): string {
        popup.language;
        return qsTranslate("inbox", key);
    }
    readonly property var mailboxes: Inbox.mailboxes
    width: 280
    padding: Tokens.space.xs
    implicitHeight: entries.implicitHeight + 2 * padding
    background: Rectangle { radius: Tokens.radius.card; color: Tokens.colors.popover; border.color: Tokens.colors.border }

    Column {
        id: entries
        spacing: 2
        Spinner { visible: Inbox.foldersLoading }
        Label { visible: !Inbox.foldersLoading && Inbox.folders.length === 0; text: popup.tr("noFolders"); tone: "muted"; width: parent.width }
        Repeater {
            model: popup.mailboxes.length >= 2 ? [{ "email": "", "label": popup.tr("allAccounts") }].concat(popup.mailboxes) : []
            Entry {
                required property var modelData
                text: modelData.label ?? modelData.email
                chosen: Inbox.mailbox === modelData.email
                onPicked: { Inbox.chooseMailbox(modelData.email); popup.close() }
            }
        }
        Entry {
            text: popup.tr("allMail")
            chosen: Inbox.folderId === ""
            onPicked: { Inbox.chooseFolder(""); popup.close() }
        }
        Repeater {
            model: Inbox.folders
            Entry {
                required property var modelData
                text: (modelData.provider === "outlook" ? "Outlook · " : "Gmail · ") + modelData.label
                badge: modelData.unread
                chosen: Inbox.folderId === modelData.id
                onPicked: { Inbox.chooseFolder(modelData.id); popup.close() }
            }
        }
    }

    component Entry: Rectangle {
        id: entry
        property string text
        property string badge
        property bool chosen
        signal picked()
        width: 264
        height: Tokens.layout.row
        radius: Tokens.radius.control
        color: chosen ? Tokens.colors.accentSoft : entryHover.hovered ? Tokens.colors.popoverHover : "transparent"
        HoverHandler { id: entryHover }
        TapHandler { onTapped: entry.picked() }
        RowLayout {
            anchors { fill: parent; leftMargin: Tokens.space.xs; rightMargin: Tokens.space.xs }
            Label { text: entry.text; Layout.fillWidth: true }
            Badge { visible: entry.badge !== ""; text: entry.badge; compact: true; tone: "accent" }
        }
    }
}
