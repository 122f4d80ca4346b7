import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velko.Core
import Velko.Ui
import Velko.Work

// Task extraction: the switch for automatic extraction and the prioritisation rules, with
// the form that creates and edits one.
Item {
    id: page
    objectName: "taskExtractionPage"

    readonly property string language: Language.language

    // The back button: the screen that opened this one.
    signal backRequested()

    function tr(key: string): string {
        page.language;
        return qsTranslate("tasks", key);
    }

    Component.onCompleted: TaskExtraction.enter()

    Connections {
        target: TaskExtraction
        function onDeleteAsked() { deleteDialog.open(); }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: content.implicitHeight + 2 * Tokens.space.xl
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: Math.max(Tokens.space.xl, (scroller.width - width) / 2)
            y: Tokens.space.xl
            width: Math.min(Tokens.layout.contentMaxWidth * 0.75, scroller.width - 2 * Tokens.space.xl)
            spacing: Tokens.space.md

            RowLayout {
                Layout.fillWidth: true
                spacing: Tokens.space.sm
                Button {
                    objectName: "extractionBack"
                    kind: "ghost"
                    iconName: "arrow-left"
                    text: page.tr("ext.back")
                    onClicked: page.backRequested()
                }
                Label {
                    Layout.fillWidth: true
                    text: page.tr("ext.subtitle")
                    tone: "muted"
                    elide: Text.ElideRight
                }
            }

            Banner {
                objectName: "extractionError"
                Layout.fillWidth: true
                visible: TaskExtraction.bannerError !== ""
                tone: "danger"
                title: TaskExtraction.bannerError
                dismissText: "×"
                onDismissed: TaskExtraction.dismissError()
            }

            Spinner {
                Layout.alignment: Qt.AlignHCenter
                visible: TaskExtraction.loading
            }

            // The switch
            Card {
                Layout.fillWidth: true
                visible: !TaskExtraction.loading
                contentItem: RowLayout {
                    spacing: Tokens.space.md
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Tokens.space.xxs
                        Label { text: page.tr("ext.switchTitle"); variant: "label" }
                        Label {
                            Layout.fillWidth: true
                            text: page.tr("ext.switchText")
                            tone: "muted"
                            variant: "small"
                            wrapMode: Text.Wrap
                        }
                        Label {
                            objectName: "extractionHint"
                            visible: TaskExtraction.autoExtract
                            Layout.fillWidth: true
                            text: page.tr("ext.hint")
                            tone: "success"
                            variant: "small"
                            wrapMode: Text.Wrap
                        }
                    }
                    Label {
                        objectName: "extractionState"
                        text: TaskExtraction.savingSwitch ? page.tr("ext.saving")
                            : TaskExtraction.autoExtract ? page.tr("ext.on") : page.tr("ext.off")
                        tone: "muted"
                    }
                    Switch {
                        objectName: "extractionSwitch"
                        text: page.tr("ext.switchTitle")
                        display: T.AbstractButton.IconOnly
                        checked: TaskExtraction.autoExtract
                        enabled: !TaskExtraction.savingSwitch
                        onClicked: {
                            checked = Qt.binding(() => TaskExtraction.autoExtract);
                            TaskExtraction.toggleAutoExtract();
                        }
                    }
                }
            }

            // The rules
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: Tokens.space.sm
                visible: !TaskExtraction.loading
                SectionHeader {
                    Layout.fillWidth: true
                    title: page.tr("rules.title")
                    description: page.tr("rules.subtitle")
                }
                Button {
                    objectName: "ruleNew"
                    kind: TaskExtraction.formOpen ? "secondary" : "primary"
                    iconName: TaskExtraction.formOpen ? "x-lg" : "plus-lg"
                    text: TaskExtraction.formOpen ? page.tr("rules.cancel") : page.tr("rules.new")
                    onClicked: TaskExtraction.toggleForm()
                }
            }

            RuleFormView {
                Layout.fillWidth: true
                visible: TaskExtraction.formOpen
            }

            EmptyState {
                objectName: "rulesEmpty"
                Layout.fillWidth: true
                visible: !TaskExtraction.loading && TaskExtraction.rules.length === 0 && !TaskExtraction.formOpen
                iconName: "sliders"
                title: page.tr("rules.emptyTitle")
                text: page.tr("rules.emptyText")
            }

            Repeater {
                model: TaskExtraction.rules
                delegate: RuleCard {
                    Layout.fillWidth: true
                    onEditRequested: TaskExtraction.editRule(modelData.id)
                    onDeleteRequested: TaskExtraction.askDelete(modelData.id)
                }
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "ruleDeleteDialog"
        title: page.tr("rules.delete")
        closeText: page.tr("details.close")
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: page.tr("rules.deleteConfirm")
        }
        actions: [
            Button {
                objectName: "ruleDeleteCancel"
                text: page.tr("rules.cancel")
                onClicked: deleteDialog.close()
            },
            Button {
                objectName: "ruleDeleteConfirm"
                kind: "danger"
                text: page.tr("rules.delete")
                onClicked: {
                    TaskExtraction.deleteRule(TaskExtraction.pendingDelete);
                    deleteDialog.close();
                }
            }
        ]
    }
}
