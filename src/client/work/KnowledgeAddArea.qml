import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// "Tilføj ny viden": files dropped here (any type: the service says what it cannot read;
// folders are skipped) or picked, a website, the mailbox or an entry written by hand. The
// zone lights up while a drag with files is over it; the counter of enters and leaves keeps
// it from flickering while the drag crosses the zone's own children.
Card {
    id: area
    objectName: "knowledgeAddArea"

    property int dragDepth: 0
    readonly property bool highlighted: dragDepth > 0
    signal websiteRequested()

    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    ColumnLayout {
        anchors { left: parent.left; right: parent.right }
        spacing: Tokens.space.sm

        Column {
            Layout.fillWidth: true
            Label { text: area.tr("add.title"); variant: "label" }
            Label { text: area.tr("add.subtitle"); tone: "muted"; variant: "small" }
        }

        Rectangle {
            id: zone
            objectName: "knowledgeDropZone"
            Layout.fillWidth: true
            implicitHeight: 112
            radius: Tokens.radius.card
            color: area.highlighted ? Tokens.colors.accentSoft : Tokens.colors.surfaceAlt
            border.width: area.highlighted ? 2 : 1
            border.color: area.highlighted ? Tokens.colors.accent : Tokens.colors.border
            Accessible.role: Accessible.Grouping
            Accessible.name: area.tr("add.drop")

            Column {
                anchors.centerIn: parent
                spacing: Tokens.space.xs
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "upload"
                    size: 28
                    color: area.highlighted ? Tokens.colors.accent : Tokens.colors.textMuted
                }
                Label { anchors.horizontalCenter: parent.horizontalCenter; text: area.tr("add.drop"); variant: "label" }
                Label { anchors.horizontalCenter: parent.horizontalCenter; text: area.tr("add.formats"); tone: "muted"; variant: "small" }
            }

            DropArea {
                anchors.fill: parent
                onEntered: (drag) => {
                    if (drag.hasUrls)
                        area.dragDepth += 1;
                }
                onExited: area.dragDepth = Math.max(0, area.dragDepth - 1)
                onDropped: (drop) => {
                    area.dragDepth = 0;
                    if (drop.hasUrls) {
                        Knowledge.uploadFiles(drop.urls);
                        drop.accept();
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.sm
            Button {
                objectName: "knowledgeUploadFiles"
                kind: "primary"
                iconName: "upload"
                text: area.tr("add.upload")
                onClicked: picker.open()
            }
            Button {
                objectName: "knowledgeAddWebsite"
                iconName: "globe"
                text: area.tr("add.website")
                onClicked: area.websiteRequested()
            }
            Item { Layout.fillWidth: true }
            Button {
                id: moreButton
                objectName: "knowledgeAddMore"
                kind: "ghost"
                trailingIconName: "chevron-down"
                text: area.tr("add.more")
                onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
            }
        }
    }

    Menu {
        id: moreMenu
        objectName: "knowledgeAddMenu"
        MenuItem {
            objectName: "knowledgeMenuMailbox"
            iconName: "envelope"
            text: area.tr("add.mailbox")
            onTriggered: Knowledge.mailbox.show()
        }
        MenuItem {
            objectName: "knowledgeMenuManual"
            iconName: "pencil"
            text: area.tr("add.manual")
            onTriggered: Knowledge.openFaqForm("")
        }
    }

    FileDialog {
        id: picker
        fileMode: FileDialog.OpenFiles
        nameFilters: [area.tr("add.pickerFilter") + " (*.pdf *.docx *.doc *.txt *.md *.csv *.eml *.mbox *.zip)"]
        onAccepted: Knowledge.uploadFiles(picker.selectedFiles)
    }
}
