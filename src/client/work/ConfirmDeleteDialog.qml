import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui

// "Slet element?": names what goes and that it cannot be undone.
Dialog {
    id: dialog
    objectName: "knowledgeDeleteConfirm"

    property string kind
    property string itemId
    property string itemName
    signal confirmed()

    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    title: tr("confirm.title")
    closeText: tr("cancel")

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.xs
        Label { Layout.fillWidth: true; text: dialog.tr("confirm.sure"); wrapMode: Text.Wrap }
        Label { Layout.fillWidth: true; text: dialog.itemName; variant: "bodyStrong"; wrapMode: Text.Wrap }
        Label { Layout.fillWidth: true; text: dialog.tr("confirm.undo"); tone: "muted"; wrapMode: Text.Wrap }
    }

    actions: [
        Button {
            text: dialog.tr("cancel")
            onClicked: dialog.close()
        },
        Button {
            objectName: "knowledgeDeleteConfirmButton"
            kind: "danger"
            text: dialog.tr("delete")
            onClicked: {
                dialog.close();
                dialog.confirmed();
            }
        }
    ]
}
