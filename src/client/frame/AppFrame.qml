import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import
import Velko.Settings

// The signed-in window: the sidebar, the offline banner and the routed screen, with the
// keyboard shortcuts and the command palette.
Item {
    id: frame

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SidebarView {
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Banner {
                objectName: "offlineBanner"
                Layout.fillWidth: true
                visible: !Connectivity.online
                tone: "warning"
                iconName: "wifi-off"
                text: Connectivity.bannerText
            }

            // The synchronisation's state on the screens that hold mail and what it found;
            // the dashboard shows its summary card for a completion instead.
            SyncStatusBanner {
                id: syncBanner
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                active: {
                    switch (Router.routeKey) {
                    case "dashboard": case "inbox": case "inbox/:id": case "tasks": case "deals":
                    case "customers": case "customers/:id":
                        return true
                    default:
                        return false
                    }
                }
                hideCompleted: Router.routeKey === "dashboard"
            }

            RoutePage {
                syncBannerShown: syncBanner.shown
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }

    CommandPaletteView {}

    // The application menu owns ⌘0–⌘4, ⌘6, ⌘7, ⌘B, ⌘K and ⌘, and sends them as host events;
    // acting on them here as well would do everything twice (⌘B would toggle back).
    // Command on macOS, Control elsewhere ("Ctrl" in Qt's key sequences means both).
    Shortcut { sequence: "Ctrl+5"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut("5") }
    Shortcut { sequence: "Ctrl+R"; context: Qt.ApplicationShortcut; enabled: !Frame.reloadKeyTaken; onActivated: Frame.reload() }
}
