pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The e-mails the assistant answered with knowledge in the last 30 days, by tool and by
// status, each with its tools, its confidence and when it was resolved.
Item {
    id: page
    objectName: "resolvedPage"

    readonly property string language: Language.language
    readonly property var toolColours: ({ "all": "#4f46e5", "faq": "#9333ea", "knowledge": "#0891b2", "website": "#e11d48" })
    function tr(key: string): string {
        page.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    Component.onCompleted: Resolved.enter()

    component ToolBadge: Rectangle {
        id: badge
        property string tool
        property string text
        implicitWidth: badgeText.implicitWidth + 2 * Tokens.space.xs
        implicitHeight: badgeText.implicitHeight + 4
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0)
        border.color: page.toolColours[tool]
        Label {
            id: badgeText
            anchors.centerIn: parent
            text: badge.text
            variant: "caption"
            color: page.toolColours[badge.tool]
        }
    }

    ColumnLayout {
        x: Math.max(Tokens.space.xl, (page.width - width) / 2)
        y: Tokens.space.xl
        width: Math.min(Tokens.layout.contentMaxWidth, page.width - 2 * Tokens.space.xl)
        height: page.height - 2 * Tokens.space.xl
        spacing: Tokens.space.md

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "resolvedBack"
                kind: "ghost"
                iconName: "arrow-left"
                text: page.tr("resolved.back")
                onClicked: Resolved.back()
            }
            Column {
                Layout.fillWidth: true
                Label { text: page.tr("resolved.title"); variant: "subtitle" }
                Label { text: page.tr("resolved.subtitle"); tone: "muted"; variant: "small" }
            }
            Label {
                objectName: "resolvedTotal"
                text: Resolved.total + " " + page.tr("resolved.count") + " · " + page.tr("resolved.period")
                tone: "muted"
            }
            IconButton {
                objectName: "resolvedRefresh"
                iconName: "arrow-clockwise"
                text: page.tr("resolved.refresh")
                onClicked: Resolved.load()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            TabBar {
                objectName: "resolvedToolTabs"
                Binding on currentIndex { value: Resolved.tool === "faq" ? 1 : Resolved.tool === "knowledge" ? 2 : Resolved.tool === "website" ? 3 : 0 }
                Repeater {
                    model: ["all", "faq", "knowledge", "website"]
                    delegate: TabButton {
                        required property string modelData
                        objectName: "resolvedTool-" + modelData
                        text: page.tr("resolved.tool." + modelData)
                        onClicked: Resolved.tool = modelData
                    }
                }
            }
            Item { Layout.fillWidth: true }
            TabBar {
                objectName: "resolvedStatusTabs"
                Binding on currentIndex { value: Resolved.status === "sent" ? 1 : Resolved.status === "draft" ? 2 : 0 }
                Repeater {
                    model: ["all", "sent", "draft"]
                    delegate: TabButton {
                        required property string modelData
                        objectName: "resolvedStatus-" + modelData
                        text: page.tr("resolved.status." + modelData)
                        onClicked: Resolved.status = modelData
                    }
                }
            }
        }
        ErrorLine {
            Layout.fillWidth: true
            text: Resolved.error
        }
        EmptyState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: Resolved.rows.length === 0 && !Resolved.loading
            iconName: "book"
            title: page.tr("resolved.empty")
        }
        ListView {
            objectName: "resolvedList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: Resolved.rows.length > 0
            clip: true
            spacing: Tokens.space.xs
            model: Resolved.rows
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                id: row
                required property var modelData
                objectName: "resolvedRow-" + modelData.row
                width: ListView.view.width
                height: 72
                radius: Tokens.radius.card
                color: rowArea.containsMouse ? Tokens.colors.surfaceAlt : Tokens.colors.surface
                border.color: Tokens.colors.border
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.subject + ", " + modelData.from
                Accessible.onPressAction: Resolved.open(row.modelData.row)
                Keys.onReturnPressed: Resolved.open(row.modelData.row)
                FocusRing { visible: row.activeFocus; inset: true; baseRadius: Tokens.radius.card }
                RowLayout {
                    anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                    spacing: Tokens.space.md
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { width: parent.width; text: row.modelData.subject; variant: "label"; textFormat: Text.PlainText; elide: Text.ElideRight }
                        Label { width: parent.width; text: row.modelData.from; tone: "muted"; variant: "small"; elide: Text.ElideRight }
                        Row {
                            spacing: Tokens.space.xs
                            ToolBadge { visible: row.modelData.faq; tool: "faq"; text: page.tr("resolved.badge.faq") }
                            ToolBadge { visible: row.modelData.knowledge; tool: "knowledge"; text: page.tr("resolved.badge.knowledge") }
                            ToolBadge { visible: row.modelData.website; tool: "website"; text: page.tr("resolved.badge.website") }
                            Label {
                                visible: row.modelData.faqQuestion !== ""
                                text: row.modelData.faqQuestion
                                tone: "subtle"
                                variant: "small"
                                textFormat: Text.PlainText
                            }
                        }
                    }
                    Badge {
                        objectName: "resolvedRowStatus-" + row.modelData.row
                        text: row.modelData.status === "sent" ? page.tr("resolved.status.sent")
                            : row.modelData.status === "draft" ? page.tr("resolved.status.draft") : page.tr("resolved.noStatus")
                        tone: row.modelData.status === "sent" ? "success" : row.modelData.status === "draft" ? "warning" : "neutral"
                    }
                    Column {
                        Layout.preferredWidth: 96
                        spacing: 2
                        Label {
                            text: row.modelData.confidence >= 0 ? Math.round(row.modelData.confidence * 100) + "%" : "—"
                            variant: "small"
                        }
                        Rectangle {
                            visible: row.modelData.confidence >= 0
                            width: 80
                            height: 4
                            radius: 2
                            color: Tokens.colors.surfaceAlt
                            Rectangle {
                                width: parent.width * Math.max(0, row.modelData.confidence)
                                height: parent.height
                                radius: 2
                                color: row.modelData.confidence >= 0.8 ? Tokens.colors.success
                                     : row.modelData.confidence >= 0.5 ? Tokens.colors.warning : Tokens.colors.danger
                            }
                        }
                    }
                    Label {
                        Layout.preferredWidth: 140
                        text: row.modelData.resolvedAt !== "" ? row.modelData.resolvedAt : page.tr("resolved.noDate")
                        tone: "muted"
                        variant: "small"
                        horizontalAlignment: Text.AlignRight
                    }
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: Resolved.open(row.modelData.row)
                }
            }
        }
    }
}
