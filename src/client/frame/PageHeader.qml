import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import

// The head of every screen: an optional back button, the screen's icon, title and subtitle,
// the screen's own controls (the children given to it), then the three global controls:
// notifications, theme and language.
Rectangle {
    id: header

    property string title
    property string subtitle
    property string iconName
    // A back button shows while it has a label.
    property string backLabel
    // The screen's controls on the right, before the global ones.
    default property alias content: screenControls.data

    signal backClicked()

    implicitWidth: Tokens.layout.contentMaxWidth
    implicitHeight: Tokens.layout.pageHeader
    color: Tokens.colors.surface

    Divider {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Tokens.space.xl
        anchors.rightMargin: Tokens.space.md
        spacing: Tokens.space.sm

        Button {
            objectName: "pageHeaderBack"
            visible: header.backLabel.length > 0
            kind: "ghost"
            size: "small"
            iconName: "arrow-left"
            text: header.backLabel
            onClicked: header.backClicked()
        }
        Divider {
            visible: header.backLabel.length > 0
            Layout.preferredHeight: Tokens.layout.controlSmall
        }

        Rectangle {
            visible: header.iconName.length > 0
            Layout.preferredWidth: Tokens.layout.controlLarge
            Layout.preferredHeight: Tokens.layout.controlLarge
            radius: Tokens.radius.card
            color: Tokens.colors.accentSoft

            Icon {
                anchors.centerIn: parent
                name: header.iconName
                size: Tokens.layout.iconSidebar
                color: Tokens.colors.accent
            }
        }

        Column {
            Layout.fillWidth: true
            Layout.minimumWidth: 0

            Label {
                objectName: "pageHeaderTitle"
                width: parent.width
                variant: "title"
                text: header.title
            }
            Label {
                objectName: "pageHeaderSubtitle"
                width: parent.width
                visible: text.length > 0
                variant: "small"
                tone: "muted"
                text: header.subtitle
            }
        }

        Row {
            id: screenControls
            spacing: Tokens.space.xs
            visible: children.length > 0
        }
        Divider {
            visible: screenControls.visible
            Layout.preferredHeight: Tokens.layout.controlSmall
            Layout.leftMargin: Tokens.space.xxs
            Layout.rightMargin: Tokens.space.xxs
        }

        Row {
            spacing: Tokens.space.xxs

            NotificationBell {
                id: bell
                objectName: "pageHeaderBell"
            }
            IconButton {
                objectName: "themeButton"
                iconName: HeaderController.themeIcon
                text: HeaderController.themeToolTip
                onClicked: HeaderController.cycleTheme()
            }
            Button {
                id: languageButton
                objectName: "languageButton"
                kind: "ghost"
                size: "small"
                anchors.verticalCenter: parent.verticalCenter
                text: HeaderController.languageLabel
                trailingIconName: "chevron-down"
                onClicked: languageMenu.popup(languageButton, languageButton.width - languageMenu.width,
                                              languageButton.height + Tokens.space.xxs)

                ToolTip {
                    text: HeaderController.languageToolTip
                    visible: languageButton.hovered && !languageMenu.visible
                }
            }
        }
    }

    Menu {
        id: languageMenu
        objectName: "languageMenu"

        Instantiator {
            model: HeaderController.languages
            delegate: MenuItem {
                required property var modelData
                text: modelData.name
                hint: modelData.label
                checkable: true
                checked: Language.language === modelData.code
                onTriggered: Language.setLanguage(modelData.code)
            }
            onObjectAdded: (index, object) => languageMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => languageMenu.removeItem(object)
        }
    }
}
