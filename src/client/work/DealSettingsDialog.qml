pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work

// The board settings, stored as they change: the probability per stage, the automation
// switches with their help texts, and the currency.
Dialog {
    id: dialog
    objectName: "dealSettingsDialog"

    readonly property var settings: Deals.boardSettings
    readonly property var currencies: ["DKK", "EUR", "NOK", "SEK", "USD"]

    readonly property string language: Language.language
    function tr(key: string): string {
        dialog.language;
        return qsTranslate("deals", key);
    }

    title: tr("settings.title")
    closeText: tr("settings.close")
    size: "medium"

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        Label { text: dialog.tr("settings.probabilities"); variant: "label" }
        GridLayout {
            Layout.fillWidth: true
            columns: 4
            columnSpacing: Tokens.space.xs
            rowSpacing: Tokens.space.xs
            Repeater {
                model: Deals.stageOptions
                delegate: TextField {
                    required property var modelData
                    objectName: "dealSettingsProbability_" + modelData.key
                    Layout.fillWidth: true
                    label: modelData.label + " (%)"
                    inputMethodHints: Qt.ImhDigitsOnly
                    text: String(dialog.settings.stageProbabilities[modelData.key])
                    onEditingFinished: {
                        Deals.setStageProbability(modelData.key, text);
                        text = String(dialog.settings.stageProbabilities[modelData.key]);
                    }
                }
            }
        }
        Divider { Layout.fillWidth: true }
        RowLayout {
            Layout.fillWidth: true
            Label { Layout.fillWidth: true; text: dialog.tr("settings.automation") }
            Switch {
                objectName: "dealSettingsAutomation"
                checked: dialog.settings.aiAutomation
                Accessible.name: dialog.tr("settings.automation")
                onToggled: Deals.setAiAutomation(checked)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: dialog.settings.aiAutomation
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { Layout.fillWidth: true; text: dialog.tr("settings.autoUpdate") }
                Label {
                    objectName: "dealSettingsAutoHelp"
                    Layout.fillWidth: true
                    text: dialog.settings.aiAutoUpdate ? dialog.tr("settings.autoOn") : dialog.tr("settings.autoOff")
                    variant: "small"
                    tone: "muted"
                    wrapMode: Text.Wrap
                }
            }
            Switch {
                objectName: "dealSettingsAutoUpdate"
                checked: dialog.settings.aiAutoUpdate
                Accessible.name: dialog.tr("settings.autoUpdate")
                onToggled: Deals.setAiAutoUpdate(checked)
            }
        }
        Select {
            objectName: "dealSettingsCurrency"
            Layout.fillWidth: true
            label: dialog.tr("settings.currency")
            model: dialog.currencies.map(c => dialog.tr("currencies." + c))
            currentIndex: Math.max(0, dialog.currencies.indexOf(dialog.settings.currency))
            onActivated: (index) => Deals.setCurrency(dialog.currencies[index])
        }
    }

    actions: [
        Button {
            kind: "primary"
            text: dialog.tr("settings.close")
            onClicked: dialog.close()
        }
    ]
}
