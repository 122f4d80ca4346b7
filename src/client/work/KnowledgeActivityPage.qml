pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// How the assistant uses each knowledge document: totals, the two orders, and each
// document opening on the Knowledge screen.
Item {
    id: page
    objectName: "knowledgeActivityPage"

    readonly property string language: Language.language
    function tr(key: string): string {
        page.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    Component.onCompleted: KnowledgeActivity.load()

    ColumnLayout {
        x: Math.max(Tokens.space.xl, (page.width - width) / 2)
        y: Tokens.space.xl
        width: Math.min(Tokens.layout.contentMaxWidth, page.width - 2 * Tokens.space.xl)
        height: page.height - 2 * Tokens.space.xl
        spacing: Tokens.space.md

        RowLayout {
            Layout.fillWidth: true
            Column {
                Layout.fillWidth: true
                Label { text: page.tr("activity.title"); variant: "subtitle" }
                Label { text: page.tr("activity.subtitle"); tone: "muted"; variant: "small" }
            }
            Repeater {
                model: ["most", "recent"]
                delegate: Button {
                    required property string modelData
                    objectName: "knowledgeActivitySort-" + modelData
                    kind: KnowledgeActivity.sort === modelData ? "primary" : "secondary"
                    text: page.tr("activity.sort." + modelData)
                    onClicked: KnowledgeActivity.sort = modelData
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.md
            Repeater {
                model: [["documents", KnowledgeActivity.documentCount], ["uses", KnowledgeActivity.useCount],
                        ["active", KnowledgeActivity.activeCount]]
                delegate: Card {
                    id: total
                    required property var modelData
                    objectName: "knowledgeActivityTotal-" + modelData[0]
                    Layout.fillWidth: true
                    Accessible.name: page.tr("activity.totals." + modelData[0]) + ": " + modelData[1]
                    Column {
                        Label { text: String(total.modelData[1]); variant: "title" }
                        Label { text: page.tr("activity.totals." + total.modelData[0]); tone: "muted"; variant: "small" }
                    }
                }
            }
        }
        EmptyState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: KnowledgeActivity.rows.length === 0 && !KnowledgeActivity.loading
            iconName: "book"
            title: page.tr("activity.empty.title")
            text: page.tr("activity.empty.hint")
            actionText: page.tr("activity.empty.action")
            onActionTriggered: KnowledgeActivity.goToKnowledge()
        }
        ListView {
            objectName: "knowledgeActivityList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: KnowledgeActivity.rows.length > 0
            clip: true
            spacing: Tokens.space.xs
            model: KnowledgeActivity.rows
            delegate: Rectangle {
                id: row
                required property var modelData
                objectName: "knowledgeActivityRow-" + modelData.id
                width: ListView.view.width
                height: 56
                radius: Tokens.radius.card
                color: rowArea.containsMouse ? Tokens.colors.surfaceAlt : Tokens.colors.surface
                border.color: Tokens.colors.border
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name + ", " + page.tr("activity.uses").arg(modelData.uses)
                Accessible.onPressAction: KnowledgeActivity.open(row.modelData.id)
                Keys.onReturnPressed: KnowledgeActivity.open(row.modelData.id)
                Keys.onSpacePressed: KnowledgeActivity.open(row.modelData.id)
                FocusRing { visible: row.activeFocus; inset: true; baseRadius: Tokens.radius.card }
                RowLayout {
                    anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                    Icon { name: "file-earmark-text"; size: 18; color: Tokens.colors.textMuted }
                    Column {
                        Layout.fillWidth: true
                        Label { width: parent.width; text: row.modelData.name; textFormat: Text.PlainText; variant: "label"; elide: Text.ElideMiddle }
                        Label {
                            variant: "small"
                            tone: "subtle"
                            text: [row.modelData.type,
                                   row.modelData.chunks > 0 ? page.tr("documents.chunks").arg(row.modelData.chunks) : "",
                                   row.modelData.created !== "" ? row.modelData.created : page.tr("activity.notUsed")]
                                  .filter(part => part !== "").join(" · ")
                        }
                    }
                    Label { text: page.tr("activity.uses").arg(row.modelData.uses); variant: "label" }
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: KnowledgeActivity.open(row.modelData.id)
                }
            }
        }
    }
}
