import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velko.Core
import Velko.Ui
import Velko.Work

// A task from one line of text, with a deadline, a priority and a category as options.
// One picker is open at a time; Escape closes the open picker before the dialog.
Dialog {
    id: dialog
    objectName: "taskCreateDialog"

    required property TaskCreateForm form
    signal submitted()

    readonly property string language: Language.language
    function tr(key: string): string {
        dialog.language;
        return qsTranslate("tasks", key);
    }
    function priorityColor(value: string): color {
        // The picker's own colours for the four priorities.
        return value === "urgent" ? "#ef4444" : value === "high" ? "#f97316" : value === "medium" ? "#ca8a04" : "#22c55e";
    }

    title: tr("create.title")
    closeText: tr("details.close")
    size: "medium"
    onOpened: textField.forceActiveFocus()
    onClosed: form.closePicker()

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        TextField {
            id: textField
            objectName: "taskCreateText"
            Layout.fillWidth: true
            placeholderText: dialog.tr("create.placeholder")
            text: dialog.form.text
            onTextEdited: dialog.form.text = text
            Accessible.name: placeholderText
            Keys.onReturnPressed: dialog.submitted()
            Keys.onEnterPressed: dialog.submitted()
        }

        // The three options, each with its value and a clear control once set.
        RowLayout {
            spacing: Tokens.space.xs

            Button {
                id: deadlineButton
                objectName: "taskCreateDeadline"
                size: "small"
                kind: dialog.form.picker === "deadline" ? "primary" : "secondary"
                iconName: "calendar"
                text: dialog.form.dueDate !== "" ? dialog.form.dueDate : dialog.tr("create.deadline")
                onClicked: dialog.form.togglePicker("deadline")
            }
            IconButton {
                objectName: "taskCreateClearDeadline"
                visible: dialog.form.dueDate !== ""
                size: "small"
                iconName: "x-lg"
                text: dialog.tr("create.clear") + " " + dialog.tr("create.deadline")
                onClicked: dialog.form.clearDueDate()
            }
            Button {
                id: priorityButton
                objectName: "taskCreatePriority"
                size: "small"
                kind: dialog.form.picker === "priority" ? "primary" : "secondary"
                iconName: "flag"
                text: dialog.form.priority !== "" ? dialog.tr("priority." + dialog.form.priority) : dialog.tr("create.priority")
                onClicked: dialog.form.togglePicker("priority")
            }
            IconButton {
                objectName: "taskCreateClearPriority"
                visible: dialog.form.priority !== ""
                size: "small"
                iconName: "x-lg"
                text: dialog.tr("create.clear") + " " + dialog.tr("create.priority")
                onClicked: dialog.form.clearPriority()
            }
            Button {
                id: categoryButton
                objectName: "taskCreateCategory"
                size: "small"
                kind: dialog.form.picker === "category" ? "primary" : "secondary"
                iconName: "tag"
                text: dialog.form.category !== "" ? dialog.form.category : dialog.tr("create.category")
                onClicked: dialog.form.togglePicker("category")
            }
            IconButton {
                objectName: "taskCreateClearCategory"
                visible: dialog.form.category !== ""
                size: "small"
                iconName: "x-lg"
                text: dialog.tr("create.clear") + " " + dialog.tr("create.category")
                onClicked: dialog.form.clearCategory()
            }
        }

        // Room for the open picker, so it does not cover the dialog's buttons.
        Item { Layout.preferredHeight: dialog.form.picker !== "" ? 140 : 0; Layout.fillWidth: true }
    }

    // The pickers: popups, so Escape closes the innermost one first.
    component Picker: T.Popup {
        id: picker
        required property string name
        property Item anchorItem
        parent: anchorItem
        y: anchorItem ? anchorItem.height + Tokens.space.xxs : 0
        visible: dialog.form.picker === name
        padding: Tokens.space.xs
        closePolicy: T.Popup.CloseOnEscape
        onClosed: {
            if (dialog.form.picker === picker.name)
                dialog.form.closePicker();
        }
        background: Rectangle {
            radius: Tokens.radius.card
            color: Tokens.colors.popover
            border.color: Tokens.colors.border
            Shadow { z: -1; spec: Tokens.elevation.popover; cornerRadius: Tokens.radius.card }
        }
    }

    Picker {
        objectName: "taskDeadlinePicker"
        name: "deadline"
        anchorItem: deadlineButton
        width: 220
        onOpened: dateField.forceActiveFocus()
        contentItem: TextField {
            id: dateField
            objectName: "taskCreateDate"
            placeholderText: dialog.tr("create.datePlaceholder")
            text: dialog.form.dueDate
            inputMethodHints: Qt.ImhDate
            Accessible.name: dialog.tr("create.deadline")
            // Only a whole date is taken; anything shorter waits for more typing.
            onTextEdited: dialog.form.setDueDate(text)
            onActiveFocusChanged: {
                if (!activeFocus)
                    blurClose.restart();
                else
                    blurClose.stop();
            }
            Keys.onReturnPressed: dialog.form.closePicker()
            Keys.onEnterPressed: dialog.form.closePicker()
            Timer {
                id: blurClose
                interval: 150
                onTriggered: {
                    if (dialog.form.picker === "deadline")
                        dialog.form.closePicker();
                }
            }
        }
    }

    Picker {
        objectName: "taskPriorityPicker"
        name: "priority"
        anchorItem: priorityButton
        width: 180
        contentItem: Column {
            spacing: 2
            Repeater {
                model: ["urgent", "high", "medium", "low"]
                delegate: Rectangle {
                    id: option
                    required property string modelData
                    objectName: "taskPriority_" + modelData
                    width: 164
                    height: Tokens.layout.controlMedium
                    radius: Tokens.radius.control
                    color: optionArea.containsMouse || dialog.form.priority === modelData ? Tokens.colors.popoverHover
                                                                                           : "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: dialog.tr("priority." + modelData)
                    Row {
                        anchors { left: parent.left; leftMargin: Tokens.space.xs; verticalCenter: parent.verticalCenter }
                        spacing: Tokens.space.xs
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10; height: 10; radius: 5
                            color: dialog.priorityColor(option.modelData)
                        }
                        Label { text: dialog.tr("priority." + option.modelData) }
                    }
                    MouseArea {
                        id: optionArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            dialog.form.priority = option.modelData;
                            dialog.form.closePicker();
                        }
                    }
                }
            }
        }
    }

    Picker {
        objectName: "taskCategoryPicker"
        name: "category"
        anchorItem: categoryButton
        width: 240
        onOpened: categoryField.forceActiveFocus()
        contentItem: TextField {
            id: categoryField
            objectName: "taskCreateCategoryText"
            placeholderText: dialog.tr("create.categoryPlaceholder")
            text: dialog.form.category
            Accessible.name: dialog.tr("create.category")
            onTextEdited: dialog.form.category = text
            Keys.onReturnPressed: dialog.form.closePicker()
            Keys.onEnterPressed: dialog.form.closePicker()
        }
    }

    actions: [
        Button {
            objectName: "taskCreateCancel"
            text: dialog.tr("details.cancel")
            onClicked: dialog.close()
        },
        Button {
            objectName: "taskCreateSubmit"
            kind: "primary"
            text: dialog.form.creating ? dialog.tr("create.busy") : dialog.tr("create.submit")
            enabled: dialog.form.canSubmit
            onClicked: dialog.submitted()
        }
    ]
}
