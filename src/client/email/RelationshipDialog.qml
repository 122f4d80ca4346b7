import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Email

// What is known about a sender: contact data, their mails and deals, and the relationship.
Dialog {
    id: dialog
    objectName: "relationshipDialog"
    size: "medium"
    readonly property string language: Language.language
    readonly property var record: ReadingPane.relationship
    readonly property var customer: ReadingPane.customer
    function tr(key: string): string {
        dialog.language;
        return qsTranslate("inbox", key);
    }
    title: customer.name ?? record.contact_name ?? ReadingPane.relationshipAddress
    closeText: tr("close")
    onOpened: tabs.currentIndex = 0
    onClosed: ReadingPane.closeRelationship()

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: Tokens.space.md
        Label { text: ReadingPane.relationshipAddress; tone: "muted" }
        TabBar {
            id: tabs
            Layout.fillWidth: true
            TabButton { text: dialog.tr("tabInfo") }
            TabButton { text: dialog.tr("tabEmails"); count: (dialog.customer.emails ?? []).length || -1 }
            TabButton { text: dialog.tr("tabDeals"); count: (dialog.customer.deals ?? []).length || -1 }
            TabButton { text: dialog.tr("relation") }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            currentIndex: tabs.currentIndex
            Column {
                spacing: Tokens.space.xs
                Label { text: dialog.tr("phone") + ": " + (dialog.customer.phone || dialog.tr("notAvailable")) }
                Label { text: dialog.tr("company") + ": " + (dialog.customer.company || dialog.record.contact_company || dialog.tr("notAvailable")) }
            }
            ListView {
                clip: true
                model: dialog.customer.emails ?? []
                delegate: Label {
                    required property var modelData
                    width: ListView.view.width
                    text: (modelData.subject || "(ingen emne)") + " · " + (modelData.received_at ?? modelData.created_at ?? "").slice(0, 10)
                }
            }
            ListView {
                clip: true
                model: dialog.customer.deals ?? []
                delegate: Label {
                    required property var modelData
                    width: ListView.view.width
                    text: modelData.title + (modelData.stage ? " · " + modelData.stage : "")
                }
            }
            Item {
                Spinner { anchors.centerIn: parent; visible: ReadingPane.relationshipLoading }
                Label {
                    anchors.centerIn: parent
                    visible: !ReadingPane.relationshipLoading && dialog.record.relationship_type === undefined
                    text: dialog.tr("noRelationData"); tone: "muted"
                }
                Column {
                    visible: !ReadingPane.relationshipLoading && dialog.record.relationship_type !== undefined
                    spacing: Tokens.space.xs
                    Badge { text: dialog.record.relationship_type ?? ""; tone: "accent" }
                    Label {
                        visible: dialog.record.relationship_strength !== undefined
                        text: dialog.tr("strength") + ": " + Math.round((dialog.record.relationship_strength ?? 0) * 100) + " %"
                    }
                    Label { text: dialog.record.last_interaction_summary ?? ""; visible: text !== ""; tone: "muted" }
                }
            }
        }
    }
}
