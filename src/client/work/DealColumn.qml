pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import QtQuick.Templates as T
import Velko.Work

// One column of the board: the stage's colour, label, count and value sum over its cards.
// A card dropped here moves to the column's stage (the simple view's "I proces" keeps an
// in-process stage).
Rectangle {
    id: column

    required property int index
    required property string columnKey
    required property string label
    required property string columnColor
    required property int count
    required property string sumText
    required property DealColumnModel cards

    readonly property string language: Language.language
    function tr(key: string): string {
        column.language;
        return qsTranslate("deals", key);
    }

    objectName: "dealColumn_" + columnKey
    width: 272
    height: ListView.view ? ListView.view.height : 400
    radius: Tokens.radius.card
    color: drop.containsDrag ? Tokens.colors.accentSoft : Tokens.colors.surfaceAlt
    border.width: drop.containsDrag ? 2 : 0
    border.color: Tokens.colors.accent

    Accessible.role: Accessible.List
    Accessible.name: label + ", " + tr("column.count").arg(count) + (sumText.length > 0 ? ", " + sumText : "")

    DropArea {
        id: drop
        objectName: "dealDrop_" + column.columnKey
        anchors.fill: parent
        keys: ["deal"]
        onDropped: (event) => {
            const id = event.source ? event.source.dealId : "";
            if (id && Deals.moveTo(id, column.columnKey))
                event.accept(Qt.MoveAction);
        }
    }

    ColumnLayout {
        anchors { fill: parent; margins: Tokens.space.xs }
        spacing: Tokens.space.xs

        RowLayout {
            objectName: "dealColumnHeader_" + column.columnKey
            Layout.fillWidth: true
            Layout.leftMargin: Tokens.space.xxs
            Layout.rightMargin: Tokens.space.xxs
            spacing: Tokens.space.xs
            Rectangle {
                width: 10
                height: 10
                radius: 5
                color: column.columnColor
            }
            Label {
                objectName: "dealColumnLabel_" + column.columnKey
                text: column.label
                variant: "bodyStrong"
            }
            Badge {
                objectName: "dealColumnCount_" + column.columnKey
                text: String(column.count)
                compact: true
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "dealColumnSum_" + column.columnKey
                visible: column.sumText.length > 0
                text: column.sumText
                variant: "small"
                tone: "muted"
            }
        }

        ListView {
            id: list
            objectName: "dealList_" + column.columnKey
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Tokens.space.xs
            boundsBehavior: Flickable.StopAtBounds
            model: column.cards
            reuseItems: true
            cacheBuffer: 400
            delegate: DealCard {}

            // A card moved here with the keys keeps the focus (once the list has laid it out).
            Connections {
                target: column.cards
                function onRowsInserted() { focusLater.restart() }
            }
            Timer {
                id: focusLater
                interval: 0
                onTriggered: {
                    const row = column.cards.indexOf(Deals.focusId);
                    if (Deals.focusId.length === 0 || row < 0)
                        return;
                    list.currentIndex = row;
                    list.positionViewAtIndex(row, ListView.Contain);
                    if (list.currentItem)
                        list.currentItem.forceActiveFocus();
                }
            }
            T.ScrollBar.vertical: ScrollBar {}

            Label {
                anchors.centerIn: parent
                visible: list.count === 0
                text: column.tr("column.empty")
                variant: "small"
                tone: "muted"
            }
        }
    }
}
