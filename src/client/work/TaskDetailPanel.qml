import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work

// The detail panel of the selected entry: its status button, the fields (editable for
// tasks), the deal, the description, the mail it came from, and delete. It shows the entry
// as the list has it, so a change that is undone shows here too.
SidePanel {
    id: panel
    objectName: "taskDetailPanel"

    readonly property var entry: Tasks.selected
    readonly property bool isTask: entry._source === "task"
    property bool editing: false

    readonly property string language: Language.language
    function tr(key: string): string {
        panel.language;
        return qsTranslate("tasks", key);
    }
    function startEdit() {
        titleField.text = panel.entry.title ?? "";
        descriptionField.text = panel.entry.description ?? "";
        dueField.text = panel.entry.dueDay ?? "";
        categoryField.text = panel.entry.category ?? "";
        prioritySelect.currentIndex = Math.max(0, ["urgent", "high", "medium", "low"].indexOf(panel.entry.priority));
        panel.editing = true;
    }
    function saveEdit() {
        Tasks.saveEdit(panel.entry.id, {
            "title": titleField.text, "description": descriptionField.text, "due_date": dueField.text,
            "category": categoryField.text, "priority": ["urgent", "high", "medium", "low"][prioritySelect.currentIndex]
        });
        panel.editing = false;
    }

    title: tr("details.title")
    closeText: tr("details.close")
    visible: Tasks.selectedId !== ""
    onClosed: {
        panel.editing = false;
        Tasks.closeDetails();
    }
    onEntryChanged: {
        if (!entry.id)
            panel.editing = false;
    }

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight + 2 * Tokens.space.lg
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: body
            x: Tokens.space.lg
            y: Tokens.space.lg
            width: parent.width - 2 * Tokens.space.lg
            spacing: Tokens.space.md

            Button {
                objectName: "taskDetailStatus"
                kind: panel.entry.completed ? "secondary" : "primary"
                iconName: panel.entry.completed ? "arrow-counterclockwise" : "check2"
                text: panel.entry.completed ? panel.tr("details.markActive") : panel.tr("details.markComplete")
                onClicked: Tasks.toggle(panel.entry.id)
            }

            // Reading
            Label {
                objectName: "taskDetailTitle"
                visible: !panel.editing
                Layout.fillWidth: true
                text: panel.entry.title ?? ""
                variant: "subtitle"
                wrapMode: Text.Wrap
                font.strikeout: panel.entry.completed === true
            }
            GridLayout {
                visible: !panel.editing
                Layout.fillWidth: true
                columns: 2
                columnSpacing: Tokens.space.md
                rowSpacing: Tokens.space.xs

                Label { text: panel.tr("details.priority"); tone: "muted" }
                Label {
                    objectName: "taskDetailPriority"
                    text: panel.entry.priorityLabel || panel.tr("details.none")
                }
                Label { text: panel.tr("details.deadline"); tone: "muted" }
                Label {
                    objectName: "taskDetailDeadline"
                    text: panel.entry.dueText || panel.tr("details.none")
                }
                Label { text: panel.tr("details.category"); tone: "muted"; visible: panel.isTask }
                Label {
                    visible: panel.isTask
                    text: panel.entry.category || panel.tr("details.none")
                }
                Label { text: panel.tr("details.deal"); tone: "muted"; visible: (panel.entry._dealTitle ?? "") !== "" }
                Label {
                    visible: (panel.entry._dealTitle ?? "") !== ""
                    Layout.fillWidth: true
                    text: panel.entry._dealTitle ?? ""
                    wrapMode: Text.Wrap
                }
            }
            Label {
                visible: !panel.editing && (panel.entry.description ?? "") !== ""
                text: panel.tr("details.description")
                tone: "muted"
            }
            Label {
                objectName: "taskDetailDescription"
                visible: !panel.editing && (panel.entry.description ?? "") !== ""
                Layout.fillWidth: true
                text: panel.entry.description ?? ""
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "taskDetailSource"
                visible: !panel.editing && (panel.entry.sourceLabel ?? "") !== ""
                Layout.fillWidth: true
                kind: "ghost"
                iconName: "envelope"
                text: panel.entry.sourceLabel ?? ""
                onClicked: Tasks.openSource(panel.entry.id)
            }

            // Editing (tasks only; deal activities are edited on their deal)
            TextField {
                id: titleField
                objectName: "taskEditTitle"
                visible: panel.editing
                Layout.fillWidth: true
                label: panel.tr("details.name")
            }
            TextArea {
                id: descriptionField
                objectName: "taskEditDescription"
                visible: panel.editing
                Layout.fillWidth: true
                label: panel.tr("details.description")
            }
            TextField {
                id: dueField
                objectName: "taskEditDeadline"
                visible: panel.editing
                Layout.fillWidth: true
                label: panel.tr("details.deadline")
                placeholderText: panel.tr("create.datePlaceholder")
            }
            Select {
                id: prioritySelect
                objectName: "taskEditPriority"
                visible: panel.editing
                Layout.fillWidth: true
                label: panel.tr("details.priority")
                model: [panel.tr("priority.urgent"), panel.tr("priority.high"), panel.tr("priority.medium"),
                        panel.tr("priority.low")]
            }
            TextField {
                id: categoryField
                objectName: "taskEditCategory"
                visible: panel.editing
                Layout.fillWidth: true
                label: panel.tr("details.category")
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Tokens.space.xs
                Button {
                    objectName: "taskDetailEdit"
                    visible: panel.isTask && !panel.editing
                    iconName: "pencil"
                    text: panel.tr("details.edit")
                    onClicked: panel.startEdit()
                }
                Button {
                    objectName: "taskEditCancel"
                    visible: panel.editing
                    text: panel.tr("details.cancel")
                    onClicked: panel.editing = false
                }
                Button {
                    objectName: "taskEditSave"
                    visible: panel.editing
                    kind: "primary"
                    text: panel.tr("details.save")
                    onClicked: panel.saveEdit()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "taskDetailDelete"
                    visible: !panel.editing
                    kind: "danger"
                    iconName: "trash"
                    text: panel.tr("details.delete")
                    onClicked: Tasks.remove(panel.entry.id)
                }
            }
        }
    }
}
