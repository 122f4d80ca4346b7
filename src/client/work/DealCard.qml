import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work

// One deal on the board: handle, health bar, title, customer, value, shown probability,
// "Høj", and a pending stage suggestion with accept and reject. Dragged by its body (the
// card leaves its column for the window while it moves); Ctrl+Left/Right (⌘ on macOS)
// moves a focused card one column; Enter opens it.
FocusScope {
    id: slot

    required property int index
    required property string dealId
    required property string stage
    required property string title
    required property string customer
    required property string valueText
    required property int probability
    required property bool high
    required property int health
    required property string suggestionId
    required property string suggestionStage

    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false

    readonly property string language: Language.language
    function tr(key: string): string {
        slot.language;
        return qsTranslate("deals", key);
    }

    objectName: pooled ? "" : "dealCard_" + dealId
    width: ListView.view ? ListView.view.width : 240
    height: card.implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.ListItem
    Accessible.ignored: pooled
    Accessible.name: title + ", " + customer + ", " + valueText + ", " + tr("card.probability").arg(probability)
    Accessible.description: tr("card.moveHint")

    // The list's current item takes the focus whenever the list has it, so the card is
    // made current first.
    function takeFocus() {
        if (slot.ListView.view)
            slot.ListView.view.currentIndex = slot.index;
        slot.forceActiveFocus();
    }


    Keys.onPressed: (event) => {
        const step = event.key === Qt.Key_Left ? -1 : event.key === Qt.Key_Right ? 1 : 0;
        if (step !== 0 && (event.modifiers & Qt.ControlModifier)) {
            Deals.moveByStep(slot.dealId, step);
            event.accepted = true;
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            Deals.openDeal(slot.dealId);
            event.accepted = true;
        }
    }

    Rectangle {
        id: card
        objectName: "dealCardBody"
        width: slot.width
        implicitHeight: content.implicitHeight + 2 * Tokens.space.sm
        radius: Tokens.radius.card
        color: hover.hovered || drag.active ? Tokens.colors.surfaceAlt : Tokens.colors.surface
        border.width: slot.activeFocus ? 2 : 1
        border.color: slot.activeFocus ? Tokens.colors.focusRing : Tokens.colors.border

        property string dealId: slot.dealId

        Drag.source: card
        Drag.keys: ["deal"]
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: Tokens.space.md

        states: State {
            when: drag.active
            ParentChange { target: card; parent: card.Window.contentItem }
            PropertyChanges { card.z: 1000; card.opacity: 0.92 }
        }

        DragHandler {
            id: drag
            objectName: "dealCardDrag"
            // The columns and the board scroll with the wheel; a drag that began on a card
            // stays the card's.
            grabPermissions: PointerHandler.CanTakeOverFromItems | PointerHandler.CanTakeOverFromHandlersOfDifferentType
            onActiveChanged: {
                if (active) {
                    card.Drag.active = true;
                } else {
                    card.Drag.drop();
                    card.Drag.active = false;
                    card.x = 0;
                    card.y = 0;
                }
            }
        }
        HoverHandler { id: hover; cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.OpenHandCursor }
        TapHandler {
            onTapped: {
                slot.takeFocus();
                Deals.openDeal(slot.dealId);
            }
        }

        // The health bar along the top edge: success from 70, warning from 40.
        Rectangle {
            objectName: "dealHealth"
            visible: slot.health >= 0
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 1 }
            height: 3
            radius: 1.5
            color: slot.health >= 70 ? Tokens.colors.success : slot.health >= 40 ? Tokens.colors.warning : Tokens.colors.danger
        }

        ColumnLayout {
            id: content
            x: Tokens.space.sm
            y: Tokens.space.sm
            width: parent.width - 2 * Tokens.space.sm
            spacing: Tokens.space.xxs

            RowLayout {
                Layout.fillWidth: true
                spacing: Tokens.space.xxs
                Icon {
                    name: "grip-vertical"
                    color: Tokens.colors.textSubtle
                    Accessible.ignored: true
                }
                Label {
                    Layout.fillWidth: true
                    text: slot.title
                    variant: "bodyStrong"
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                }
                Badge {
                    visible: slot.high
                    text: slot.tr("card.high")
                    tone: "danger"
                    compact: true
                }
            }
            Label {
                Layout.fillWidth: true
                visible: slot.customer.length > 0
                text: slot.customer
                variant: "small"
                tone: "muted"
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "dealValue"
                    Layout.fillWidth: true
                    text: slot.valueText
                    variant: "label"
                }
                Label {
                    objectName: "dealProbability"
                    text: slot.probability + "%"
                    variant: "small"
                    tone: "muted"
                }
            }
            // A stage the service read from the mail, waiting for a yes or no.
            Rectangle {
                visible: slot.suggestionId.length > 0
                Layout.fillWidth: true
                implicitHeight: suggestionRow.implicitHeight + Tokens.space.xxs * 2
                radius: Tokens.radius.control
                color: Tokens.colors.accentSoft
                RowLayout {
                    id: suggestionRow
                    anchors { fill: parent; leftMargin: Tokens.space.xs; rightMargin: Tokens.space.xxs }
                    spacing: Tokens.space.xxs
                    Label {
                        objectName: "dealSuggestion_" + slot.dealId
                        Layout.fillWidth: true
                        text: slot.tr("card.ai").arg(slot.suggestionStage.length > 0 ? Deals.stageLabel(slot.suggestionStage) : "")
                        variant: "small"
                        elide: Text.ElideRight
                    }
                    IconButton {
                        objectName: "dealReject_" + slot.dealId
                        iconName: "x-lg"
                        size: "small"
                        ToolTip.text: slot.tr("card.reject")
                        Accessible.name: slot.tr("card.reject")
                        onClicked: Deals.rejectSuggestion(slot.dealId)
                    }
                    IconButton {
                        objectName: "dealAccept_" + slot.dealId
                        iconName: "check-lg"
                        size: "small"
                        tone: "accent"
                        ToolTip.text: slot.tr("card.accept")
                        Accessible.name: slot.tr("card.accept")
                        onClicked: Deals.acceptSuggestion(slot.dealId)
                    }
                }
            }
        }
    }
}
