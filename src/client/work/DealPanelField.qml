import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui

// A panel field with, while its last save failed, the line "Ikke gemt" and a retry.
ColumnLayout {
    id: holder

    required property string field
    property bool hasUnsaved: false
    default property alias content: box.data
    signal retry()

    readonly property string language: Language.language
    Layout.fillWidth: true
    spacing: Tokens.space.xxs

    ColumnLayout {
        id: box
        Layout.fillWidth: true
        spacing: 0
    }
    RowLayout {
        objectName: "dealPanelUnsaved_" + holder.field
        Layout.fillWidth: true
        visible: holder.hasUnsaved
        Icon { name: "exclamation-circle-fill"; color: Tokens.colors.danger }
        Label {
            Layout.fillWidth: true
            text: { holder.language; return qsTranslate("deals", "panel.unsaved"); }
            variant: "small"
            color: Tokens.colors.danger
        }
        Button {
            objectName: "dealPanelRetry_" + holder.field
            kind: "ghost"
            size: "small"
            text: { holder.language; return qsTranslate("deals", "panel.retry"); }
            onClicked: holder.retry()
        }
    }
}
