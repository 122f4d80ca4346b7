import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// "Rediger element" for an entry, "Tilføj viden" for a new one: question, answer,
// category and keywords (typed with commas between). It closes once the service took it.
Dialog {
    id: dialog
    objectName: "faqFormDialog"

    property string entryId
    property bool saving: false
    property string error

    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }
    function openFor(entry: var) {
        entryId = entry.id ?? "";
        question.text = entry.question ?? "";
        answer.text = entry.answer ?? "";
        category.text = entry.category ?? "";
        keywords.text = entry.keywordsText ?? "";
        saving = false;
        error = "";
        open();
    }

    title: entryId !== "" ? tr("form.editTitle") : tr("form.addTitle")
    closeText: tr("cancel")
    size: "medium"

    Connections {
        target: Knowledge
        function onFaqFormRequested(entry: var) { dialog.openFor(entry) }
        function onFaqSaved() {
            dialog.saving = false;
            dialog.close();
        }
        function onFaqSaveFailed(message: string) {
            dialog.saving = false;
            dialog.error = message;
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm
        TextField {
            id: question
            objectName: "faqFormQuestion"
            Layout.fillWidth: true
            label: dialog.tr("form.question")
            placeholderText: dialog.tr("form.questionPlaceholder")
            Accessible.name: dialog.tr("form.question")
        }
        TextArea {
            id: answer
            objectName: "faqFormAnswer"
            Layout.fillWidth: true
            label: dialog.tr("form.answer")
            placeholderText: dialog.tr("form.answerPlaceholder")
            Accessible.name: dialog.tr("form.answer")
        }
        TextField {
            id: category
            objectName: "faqFormCategory"
            Layout.fillWidth: true
            label: dialog.tr("form.category")
            placeholderText: dialog.tr("form.categoryPlaceholder")
            Accessible.name: dialog.tr("form.category")
        }
        TextField {
            id: keywords
            objectName: "faqFormKeywords"
            Layout.fillWidth: true
            label: dialog.tr("form.keywords")
            placeholderText: dialog.tr("form.keywordsPlaceholder")
            Accessible.name: dialog.tr("form.keywords")
        }
        ErrorLine {
            Layout.fillWidth: true
            text: dialog.error
        }
    }

    actions: [
        Button {
            text: dialog.tr("cancel")
            onClicked: dialog.close()
        },
        Button {
            objectName: "faqFormSubmit"
            kind: "primary"
            enabled: question.text.trim() !== "" && answer.text.trim() !== ""
            loading: dialog.saving
            text: dialog.saving ? dialog.tr("form.saving") : dialog.entryId !== "" ? dialog.tr("form.save") : dialog.tr("form.create")
            onClicked: {
                dialog.saving = true;
                dialog.error = "";
                if (dialog.entryId !== "")
                    Knowledge.saveFaq(dialog.entryId, question.text, answer.text, category.text, keywords.text);
                else
                    Knowledge.createFaq(question.text, answer.text, category.text, keywords.text);
            }
        }
    ]
}
