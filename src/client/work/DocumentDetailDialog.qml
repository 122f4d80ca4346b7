pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// A document's detail: its summary, its full text (asked for when the tab opens) and the
// facts about it. A detail that could not be read says so beside what the list knew.
Dialog {
    id: dialog
    objectName: "documentDetailDialog"

    readonly property KnowledgeDocumentDetail detail: Knowledge.detail
    readonly property var doc: detail.document

    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    title: doc.filename ?? ""
    closeText: tr("close")
    size: "large"
    visible: detail.open
    onClosed: detail.close()
    onOpened: tabs.currentIndex = 0

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        RowLayout {
            spacing: Tokens.space.xs
            Badge { text: dialog.doc.mailbox ? dialog.tr("documents.mailbox") : String(dialog.doc.fileType ?? "").toUpperCase(); tone: "accent" }
            Badge { visible: dialog.doc.status === "failed"; text: dialog.tr("documents.failed"); tone: "danger" }
            Spinner { visible: dialog.detail.loading; size: 16 }
        }
        ErrorLine {
            objectName: "documentDetailError"
            Layout.fillWidth: true
            visible: dialog.detail.failed
            text: dialog.tr("detail.failed")
        }
        TabBar {
            id: tabs
            objectName: "documentDetailTabs"
            Layout.fillWidth: true
            TabButton { objectName: "documentDetailTab-summary"; text: dialog.tr("detail.summary") }
            TabButton {
                objectName: "documentDetailTab-content"
                text: dialog.tr("detail.content")
                onClicked: dialog.detail.loadContent()
            }
            TabButton { objectName: "documentDetailTab-info"; text: dialog.tr("detail.info") }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.preferredHeight: 320
            clip: true
            contentHeight: pages.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            StackLayout {
                id: pages
                width: parent.width
                currentIndex: tabs.currentIndex

                Column {
                    spacing: Tokens.space.sm
                    Label {
                        objectName: "documentDetailSummary"
                        width: parent.width
                        text: (dialog.doc.summary ?? "") !== "" ? dialog.doc.summary : dialog.tr("detail.noSummary")
                        wrapMode: Text.Wrap
                    }
                    Label {
                        width: parent.width
                        visible: (dialog.doc.snippet ?? "") !== ""
                        text: dialog.doc.snippet ?? ""
                        tone: "muted"
                        variant: "small"
                        wrapMode: Text.Wrap
                    }
                }
                Item {
                    implicitHeight: Math.max(content.implicitHeight, 40)
                    Spinner { anchors.centerIn: parent; visible: dialog.detail.contentLoading }
                    Label {
                        id: content
                        objectName: "documentDetailContent"
                        width: parent.width
                        visible: !dialog.detail.contentLoading
                        text: dialog.detail.contentError !== "" ? dialog.detail.contentError : dialog.detail.content
                        tone: dialog.detail.contentError !== "" ? "danger" : "default"
                        wrapMode: Text.Wrap
                    }
                }
                Column {
                    objectName: "documentDetailInfo"
                    spacing: Tokens.space.xs
                    Repeater {
                        model: [["status", dialog.doc.status], ["type", dialog.doc.fileType], ["size", dialog.doc.size],
                                ["created", dialog.doc.created], ["updated", dialog.doc.updated],
                                ["chunks", dialog.doc.chunkCount], ["uses", dialog.doc.usageCount],
                                ["sharing", dialog.doc.colleagueShared ? dialog.tr("fromColleague")
                                          : dialog.doc.shared ? dialog.tr("shared") : dialog.tr("detail.private")],
                                ["error", dialog.doc.error]]
                        delegate: RowLayout {
                            id: fact
                            required property var modelData
                            width: pages.width
                            visible: String(modelData[1] ?? "") !== ""
                            Label { Layout.preferredWidth: 160; text: dialog.tr("info." + fact.modelData[0]); tone: "muted" }
                            Label {
                                objectName: "documentDetailInfo-" + fact.modelData[0]
                                Layout.fillWidth: true
                                text: String(fact.modelData[1] ?? "")
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "documentDetailClose"
            text: dialog.tr("close")
            onClicked: dialog.detail.close()
        }
    ]
}
