import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The tasks screen under its page header (the frame shows the synchronisation banner above
// every screen): search, progress and actions, the filter pills with the archive toggle, and the grouped list. The create
// dialog, the detail panel and the confirm dialog open over it.
Item {
    id: page
    objectName: "tasksPage"

    readonly property string language: Language.language
    readonly property var filters: ["all", "today", "upcoming", "completed"]

    function tr(key: string): string {
        page.language; // texts follow the language
        return qsTranslate("tasks", key);
    }
    function openCreate() {
        createDialog.open();
    }
    function moveCursor(step: int) {
        const row = Tasks.model.nextEntryRow(list.currentIndex, step);
        list.currentIndex = row;
        list.positionViewAtIndex(row, ListView.Contain);
    }

    Component.onCompleted: {
        Tasks.enter();
        list.forceActiveFocus();
    }
    Component.onDestruction: Tasks.leave()

    // Blocked by the modal dialogs and the panel while they are open.
    Shortcut {
        sequences: ["Ctrl+N"]
        context: Qt.WindowShortcut
        onActivated: page.openCreate()
    }

    Connections {
        target: Tasks
        function onCompleteAllFinished(ok: bool) {
            if (ok)
                confirmDialog.close();
        }
        function onCreated() { createDialog.close() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Search, progress and the actions.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Tokens.colors.surface
            Divider { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }

            RowLayout {
                anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                spacing: Tokens.space.sm

                SearchBox {
                    id: search
                    objectName: "tasksSearch"
                    menuObjectName: "tasksSearchMenu"
                    Layout.preferredWidth: Math.min(320, page.width * 0.3)
                    placeholderText: page.tr("search.placeholder")
                    text: Tasks.searchText
                    entries: Tasks.searchEntries
                    onEdited: value => Tasks.searchText = value
                    onEntryChosen: (index, shift) => Tasks.runSearchEntry(index, shift)
                    onEscaped: list.forceActiveFocus()
                }
                Item { Layout.fillWidth: true }
                RowLayout {
                    spacing: Tokens.space.xs
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: page.tr("progress") + " " + Tasks.progress + "%"
                    ProgressBar {
                        objectName: "tasksProgress"
                        Layout.preferredWidth: 120
                        from: 0
                        to: 100
                        value: Tasks.progress
                        tone: "success"
                    }
                    Label {
                        objectName: "tasksProgressText"
                        text: Tasks.progress + "%"
                        variant: "small"
                        tone: "muted"
                    }
                }
                Button {
                    objectName: "tasksCompleteAll"
                    iconName: "check2-square"
                    text: page.tr("completeAll")
                    enabled: Tasks.canCompleteAll && !Tasks.loading
                    onClicked: confirmDialog.open()
                }
                Button {
                    objectName: "tasksNew"
                    kind: "primary"
                    iconName: "plus-lg"
                    text: page.tr("newTask")
                    onClicked: page.openCreate()
                }
            }
        }

        // The filter pills and the archive toggle.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Tokens.space.md
            Layout.rightMargin: Tokens.space.md
            Layout.topMargin: Tokens.space.sm
            Layout.bottomMargin: Tokens.space.xs
            spacing: Tokens.space.xs

            Repeater {
                model: page.filters
                delegate: Button {
                    required property string modelData
                    objectName: "tasksFilter_" + modelData
                    size: "small"
                    kind: Tasks.filter === modelData ? "primary" : "ghost"
                    text: qsTranslate("tasks", "filter." + modelData)
                    Accessible.checkable: true
                    Accessible.checked: Tasks.filter === modelData
                    onClicked: Tasks.filter = modelData
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "tasksArchive"
                size: "small"
                kind: "ghost"
                iconName: "archive"
                text: Tasks.includeArchived ? page.tr("archive.hide") : page.tr("archive.show")
                onClicked: Tasks.includeArchived = !Tasks.includeArchived
            }
        }

        // A reload that failed while rows are shown: they stay, with the error and a retry.
        Banner {
            objectName: "tasksReloadError"
            Layout.fillWidth: true
            Layout.leftMargin: Tokens.space.md
            Layout.rightMargin: Tokens.space.md
            visible: Tasks.error !== "" && Tasks.total > 0 && !Tasks.loading
            tone: "danger"
            title: Tasks.error
            actionText: page.tr("retry")
            onActionTriggered: Tasks.retry()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Spinner {
                objectName: "tasksSpinner"
                anchors.centerIn: parent
                visible: Tasks.loading
            }

            EmptyState {
                objectName: "tasksError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Tokens.space.xl, 420)
                visible: !Tasks.loading && Tasks.error !== "" && Tasks.total === 0
                iconName: "exclamation-triangle-fill"
                title: Tasks.error
                actionText: page.tr("retry")
                actionIconName: "arrow-clockwise"
                onActionTriggered: Tasks.retry()
            }

            EmptyState {
                objectName: "tasksEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Tokens.space.xl, 420)
                visible: !Tasks.loading && Tasks.error === "" && Tasks.listed === 0
                iconName: "check2-square"
                title: page.tr("emptyTitle")
                text: page.tr("emptyText")
                actionText: page.tr("newTask")
                actionIconName: "plus-lg"
                onActionTriggered: page.openCreate()
            }

            ListView {
                id: list
                objectName: "tasksList"
                anchors.fill: parent
                anchors.leftMargin: Math.max(Tokens.space.md, (parent.width - Tokens.layout.contentMaxWidth) / 2)
                anchors.rightMargin: anchors.leftMargin
                visible: !Tasks.loading && Tasks.listed > 0
                clip: true
                focus: true
                model: Tasks.model
                currentIndex: -1
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                bottomMargin: Tokens.space.xl
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: page.tr("section.today")
                T.ScrollBar.vertical: ScrollBar {}

                delegate: TaskRow {
                    width: ListView.view.width
                    current: ListView.isCurrentItem && ListView.view.activeFocus
                    onToggled: Tasks.toggle(entryId)
                    onOpened: {
                        ListView.view.currentIndex = index;
                        Tasks.openDetails(entryId);
                    }
                    onRemoved: Tasks.remove(entryId)
                    onSourceOpened: Tasks.openSource(entryId)
                }

                Keys.onPressed: event => {
                    if (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier))
                        return;
                    const id = Tasks.model.idAt(list.currentIndex);
                    switch (event.key) {
                    case Qt.Key_Up: page.moveCursor(-1); break;
                    case Qt.Key_Down: page.moveCursor(1); break;
                    case Qt.Key_Space: if (id !== "") Tasks.toggle(id); break;
                    case Qt.Key_Return: case Qt.Key_Enter: if (id !== "") Tasks.openDetails(id); break;
                    default: return;
                    }
                    event.accepted = true;
                }
            }
        }
    }

    TaskCreateDialog {
        id: createDialog
        form: Tasks.form
        onSubmitted: Tasks.submitCreate()
    }

    TaskDetailPanel {
        id: details
    }

    Dialog {
        id: confirmDialog
        objectName: "tasksConfirmAll"
        title: page.tr("confirm.title")
        closeText: page.tr("details.close")
        closePolicy: Tasks.completingAll ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        onClosed: list.forceActiveFocus()

        Column {
            width: parent.width
            spacing: Tokens.space.xs
            Label {
                objectName: "tasksConfirmLine"
                width: parent.width
                wrapMode: Text.Wrap
                text: page.tr("confirm.line").replace("{count}", Tasks.completeAllCount)
            }
        }

        actions: [
            Button {
                objectName: "tasksConfirmCancel"
                text: page.tr("confirm.cancel")
                enabled: !Tasks.completingAll
                onClicked: confirmDialog.close()
            },
            Button {
                objectName: "tasksConfirmYes"
                kind: "primary"
                text: Tasks.completingAll ? page.tr("confirm.busy") : page.tr("confirm.yes")
                enabled: !Tasks.completingAll
                onClicked: Tasks.completeAll()
            }
        ]
    }
}
