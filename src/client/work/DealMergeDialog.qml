pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work

// Merging in two steps: choose another active deal (loaded afresh), then confirm that it
// goes into the open one. The texts are Danish or English.
Dialog {
    id: dialog
    objectName: "dealMergeDialog"

    readonly property DealPanel model: Deals.panel
    readonly property var openDeal: model.deal
    property string step: "choose"
    property string chosenId
    property string chosenTitle

    readonly property string language: Language.language
    function tr(key: string): string {
        dialog.language;
        return qsTranslate("deals", key);
    }
    function start() {
        dialog.step = "choose";
        dialog.chosenId = "";
        dialog.model.loadMergeCandidates();
        dialog.open();
    }

    size: "medium"
    title: step === "choose" ? tr("merge.choose") : tr("merge.confirm")
    closeText: tr("panel.close")

    Connections {
        target: dialog.model
        function onMergeFinished(ok: bool) {
            if (ok || dialog.step === "choose")
                dialog.close();
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.xs

        Label {
            visible: dialog.step === "choose" && !dialog.model.candidatesLoaded
            text: dialog.tr("merge.loading")
            tone: "muted"
        }
        Label {
            objectName: "dealMergeNone"
            visible: dialog.step === "choose" && dialog.model.candidatesLoaded && dialog.model.mergeCandidates.length === 0
            text: dialog.tr("merge.none")
            tone: "muted"
        }
        ListView {
            objectName: "dealMergeList"
            visible: dialog.step === "choose" && dialog.model.mergeCandidates.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 320)
            clip: true
            spacing: Tokens.space.xxs
            model: dialog.model.mergeCandidates
            delegate: ListRow {
                id: candidate
                required property var modelData
                required property int index
                objectName: "dealMergeCandidate_" + modelData.id
                width: ListView.view.width
                title: modelData.title
                subtitle: modelData.detail
                meta: modelData.valueText
                Accessible.name: modelData.title + ", " + modelData.detail + ", " + modelData.valueText
                onClicked: {
                    dialog.chosenId = candidate.modelData.id;
                    dialog.chosenTitle = candidate.modelData.title;
                    dialog.step = "confirm";
                }
            }
        }

        Label {
            objectName: "dealMergeQuestion"
            visible: dialog.step === "confirm"
            Layout.fillWidth: true
            text: dialog.tr("merge.question").arg(dialog.chosenTitle).arg(dialog.openDeal.title ?? "")
            wrapMode: Text.Wrap
        }
        Label {
            visible: dialog.step === "confirm"
            Layout.fillWidth: true
            text: dialog.tr("merge.irreversible")
            tone: "muted"
            wrapMode: Text.Wrap
        }
    }

    actions: [
        Button {
            kind: "ghost"
            text: dialog.tr("merge.cancel")
            enabled: !dialog.model.merging
            onClicked: dialog.step === "confirm" ? dialog.step = "choose" : dialog.close()
        },
        Button {
            objectName: "dealMergeConfirm"
            visible: dialog.step === "confirm"
            kind: "danger"
            text: dialog.model.merging ? dialog.tr("merge.merging") : dialog.tr("merge.submit")
            loading: dialog.model.merging
            enabled: !dialog.model.merging
            onClicked: dialog.model.merge(dialog.chosenId)
        }
    ]
}
