import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import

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

            RoutePage {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }

    CommandPaletteView {}

    // Command on macOS, Control elsewhere ("Ctrl" in Qt's key sequences means both).
    Shortcut { sequence: "Ctrl+K"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut("K") }
    Shortcut { sequence: "Ctrl+0"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut("0") }
    Shortcut { sequence: "Ctrl+1"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut("1") }
    Shortcut { sequence: "Ctrl+2"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut("2") }
    Shortcut { sequence: "Ctrl+3"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut("3") }
    Shortcut { sequence: "Ctrl+4"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut("4") }
    Shortcut { sequence: "Ctrl+5"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut("5") }
    Shortcut { sequence: "Ctrl+,"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut(",") }
    Shortcut { sequence: "Ctrl+B"; context: Qt.ApplicationShortcut; onActivated: Frame.handleShortcut("B") }
}
