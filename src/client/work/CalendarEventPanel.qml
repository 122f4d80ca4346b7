pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The event's side panel: time, date, place, attendees, description, the provider's page
// (only when its address is a web address) and delete with its confirmation.
SidePanel {
    id: panel
    objectName: "calendarEventPanel"

    readonly property var entry: Calendar.selected

    function tr(key: string): string {
        return qsTranslate("calendar", key);
    }

    title: entry.title ?? ""
    closeText: tr("panel.close")
    visible: Calendar.panelOpen
    onClosed: Calendar.closePanel()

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

            Repeater {
                model: [["panel.time", "time", "clock"], ["panel.time", "date", "calendar"],
                        ["panel.location", "location", "geo-alt"], ["panel.attendees", "attendees", "people"],
                        ["panel.description", "description", "file-earmark-text"]]
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    visible: (panel.entry[modelData[1]] ?? "") !== ""
                    spacing: 2
                    Label {
                        visible: parent.index !== 1
                        text: panel.tr(parent.modelData[0])
                        variant: "caption"
                        tone: "subtle"
                    }
                    Label {
                        objectName: "calendarPanel-" + parent.modelData[1]
                        Layout.fillWidth: true
                        text: panel.entry[parent.modelData[1]] ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }
            }

            RowLayout {
                spacing: Tokens.space.xs
                Button {
                    objectName: "calendarPanelOpen"
                    visible: panel.entry.canOpen === true
                    iconName: "box-arrow-up-right"
                    text: panel.entry.openLabel ?? ""
                    onClicked: Calendar.openSelected()
                }
                Button {
                    objectName: "calendarPanelDelete"
                    kind: "danger"
                    iconName: "trash"
                    text: panel.tr("panel.delete")
                    onClicked: confirm.open()
                }
                Button {
                    objectName: "calendarPanelClose"
                    text: panel.tr("panel.close")
                    onClicked: Calendar.closePanel()
                }
            }
        }
    }

    Dialog {
        id: confirm
        objectName: "calendarDeleteConfirm"
        title: qsTranslate("calendar", "message.confirmDelete")
        closeText: panel.tr("form.cancel")
        actions: [
            Button {
                text: panel.tr("form.cancel")
                onClicked: confirm.close()
            },
            Button {
                objectName: "calendarDeleteConfirmButton"
                kind: "danger"
                text: panel.tr("panel.delete")
                onClicked: {
                    confirm.close();
                    Calendar.deleteSelected();
                }
            }
        ]
    }
}
