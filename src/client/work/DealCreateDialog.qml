pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work

// "Ny deal": title and customer e-mail (required), name, value, probability, stage,
// priority and description. The banner shows what is missing or what the service said.
Dialog {
    id: dialog
    objectName: "dealCreateDialog"

    readonly property DealCreateForm form: Deals.form
    readonly property var stages: ["kontakt", "forhandling", "aftale", "betaling", "aktiv", "afsluttet", "tabt"]
    readonly property var priorities: ["low", "medium", "high"]

    readonly property string language: Language.language
    function tr(key: string): string {
        dialog.language;
        return qsTranslate("deals", key);
    }

    title: tr("create.title")
    closeText: tr("create.cancel")
    size: "medium"
    onOpened: if (dialog.activeFocus) titleField.forceActiveFocus()

    Connections {
        target: dialog.form
        function onCreated() { dialog.close() }
    }

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        Banner {
            objectName: "dealCreateError"
            Layout.fillWidth: true
            visible: dialog.form.error.length > 0
            tone: "danger"
            text: dialog.form.error
        }
        TextField {
            id: titleField
            objectName: "dealCreateTitle"
            Layout.fillWidth: true
            label: dialog.tr("create.titleLabel") + " *"
            placeholderText: dialog.tr("create.titlePlaceholder")
            text: dialog.form.title
            onTextEdited: dialog.form.title = text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            TextField {
                objectName: "dealCreateEmail"
                Layout.fillWidth: true
                label: dialog.tr("create.email") + " *"
                placeholderText: dialog.tr("create.emailPlaceholder")
                inputMethodHints: Qt.ImhEmailCharactersOnly
                text: dialog.form.email
                onTextEdited: dialog.form.email = text
            }
            TextField {
                objectName: "dealCreateName"
                Layout.fillWidth: true
                label: dialog.tr("create.name")
                placeholderText: dialog.tr("create.namePlaceholder")
                text: dialog.form.name
                onTextEdited: dialog.form.name = text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            TextField {
                objectName: "dealCreateValue"
                Layout.fillWidth: true
                label: dialog.tr("create.value")
                placeholderText: dialog.tr("create.valuePlaceholder")
                text: dialog.form.valueText
                onTextEdited: dialog.form.valueText = text
            }
            TextField {
                objectName: "dealCreateProbability"
                Layout.preferredWidth: 140
                label: dialog.tr("create.probability")
                inputMethodHints: Qt.ImhDigitsOnly
                text: dialog.form.probability
                onTextEdited: dialog.form.probability = text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            Select {
                objectName: "dealCreateStage"
                Layout.fillWidth: true
                label: dialog.tr("create.stage")
                model: dialog.stages.map(s => Deals.stageLabel(s))
                currentIndex: Math.max(0, dialog.stages.indexOf(dialog.form.stage))
                onActivated: (index) => dialog.form.stage = dialog.stages[index]
            }
            Select {
                objectName: "dealCreatePriority"
                Layout.fillWidth: true
                label: dialog.tr("create.priority")
                model: dialog.priorities.map(p => dialog.tr("priority." + p))
                currentIndex: Math.max(0, dialog.priorities.indexOf(dialog.form.priority))
                onActivated: (index) => dialog.form.priority = dialog.priorities[index]
            }
        }
        TextArea {
            objectName: "dealCreateDescription"
            Layout.fillWidth: true
            label: dialog.tr("create.description")
            placeholderText: dialog.tr("create.descriptionPlaceholder")
            text: dialog.form.description
            onTextChanged: if (text !== dialog.form.description) dialog.form.description = text
        }
    }

    actions: [
        Button {
            kind: "ghost"
            text: dialog.tr("create.cancel")
            onClicked: dialog.close()
        },
        Button {
            objectName: "dealCreateSubmit"
            kind: "primary"
            text: dialog.form.creating ? dialog.tr("create.creating") : dialog.tr("create.submit")
            loading: dialog.form.creating
            enabled: !dialog.form.creating
            onClicked: dialog.form.submit()
        }
    ]
}
