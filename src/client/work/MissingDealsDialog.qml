pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work

// "Mangler du deals?": customers found by name or e-mail, each with "Opret deal".
Dialog {
    id: dialog
    objectName: "missingDealsDialog"

    readonly property DealCreateForm form: Deals.form

    readonly property string language: Language.language
    function tr(key: string): string {
        dialog.language;
        return qsTranslate("deals", key);
    }

    title: tr("missing.title")
    closeText: tr("settings.close")
    size: "medium"
    onOpened: if (dialog.activeFocus) searchField.forceActiveFocus()
    onClosed: dialog.form.resetMissing()

    Connections {
        target: dialog.form
        function onMissingCreated() { dialog.close() }
    }

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        Banner {
            objectName: "missingDealsError"
            Layout.fillWidth: true
            visible: dialog.form.missingError.length > 0
            tone: "danger"
            text: dialog.form.missingError
        }
        TextField {
            id: searchField
            objectName: "missingDealsSearch"
            Layout.fillWidth: true
            iconName: "search"
            placeholderText: dialog.tr("missing.placeholder")
            text: dialog.form.missingQuery
            onTextEdited: dialog.form.missingQuery = text
        }
        Label {
            objectName: "missingDealsNone"
            visible: dialog.form.missingSearched && dialog.form.missingResults.length === 0
            text: dialog.tr("missing.none")
            tone: "muted"
        }
        ListView {
            id: results
            objectName: "missingDealsResults"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 320)
            visible: count > 0
            clip: true
            spacing: Tokens.space.xxs
            model: dialog.form.missingResults
            delegate: Item {
                id: customer
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 52
                RowLayout {
                    anchors { fill: parent; leftMargin: Tokens.space.xs; rightMargin: Tokens.space.xs }
                    spacing: Tokens.space.sm
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label { Layout.fillWidth: true; text: customer.modelData.label; variant: "bodyStrong"; elide: Text.ElideRight }
                        Label {
                            Layout.fillWidth: true
                            text: [customer.modelData.company, customer.modelData.email].filter(t => t.length > 0).join(" · ")
                            variant: "small"
                            tone: "muted"
                            elide: Text.ElideRight
                        }
                    }
                    Button {
                        objectName: "missingDealsCreate_" + customer.modelData.id
                        size: "small"
                        iconName: "plus-lg"
                        text: qsTranslate("deals", "missing.create")
                        Accessible.name: text + ": " + customer.modelData.label
                        onClicked: Deals.form.createFromCustomer(customer.index)
                    }
                }
            }
        }
    }
}
