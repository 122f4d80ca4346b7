import QtQuick
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The Knowledge screen: the counters, the ways to add knowledge and the three tabs. The
// whole screen scrolls as one list whose header holds everything above the cards, so a
// long list builds only the cards in view.
Item {
    id: page
    objectName: "knowledgePage"

    readonly property string language: Language.language
    function tr(key: string): string {
        page.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }
    Connections {
        target: Knowledge
        function onDeleteRequested(kind: string, id: string, name: string) {
            confirm.kind = kind;
            confirm.itemId = id;
            confirm.itemName = name;
            confirm.open();
        }
    }

    Component.onCompleted: Knowledge.enter()
    Component.onDestruction: Knowledge.leave()

    ListView {
        id: list
        objectName: "knowledgeList"
        anchors.fill: parent
        clip: true
        spacing: Tokens.space.sm
        boundsBehavior: Flickable.StopAtBounds
        model: Knowledge.tab === "faqs" ? Knowledge.faqs : Knowledge.tab === "documents" ? Knowledge.documents : null
        ScrollBar.vertical: ScrollBar {}

        header: KnowledgeHeader {
            width: ListView.view.width
        }

        // Each row loads the card of the shown tab (the model changes with the tab).
        delegate: Item {
            id: row
            required property var entry
            x: Math.max(Tokens.space.xl, (ListView.view.width - width) / 2)
            width: Math.min(Tokens.layout.contentMaxWidth, ListView.view.width - 2 * Tokens.space.xl)
            height: card.implicitHeight
            Loader {
                id: card
                width: parent.width
                source: Knowledge.tab === "documents" ? "DocumentCard.qml" : "FaqCard.qml"
                onLoaded: card.item.entry = Qt.binding(() => row.entry)
            }
        }

        footer: Item {
            id: foot
            function tr(key: string): string {
                Language.language; // texts follow the language
                return qsTranslate("knowledge", key);
            }
            width: ListView.view.width
            height: footerColumn.implicitHeight + 2 * Tokens.space.xl
            Column {
                id: footerColumn
                x: Math.max(Tokens.space.xl, (foot.width - width) / 2)
                y: Tokens.space.md
                width: Math.min(Tokens.layout.contentMaxWidth, foot.width - 2 * Tokens.space.xl)
                EmptyState {
                    objectName: "knowledgeEmpty"
                    width: parent.width
                    height: 220
                    visible: Knowledge.loaded && Knowledge.tab !== "websites" && foot.ListView.view.count === 0
                    iconName: Knowledge.tab === "documents" ? "file-earmark-text" : "question-circle"
                    title: Knowledge.search !== "" ? foot.tr("noMatches")
                         : Knowledge.tab === "documents" ? foot.tr("documents.empty") : foot.tr("faqs.empty")
                }
                EmptyState {
                    objectName: "knowledgeWebsitesSoon"
                    width: parent.width
                    height: 220
                    visible: Knowledge.tab === "websites"
                    iconName: "globe"
                    title: foot.tr("websites.title")
                    text: foot.tr("websites.soon")
                }
            }
        }
    }

    FaqFormDialog {
        id: faqForm
    }

    UploadProgressDialog {}
    DocumentDetailDialog {}
    SearchTesterDialog {}
    MailboxSyncDialog {}

    ConfirmDeleteDialog {
        id: confirm
        onConfirmed: {
            if (confirm.kind === "faq")
                Knowledge.deleteFaq(confirm.itemId);
            else
                Knowledge.deleteDocument(confirm.itemId);
        }
    }
}
