import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import

// The signed-in navigation: entries by mode, the search button, and the footer with the
// organization, help, the user and sign-out. Collapsed it shows icons with tooltips.
Rectangle {
    id: sidebar

    readonly property bool collapsed: Sidebar.collapsed
    // A plain object: the map's keys are not known to the tooling.
    readonly property var texts: Sidebar.texts

    implicitWidth: collapsed ? Tokens.layout.sidebarCollapsed : Tokens.layout.sidebarExpanded
    color: Tokens.colors.surfaceAlt
    clip: true

    Behavior on implicitWidth {
        NumberAnimation { duration: Tokens.motion.medium; easing.type: Tokens.motion.easing }
    }

    Rectangle {
        anchors { top: parent.top; bottom: parent.bottom; right: parent.right }
        width: 1
        color: Tokens.colors.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Tokens.space.sm
        spacing: Tokens.space.xxs

        // Header: the mark, the name, and the collapse button.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Tokens.layout.pageHeader - Tokens.space.sm

            MouseArea {
                anchors.fill: parent
                enabled: sidebar.collapsed
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: Sidebar.expand()
            }

            Rectangle {
                id: mark
                width: 32
                height: 32
                radius: Tokens.radius.card
                anchors.verticalCenter: parent.verticalCenter
                x: sidebar.collapsed ? (parent.width - width) / 2 : Tokens.space.xxs
                color: Tokens.colors.accent

                Label {
                    anchors.centerIn: parent
                    text: "v"
                    variant: "subtitle"
                    color: Tokens.colors.textOnAccent
                }
            }
            Label {
                anchors { left: mark.right; leftMargin: Tokens.space.sm; verticalCenter: parent.verticalCenter }
                visible: !sidebar.collapsed
                text: "velko"
                variant: "subtitle"
            }
            IconButton {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                visible: !sidebar.collapsed
                iconName: "layout-sidebar"
                size: "small"
                text: Sidebar.collapseLabel
                onClicked: Sidebar.toggleCollapsed()
            }
        }

        // Search or command.
        SidebarRow {
            Layout.fillWidth: true
            visible: !sidebar.collapsed
            iconName: "search"
            label: sidebar.texts.searchCommand ?? ""
            hint: Sidebar.searchShortcut
            outlined: true
            onActivated: CommandPalette.openPalette()
        }

        Item { Layout.preferredHeight: Tokens.space.xs }

        Repeater {
            model: Sidebar
            delegate: SidebarRow {
                id: entry
                required property var model
                required property int index

                Layout.fillWidth: true
                iconName: entry.model.icon
                label: entry.model.label
                hint: entry.model.hint
                selected: entry.model.active
                compact: Sidebar.collapsed
                onActivated: Sidebar.openEntry(entry.index)
            }
        }

        Item { Layout.fillHeight: true }

        // Organization badge.
        SidebarRow {
            Layout.fillWidth: true
            visible: Sidebar.showOrganizationBadge
            iconName: "building"
            label: Sidebar.organizationName
            hint: String(Sidebar.memberCount)
            compact: sidebar.collapsed
            onActivated: Sidebar.openOrganization()
        }
        SidebarRow {
            Layout.fillWidth: true
            iconName: "question-circle"
            label: sidebar.texts.help ?? ""
            compact: sidebar.collapsed
            onActivated: Sidebar.openHelp()
        }

        Divider { Layout.fillWidth: true; Layout.topMargin: Tokens.space.xxs; Layout.bottomMargin: Tokens.space.xxs }

        // The user: avatar, name, online state, sign-out.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 44

            Rectangle {
                anchors.fill: parent
                radius: Tokens.radius.card
                color: userArea.containsMouse ? Tokens.colors.surfacePressed : "transparent"
            }
            MouseArea {
                id: userArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Sidebar.openProfile()
                Accessible.role: Accessible.Button
                Accessible.name: sidebar.texts.profile ?? ""
            }
            Avatar {
                id: avatar
                anchors { verticalCenter: parent.verticalCenter }
                x: sidebar.collapsed ? (parent.width - width) / 2 : Tokens.space.xxs
                size: 32
                name: Sidebar.displayName
                initials: Sidebar.avatarLetter
            }
            Column {
                anchors { left: avatar.right; leftMargin: Tokens.space.xs; right: signOut.left; verticalCenter: parent.verticalCenter }
                visible: !sidebar.collapsed
                Label { width: parent.width; text: Sidebar.displayName; variant: "label"; elide: Text.ElideRight }
                Row {
                    spacing: Tokens.space.xxs
                    Rectangle { width: 6; height: 6; radius: 3; color: Tokens.colors.success; anchors.verticalCenter: parent.verticalCenter }
                    Label { text: sidebar.texts.online ?? ""; variant: "caption"; tone: "muted" }
                }
            }
            IconButton {
                id: signOut
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                visible: !sidebar.collapsed
                size: "small"
                iconName: "box-arrow-right"
                text: sidebar.texts.logout ?? ""
                onClicked: Sidebar.signOut()
            }
        }
        IconButton {
            Layout.alignment: Qt.AlignHCenter
            visible: sidebar.collapsed
            size: "small"
            iconName: "box-arrow-right"
            text: sidebar.texts.logout ?? ""
            onClicked: Sidebar.signOut()
        }
    }
}
