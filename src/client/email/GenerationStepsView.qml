import QtQuick
import QtQuick.Layouts
import Velko.Ui

// The steps of a generation that has not written text yet, with its progress.
ColumnLayout {
    id: steps
    objectName: "generationSteps"
    spacing: Tokens.space.xs

    required property var progress

    ProgressBar {
        Layout.fillWidth: true
        value: steps.progress.progress / 100
    }
    Repeater {
        model: steps.progress.steps
        RowLayout {
            id: step
            required property var modelData
            spacing: Tokens.space.xs
            Layout.fillWidth: true
            Item {
                implicitWidth: Tokens.layout.icon
                implicitHeight: Tokens.layout.icon
                Spinner { anchors.centerIn: parent; visible: step.modelData.state === "active"; size: 14 }
                Icon {
                    anchors.centerIn: parent
                    visible: step.modelData.state !== "active"
                    name: step.modelData.state === "done" ? "check-circle-fill" : "circle"
                    color: step.modelData.state === "done" ? Tokens.colors.success : Tokens.colors.textSubtle
                    size: 14
                }
            }
            Label {
                Layout.fillWidth: true
                text: step.modelData.label
                tone: step.modelData.state === "upcoming" ? "subtle" : "default"
                variant: step.modelData.state === "active" ? "label" : "body"
            }
        }
    }
}
