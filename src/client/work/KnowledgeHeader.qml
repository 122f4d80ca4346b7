pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// Everything above the Knowledge screen's cards: the way back, the title, the three
// counters (each counting up to its value; a click selects its tab), the add area, the
// tabs and the search field (the documents tab's opens the search tester).
Item {
    id: header

    // Selects a tab and scrolls the list so that the tabs show.
    function choose(tab: string) {
        Knowledge.tab = tab;
        const view = header.ListView.view;
        if (view)
            view.contentY = view.originY + Math.max(0, tabs.mapToItem(header, 0, 0).y - Tokens.space.md);
    }

    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    implicitHeight: column.implicitHeight + Tokens.space.xl + Tokens.space.md
    height: implicitHeight

    ColumnLayout {
        id: column
        x: Math.max(Tokens.space.xl, (header.width - width) / 2)
        y: Tokens.space.xl
        width: Math.min(Tokens.layout.contentMaxWidth, header.width - 2 * Tokens.space.xl)
        spacing: Tokens.space.md

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "knowledgeBack"
                kind: "ghost"
                iconName: "arrow-left"
                text: header.tr("back")
                onClicked: Knowledge.back()
            }
            Column {
                Layout.fillWidth: true
                Label { text: header.tr("title"); variant: "subtitle" }
                Label { text: header.tr("subtitle"); tone: "muted"; variant: "small" }
            }
            Spinner {
                visible: Knowledge.loading
            }
        }

        // A reload that failed while entries are shown: they stay, with the error and a retry.
        Banner {
            objectName: "knowledgeReloadError"
            Layout.fillWidth: true
            visible: Knowledge.loadError !== "" && !Knowledge.loading
            tone: "danger"
            title: Knowledge.loadError
            actionText: header.tr("retry")
            onActionTriggered: Knowledge.reload()
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.md
            Repeater {
                model: [["faqs", Knowledge.faqTotal, "question-circle"], ["documents", Knowledge.documentTotal, "file-earmark-text"],
                        ["websites", Knowledge.websiteTotal, "globe"]]
                delegate: Card {
                    id: counter
                    required property var modelData
                    property real shown: 0
                    Behavior on shown {
                        NumberAnimation { duration: 1200; easing.type: Easing.OutCubic }
                    }
                    Component.onCompleted: shown = Qt.binding(() => counter.modelData[1])
                    objectName: "knowledgeCounter-" + modelData[0]
                    Layout.fillWidth: true
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: header.tr("counter." + modelData[0]) + ": " + modelData[1]
                    Accessible.onPressAction: header.choose(counter.modelData[0])
                    Keys.onReturnPressed: header.choose(counter.modelData[0])
                    Keys.onSpacePressed: header.choose(counter.modelData[0])
                    TapHandler { onTapped: header.choose(counter.modelData[0]) }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    FocusRing { parent: counter; visible: counter.activeFocus; baseRadius: Tokens.radius.card }
                    RowLayout {
                        width: parent.width
                        spacing: Tokens.space.sm
                        Icon { name: counter.modelData[2]; size: 24; color: Tokens.colors.accent }
                        Column {
                            Layout.fillWidth: true
                            Label {
                                objectName: "knowledgeCounterValue-" + counter.modelData[0]
                                text: String(Math.round(counter.shown))
                                variant: "title"
                            }
                            Label { text: header.tr("counter." + counter.modelData[0]); tone: "muted"; variant: "small" }
                        }
                    }
                }
            }
        }

        KnowledgeAddArea {
            Layout.fillWidth: true
            onWebsiteRequested: header.choose("websites")
        }

        TabBar {
            id: tabs
            objectName: "knowledgeTabs"
            Layout.fillWidth: true
            // A click moves the bar itself; the tab chosen elsewhere (a counter, the address) too.
            Binding on currentIndex { value: Knowledge.tab === "documents" ? 1 : Knowledge.tab === "websites" ? 2 : 0 }
            TabButton {
                objectName: "knowledgeTab-faqs"
                text: header.tr("tab.faqs")
                count: Knowledge.faqTotal
                onClicked: Knowledge.tab = "faqs"
            }
            TabButton {
                objectName: "knowledgeTab-documents"
                text: header.tr("tab.documents")
                count: Knowledge.documentTotal
                onClicked: Knowledge.tab = "documents"
            }
            TabButton {
                objectName: "knowledgeTab-websites"
                text: header.tr("tab.websites")
                count: Knowledge.websiteTotal
                onClicked: Knowledge.tab = "websites"
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: Knowledge.tab !== "websites"
            spacing: Tokens.space.sm
            TextField {
                objectName: "knowledgeSearch"
                Layout.fillWidth: true
                iconName: "search"
                placeholderText: header.tr("search")
                Accessible.name: header.tr("search")
                text: Knowledge.search
                onTextEdited: Knowledge.search = text
            }
            Button {
                objectName: "knowledgeTesterOpen"
                visible: Knowledge.tab === "documents"
                iconName: "search"
                text: header.tr("tester.open")
                onClicked: Knowledge.openTester()
            }
            Button {
                objectName: "knowledgeAddFaq"
                visible: Knowledge.tab === "faqs"
                kind: "primary"
                iconName: "plus-lg"
                text: header.tr("faqs.add")
                onClicked: Knowledge.openFaqForm("")
            }
        }
    }
}
