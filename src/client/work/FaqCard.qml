pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// One FAQ entry: category, uses, whose it is, the question and answer, up to three
// keywords; dimmed while disabled. A colleague's entry can only be read.
Card {
    id: card
    objectName: "faqCard-" + entry.id

    property var entry: ({})
    readonly property bool canShare: Knowledge.canShare
    readonly property bool own: !entry.colleagueShared

    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    opacity: entry.enabled ? 1 : 0.55

    ColumnLayout {
        anchors { left: parent.left; right: parent.right }
        spacing: Tokens.space.xs

        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            Badge { visible: card.entry.category !== ""; text: card.entry.category; tone: "accent" }
            Label { text: card.tr("faqs.uses").arg(card.entry.usageCount); tone: "muted"; variant: "small" }
            Badge {
                objectName: "faqShared-" + card.entry.id
                visible: card.entry.shared
                text: card.tr("shared")
                tone: "success"
            }
            Badge {
                id: fromBadge
                visible: card.entry.colleagueShared
                text: card.entry.sharedByName !== "" ? card.tr("from").arg(card.entry.sharedByName) : card.tr("fromColleague")
                tone: "info"
                HoverHandler { id: fromHover }
                ToolTip {
                    visible: fromHover.hovered && card.entry.sharedByName !== ""
                    text: card.tr("sharedBy").arg(card.entry.sharedByName)
                }
            }
            Item { Layout.fillWidth: true }
            Switch {
                objectName: "faqEnabled-" + card.entry.id
                visible: card.own
                checked: card.entry.enabled
                Accessible.name: card.tr("enabled") + ": " + card.entry.question
                onToggled: {
                    Knowledge.setFaqEnabled(card.entry.id, checked);
                    checked = Qt.binding(() => card.entry.enabled); // a refusal puts it back
                }
            }
            IconButton {
                objectName: "faqShare-" + card.entry.id
                visible: card.canShare && card.own
                iconName: "people"
                checked: card.entry.shared
                text: card.entry.shared ? card.tr("unshare") : card.tr("share")
                onClicked: Knowledge.shareFaq(card.entry.id, !card.entry.shared)
            }
            IconButton {
                objectName: "faqEdit-" + card.entry.id
                visible: card.own
                iconName: "pencil"
                text: card.tr("faqs.edit")
                onClicked: Knowledge.openFaqForm(card.entry.id)
            }
            IconButton {
                objectName: "faqDelete-" + card.entry.id
                visible: card.own
                iconName: "trash"
                tone: "danger"
                text: card.tr("delete")
                onClicked: Knowledge.askDelete("faq", card.entry.id, card.entry.question)
            }
        }
        Label {
            Layout.fillWidth: true
            text: card.entry.question
            variant: "bodyStrong"
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: card.entry.answer
            tone: "muted"
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
        Row {
            spacing: Tokens.space.xs
            visible: card.entry.keywords.length > 0
            Repeater {
                model: card.entry.keywords
                delegate: Badge {
                    required property string modelData
                    text: modelData
                    compact: true
                }
            }
            Label {
                visible: card.entry.moreKeywords > 0
                text: "+" + card.entry.moreKeywords
                tone: "muted"
                variant: "small"
            }
        }
    }
}
