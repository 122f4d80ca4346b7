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
    readonly property var view: ReadingPane.relationshipView
    readonly property bool loading: ReadingPane.relationshipLoading
    function tr(key: string): string {
        dialog.language;
        return qsTranslate("inbox", key);
    }
    title: dialog.view.title ?? ""
    closeText: tr("close")
    onClosed: ReadingPane.closeRelationship()

    Connections {
        target: ReadingPane
        function onRelationshipRequested() {
            tabs.currentIndex = 0;
            dialog.open();
        }
    }

    component Heading: Label {
        variant: "label"
        topPadding: Tokens.space.xs
    }
    component Line: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }
    // A label and its value on one line.
    component Fact: RowLayout {
        id: fact
        property string name
        property string value
        Layout.fillWidth: true
        spacing: Tokens.space.xs
        Label { text: fact.name; tone: "muted"; Layout.preferredWidth: 160 }
        Label { text: fact.value; Layout.fillWidth: true }
    }

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: Tokens.space.md
        Label { text: dialog.view.subtitle ?? ""; tone: "muted" }
        TabBar {
            id: tabs
            Layout.fillWidth: true
            TabButton { text: dialog.tr("tabInfo") }
            TabButton { objectName: "relationEmailsTab"; text: dialog.tr("tabEmails"); count: (dialog.view.emails ?? []).length || -1 }
            TabButton { objectName: "relationDealsTab"; text: dialog.tr("tabDeals"); count: (dialog.view.deals ?? []).length || -1 }
            TabButton { objectName: "relationRelationTab"; text: dialog.tr("relation") }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 340
            currentIndex: tabs.currentIndex

            // Info.
            ColumnLayout {
                spacing: Tokens.space.xs
                Heading { text: dialog.tr("contactData") }
                Fact { name: dialog.tr("emailAddress"); value: dialog.view.subtitle ?? "" }
                Fact { name: dialog.tr("phone"); value: dialog.view.phone ?? "" }
                Fact { name: dialog.tr("company"); value: dialog.view.company ?? "" }
                Heading { text: dialog.tr("history") }
                Fact { name: dialog.tr("firstContact"); value: dialog.view.firstContact ?? "-" }
                Fact { name: dialog.tr("lastContact"); value: dialog.view.lastContact ?? "-" }
                Heading { visible: (dialog.view.tags ?? []).length > 0; text: dialog.tr("tags") }
                Flow {
                    Layout.fillWidth: true
                    spacing: Tokens.space.xxs
                    Repeater {
                        model: dialog.view.tags ?? []
                        Badge { required property string modelData; text: modelData; compact: true }
                    }
                }
                Item { Layout.fillHeight: true }
            }

            // The customer's mails.
            Item {
                Label { anchors.centerIn: parent; visible: (dialog.view.emails ?? []).length === 0; text: dialog.tr("noCustomerEmails"); tone: "muted" }
                ListView {
                    anchors.fill: parent
                    clip: true
                    model: dialog.view.emails ?? []
                    delegate: RowLayout {
                        id: customerMail
                        required property var modelData
                        width: ListView.view.width
                        height: Tokens.layout.row
                        Label { text: customerMail.modelData.subject; Layout.fillWidth: true }
                        Label { text: customerMail.modelData.date; variant: "small"; tone: "subtle" }
                    }
                }
            }

            // The customer's deals.
            Item {
                Label { anchors.centerIn: parent; visible: (dialog.view.deals ?? []).length === 0; text: dialog.tr("noCustomerDeals"); tone: "muted" }
                ListView {
                    anchors.fill: parent
                    clip: true
                    model: dialog.view.deals ?? []
                    delegate: Column {
                        id: customerDeal
                        required property var modelData
                        width: ListView.view.width
                        bottomPadding: Tokens.space.xs
                        Label { width: parent.width; text: customerDeal.modelData.title; variant: "label" }
                        Label { width: parent.width; text: customerDeal.modelData.line; variant: "small"; tone: "muted" }
                    }
                }
            }

            // The relationship.
            Item {
                Spinner { anchors.centerIn: parent; visible: dialog.loading }
                Label {
                    objectName: "relationNoData"
                    anchors.centerIn: parent
                    visible: !dialog.loading && !(dialog.view.known ?? false)
                    text: dialog.tr("noRelationData"); tone: "muted"
                }
                Flickable {
                    id: relationScroll
                    anchors.fill: parent
                    visible: !dialog.loading && (dialog.view.known ?? false)
                    clip: true
                    contentHeight: relation.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    ColumnLayout {
                        id: relation
                        objectName: "relationDetails"
                        width: relationScroll.width - Tokens.space.md
                        spacing: Tokens.space.xs
                        RowLayout {
                            spacing: Tokens.space.xs
                            Badge { objectName: "relationType"; text: dialog.view.typeLabel ?? ""; iconName: dialog.view.typeIcon ?? ""; tone: dialog.view.typeTone ?? "neutral" }
                            Label { visible: text !== ""; text: dialog.view.subtype ?? ""; tone: "muted" }
                        }
                        Line { visible: text !== ""; text: dialog.view.role ?? "" }
                        Fact { name: dialog.tr("strength"); value: dialog.view.strength ?? "" }
                        RowLayout {
                            spacing: Tokens.space.xs
                            Label { text: dialog.tr("sentiment"); tone: "muted"; Layout.preferredWidth: 160 }
                            Badge { objectName: "relationSentiment"; text: dialog.view.sentiment ?? ""; tone: dialog.view.sentimentTone ?? "neutral"; compact: true }
                            Icon { name: dialog.view.trendIcon ?? "arrow-right"; color: Tokens.colors.textMuted }
                            Label { text: dialog.view.trend ?? ""; tone: "muted" }
                        }

                        Heading { text: dialog.tr("communication") }
                        Fact { name: dialog.tr("emailsSent"); value: dialog.view.sent ?? 0 }
                        Fact { name: dialog.tr("emailsReceived"); value: dialog.view.received ?? 0 }
                        Fact { name: dialog.tr("perMonth"); value: dialog.view.perMonth ?? "" }
                        Fact { name: dialog.tr("gapDays"); value: dialog.view.gapDays ?? 0 }
                        Line { text: dialog.view.initiator ?? ""; tone: "muted" }

                        Heading { visible: (dialog.view.lastSummary ?? "") !== ""; text: dialog.tr("lastInteraction") }
                        Label { visible: (dialog.view.lastSummary ?? "") !== ""; text: (dialog.view.lastDirection ?? "") + " · " + (dialog.view.lastDate ?? ""); variant: "small"; tone: "subtle" }
                        Line { visible: text !== ""; text: dialog.view.lastSummary ?? "" }

                        Heading { visible: (dialog.view.topics ?? []).length > 0; text: dialog.tr("sharedTopics") }
                        Flow {
                            Layout.fillWidth: true
                            visible: (dialog.view.topics ?? []).length > 0
                            spacing: Tokens.space.xxs
                            Repeater {
                                model: dialog.view.topics ?? []
                                Badge { required property string modelData; text: modelData; compact: true }
                            }
                        }
                        Heading { visible: (dialog.view.colleagues ?? []).length > 0; text: dialog.tr("knownColleagues") }
                        Line { visible: text !== ""; text: (dialog.view.colleagues ?? []).join(", ") }
                        Heading { visible: (dialog.view.facts ?? []).length > 0; text: dialog.tr("contactFacts") }
                        Repeater {
                            model: dialog.view.facts ?? []
                            Line { required property string modelData; text: "• " + modelData }
                        }

                        Heading { text: dialog.tr("episodic") }
                        Line { visible: (dialog.view.interactions ?? 0) === 0; text: dialog.tr("noEpisodes"); tone: "muted" }
                        ColumnLayout {
                            visible: (dialog.view.interactions ?? 0) > 0
                            Layout.fillWidth: true
                            spacing: Tokens.space.xs
                            Fact { name: dialog.tr("interactions"); value: dialog.view.interactions ?? 0 }
                            Fact { name: dialog.tr("acceptedUnchanged"); value: dialog.view.acceptedUnchanged ?? 0 }
                            Fact { name: dialog.tr("acceptanceRate"); value: dialog.view.acceptanceRate ?? "" }
                            Fact { visible: value !== ""; name: dialog.tr("mostUsedTools"); value: dialog.view.tools ?? "" }
                            Repeater {
                                model: dialog.view.latest ?? []
                                RowLayout {
                                    id: episode
                                    required property var modelData
                                    Layout.fillWidth: true
                                    Label { text: episode.modelData.subject; Layout.fillWidth: true }
                                    Label { text: episode.modelData.similarity; variant: "small"; tone: "subtle" }
                                }
                            }
                        }

                        Heading { visible: (dialog.view.rules ?? []).length > 0; text: dialog.tr("matchingRules") }
                        Repeater {
                            model: dialog.view.rules ?? []
                            Line { required property string modelData; text: "• " + modelData }
                        }
                    }
                }
            }
        }
    }
}
