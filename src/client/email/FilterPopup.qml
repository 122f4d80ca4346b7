import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velko.Core
import Velko.Ui
import Velko.Email

// The filter panel: quick settings, ownership, hidden categories, tags, and sorting. Every
// change reloads the list.
T.Popup {
    id: popup
    objectName: "filterPopup"
    readonly property string language: Language.language
    function tr(key: string): string {
        popup.language;
        return qsTranslate("inbox", key);
    }
    readonly property var excluded: Inbox.excludeLabels
    readonly property var included: Inbox.includeTags
    width: 320
    padding: Tokens.space.md
    implicitHeight: panel.implicitHeight + 2 * padding
    background: Rectangle { radius: Tokens.radius.card; color: Tokens.colors.popover; border.color: Tokens.colors.border }

    ColumnLayout {
        id: panel
        width: popup.availableWidth
        spacing: Tokens.space.xs
        TabBar {
            id: tabs
            Layout.fillWidth: true
            TabButton { text: popup.tr("filter") }
            TabButton { text: popup.tr("sortTab") }
        }
        StackLayout {
            Layout.fillWidth: true
            currentIndex: tabs.currentIndex
            ColumnLayout {
                spacing: Tokens.space.xxs
                Label { text: popup.tr("quickSettings"); variant: "label"; tone: "muted" }
                RowLayout {
                    CheckBox { text: popup.tr("allIrrelevant"); checked: Inbox.allIrrelevantHidden; onToggled: Inbox.setAllIrrelevantHidden(checked) }
                    Badge { text: popup.tr("recommended"); tone: "success"; compact: true }
                }
                CheckBox { text: popup.tr("hideMarketing"); checked: popup.excluded.indexOf("Marketing") >= 0; onToggled: Inbox.setLabelHidden("Marketing", checked) }
                CheckBox { text: popup.tr("hideNewsletters"); checked: popup.excluded.indexOf("Newsletter") >= 0; onToggled: Inbox.setLabelHidden("Newsletter", checked) }
                CheckBox { text: popup.tr("hideSpam"); checked: popup.excluded.indexOf("Spam") >= 0; onToggled: Inbox.setLabelHidden("Spam", checked) }
                CheckBox { text: popup.tr("hidePhishing"); checked: popup.excluded.indexOf("Phishing") >= 0; onToggled: Inbox.setLabelHidden("Phishing", checked) }
                CheckBox { objectName: "filterUnreadFirst"; text: popup.tr("unreadFirst"); checked: Inbox.unreadFirst; onToggled: Inbox.unreadFirst = checked }
                CheckBox { text: popup.tr("draftOnly"); checked: Inbox.hasDraftOnly; onToggled: Inbox.hasDraftOnly = checked }
                Label { text: popup.tr("organisations"); variant: "label"; tone: "muted" }
                Row {
                    spacing: Tokens.space.xxs
                    Repeater {
                        model: [["all", "ownAll"], ["mine", "ownMine"], ["organisation", "ownOrg"]]
                        Button {
                            id: ownershipChoice
                            required property var modelData
                            size: "small"
                            kind: Inbox.ownership === ownershipChoice.modelData[0] ? "primary" : "secondary"
                            text: qsTranslate("inbox", ownershipChoice.modelData[1])
                            onClicked: Inbox.ownership = ownershipChoice.modelData[0]
                        }
                    }
                }
                Label { visible: Inbox.labels.length > 0; text: popup.tr("hideCategories"); variant: "label"; tone: "muted" }
                Repeater {
                    model: Inbox.labels
                    CheckBox {
                        id: labelChoice
                        required property var modelData
                        readonly property var hidden: Inbox.excludeLabels
                        text: labelChoice.modelData.label + " (" + labelChoice.modelData.count + ")"
                        checked: labelChoice.hidden.indexOf(labelChoice.modelData.label) >= 0
                        onToggled: Inbox.setLabelHidden(labelChoice.modelData.label, checked)
                    }
                }
                Label { visible: Inbox.tags.length > 0; text: popup.tr("onlyTags"); variant: "label"; tone: "muted" }
                Flow {
                    Layout.fillWidth: true
                    spacing: Tokens.space.xxs
                    Repeater {
                        model: Inbox.tags
                        Button {
                            id: tagChoice
                            required property string modelData
                            readonly property var chosen: Inbox.includeTags
                            size: "small"
                            kind: tagChoice.chosen.indexOf(tagChoice.modelData) >= 0 ? "primary" : "secondary"
                            text: tagChoice.modelData
                            onClicked: Inbox.toggleTag(tagChoice.modelData)
                        }
                    }
                }
            }
            ColumnLayout {
                spacing: Tokens.space.xxs
                Label { text: popup.tr("sortBy"); variant: "label"; tone: "muted" }
                Repeater {
                    model: [["date", "sortDate"], ["priority", "sortPriority"], ["sender", "sortSender"]]
                    Button {
                        id: sortChoice
                        required property var modelData
                        Layout.fillWidth: true
                        kind: Inbox.sortBy === sortChoice.modelData[0] ? "primary" : "secondary"
                        text: qsTranslate("inbox", sortChoice.modelData[1])
                        onClicked: Inbox.sortBy = sortChoice.modelData[0]
                    }
                }
                Label { text: popup.tr("order"); variant: "label"; tone: "muted" }
                Button {
                    Layout.fillWidth: true
                    text: Inbox.sortOrder === "desc" ? popup.tr("orderDesc") : popup.tr("orderAsc")
                    onClicked: Inbox.sortOrder = Inbox.sortOrder === "desc" ? "asc" : "desc"
                }
            }
        }
        Button {
            Layout.fillWidth: true
            kind: "ghost"
            text: popup.tr("resetAll")
            onClicked: Inbox.resetFilters()
        }
    }
}
