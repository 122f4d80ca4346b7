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

    title: tr("create.title")
    closeText: tr("details.close")
    size: "medium"
    // The text field holds the dialog's focus from the moment it opens: focusing it when the
    // opening animation ends would take the keyboard from a picker opened in the meantime.
    onAboutToShow: textField.focus = true
    onClosed: form.closePicker()

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        TextField {
            id: textField
            objectName: "taskCreateText"
            focus: true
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
        required property TaskCreateForm form
        property Item anchorItem
        parent: anchorItem
        y: anchorItem ? anchorItem.height + Tokens.space.xxs : 0
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 contentHeight + topPadding + bottomPadding)
        visible: form.picker === name
        padding: Tokens.space.xs
        // The picker takes the keyboard while open and hands it back to the dialog after.
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        onClosed: {
            if (picker.form.picker === picker.name)
                picker.form.closePicker();
        }
        background: Rectangle {
            radius: Tokens.radius.card
            color: Tokens.colors.popover
            border.color: Tokens.colors.border
            Shadow { z: -1; spec: Tokens.elevation.popover; cornerRadius: Tokens.radius.card }
        }
    }

    // Leaving the date field closes its picker a moment later, so a click on the field's
    // own popup is not lost to the blur.
    Timer {
        id: blurClose
        interval: 150
        onTriggered: {
            if (dialog.form.picker === "deadline")
                dialog.form.closePicker();
        }
    }

    Picker {
        objectName: "taskDeadlinePicker"
        name: "deadline"
        form: dialog.form
        anchorItem: deadlineButton
        width: 220
        onOpened: contentItem.forceActiveFocus()
        contentItem: TextField {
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
        }
    }

    Picker {
        objectName: "taskPriorityPicker"
        name: "priority"
        form: dialog.form
        anchorItem: priorityButton
        width: 180
        contentItem: Column {
            spacing: 2
            Repeater {
                model: ["urgent", "high", "medium", "low"]
                delegate: PriorityOption {}
            }
        }
    }

    Picker {
        objectName: "taskCategoryPicker"
        name: "category"
        form: dialog.form
        anchorItem: categoryButton
        width: 240
        onOpened: contentItem.forceActiveFocus()
        contentItem: TextField {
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
