pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The upload's progress: the heading by stage, the files, the bar, the steps with the two
// paths (a path that made nothing shows as skipped), and at the end the counts or the
// error. Closing it while the job runs leaves the job running.
Dialog {
    id: dialog
    objectName: "uploadProgressDialog"

    readonly property KnowledgeUpload upload: Knowledge.upload
    readonly property string stage: upload.stage

    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }
    function stepState(key: string): string {
        for (const step of dialog.upload.steps)
            if (step.key === key)
                return step.state;
        return "pending";
    }

    title: stage === "error" && upload.error === "" ? tr("stage.error") : tr("stage." + stage)
    closeText: tr("close")
    size: "medium"
    visible: upload.dialogOpen
    onClosed: upload.closeDialog()

    component StepRow: RowLayout {
        id: stepRow
        required property string key
        property string detail
        readonly property string state: dialog.stepState(key)
        objectName: "uploadStep-" + key
        spacing: Tokens.space.sm
        Accessible.name: dialog.tr("step." + key) + ", " + dialog.tr("stepState." + state)
        Rectangle {
            implicitWidth: 22
            implicitHeight: 22
            radius: 11
            color: stepRow.state === "complete" ? Tokens.colors.success
                 : stepRow.state === "active" ? Tokens.colors.accent : Tokens.colors.surfaceAlt
            border.color: Tokens.colors.border
            Icon {
                anchors.centerIn: parent
                visible: stepRow.state === "complete" || stepRow.state === "skipped"
                name: stepRow.state === "complete" ? "check-lg" : "dash-lg"
                size: 14
                color: stepRow.state === "complete" ? Tokens.colors.textOnAccent : Tokens.colors.textMuted
            }
            Spinner { anchors.centerIn: parent; visible: stepRow.state === "active"; size: 14; color: Tokens.colors.textOnAccent }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: dialog.tr("step." + stepRow.key)
                variant: "label"
                tone: stepRow.state === "pending" || stepRow.state === "skipped" ? "muted" : "default"
            }
            Label {
                Layout.fillWidth: true
                elide: Text.ElideRight
                visible: text !== ""
                text: stepRow.state === "skipped" ? dialog.tr("stepState.skipped") : stepRow.detail
                tone: "muted"
                variant: "small"
            }
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        Label {
            objectName: "uploadFileNames"
            Layout.fillWidth: true
            text: dialog.upload.fileNames
            textFormat: Text.PlainText
            tone: "muted"
            elide: Text.ElideMiddle
        }
        ProgressBar {
            objectName: "uploadProgressBar"
            Layout.fillWidth: true
            from: 0
            to: 100
            value: dialog.upload.progress
            tone: dialog.stage === "error" ? "danger" : dialog.stage === "success" ? "success" : "accent"
            Accessible.name: dialog.tr("progress") + " " + dialog.upload.progress + "%"
        }

        StepRow { Layout.fillWidth: true; key: "received" }
        StepRow {
            Layout.fillWidth: true
            key: "analysis"
            detail: dialog.stage === "analyzing" ? dialog.upload.progress + "%" : ""
        }
        StepRow { Layout.fillWidth: true; key: "routing" }
        RowLayout {
            Layout.fillWidth: true
            visible: dialog.stage === "routing" || dialog.stage.startsWith("processing") || dialog.stage === "success"
            spacing: Tokens.space.lg
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1 // the two paths share the width evenly
                Layout.alignment: Qt.AlignTop
                spacing: Tokens.space.xs
                Label { text: dialog.tr("path.faq"); tone: "purple"; variant: "caption" }
                StepRow {
                    Layout.fillWidth: true
                    key: "faqPath"
                    detail: dialog.upload.faqCount > 0 ? dialog.tr("faqsCreatedCount").arg(dialog.upload.faqCount) : ""
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: Tokens.space.xs
                Label { text: dialog.tr("path.knowledge"); tone: "teal"; variant: "caption" }
                StepRow {
                    Layout.fillWidth: true
                    key: "knowledgePath"
                    detail: dialog.upload.chunkCount > 0 ? dialog.upload.chunkCount + " " + dialog.tr("count.chunks") : ""
                }
            }
        }

        Label {
            Layout.fillWidth: true
            visible: dialog.upload.running
            text: dialog.tr("closeHint")
            tone: "muted"
            variant: "small"
            wrapMode: Text.Wrap
        }

        RowLayout {
            objectName: "uploadCounts"
            Layout.fillWidth: true
            visible: dialog.stage === "success"
            spacing: Tokens.space.md
            Repeater {
                model: [["documents", dialog.upload.documentCount], ["chunks", dialog.upload.chunkCount],
                        ["faqs", dialog.upload.faqCount]]
                delegate: Card {
                    id: countCard
                    required property var modelData
                    objectName: "uploadCount-" + modelData[0]
                    visible: modelData[1] > 0
                    Layout.fillWidth: true
                    Column {
                        Label { text: String(countCard.modelData[1]); variant: "title" }
                        Label { text: dialog.tr("count." + countCard.modelData[0]); tone: "muted"; variant: "small" }
                    }
                }
            }
        }
        Repeater {
            model: dialog.stage === "success" ? dialog.upload.fileErrors : []
            delegate: ErrorLine {
                required property var modelData
                Layout.fillWidth: true
                tone: "danger"
                text: (modelData.filename !== "" ? modelData.filename + ": " : "") + modelData.error
            }
        }
        ErrorLine {
            objectName: "uploadError"
            Layout.fillWidth: true
            visible: dialog.stage === "error"
            text: dialog.upload.error !== "" ? dialog.upload.error : dialog.tr("stage.error")
        }
    }

    actions: [
        Button {
            objectName: "uploadRetry"
            visible: dialog.stage === "error"
            text: dialog.tr("retry")
            onClicked: dialog.upload.closeDialog()
        },
        Button {
            objectName: "uploadClose"
            kind: dialog.stage === "success" ? "primary" : "secondary"
            text: dialog.tr("close")
            onClicked: dialog.upload.closeDialog()
        }
    ]
}
