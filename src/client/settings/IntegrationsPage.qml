import QtQuick
import QtQuick.Templates as T
import Velko.Ui
import Velko.Settings

// The integrations screen below its page header: the provider cards (placeholders while
// the list loads), the note on secure connections, and the screen's dialogs.
Item {
    id: page

    readonly property int columns: contentColumn.width >= 880 ? 3 : 2
    readonly property real cardWidth: (contentColumn.width - (columns - 1) * Tokens.space.md) / columns
    readonly property real halfWidth: (contentColumn.width - Tokens.space.md) / 2
    // One height for every card: the tallest one's.
    readonly property real cardHeight: Math.max(gmailCard.implicitHeight, outlookCard.implicitHeight, imapCard.implicitHeight)

    Component.onCompleted: Integrations.open()
    Component.onDestruction: Integrations.close()

    // A minimised or hidden window pauses the following of a synchronisation.
    Binding {
        target: Integrations
        property: "windowVisible"
        value: page.Window.visibility !== Window.Minimized && page.Window.visibility !== Window.Hidden
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: contentColumn.implicitHeight + 2 * Tokens.space.xl
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: ScrollBar {}

        Column {
            id: contentColumn
            x: Math.max(Tokens.space.xl, (flick.width - width) / 2)
            y: Tokens.space.xl
            width: Math.min(Tokens.layout.contentMaxWidth, flick.width - 2 * Tokens.space.xl)
            spacing: Tokens.space.lg

            SectionHeader {
                width: parent.width
                title: qsTranslate("integrations", "connectYourAccount")
                description: qsTranslate("integrations", "connectYourAccountDesc")
            }

            // Placeholders in the cards' shape while the list loads.
            Grid {
                objectName: "integrationPlaceholders"
                visible: !Integrations.loaded
                columns: 2
                spacing: Tokens.space.md

                PlaceholderCard { width: page.halfWidth }
                PlaceholderCard { width: page.halfWidth }
                PlaceholderCard { width: page.halfWidth }
                PlaceholderCard { width: page.halfWidth }
            }

            Grid {
                objectName: "providerCards"
                visible: Integrations.loaded
                columns: page.columns
                spacing: Tokens.space.md

                ProviderCard {
                    id: gmailCard
                    width: page.cardWidth
                    height: page.cardHeight
                    providerId: "gmail"
                }
                ProviderCard {
                    id: outlookCard
                    width: page.cardWidth
                    height: page.cardHeight
                    providerId: "outlook"
                }
                ProviderCard {
                    id: imapCard
                    width: page.cardWidth
                    height: page.cardHeight
                    providerId: "imap"
                }
            }

            // The closing note on how connections are protected.
            Rectangle {
                objectName: "secureNote"
                width: parent.width
                implicitHeight: noteText.implicitHeight + 2 * Tokens.space.md
                radius: Tokens.radius.card
                color: Tokens.colors.surfaceAlt
                border.width: 1
                border.color: Tokens.colors.border

                Rectangle {
                    id: noteMark
                    x: Tokens.space.md
                    y: Tokens.space.md
                    width: 32
                    height: 32
                    radius: Tokens.radius.card
                    color: Tokens.colors.successSoft
                    Icon {
                        anchors.centerIn: parent
                        name: "shield-lock"
                        color: Tokens.colors.success
                    }
                }
                Column {
                    id: noteText
                    anchors.left: noteMark.right
                    anchors.leftMargin: Tokens.space.sm
                    anchors.right: parent.right
                    anchors.rightMargin: Tokens.space.md
                    y: Tokens.space.md
                    spacing: 2
                    Label {
                        width: parent.width
                        variant: "label"
                        text: qsTranslate("integrations", "secureTitle")
                    }
                    Label {
                        width: parent.width
                        tone: "muted"
                        wrapMode: Text.Wrap
                        text: qsTranslate("integrations", "secureText")
                    }
                }
            }
        }
    }

    component PlaceholderCard: Card {
        height: 252
        padding: Tokens.space.lg

        Column {
            width: parent.width
            spacing: Tokens.space.sm
            Row {
                spacing: Tokens.space.sm
                Skeleton { width: Tokens.layout.controlLarge; height: Tokens.layout.controlLarge; radius: Tokens.radius.card }
                Column {
                    spacing: Tokens.space.xs
                    anchors.verticalCenter: parent.verticalCenter
                    Skeleton { width: 140; height: 14 }
                    Skeleton { width: 72; height: 12 }
                }
            }
            Skeleton { width: parent.width; height: 12 }
            Skeleton { width: parent.width * 0.7; height: 12 }
            Item { width: 1; height: Tokens.space.xxs }
            Skeleton { width: parent.width * 0.5; height: 12 }
            Skeleton { width: parent.width * 0.45; height: 12 }
            Skeleton { width: parent.width * 0.55; height: 12 }
        }
        Skeleton {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Tokens.layout.controlMedium
            radius: Tokens.radius.control
        }
    }

    SyncConfirmDialog {}
    ImapDialog {}
    SyncProgressDialog {}
}
