import QtQuick
import Velko.Core
import Velko.Ui
import Velko.Work

// One priority in the create dialog's picker: its colour dot and name; a click chooses it
// and closes the picker.
Rectangle {
    id: option

    required property string modelData
    readonly property TaskCreateForm form: Tasks.form
    // The picker's own colours for the four priorities.
    readonly property color dot: modelData === "urgent" ? "#ef4444" : modelData === "high" ? "#f97316"
                               : modelData === "medium" ? "#ca8a04" : "#22c55e"

    objectName: "taskPriority_" + modelData
    width: 164
    height: Tokens.layout.controlMedium
    radius: Tokens.radius.control
    color: optionArea.containsMouse || form.priority === modelData ? Tokens.colors.popoverHover : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: qsTranslate("tasks", "priority." + modelData)

    Row {
        anchors { left: parent.left; leftMargin: Tokens.space.xs; verticalCenter: parent.verticalCenter }
        spacing: Tokens.space.xs
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 10; height: 10; radius: 5
            color: option.dot
        }
        Label { text: qsTranslate("tasks", "priority." + option.modelData) }
    }
    MouseArea {
        id: optionArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            option.form.priority = option.modelData;
            option.form.closePicker();
        }
    }
}
