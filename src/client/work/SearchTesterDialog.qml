pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// "Test hvad AI finder": one question against FAQ entries and document chunks at once, each
// hit with where it came from.
Dialog {
    id: dialog
    objectName: "searchTesterDialog"

    readonly property KnowledgeSearchTester tester: Knowledge.tester

    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    title: tr("tester.title")
    closeText: tr("close")
    size: "large"
    visible: Knowledge.testerOpen
    onClosed: Knowledge.closeTester()
    onOpened: query.forceActiveFocus()

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        Label { Layout.fillWidth: true; text: dialog.tr("tester.intro"); tone: "muted"; wrapMode: Text.Wrap }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: query
                objectName: "testerQuery"
                Layout.fillWidth: true
                placeholderText: dialog.tr("tester.placeholder")
                Accessible.name: dialog.tr("tester.placeholder")
                text: dialog.tester.query
                onTextEdited: dialog.tester.query = text
                onAccepted: dialog.tester.run()
            }
            Button {
                objectName: "testerRun"
                kind: "primary"
                loading: dialog.tester.searching
                text: dialog.tester.searching ? dialog.tr("tester.running") : dialog.tr("tester.run")
                onClicked: dialog.tester.run()
            }
        }
        ErrorLine {
            objectName: "testerError"
            Layout.fillWidth: true
            text: dialog.tester.missingQuery ? dialog.tr("tester.empty") : dialog.tester.error
        }
        Label {
            Layout.fillWidth: true
            visible: !dialog.tester.searched && !dialog.tester.searching
            text: dialog.tr("tester.hint").arg(dialog.tr("tester.run"))
            tone: "muted"
            wrapMode: Text.Wrap
        }
        Label {
            visible: dialog.tester.searched && dialog.tester.results.length === 0 && dialog.tester.error === ""
            text: dialog.tr("tester.none")
            tone: "muted"
        }
        ListView {
            objectName: "testerResults"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            visible: dialog.tester.results.length > 0
            clip: true
            spacing: Tokens.space.xs
            model: dialog.tester.results
            delegate: Card {
                id: hit
                required property var modelData
                required property int index
                objectName: "testerResult-" + index
                width: ListView.view.width
                Column {
                    width: parent.width
                    spacing: 2
                    Row {
                        spacing: Tokens.space.xs
                        Badge {
                            text: hit.modelData.kind === "faq" ? dialog.tr("tester.faq") : dialog.tr("tester.document")
                            tone: hit.modelData.kind === "faq" ? "purple" : "teal"
                        }
                        Label { text: hit.modelData.title; variant: "label"; textFormat: Text.PlainText }
                    }
                    Label { width: parent.width; text: hit.modelData.snippet; wrapMode: Text.Wrap; tone: "muted" }
                    Label {
                        width: parent.width
                        variant: "small"
                        tone: "subtle"
                        wrapMode: Text.Wrap
                        text: [dialog.tr("tester.source") + hit.modelData.source,
                               hit.modelData.sourceId !== "" ? dialog.tr("tester.id") + hit.modelData.sourceId : "",
                               hit.modelData.chunk !== "" ? dialog.tr("tester.chunk") + hit.modelData.chunk : "",
                               hit.modelData.faq !== "" ? dialog.tr("tester.faqId") + hit.modelData.faq : ""]
                              .filter(part => part !== "").join(" · ")
                    }
                }
            }
        }
    }
}
