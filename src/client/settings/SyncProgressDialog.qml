import QtQuick
import QtQuick.Layouts
import Velko.Ui
import Velko.Settings

// The progress of the synchronisation this screen started: its phase, four steps, the
// live counts, then the outcome. Closing it leaves the synchronisation followed.
Dialog {
    id: dialog

    readonly property var view: Integrations.progress
    readonly property bool running: view.state === "running"

    objectName: "syncProgressDialog"
    size: "medium"
    title: qsTranslate("sync", "dialogTitle")
    closeText: qsTranslate("sync", "close")

    Connections {
        target: Integrations
        function onDialogsChanged() {
            if (Integrations.progressDialogOpen)
                dialog.open()
            else
                dialog.close()
        }
    }
    onClosed: Integrations.closeProgressDialog()

    ColumnLayout {
        width: dialog.availableWidth
        spacing: Tokens.space.md

        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs

            Badge {
                objectName: "syncPhaseBadge"
                tone: dialog.view.state === "completed" ? "success" : dialog.view.state === "failed" ? "danger" : "accent"
                iconName: dialog.view.state === "completed" ? "check-circle-fill"
                        : dialog.view.state === "failed" ? "x-circle-fill" : "arrow-repeat"
                text: dialog.view.phaseText
            }
            Item { Layout.fillWidth: true }
            Label {
                visible: dialog.running
                variant: "label"
                tone: "muted"
                text: Math.round(dialog.view.percent) + " %"
            }
        }

        ProgressBar {
            objectName: "syncProgressBar"
            Layout.fillWidth: true
            visible: dialog.running
            from: 0
            to: 100
            value: dialog.view.percent
        }

        // The four steps.
        Column {
            objectName: "syncSteps"
            Layout.fillWidth: true
            visible: dialog.view.showSteps && dialog.view.state !== "completed"
            spacing: 0

            Repeater {
                model: dialog.view.steps
                delegate: Item {
                    id: step
                    required property var modelData
                    required property int index
                    readonly property string state_: modelData.state
                    width: parent ? parent.width : 0
                    height: 52

                    // The thread to the next mark.
                    Rectangle {
                        x: 11
                        y: 28
                        width: 2
                        height: parent.height - 32
                        radius: 1
                        visible: step.index < 3
                        color: step.state_ === "complete" ? Tokens.colors.success : Tokens.colors.border
                    }
                    Item {
                        id: mark
                        width: 24
                        height: 24

                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: step.state_ === "complete" ? Tokens.colors.successSoft
                                 : step.state_ === "error" ? Tokens.colors.dangerSoft
                                 : step.state_ === "active" ? Tokens.colors.accentSoft : Tokens.colors.surfaceAlt
                            border.width: step.state_ === "pending" ? 1 : 0
                            border.color: Tokens.colors.border
                        }
                        Icon {
                            anchors.centerIn: parent
                            visible: step.state_ === "complete" || step.state_ === "error"
                            name: step.state_ === "error" ? "x-lg" : "check-lg"
                            size: 12
                            color: step.state_ === "error" ? Tokens.colors.danger : Tokens.colors.success
                        }
                        Spinner {
                            anchors.centerIn: parent
                            size: 14
                            visible: step.state_ === "active"
                        }
                    }
                    Column {
                        id: stepText
                        anchors.left: mark.right
                        anchors.leftMargin: Tokens.space.sm
                        anchors.right: parent.right
                        y: 2
                        spacing: 0
                        Label {
                            width: parent.width
                            variant: step.state_ === "active" ? "bodyStrong" : "body"
                            tone: step.state_ === "pending" ? "subtle" : "default"
                            text: step.modelData.title
                        }
                        Label {
                            width: parent.width
                            visible: text.length > 0
                            variant: "small"
                            tone: "muted"
                            text: step.modelData.subtitle
                        }
                    }
                }
            }
        }

        // Live counts while it runs.
        Flow {
            objectName: "syncLiveCounts"
            Layout.fillWidth: true
            visible: dialog.running && dialog.view.liveCounts.length > 0
            spacing: Tokens.space.xs

            Repeater {
                model: dialog.view.liveCounts
                delegate: Badge {
                    required property var modelData
                    tone: "neutral"
                    text: modelData.value + " " + modelData.label
                }
            }
        }

        // The outcome: the counts of a completed synchronisation.
        GridLayout {
            objectName: "syncCompletedCounts"
            Layout.fillWidth: true
            visible: dialog.view.state === "completed"
            columns: 4
            columnSpacing: Tokens.space.xs
            rowSpacing: Tokens.space.xs

            Repeater {
                model: dialog.view.completedCounts
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: tileColumn.implicitHeight + 2 * Tokens.space.sm
                    radius: Tokens.radius.card
                    color: Tokens.colors.surfaceAlt

                    Column {
                        id: tileColumn
                        anchors.centerIn: parent
                        spacing: 0
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            variant: "title"
                            text: tile.modelData.value
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            variant: "small"
                            tone: "muted"
                            text: tile.modelData.label
                        }
                    }
                }
            }
        }
        ErrorLine {
            objectName: "syncToneLine"
            Layout.fillWidth: true
            tone: "success"
            text: dialog.view.toneLine
        }
        Label {
            Layout.fillWidth: true
            visible: dialog.view.state === "completed"
            wrapMode: Text.Wrap
            tone: "muted"
            text: dialog.view.completedText
        }

        // A failure says why.
        Rectangle {
            objectName: "syncError"
            Layout.fillWidth: true
            visible: dialog.view.state === "failed"
            implicitHeight: errorLine.implicitHeight + 2 * Tokens.space.sm
            radius: Tokens.radius.card
            color: Tokens.colors.dangerSoft
            ErrorLine {
                id: errorLine
                anchors.fill: parent
                anchors.margins: Tokens.space.sm
                text: dialog.view.errorText
            }
        }

        Rectangle {
            objectName: "syncStillWaiting"
            Layout.fillWidth: true
            visible: dialog.view.showStillWaiting
            implicitHeight: waitingRow.implicitHeight + 2 * Tokens.space.sm
            radius: Tokens.radius.card
            color: Tokens.colors.warningSoft
            RowLayout {
                id: waitingRow
                anchors.fill: parent
                anchors.margins: Tokens.space.sm
                spacing: Tokens.space.xs
                Icon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    name: "hourglass-split"
                    color: Tokens.colors.warning
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: dialog.view.stillWaitingText
                }
            }
        }
        Label {
            objectName: "syncBackgroundHint"
            Layout.fillWidth: true
            visible: dialog.view.showBackgroundHint
            variant: "small"
            tone: "subtle"
            wrapMode: Text.Wrap
            text: dialog.view.backgroundHintText
        }
    }

    actions: [
        Button {
            objectName: "syncCloseButton"
            kind: dialog.running ? "secondary" : "primary"
            text: qsTranslate("sync", "close")
            onClicked: dialog.close()
        }
    ]
}
