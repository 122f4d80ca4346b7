import QtQuick
import Velko.Ui
import Velko.Settings

// "Synkroniser nu?": a click outside, Escape or the close button cancel.
Dialog {
    id: dialog

    objectName: "syncConfirmDialog"
    title: qsTranslate("integrations", "syncNowConfirm")
    closeText: qsTranslate("integrations", "close")

    Connections {
        target: Integrations
        function onDialogsChanged() {
            if (Integrations.confirmingSync.length > 0)
                dialog.open()
            else
                dialog.close()
        }
    }
    onClosed: Integrations.cancelSync()

    Label {
        width: dialog.availableWidth
        tone: "muted"
        wrapMode: Text.Wrap
        text: qsTranslate("integrations", "syncNowDescription")
    }

    actions: [
        Button {
            objectName: "syncCancelButton"
            kind: "secondary"
            text: qsTranslate("integrations", "cancel")
            onClicked: Integrations.cancelSync()
        },
        Button {
            objectName: "syncConfirmButton"
            kind: "primary"
            iconName: "arrow-repeat"
            text: qsTranslate("integrations", "yesSyncNow")
            onClicked: Integrations.confirmSync()
        }
    ]
}
