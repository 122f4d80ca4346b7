import QtQuick
import QtQuick.Layouts
import Velko.Ui
import Velko.Settings

// What a synchronisation found of one kind, each entry kept unless the user deselects it;
// the deselected ones are ignored from then on.
Dialog {
    id: dialog

    objectName: "syncReviewDialog"
    size: "medium"
    title: SyncReview.kind === "customers" ? qsTranslate("sync", "reviewCustomers")
         : SyncReview.kind === "deals" ? qsTranslate("sync", "reviewDeals") : qsTranslate("sync", "reviewTasks")
    closeText: qsTranslate("sync", "close")

    Connections {
        target: SyncReview
        function onOpenChanged() {
            if (SyncReview.open)
                dialog.open()
            else
                dialog.close()
        }
    }
    onClosed: SyncReview.close()

    ColumnLayout {
        width: dialog.availableWidth
        spacing: Tokens.space.sm

        RowLayout {
            Layout.fillWidth: true
            visible: !SyncReview.loading && SyncReview.selectableCount > 0
            Label {
                Layout.fillWidth: true
                tone: "muted"
                text: qsTranslate("sync", "reviewSelected").replace("{selected}", SyncReview.selectedCount)
                                                       .replace("{total}", SyncReview.selectableCount)
            }
            Button {
                objectName: "reviewSelectAll"
                kind: "ghost"
                size: "small"
                text: SyncReview.allSelected ? qsTranslate("sync", "deselectAll") : qsTranslate("sync", "selectAll")
                onClicked: SyncReview.selectAll(!SyncReview.allSelected)
            }
        }

        Column {
            Layout.fillWidth: true
            visible: SyncReview.loading
            spacing: Tokens.space.xs
            Repeater {
                model: 4
                delegate: Skeleton {
                    width: parent ? parent.width : 0
                    height: Tokens.layout.row - Tokens.space.xs
                }
            }
        }

        ListView {
            id: list
            objectName: "reviewList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            visible: !SyncReview.loading && count > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: SyncReview.entities
            delegate: ListRow {
                id: entry
                required property int index
                required property var model
                readonly property bool ignored: model.ignored
                width: ListView.view ? ListView.view.width : 0
                title: model.title
                subtitle: model.subtitle
                enabled: !ignored
                opacity: ignored ? 0.55 : 1
                onClicked: SyncReview.toggle(entry.index)
                leading: CheckBox {
                    checked: entry.model.selected && !entry.ignored
                    enabled: !entry.ignored
                    onClicked: SyncReview.toggle(entry.index)
                }
                meta: entry.ignored ? qsTranslate("sync", "reviewIgnored") : ""
            }
        }

        Label {
            Layout.fillWidth: true
            visible: !SyncReview.loading && list.count === 0 && SyncReview.errorText.length === 0
            tone: "muted"
            text: qsTranslate("sync", "reviewEmpty")
        }
        ErrorLine {
            Layout.fillWidth: true
            text: SyncReview.errorText
        }
    }

    actions: [
        Button {
            kind: "secondary"
            text: qsTranslate("integrations", "cancel")
            onClicked: dialog.close()
        },
        Button {
            objectName: "reviewIgnoreButton"
            kind: "primary"
            enabled: !SyncReview.loading && !SyncReview.busy
            text: qsTranslate("sync", "ignoreDeselected")
            onClicked: SyncReview.ignoreDeselected()
        }
    ]
}
