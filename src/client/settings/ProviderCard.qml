import QtQuick
import QtQuick.Layouts
import Velko.Ui
import Velko.Settings

// One provider of the integrations screen: mark, name and status, what it offers, the
// connected address and last synchronisation, and its actions along the bottom.
Card {
    id: card

    property string providerId
    // What the screen knows of this provider (see IntegrationsController::cards).
    readonly property var entry: Integrations.cards[providerId] ?? ({})
    readonly property bool comingSoon: entry.comingSoon === true
    readonly property bool connected: entry.connected === true
    readonly property string email: entry.email ?? ""
    readonly property string lastSyncText: entry.lastSyncText ?? ""
    readonly property bool connecting: entry.connecting === true
    readonly property bool syncBusy: entry.syncBusy === true

    readonly property string name: qsTranslate("integrations", providerId + "Name")
    readonly property var features: {
        switch (providerId) {
        case "gmail": return ["featureGmailSync", "featureGoogleCalendar", "featureAiAnalysis", "featureBooking"]
        case "outlook": return ["featureOutlookSync", "featureOutlookCalendar", "featureAiAnalysis", "featureBooking"]
        default: return ["featureEmailSync", "featureAiAnalysis", "featureAiDrafts"]
        }
    }
    readonly property var limitedFeatures: providerId === "imap" ? ["featureNoCalendar"] : []

    objectName: "providerCard_" + providerId
    padding: Tokens.space.lg
    opacity: comingSoon ? 0.6 : 1
    // The top part and the actions; a taller card puts the space between them.
    contentHeight: top.implicitHeight + Tokens.space.lg + bottom.implicitHeight

    background: Rectangle {
        radius: Tokens.radius.card
        color: Tokens.colors.surface
        border.width: 1
        border.color: card.connected && !card.comingSoon
                      ? Qt.rgba(Tokens.colors.success.r, Tokens.colors.success.g, Tokens.colors.success.b, 0.45)
                      : Tokens.colors.border
    }

    Column {
        id: top
        width: parent.width
        spacing: Tokens.space.sm

        RowLayout {
            width: parent.width
            spacing: Tokens.space.sm

            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: Tokens.layout.controlLarge + 4
                Layout.preferredHeight: Tokens.layout.controlLarge + 4
                radius: Tokens.radius.card
                color: card.providerId === "outlook" ? Tokens.colors.infoSoft
                     : card.providerId === "gmail" ? Tokens.colors.dangerSoft : Tokens.colors.purpleSoft

                Icon {
                    anchors.centerIn: parent
                    size: Tokens.layout.iconSidebar
                    name: card.providerId === "outlook" ? "microsoft" : card.providerId === "gmail" ? "google" : "envelope-at"
                    color: card.providerId === "outlook" ? Tokens.colors.info
                         : card.providerId === "gmail" ? Tokens.colors.danger : Tokens.colors.purple
                }
            }
            Column {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    width: parent.width
                    variant: "subtitle"
                    text: card.name
                }
                Badge {
                    objectName: "statusBadge"
                    tone: card.comingSoon ? "neutral" : card.connected ? "success" : "neutral"
                    iconName: card.connected && !card.comingSoon ? "check-lg" : ""
                    text: card.comingSoon ? qsTranslate("integrations", "comingSoon")
                        : card.connected ? qsTranslate("integrations", "connected") : qsTranslate("integrations", "notConnected")
                }
            }
        }

        Label {
            width: parent.width
            tone: "muted"
            wrapMode: Text.Wrap
            maximumLineCount: 3
            text: qsTranslate("integrations", card.providerId + "Description")
        }

        Row {
            visible: card.connected && card.email.length > 0
            spacing: Tokens.space.xs

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "envelope"
                color: Tokens.colors.textMuted
            }
            Label {
                objectName: "connectedEmail"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, top.width - Tokens.layout.icon - Tokens.space.xs)
                variant: "label"
                text: card.email
            }
        }

        Column {
            topPadding: Tokens.space.xxs
            spacing: Tokens.space.xxs

            Repeater {
                model: card.features
                delegate: Row {
                    id: feature
                    required property string modelData
                    spacing: Tokens.space.xs
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check2"
                        color: Tokens.colors.success
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTranslate("integrations", feature.modelData)
                    }
                }
            }
            Repeater {
                model: card.limitedFeatures
                delegate: Row {
                    id: limited
                    required property string modelData
                    spacing: Tokens.space.xs
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamation-triangle-fill"
                        color: Tokens.colors.warning
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        tone: "muted"
                        text: qsTranslate("integrations", limited.modelData)
                    }
                }
            }
        }
    }

    Column {
        id: bottom
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: Tokens.space.sm

        Label {
            objectName: "lastSync"
            width: parent.width
            visible: card.connected && card.lastSyncText.length > 0
            variant: "small"
            tone: "subtle"
            text: card.lastSyncText
        }

        RowLayout {
            width: parent.width
            spacing: Tokens.space.xs
            visible: card.connected && !card.comingSoon

            Button {
                objectName: "syncButton"
                Layout.fillWidth: true
                kind: "secondary"
                iconName: "arrow-repeat"
                loading: card.syncBusy
                enabled: !card.syncBusy
                text: qsTranslate("integrations", "syncNow")
                onClicked: Integrations.askSync(card.providerId)
            }
            Button {
                objectName: "disconnectButton"
                kind: "ghost"
                iconName: "plug"
                text: qsTranslate("integrations", "disconnect")
                onClicked: Integrations.disconnectProvider(card.providerId)
            }
        }

        // The wrapper takes the hover that a disabled button ignores, for the tip.
        Item {
            width: parent.width
            implicitHeight: connectButton.implicitHeight
            visible: !card.connected || card.comingSoon

            HoverHandler {
                id: connectHover
            }

            Button {
                id: connectButton
                objectName: "connectButton"
                anchors.fill: parent
                kind: card.comingSoon ? "secondary" : "primary"
                enabled: !card.comingSoon && !card.connecting
                iconName: card.connecting ? "" : card.comingSoon ? "clock" : "link-45deg"
                text: card.connecting ? qsTranslate("integrations", "connecting")
                                      : qsTranslate("integrations", "connectProvider").replace("{name}", card.name)
                onClicked: Integrations.connectProvider(card.providerId)

                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: Tokens.space.sm
                    size: 14
                    color: Tokens.colors.textOnAccent
                    visible: card.connecting
                }
            }
            ToolTip {
                visible: card.comingSoon && connectHover.hovered
                text: qsTranslate("integrations", "gmailComingSoonTip")
            }
        }
    }
}
