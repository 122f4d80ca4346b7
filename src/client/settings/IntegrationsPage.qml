import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velko.Ui
import Velko.Settings

// The integrations screen below its page header: the provider cards (placeholders while
// the list loads), the note on secure connections, and the screen's dialogs.
Item {
    id: page

    readonly property int columns: contentColumn.width >= 880 ? 3 : 2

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

        ColumnLayout {
            id: contentColumn
            x: Math.max(Tokens.space.xl, (flick.width - width) / 2)
            y: Tokens.space.xl
            width: Math.min(Tokens.layout.contentMaxWidth, flick.width - 2 * Tokens.space.xl)
            spacing: Tokens.space.lg

            SectionHeader {
                Layout.fillWidth: true
                title: qsTranslate("integrations", "connectYourAccount")
                description: qsTranslate("integrations", "connectYourAccountDesc")
            }

            // Placeholders in the cards' shape while the list loads.
            GridLayout {
                objectName: "integrationPlaceholders"
                Layout.fillWidth: true
                visible: !Integrations.loaded
                columns: 2
                columnSpacing: Tokens.space.md
                rowSpacing: Tokens.space.md

                Repeater {
                    model: 4
                    delegate: Card {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 236
                        padding: Tokens.space.lg

                        Column {
                            anchors.fill: parent
                            spacing: Tokens.space.sm
                            Row {
                                spacing: Tokens.space.sm
                                Skeleton { width: Tokens.layout.controlLarge; height: Tokens.layout.controlLarge; radius: Tokens.radius.card }
                                Skeleton { width: 140; height: 18; anchors.verticalCenter: parent.verticalCenter }
                            }
                            Skeleton { width: parent.width; height: 12 }
                            Skeleton { width: parent.width * 0.7; height: 12 }
                            Item { width: 1; height: Tokens.space.xxs }
                            Skeleton { width: parent.width * 0.5; height: 12 }
                            Skeleton { width: parent.width * 0.45; height: 12 }
                            Skeleton { width: parent.width * 0.55; height: 12 }
                            Item { width: 1; height: Tokens.space.xs }
                            Skeleton { width: parent.width; height: Tokens.layout.controlMedium; radius: Tokens.radius.control }
                        }
                    }
                }
            }

            GridLayout {
                objectName: "providerCards"
                Layout.fillWidth: true
                visible: Integrations.loaded
                columns: page.columns
                columnSpacing: Tokens.space.md
                rowSpacing: Tokens.space.md

                Repeater {
                    model: Integrations.providers
                    // Equal preferred widths share the row evenly.
                    delegate: ProviderCard {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 100
                    }
                }
            }

            // The closing note on how connections are protected.
            Rectangle {
                objectName: "secureNote"
                Layout.fillWidth: true
                implicitHeight: noteRow.implicitHeight + 2 * Tokens.space.md
                radius: Tokens.radius.card
                color: Tokens.colors.surfaceAlt
                border.width: 1
                border.color: Tokens.colors.border

                RowLayout {
                    id: noteRow
                    anchors.fill: parent
                    anchors.margins: Tokens.space.md
                    spacing: Tokens.space.sm

                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 32
                        Layout.preferredHeight: 32
                        radius: Tokens.radius.card
                        color: Tokens.colors.successSoft
                        Icon {
                            anchors.centerIn: parent
                            name: "shield-lock"
                            color: Tokens.colors.success
                        }
                    }
                    Column {
                        Layout.fillWidth: true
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
    }

    SyncConfirmDialog {}
    ImapDialog {}
    SyncProgressDialog {}
}
