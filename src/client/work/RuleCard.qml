import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui

// One prioritisation rule: its type's icon, name, type, state, what it matches, the
// priority it sets and the tag it gives. Disabled rules are dimmed.
Card {
    id: card

    required property var modelData
    signal editRequested()
    signal deleteRequested()

    readonly property string language: Language.language
    function tr(key: string): string {
        card.language;
        return qsTranslate("tasks", key);
    }

    objectName: "ruleCard_" + modelData.id
    opacity: modelData.enabled ? 1 : 0.55
    Accessible.role: Accessible.Grouping
    Accessible.name: modelData.name

    contentItem: RowLayout {
        spacing: Tokens.space.sm
        Rectangle {
            Layout.alignment: Qt.AlignTop
            width: 32; height: 32; radius: Tokens.radius.control
            color: Tokens.colors.accentSoft
            Icon { anchors.centerIn: parent; name: card.modelData.icon; color: Tokens.colors.accent }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xxs
            RowLayout {
                spacing: Tokens.space.xs
                Label { text: card.modelData.name; variant: "label" }
                Badge { text: card.modelData.typeLabel; compact: true }
                Badge {
                    text: card.modelData.enabled ? card.tr("ext.on") : card.tr("ext.off")
                    tone: card.modelData.enabled ? "success" : "neutral"
                    compact: true
                }
            }
            Label {
                objectName: "ruleDescription"
                Layout.fillWidth: true
                text: card.modelData.description
                tone: "muted"
                variant: "small"
                elide: Text.ElideRight
            }
            RowLayout {
                spacing: Tokens.space.xs
                visible: card.modelData.priorityLabel !== "" || card.modelData.tag !== ""
                Badge {
                    visible: card.modelData.priorityLabel !== ""
                    text: card.modelData.priorityLabel
                    tone: card.modelData.priority === "high" ? "orange" : card.modelData.priority === "medium" ? "warning" : "success"
                    compact: true
                }
                Badge {
                    visible: card.modelData.tag !== ""
                    text: card.modelData.tag
                    tone: "info"
                    compact: true
                }
            }
        }
        IconButton {
            objectName: "ruleEdit"
            iconName: "pencil"
            text: card.tr("rules.edit")
            onClicked: card.editRequested()
        }
        IconButton {
            objectName: "ruleDelete"
            iconName: "trash"
            text: card.tr("rules.delete")
            onClicked: card.deleteRequested()
        }
    }
}
