import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui

// One row of the tasks list: a section's header, its empty line, or an entry with its
// checkbox, title and badges. Clicking an entry opens the detail panel.
Item {
    id: row

    required property int index
    required property string kind
    required property string sectionTitle
    required property int sectionCount
    required property string emptyText
    required property string entryId
    required property string title
    required property bool completed
    required property string priority
    required property string priorityLabel
    required property string dueText
    required property bool dueOverdue
    required property bool isActivity
    required property string activityType
    required property string dealTitle
    required property string category
    required property bool fromEmail

    property bool current: false
    // A pooled row keeps its last entry's values until it is reused: it must not answer to
    // that entry's name, for tests or for assistive technology.
    property bool pooled: false
    ListView.onPooled: pooled = true
    ListView.onReused: pooled = false

    signal toggled()
    signal opened()
    signal removed()
    signal sourceOpened()

    readonly property string language: Language.language
    function tr(key: string): string {
        row.language;
        return qsTranslate("tasks", key);
    }
    function priorityTone(value: string): string {
        return value === "urgent" ? "danger" : value === "high" ? "orange" : value === "medium" ? "warning"
             : value === "low" ? "success" : "neutral";
    }
    function typeIcon(type: string): string {
        return type === "call" ? "telephone" : type === "meeting" ? "people" : type === "deadline" ? "flag"
             : type === "followup" ? "arrow-repeat" : "check2-square";
    }

    objectName: pooled ? "" : kind === "entry" ? "taskRow_" + entryId : kind === "header" ? "taskSection_" + sectionTitle : ""
    height: kind === "header" ? 44 : kind === "empty" ? 40 : 52

    Accessible.role: kind === "entry" ? Accessible.ListItem : Accessible.StaticText
    Accessible.ignored: pooled
    Accessible.name: kind === "header" ? sectionTitle + " (" + sectionCount + ")"
                   : kind === "empty" ? emptyText
                   : title + (priorityLabel !== "" ? ", " + priorityLabel : "") + (dueText !== "" ? ", " + dueText : "")
    Accessible.checkable: kind === "entry"
    Accessible.checked: completed

    // Section header
    Row {
        visible: row.kind === "header"
        anchors { left: parent.left; leftMargin: Tokens.space.xs; bottom: parent.bottom; bottomMargin: Tokens.space.xs }
        spacing: Tokens.space.xs
        Label { text: row.sectionTitle; variant: "subtitle" }
        Badge { anchors.verticalCenter: parent.verticalCenter; text: String(row.sectionCount); compact: true }
    }

    // A section without entries
    Label {
        visible: row.kind === "empty"
        anchors { left: parent.left; leftMargin: Tokens.space.xs; verticalCenter: parent.verticalCenter }
        text: row.emptyText
        tone: "muted"
    }

    // An entry
    Rectangle {
        visible: row.kind === "entry"
        anchors { fill: parent; topMargin: 2; bottomMargin: 2 }
        radius: Tokens.radius.card
        color: area.pressed ? Tokens.colors.surfacePressed : area.containsMouse || row.current ? Tokens.colors.surfaceAlt
                                                                                                : Tokens.colors.surface
        border.color: row.current ? Tokens.colors.focusRing : Tokens.colors.border
        border.width: row.current ? 2 : 1

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: row.opened()
        }

        RowLayout {
            anchors { fill: parent; leftMargin: Tokens.space.sm; rightMargin: Tokens.space.xs }
            spacing: Tokens.space.xs

            CheckBox {
                objectName: row.pooled ? "" : "taskCheck_" + row.entryId
                checked: row.completed
                text: ""
                Accessible.name: row.title
                // The list decides: the box shows the entry's status, not its own click.
                onClicked: {
                    checked = Qt.binding(() => row.completed);
                    row.toggled();
                }
            }
            Label {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                tone: row.completed ? "muted" : "default"
                font.strikeout: row.completed
            }
            Badge {
                visible: row.isActivity
                iconName: row.typeIcon(row.activityType)
                text: row.activityType
                tone: "purple"
                compact: true
            }
            Badge {
                visible: row.dealTitle !== ""
                iconName: "briefcase"
                text: row.dealTitle
                tone: "info"
                compact: true
                Layout.maximumWidth: 180
            }
            Badge {
                visible: row.category !== ""
                iconName: "tag"
                text: row.category
                compact: true
                Layout.maximumWidth: 140
            }
            Badge {
                visible: row.priorityLabel !== ""
                text: row.priorityLabel
                tone: row.priorityTone(row.priority)
                compact: true
            }
            Badge {
                visible: row.dueText !== ""
                iconName: "calendar"
                text: row.dueText
                tone: row.dueOverdue ? "danger" : "neutral"
                compact: true
            }
            Button {
                objectName: "taskSource_" + row.entryId
                visible: row.fromEmail
                size: "small"
                kind: "ghost"
                iconName: "envelope"
                text: row.tr("fromEmail")
                onClicked: row.sourceOpened()
            }
            IconButton {
                objectName: "taskDelete_" + row.entryId
                size: "small"
                iconName: "trash"
                text: row.tr("details.delete")
                opacity: area.containsMouse || hovered || row.current ? 1 : 0
                onClicked: row.removed()
            }
        }
    }
}
