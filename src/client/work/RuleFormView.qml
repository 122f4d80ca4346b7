import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work

// The rule form: name and type, the one field the type needs, the priority it sets, the
// tag it gives and whether it applies.
Card {
    id: form
    objectName: "ruleForm"

    readonly property var values: TaskExtraction.form
    readonly property var types: ["sender", "keyword", "category", "subject_pattern"]
    readonly property var priorities: ["", "high", "medium", "low"]
    readonly property string language: Language.language
    function tr(key: string): string {
        form.language;
        return qsTranslate("tasks", key);
    }

    contentItem: ColumnLayout {
        spacing: Tokens.space.sm

        TextField {
            objectName: "ruleName"
            Layout.fillWidth: true
            label: form.tr("rules.field.name") + " *"
            text: form.values.name
            onTextEdited: TaskExtraction.setFormField("name", text)
        }
        Select {
            objectName: "ruleType"
            Layout.fillWidth: true
            label: form.tr("rules.field.type") + " *"
            model: form.types.map(type => form.tr("rules.type." + type))
            currentIndex: form.types.indexOf(form.values.type)
            onActivated: index => TaskExtraction.setFormField("type", form.types[index])
        }
        TextField {
            objectName: "ruleCondition"
            visible: form.values.type === "sender"
            Layout.fillWidth: true
            label: form.tr("rules.field.sender") + " *"
            placeholderText: form.tr("rules.placeholder.sender")
            text: form.values.condition
            onTextEdited: TaskExtraction.setFormField("condition", text)
        }
        TextField {
            objectName: "ruleKeywords"
            visible: form.values.type === "keyword"
            Layout.fillWidth: true
            label: form.tr("rules.field.keywords") + " *"
            placeholderText: form.tr("rules.placeholder.keywords")
            text: form.values.keywords
            onTextEdited: TaskExtraction.setFormField("keywords", text)
        }
        Select {
            objectName: "ruleCategory"
            visible: form.values.type === "category"
            Layout.fillWidth: true
            label: form.tr("rules.field.category") + " *"
            model: TaskExtraction.categoryChoices(form.tr("rules.selectCategory"))
            currentIndex: TaskExtraction.categoryChoice(form.values.category)
            onActivated: index => TaskExtraction.setFormField("category", TaskExtraction.categoryAtChoice(index))
        }
        TextField {
            objectName: "rulePattern"
            visible: form.values.type === "subject_pattern"
            Layout.fillWidth: true
            label: form.tr("rules.field.pattern") + " *"
            placeholderText: form.tr("rules.placeholder.pattern")
            text: form.values.pattern
            onTextEdited: TaskExtraction.setFormField("pattern", text)
        }
        Select {
            objectName: "rulePriority"
            Layout.fillWidth: true
            label: form.tr("rules.field.priority")
            model: form.priorities.map(p => p === "" ? form.tr("rules.noOverride") : form.tr("priority." + p))
            currentIndex: Math.max(0, form.priorities.indexOf(form.values.priorityOverride))
            onActivated: index => TaskExtraction.setFormField("priorityOverride", form.priorities[index])
        }
        TextField {
            objectName: "ruleTag"
            Layout.fillWidth: true
            label: form.tr("rules.field.tag")
            placeholderText: form.tr("rules.placeholder.tag")
            text: form.values.autoTag
            onTextEdited: TaskExtraction.setFormField("autoTag", text)
        }
        CheckBox {
            objectName: "ruleEnabled"
            text: form.tr("rules.field.enabled")
            checked: form.values.enabled
            onClicked: TaskExtraction.setFormField("enabled", checked)
        }
        ErrorLine {
            objectName: "ruleFormError"
            Layout.fillWidth: true
            visible: TaskExtraction.formError !== ""
            text: TaskExtraction.formError
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "ruleCancel"
                text: form.tr("rules.cancel")
                onClicked: TaskExtraction.toggleForm()
            }
            Button {
                objectName: "ruleSave"
                kind: "primary"
                text: form.tr("rules.save")
                loading: TaskExtraction.savingRule
                enabled: !TaskExtraction.savingRule
                onClicked: TaskExtraction.saveRule()
            }
        }
    }
}
