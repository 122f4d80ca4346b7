import QtQuick
import QtQuick.Layouts
import Velko.Ui
import Velko.Settings

// Connecting a mailbox by IMAP: the provider first, then address, password and, when
// needed, the servers. The typed password goes to the form object only, which forgets it
// when the dialog closes.
Dialog {
    id: dialog

    readonly property ImapConnectForm form: Integrations.imap

    objectName: "imapDialog"
    size: "medium"
    title: qsTranslate("integrations", "imapModalTitle")
    closeText: qsTranslate("integrations", "close")

    Connections {
        target: Integrations
        function onDialogsChanged() {
            if (Integrations.imapDialogOpen)
                dialog.open()
            else
                dialog.close()
        }
    }
    onClosed: Integrations.closeImapDialog()

    // One child, so the dialog sizes itself to it.
    Column {
        width: dialog.availableWidth

        // Step one: the providers.
        Column {
            objectName: "imapProviders"
            width: parent.width
            visible: dialog.form.step === 1
            spacing: Tokens.space.xs

            Label {
                width: parent.width
                tone: "muted"
                text: qsTranslate("integrations", "imapChooseProvider")
            }
            Item { width: 1; height: Tokens.space.xxs }

            Repeater {
                model: ["apple", "gmail", "yahoo", "other"]
                delegate: ListRow {
                    id: providerRow
                    required property string modelData
                    readonly property string key: "imap" + modelData.charAt(0).toUpperCase() + modelData.slice(1)
                    objectName: "imapProvider_" + modelData
                    width: parent ? parent.width : 0
                    iconName: modelData === "apple" ? "apple" : modelData === "gmail" ? "google"
                            : modelData === "yahoo" ? "envelope-at" : "server"
                    title: qsTranslate("integrations", key)
                    subtitle: qsTranslate("integrations", key + "Desc")
                    meta: "›"
                    background: Rectangle {
                        radius: Tokens.radius.card
                        color: providerRow.hovered ? Tokens.colors.surfaceAlt : Tokens.colors.surface
                        border.width: 1
                        border.color: providerRow.hovered ? Tokens.colors.borderStrong : Tokens.colors.border
                    }
                    onClicked: Integrations.imap.chooseProvider(providerRow.modelData)
                }
            }
        }

        // Step two: the account.
        ColumnLayout {
            objectName: "imapAccount"
            width: parent.width
            visible: dialog.form.step === 2
            spacing: Tokens.space.md

            Rectangle {
                objectName: "imapGuide"
                Layout.fillWidth: true
                visible: dialog.form.namedProvider
                implicitHeight: guideRow.implicitHeight + 2 * Tokens.space.sm
                radius: Tokens.radius.card
                color: Tokens.colors.infoSoft

                RowLayout {
                    id: guideRow
                    anchors.fill: parent
                    anchors.margins: Tokens.space.sm
                    spacing: Tokens.space.xs

                    Icon {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                        name: "info-circle-fill"
                        color: Tokens.colors.info
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: {
                            const provider = dialog.form.provider
                            return provider.length > 0 && dialog.form.namedProvider
                                ? qsTranslate("integrations", "imap" + provider.charAt(0).toUpperCase() + provider.slice(1) + "Guide")
                                : ""
                        }
                    }
                }
            }

            TextField {
                objectName: "imapEmail"
                Layout.fillWidth: true
                label: qsTranslate("integrations", "imapEmail")
                placeholderText: dialog.form.emailPlaceholder
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: dialog.form.email
                onTextEdited: dialog.form.email = text
            }
            TextField {
                objectName: "imapPassword"
                Layout.fillWidth: true
                label: dialog.form.namedProvider ? qsTranslate("integrations", "imapAppPassword")
                                                 : qsTranslate("integrations", "imapPassword")
                helperText: dialog.form.namedProvider ? qsTranslate("integrations", "imapAppPasswordHint") : ""
                password: true
                revealText: qsTranslate("login", "show")
                concealText: qsTranslate("login", "hide")
                text: dialog.form.password
                onTextEdited: dialog.form.password = text
            }

            Button {
                objectName: "imapAdvancedToggle"
                kind: "ghost"
                size: "small"
                iconName: dialog.form.showAdvanced ? "chevron-up" : "chevron-down"
                text: dialog.form.showAdvanced ? qsTranslate("integrations", "imapHideAdvanced")
                                               : qsTranslate("integrations", "imapShowAdvanced")
                onClicked: dialog.form.toggleAdvanced()
            }

            GridLayout {
                objectName: "imapServers"
                Layout.fillWidth: true
                visible: dialog.form.showAdvanced
                columns: 2
                columnSpacing: Tokens.space.sm
                rowSpacing: Tokens.space.sm

                TextField {
                    objectName: "imapHost"
                    Layout.fillWidth: true
                    label: qsTranslate("integrations", "imapHost")
                    placeholderText: "imap.example.com"
                    text: dialog.form.imapHost
                    onTextEdited: dialog.form.imapHost = text
                }
                TextField {
                    objectName: "imapPort"
                    Layout.preferredWidth: 112
                    label: qsTranslate("integrations", "imapPort")
                    placeholderText: "993"
                    validator: IntValidator { bottom: 1; top: 65535 }
                    text: dialog.form.imapPort
                    onTextEdited: dialog.form.imapPort = text
                }
                TextField {
                    objectName: "smtpHost"
                    Layout.fillWidth: true
                    label: qsTranslate("integrations", "smtpHost")
                    placeholderText: "smtp.example.com"
                    text: dialog.form.smtpHost
                    onTextEdited: dialog.form.smtpHost = text
                }
                TextField {
                    objectName: "smtpPort"
                    Layout.preferredWidth: 112
                    label: qsTranslate("integrations", "smtpPort")
                    placeholderText: "587"
                    validator: IntValidator { bottom: 1; top: 65535 }
                    text: dialog.form.smtpPort
                    onTextEdited: dialog.form.smtpPort = text
                }
            }

            ErrorLine {
                objectName: "imapTestResult"
                Layout.fillWidth: true
                tone: dialog.form.testOutcome === "success" ? "success" : "danger"
                text: dialog.form.testText
            }
            ErrorLine {
                objectName: "imapError"
                Layout.fillWidth: true
                text: dialog.form.errorText
            }
        }
    }

    actions: [
        Button {
            visible: dialog.form.step === 1
            kind: "secondary"
            text: qsTranslate("integrations", "cancel")
            onClicked: dialog.close()
        },
        Button {
            objectName: "imapBackButton"
            visible: dialog.form.step === 2
            kind: "ghost"
            iconName: "arrow-left"
            text: qsTranslate("integrations", "imapBack")
            onClicked: dialog.form.back()
        },
        Button {
            objectName: "imapTestButton"
            visible: dialog.form.step === 2
            kind: "secondary"
            enabled: dialog.form.canSubmit
            text: dialog.form.testing ? qsTranslate("integrations", "imapTesting") : qsTranslate("integrations", "imapTestConnection")
            onClicked: dialog.form.test()
        },
        Button {
            objectName: "imapConnectButton"
            visible: dialog.form.step === 2
            kind: "primary"
            enabled: dialog.form.canSubmit
            text: dialog.form.connecting ? qsTranslate("integrations", "imapConnecting") : qsTranslate("integrations", "imapConnectNow")
            onClicked: dialog.form.connectAccount()
        }
    ]
}
