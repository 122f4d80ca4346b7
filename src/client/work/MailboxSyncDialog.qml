pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// "Synkroniser fra Mailbox": what to make, from which connected account and how many
// e-mails. It stays open while the sync runs.
Dialog {
    id: dialog
    objectName: "mailboxSyncDialog"

    readonly property MailboxSync sync: Knowledge.mailbox
    readonly property var counts: [100, 200, 300, 400, 500]

    function providerChoices(): var {
        const out = [];
        for (let i = 0; i < dialog.sync.providers.length; ++i)
            out.push({ value: dialog.sync.providers[i], text: dialog.tr("mailbox.providerName." + dialog.sync.providers[i]) });
        return out;
    }
    function providerIndex(): int {
        for (let i = 0; i < dialog.sync.providers.length; ++i)
            if (dialog.sync.providers[i] === dialog.sync.provider)
                return i;
        return -1;
    }
    function tr(key: string): string {
        Language.language; // texts follow the language
        return qsTranslate("knowledge", key);
    }

    title: tr("mailbox.title")
    closeText: tr("close")
    size: "medium"
    visible: sync.open
    closePolicy: sync.running ? 0 : (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside)
    onClosed: {
        if (!dialog.sync.close())
            dialog.open(); // a running sync keeps it open
    }

    ColumnLayout {
        width: parent.width
        spacing: Tokens.space.sm

        Spinner { visible: dialog.sync.checking }
        ColumnLayout {
            objectName: "mailboxSyncNone"
            Layout.fillWidth: true
            visible: !dialog.sync.checking && dialog.sync.providers.length === 0
            Label { text: dialog.tr("mailbox.none"); variant: "label" }
            Button {
                objectName: "mailboxSyncIntegrations"
                text: dialog.tr("mailbox.connect")
                onClicked: {
                    dialog.sync.close();
                    Knowledge.navigate("/integrations");
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: dialog.sync.providers.length > 0
            spacing: Tokens.space.sm
            Label { text: dialog.tr("mailbox.outputLabel"); variant: "label" }
            Repeater {
                model: ["faq", "knowledge", "both"]
                delegate: Column {
                    id: option
                    required property string modelData
                    Layout.fillWidth: true
                    CheckBox {
                        objectName: "mailboxOutput-" + option.modelData
                        text: dialog.tr("mailbox.output." + option.modelData)
                        checked: dialog.sync.output === option.modelData
                        enabled: !dialog.sync.running
                        onClicked: {
                            dialog.sync.output = option.modelData;
                            checked = Qt.binding(() => dialog.sync.output === option.modelData);
                        }
                    }
                    Label {
                        visible: option.modelData === "knowledge"
                        leftPadding: 28
                        width: parent.width
                        text: dialog.tr("mailbox.knowledgeHint")
                        tone: "muted"
                        variant: "small"
                        wrapMode: Text.Wrap
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Tokens.space.md
                Select {
                    objectName: "mailboxProvider"
                    Layout.fillWidth: true
                    label: dialog.tr("mailbox.provider")
                    Accessible.name: dialog.tr("mailbox.provider")
                    enabled: !dialog.sync.running
                    model: dialog.providerChoices()
                    textRole: "text"
                    valueRole: "value"
                    currentIndex: dialog.providerIndex()
                    onActivated: (index) => dialog.sync.provider = dialog.sync.providers[index]
                }
                Select {
                    objectName: "mailboxCount"
                    Layout.fillWidth: true
                    label: dialog.tr("mailbox.count")
                    Accessible.name: dialog.tr("mailbox.count")
                    enabled: !dialog.sync.running
                    model: dialog.counts
                    currentIndex: dialog.counts.indexOf(dialog.sync.emailCount)
                    onActivated: (index) => dialog.sync.emailCount = dialog.counts[index]
                }
            }
            ProgressBar {
                objectName: "mailboxProgress"
                Layout.fillWidth: true
                visible: dialog.sync.running || dialog.sync.summary !== ""
                from: 0
                to: 100
                value: dialog.sync.progress
                indeterminate: dialog.sync.running && dialog.sync.progress === 0
                Accessible.name: dialog.sync.status
            }
            Label {
                objectName: "mailboxStatus"
                Layout.fillWidth: true
                visible: dialog.sync.running
                text: dialog.sync.status
                tone: "muted"
            }
            ErrorLine {
                objectName: "mailboxSummary"
                Layout.fillWidth: true
                tone: "success"
                text: dialog.sync.summary
            }
            ErrorLine {
                objectName: "mailboxError"
                Layout.fillWidth: true
                text: dialog.sync.error
            }
        }
    }

    actions: [
        Button {
            objectName: "mailboxCancel"
            enabled: !dialog.sync.running
            text: dialog.tr("cancel")
            onClicked: dialog.sync.close()
        },
        Button {
            objectName: "mailboxStart"
            kind: "primary"
            enabled: dialog.sync.provider !== "" && dialog.sync.summary === ""
            loading: dialog.sync.running
            text: dialog.tr("mailbox.start")
            onClicked: dialog.sync.start()
        }
    ]
}
