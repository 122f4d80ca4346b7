import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Email

// Forwarding the open mail: recipients, an optional message and a preview of what goes.
Rectangle {
    id: panel
    objectName: "forwardPanel"
    color: Tokens.colors.surface

    readonly property string language: Language.language
    property bool showCc: false
    readonly property var mail: ReadingPane.email
    function tr(key: string): string {
        panel.language;
        return qsTranslate("inbox", key);
    }

    onVisibleChanged: {
        showCc = false;
        if (visible)
            focusTimer.start();
    }
    Timer { id: focusTimer; interval: 100; onTriggered: toField.forceActiveFocus() }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape) {
            ReadingPane.closePanel();
            event.accepted = true;
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                   && (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier))) {
            ReadingPane.sendForward();
            event.accepted = true;
        }
    }

    Flickable {
        anchors { fill: parent; margins: Tokens.space.lg }
        contentHeight: form.implicitHeight
        clip: true
        ColumnLayout {
            id: form
            width: parent.width
            spacing: Tokens.space.md
            RowLayout {
                Layout.fillWidth: true
                Icon { name: "forward"; color: Tokens.colors.accent }
                Label { text: panel.tr("forward"); variant: "subtitle"; Layout.fillWidth: true }
                IconButton { iconName: "x-lg"; ToolTip.text: panel.tr("close"); onClicked: ReadingPane.closePanel() }
            }
            TextField {
                id: toField
                objectName: "forwardTo"
                Layout.fillWidth: true
                label: panel.tr("forwardTo")
                text: ReadingPane.forwardTo
                onTextEdited: ReadingPane.forwardTo = text
                errorText: ReadingPane.forwardError === panel.tr("invalidEmail") ? ReadingPane.forwardError : ""
                Keys.forwardTo: [panel]
            }
            Button {
                kind: "ghost"; size: "small"
                text: panel.showCc ? panel.tr("removeCc") : panel.tr("addCc")
                onClicked: {
                    panel.showCc = !panel.showCc;
                    if (!panel.showCc)
                        ReadingPane.forwardCc = "";
                }
            }
            TextField {
                objectName: "forwardCc"
                visible: panel.showCc
                Layout.fillWidth: true
                label: "CC"
                text: ReadingPane.forwardCc
                onTextEdited: ReadingPane.forwardCc = text
            }
            Label { text: ReadingPane.forwardSubject; variant: "label"; Layout.fillWidth: true }
            TextArea {
                objectName: "forwardMessage"
                Layout.fillWidth: true
                Layout.preferredHeight: 96
                placeholderText: panel.tr("addMessage")
                text: ReadingPane.forwardMessage
                onTextChanged: if (text !== ReadingPane.forwardMessage) ReadingPane.forwardMessage = text
            }
            Card {
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    spacing: Tokens.space.xxs
                    Label { text: panel.tr("originalMessage"); variant: "label"; tone: "muted" }
                    Label { text: panel.tr("fromLabel") + ": " + (panel.mail.sender ?? ""); variant: "small" }
                    Label { text: panel.tr("dateLabel") + ": " + (panel.mail.date ?? ""); variant: "small" }
                    Label {
                        Layout.fillWidth: true
                        text: ReadingPane.bodyPreview !== "" ? ReadingPane.bodyPreview : panel.tr("noMessageText")
                        wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 12
                        tone: "muted"
                    }
                }
            }
            ErrorLine { Layout.fillWidth: true; visible: text !== "" && text !== panel.tr("invalidEmail"); text: ReadingPane.forwardError }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Button { text: qsTranslate("common", "cancel"); onClicked: ReadingPane.closePanel() }
                Button {
                    objectName: "forwardSend"
                    kind: "primary"; iconName: "send"
                    text: ReadingPane.forwardSending ? panel.tr("sending") : panel.tr("send")
                    loading: ReadingPane.forwardSending
                    onClicked: ReadingPane.sendForward()
                }
            }
        }
    }
}
