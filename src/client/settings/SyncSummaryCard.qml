import QtQuick
import QtQuick.Layouts
import Velko.Ui
import Velko.Settings

// What the first completed synchronisation found: counts to review, the industry, the
// relationships and the writing style. It fades in when a new completion arrives and out
// when the user is done with it.
Card {
    id: card

    readonly property var view: SyncStatus.summary
    readonly property bool wanted: SyncStatus.showSummary
    property string shownId

    // The screen decides what the industry and writing-style rows lead to.
    signal industryRequested(string industry)
    signal navigateRequested(string path)

    function dismiss() {
        fadeOut.start()
    }

    objectName: "syncSummaryCard"
    padding: Tokens.space.xl
    visible: wanted || fadeOut.running
    opacity: 0

    background: Rectangle {
        radius: Tokens.radius.card
        color: Tokens.colors.surface
        border.width: 1
        border.color: Tokens.colors.border

        // A soft accent wash across the top.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 1
            height: 72
            radius: Tokens.radius.card
            gradient: Gradient {
                GradientStop { position: 0; color: Tokens.colors.accentSoft }
                GradientStop { position: 1; color: Tokens.colors.surface }
            }
        }
    }

    // A new completion shows after a short pause, so the card eases in rather than pops.
    onWantedChanged: appear()
    onViewChanged: appear()
    Component.onCompleted: appear()
    function appear() {
        if (!wanted) {
            shownId = ""
            return
        }
        const id = view.id ?? ""
        if (id !== shownId) {
            shownId = id
            opacity = 0
            fadeIn.restart()
        } else if (!fadeIn.running && !fadeOut.running) {
            opacity = 1
        }
    }
    SequentialAnimation {
        id: fadeIn
        PauseAnimation { duration: 50 }
        NumberAnimation { target: card; property: "opacity"; to: 1; duration: Tokens.motion.slow; easing.type: Tokens.motion.easing }
    }
    SequentialAnimation {
        id: fadeOut
        NumberAnimation { target: card; property: "opacity"; to: 0; duration: 300; easing.type: Tokens.motion.easing }
        ScriptAction { script: SyncStatus.dismiss() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Tokens.space.md

        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.sm

            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: Tokens.layout.controlLarge
                Layout.preferredHeight: Tokens.layout.controlLarge
                radius: Tokens.radius.card
                color: Tokens.colors.accent
                Icon {
                    anchors.centerIn: parent
                    name: "stars"
                    size: Tokens.layout.iconSidebar
                    color: Tokens.colors.textOnAccent
                }
            }
            Column {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "syncSummaryTitle"
                    width: parent.width
                    variant: "subtitle"
                    text: card.view.title ?? ""
                }
                Label {
                    width: parent.width
                    tone: "muted"
                    wrapMode: Text.Wrap
                    text: card.view.subtitle ?? ""
                }
            }
            IconButton {
                objectName: "syncSummaryClose"
                Layout.alignment: Qt.AlignTop
                iconName: "x-lg"
                text: qsTranslate("sync", "close")
                onClicked: card.dismiss()
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 4
            columnSpacing: Tokens.space.sm
            rowSpacing: Tokens.space.sm

            Repeater {
                model: card.view.tiles ?? []
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    readonly property bool reviewable: modelData.reviewable
                    objectName: "syncSummaryTile_" + modelData.kind
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    implicitHeight: tileColumn.implicitHeight + 2 * Tokens.space.md
                    radius: Tokens.radius.card
                    color: tileArea.containsMouse && reviewable ? Tokens.colors.surfaceAlt : Tokens.colors.bg
                    border.width: 1
                    border.color: tileArea.containsMouse && reviewable ? Tokens.colors.borderStrong : Tokens.colors.border

                    Column {
                        id: tileColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: Tokens.space.md
                        spacing: 2
                        Label {
                            variant: "display"
                            text: tile.modelData.value
                        }
                        Label {
                            width: parent.width
                            variant: "small"
                            tone: "muted"
                            text: tile.modelData.label
                        }
                        Label {
                            width: parent.width
                            visible: text.length > 0
                            variant: "caption"
                            tone: "subtle"
                            text: tile.modelData.totalText
                        }
                    }
                    Icon {
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: Tokens.space.sm
                        visible: tile.reviewable
                        name: "chevron-right"
                        color: Tokens.colors.textSubtle
                    }
                    MouseArea {
                        id: tileArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: tile.reviewable
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: SyncReview.openFor(SyncStatus.completedId, tile.modelData.kind)
                    }
                }
            }
        }
        Label {
            Layout.fillWidth: true
            variant: "small"
            tone: "subtle"
            text: qsTranslate("sync", "tapToReview")
        }

        Column {
            Layout.fillWidth: true
            spacing: 0

            ListRow {
                objectName: "syncSummaryRow_industry"
                width: parent.width
                iconName: "building"
                title: qsTranslate("sync", "rowIndustry")
                meta: card.view.industryText ?? ""
                onClicked: card.industryRequested(card.view.industryValue ?? "")
            }
            ListRow {
                objectName: "syncSummaryRow_relationships"
                width: parent.width
                iconName: "diagram-3"
                title: qsTranslate("sync", "rowRelationships")
                meta: card.view.relationshipsText ?? ""
                hoverEnabled: false
            }
            ListRow {
                objectName: "syncSummaryRow_style"
                width: parent.width
                iconName: "pencil-square"
                title: qsTranslate("sync", "rowStyle")
                meta: card.view.styleText ?? ""
                onClicked: card.navigateRequested(card.view.styleTarget ?? "/tone-profiles")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.sm
            Icon {
                name: "cloud-check"
                color: Tokens.colors.textSubtle
            }
            Label {
                objectName: "syncSummaryFooter"
                Layout.fillWidth: true
                variant: "small"
                tone: "subtle"
                text: card.view.footer ?? ""
            }
            Button {
                objectName: "syncSummaryUnderstood"
                kind: "primary"
                iconName: "check2"
                text: qsTranslate("sync", "understood")
                onClicked: card.dismiss()
            }
        }
    }

    SyncReviewDialog {}
}
