import QtQuick
import QtQuick.Layouts
import Velko.Ui
import Velko.Email

// The questions a pre-analysis asks: one click answers a question, "skip" writes the reply
// with what was answered so far.
ColumnLayout {
    id: view
    objectName: "clarifyingQuestions"
    spacing: Tokens.space.sm

    required property var questions

    Label { text: view.questions.title; variant: "subtitle"; Layout.fillWidth: true }
    Repeater {
        model: view.questions
        ColumnLayout {
            id: question
            required property string questionId
            required property string question
            required property var options
            required property string answer
            required property bool answered
            Layout.fillWidth: true
            spacing: Tokens.space.xxs
            Label { text: question.question; variant: "label"; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Flow {
                Layout.fillWidth: true
                spacing: Tokens.space.xs
                Repeater {
                    // Each option carries what its button needs of the question.
                    model: question.options.map(o => ({ value: o.value, label: o.label, questionId: question.questionId,
                                                       chosen: question.answer === o.value, locked: question.answered }))
                    Button {
                        required property var modelData
                        objectName: "clarify_" + modelData.questionId + "_" + modelData.value
                        size: "small"
                        kind: modelData.chosen ? "primary" : "secondary"
                        iconName: modelData.chosen ? "check2" : ""
                        text: modelData.label
                        enabled: !modelData.locked
                        onClicked: AIDraftPanel.questions.answer(modelData.questionId, modelData.value)
                    }
                }
            }
        }
    }
    Button {
        objectName: "clarifySkip"
        visible: view.questions.canSkip
        kind: "ghost"
        size: "small"
        text: view.questions.skipLabel
        onClicked: view.questions.skip()
    }
}
