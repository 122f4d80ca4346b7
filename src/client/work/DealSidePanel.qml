pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Work

// The open deal: the stage menu and badge, won, lost, archive and delete; the fields,
// each saved when it loses focus (a failed save stays marked with a retry); the customer
// and health cards; the dates; merging and sharing. Escape, the close button and the
// dimmed board close it.
SidePanel {
    id: panel
    objectName: "dealPanel"

    readonly property DealPanel model: Deals.panel
    readonly property var deal: model.deal
    readonly property var unsaved: model.unsaved
    readonly property var stages: ["kontakt", "forhandling", "aftale", "betaling", "aktiv", "afsluttet", "tabt"]
    property bool confirmingDelete: false

    readonly property string language: Language.language
    function tr(key: string): string {
        panel.language;
        return qsTranslate("deals", key);
    }
    // The panel edits a copy that is set when a deal is opened.
    function fill() {
        titleField.text = panel.deal.title ?? "";
        valueField.text = panel.deal.valueDigits ?? "";
        probabilityField.text = panel.deal.probability ?? "";
        descriptionField.text = panel.deal.description ?? "";
        panel.confirmingDelete = false;
    }
    function fieldSaved(field: string, text: string) {
        panel.model.saveField(field, text);
    }

    title: deal.title ?? tr("panel.title")
    closeText: tr("panel.close")
    visible: model.isOpen
    // Filled when the deal opens, not when the slide-in ends: a choice made while it slides
    // (the delete question) must stay.
    Component.onCompleted: if (model.isOpen) fill()
    onClosed: {
        panel.confirmingDelete = false;
        panel.model.close();
    }
    Connections {
        target: panel.model
        function onOpenChanged() {
            if (panel.model.isOpen)
                panel.fill();
        }
    }

    Flickable {
        objectName: "dealPanelBody"
        anchors.fill: parent
        contentHeight: body.implicitHeight + 2 * Tokens.space.lg
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: body
            x: Tokens.space.lg
            y: Tokens.space.md
            width: parent.width - 2 * Tokens.space.lg
            spacing: Tokens.space.md

            // Stage, won, lost, archive, delete.
            RowLayout {
                Layout.fillWidth: true
                spacing: Tokens.space.xxs
                Select {
                    objectName: "dealPanelStage"
                    Layout.preferredWidth: 160
                    model: panel.stages.map(s => Deals.stageLabel(s))
                    currentIndex: Math.max(0, panel.stages.indexOf(panel.deal.stage ?? "kontakt"))
                    Accessible.name: panel.tr("panel.stage")
                    onActivated: (index) => panel.model.setStage(panel.stages[index])
                }
                Rectangle {
                    objectName: "dealPanelStageBadge"
                    implicitWidth: badgeText.implicitWidth + 2 * Tokens.space.xs
                    implicitHeight: 22
                    radius: Tokens.radius.full
                    color: Qt.rgba(0, 0, 0, 0)
                    border.width: 1
                    border.color: panel.deal.stageColor ?? Tokens.colors.border
                    Label {
                        id: badgeText
                        anchors.centerIn: parent
                        text: panel.deal.stageLabel ?? ""
                        variant: "small"
                        color: panel.deal.stageColor ?? Tokens.colors.text
                    }
                }
                Item { Layout.fillWidth: true }
                IconButton {
                    objectName: "dealPanelWon"
                    visible: !(panel.deal.closed ?? false)
                    iconName: "trophy"
                    ToolTip.text: panel.tr("panel.won")
                    Accessible.name: panel.tr("panel.won")
                    onClicked: panel.model.markWon()
                }
                IconButton {
                    objectName: "dealPanelLost"
                    visible: !(panel.deal.closed ?? false)
                    iconName: "hand-thumbs-down"
                    ToolTip.text: panel.tr("panel.lost")
                    Accessible.name: panel.tr("panel.lost")
                    onClicked: lostDialog.open()
                }
                IconButton {
                    objectName: "dealPanelArchive"
                    visible: !(panel.deal.archived ?? false)
                    iconName: "archive"
                    ToolTip.text: panel.tr("panel.archive")
                    Accessible.name: panel.tr("panel.archive")
                    onClicked: panel.model.archive()
                }
                IconButton {
                    objectName: "dealPanelDelete"
                    iconName: "trash"
                    tone: "danger"
                    ToolTip.text: panel.tr("panel.delete")
                    Accessible.name: panel.tr("panel.delete")
                    onClicked: panel.confirmingDelete = true
                }
            }

            // The inline delete confirmation.
            Rectangle {
                visible: panel.confirmingDelete
                Layout.fillWidth: true
                implicitHeight: deleteRow.implicitHeight + 2 * Tokens.space.xs
                radius: Tokens.radius.control
                color: Tokens.colors.dangerSoft
                RowLayout {
                    id: deleteRow
                    anchors { fill: parent; margins: Tokens.space.xs }
                    Label { Layout.fillWidth: true; text: panel.tr("panel.sure"); variant: "bodyStrong" }
                    Button {
                        objectName: "dealPanelDeleteCancel"
                        kind: "ghost"
                        text: panel.tr("panel.cancel")
                        enabled: !panel.model.deleting
                        onClicked: panel.confirmingDelete = false
                    }
                    Button {
                        objectName: "dealPanelDeleteConfirm"
                        kind: "danger"
                        text: panel.model.deleting ? panel.tr("panel.deleting") : panel.tr("panel.yesDelete")
                        loading: panel.model.deleting
                        enabled: !panel.model.deleting
                        onClicked: panel.model.remove()
                    }
                }
            }

            DealPanelField {
                field: "title"
                hasUnsaved: panel.unsaved.title !== undefined
                onRetry: panel.model.retryField("title")
                TextField {
                    id: titleField
                    objectName: "dealPanelTitle"
                    Layout.fillWidth: true
                    label: panel.tr("panel.titleLabel")
                    placeholderText: panel.tr("panel.titlePlaceholder")
                    onEditingFinished: panel.fieldSaved("title", text)
                    onActiveFocusChanged: if (!activeFocus) panel.fieldSaved("title", text)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Tokens.space.sm
                DealPanelField {
                    Layout.fillWidth: true
                    field: "value"
                    hasUnsaved: panel.unsaved.value !== undefined
                    onRetry: panel.model.retryField("value")
                    TextField {
                        id: valueField
                        objectName: "dealPanelValue"
                        Layout.fillWidth: true
                        label: panel.tr("panel.value") + " (DKK)"
                        inputMethodHints: Qt.ImhDigitsOnly
                        // Every character but digits goes while typing.
                        onTextEdited: {
                            const digits = text.replace(/[^0-9]/g, "");
                            if (digits !== text)
                                text = digits;
                        }
                        onEditingFinished: panel.fieldSaved("value", text)
                        onActiveFocusChanged: if (!activeFocus) panel.fieldSaved("value", text)
                    }
                }
                DealPanelField {
                    Layout.preferredWidth: 130
                    field: "probability"
                    hasUnsaved: panel.unsaved.probability !== undefined
                    onRetry: panel.model.retryField("probability")
                    TextField {
                        id: probabilityField
                        objectName: "dealPanelProbability"
                        Layout.fillWidth: true
                        label: panel.tr("panel.probability") + " (%)"
                        inputMethodHints: Qt.ImhDigitsOnly
                        // Shown as saved: a whole number within 0-100.
                        function commit() {
                            panel.fieldSaved("probability", text);
                            text = panel.deal.probability ?? text;
                        }
                        onEditingFinished: commit()
                        onActiveFocusChanged: if (!activeFocus) commit()
                    }
                }
            }
            DealPanelField {
                field: "description"
                hasUnsaved: panel.unsaved.description !== undefined
                onRetry: panel.model.retryField("description")
                TextArea {
                    id: descriptionField
                    objectName: "dealPanelDescription"
                    Layout.fillWidth: true
                    label: panel.tr("panel.description")
                    placeholderText: panel.tr("panel.descriptionPlaceholder")
                    onActiveFocusChanged: if (!activeFocus) panel.fieldSaved("description", text)
                }
            }

            // The customer.
            Card {
                objectName: "dealPanelCustomer"
                Layout.fillWidth: true
                RowLayout {
                    anchors.fill: parent
                    spacing: Tokens.space.sm
                    Avatar {
                        name: panel.deal.customerName ?? ""
                        initials: panel.deal.customerInitial ?? ""
                        Accessible.ignored: true
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label { Layout.fillWidth: true; text: panel.deal.customerName ?? ""; variant: "bodyStrong"; elide: Text.ElideRight }
                        Label { Layout.fillWidth: true; text: panel.deal.customerEmail ?? ""; variant: "small"; tone: "muted"; elide: Text.ElideRight }
                    }
                    Button {
                        objectName: "dealPanelViewCustomer"
                        kind: "ghost"
                        size: "small"
                        text: panel.tr("panel.viewCustomer")
                        onClicked: panel.model.viewCustomer()
                    }
                }
            }

            Card {
                objectName: "dealPanelHealth"
                Layout.fillWidth: true
                visible: (panel.deal.health ?? -1) >= 0
                ColumnLayout {
                    anchors.fill: parent
                    spacing: Tokens.space.xxs
                    RowLayout {
                        Layout.fillWidth: true
                        Label { Layout.fillWidth: true; text: panel.tr("panel.health"); variant: "label" }
                        Label { text: String(panel.deal.health ?? 0); variant: "bodyStrong" }
                    }
                    ProgressBar {
                        Layout.fillWidth: true
                        from: 0
                        to: 100
                        value: panel.deal.health ?? 0
                        tone: (panel.deal.health ?? 0) >= 70 ? "success" : (panel.deal.health ?? 0) >= 40 ? "warning" : "danger"
                        Accessible.name: panel.tr("panel.health")
                    }
                }
            }

            Label {
                objectName: "dealPanelMeta"
                Layout.fillWidth: true
                text: panel.tr("panel.created") + " " + (panel.deal.createdText ?? "-")
                      + ((panel.deal.expectedText ?? "").length > 0 ? " · " + panel.tr("panel.expected") + " " + panel.deal.expectedText : "")
                variant: "small"
                tone: "muted"
            }

            Divider { Layout.fillWidth: true }

            // Merging.
            ColumnLayout {
                Layout.fillWidth: true
                visible: !(panel.deal.archived ?? false)
                spacing: Tokens.space.xxs
                Label { text: panel.tr("merge.section"); variant: "label" }
                Label { Layout.fillWidth: true; text: panel.tr("merge.sectionHint"); variant: "small"; tone: "muted"; wrapMode: Text.Wrap }
                Button {
                    objectName: "dealPanelMerge"
                    iconName: "intersect"
                    text: panel.tr("merge.button")
                    onClicked: mergeDialog.start()
                }
            }

            // Sharing, with an organization only.
            ColumnLayout {
                Layout.fillWidth: true
                visible: Deals.organizationId.length > 0
                spacing: Tokens.space.xxs
                RowLayout {
                    Label { text: panel.tr("panel.sharing"); variant: "label" }
                    Badge {
                        objectName: "dealPanelShared"
                        visible: panel.deal.shared ?? false
                        text: panel.tr("panel.shared")
                        tone: "success"
                        compact: true
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label { Layout.fillWidth: true; text: panel.tr("panel.share"); variant: "body" }
                        Label { Layout.fillWidth: true; text: panel.tr("panel.shareHint"); variant: "small"; tone: "muted"; wrapMode: Text.Wrap }
                    }
                    Switch {
                        objectName: "dealPanelShare"
                        checked: panel.deal.shared ?? false
                        Accessible.name: panel.tr("panel.share")
                        onToggled: panel.model.setShared(checked)
                    }
                }
            }
        }
    }

    Dialog {
        id: lostDialog
        objectName: "dealLostDialog"
        title: panel.tr("panel.lost")
        closeText: panel.tr("panel.close")
        Label {
            width: parent.width
            text: panel.tr("panel.confirmLost")
            wrapMode: Text.Wrap
        }
        actions: [
            Button {
                kind: "ghost"
                text: panel.tr("panel.cancel")
                onClicked: lostDialog.close()
            },
            Button {
                objectName: "dealLostConfirm"
                kind: "danger"
                text: panel.tr("panel.yes")
                onClicked: {
                    lostDialog.close();
                    panel.model.markLost();
                }
            }
        ]
    }

    DealMergeDialog { id: mergeDialog }
}
