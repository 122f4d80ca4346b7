import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Frame
import Velko.Email // the module's C++ types are not seen through the implicit directory import

// The inbox under its page header: the controls, the list pane with its resize handle and
// the reading pane. Reloads show their spinner inside the list only.
Item {
    id: screen
    objectName: "inboxScreen"

    readonly property string language: Language.language
    // Set by the frame while its own synchronisation banner shows.
    property bool frameShowsSync: false
    property int listWidth: Tokens.layout.listPane
    // The reading pane keeps at least this much beside the list (900 px windows).
    readonly property int paneMin: 360

    function tr(key: string): string {
        screen.language; // texts follow the language
        return qsTranslate("inbox", key);
    }
    function focusSearch() {
        searchField.focusField();
    }

    Component.onCompleted: {
        Inbox.enter();
        reclaim.restart();
    }
    Component.onDestruction: Inbox.leave()

    // The list's keys come back whenever the inbox shows and nothing else holds the focus:
    // a click on the sidebar, a row, a read-only text or the mail view leaves it nowhere
    // useful. Fields being typed in and controls the user moved to keep it.
    function holdsKeys(item: Item): bool {
        for (let up = item; up; up = up.parent) {
            if (up.objectName === "mailFrame")
                return false;
        }
        if ("readOnly" in item)
            return !item["readOnly"];
        return "focusPolicy" in item;
    }
    function reclaimKeys() {
        const focused = screen.Window.activeFocusItem;
        if (!screen.visible || focused === keys || (focused && focused !== screen.Window.contentItem && screen.holdsKeys(focused)))
            return;
        keys.forceActiveFocus();
    }
    onVisibleChanged: reclaim.restart()
    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() { reclaim.restart() }
    }
    // After the focus change has settled.
    Timer {
        id: reclaim
        interval: 0
        onTriggered: screen.reclaimKeys()
    }

    Connections {
        target: ClientEvents
        function onFocusInboxSearch() { screen.focusSearch() }
    }

    // Window-wide keys while the screen shows; typing in a field is left alone (Escape
    // included: the field's own handler leaves it first).
    Shortcut { sequences: ["Ctrl+K"]; context: Qt.WindowShortcut; onActivated: screen.focusSearch() }
    Item {
        id: keys
        objectName: "inboxKeys"
        focus: true
        Keys.onPressed: event => {
            if (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier))
                return;
            switch (event.key) {
            case Qt.Key_Up: Inbox.moveCursor(-1); break;
            case Qt.Key_Down: Inbox.moveCursor(1); break;
            case Qt.Key_Return: case Qt.Key_Enter: Inbox.openCursor(); break;
            case Qt.Key_A: Inbox.archiveSelected(); break;
            case Qt.Key_D: case Qt.Key_Delete: case Qt.Key_Backspace: Inbox.deleteSelected(); break;
            case Qt.Key_Escape: Inbox.escape(); break;
            default: return;
            }
            event.accepted = true;
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Controls
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Tokens.colors.surface
            Divider { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }

            RowLayout {
                anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                spacing: Tokens.space.xs

                SearchBox {
                    id: searchField
                    objectName: "inboxSearch"
                    menuObjectName: "inboxSearchMenu"
                    Layout.preferredWidth: Math.min(360, screen.width * 0.35)
                    placeholderText: screen.tr("searchPlaceholder")
                    enabled: Inbox.connection !== "disconnected"
                    text: Inbox.searchText
                    entries: Inbox.searchEntries
                    onEdited: value => Inbox.searchText = value
                    onEntryChosen: (index, shift) => Inbox.runSearchEntry(index, shift)
                    onEscaped: keys.forceActiveFocus()
                }
                // Hints while a text is typed and nothing is shown for it yet.
                Row {
                    visible: Inbox.searchText.trim().length > 0 && Inbox.searchMode === ""
                    spacing: Tokens.space.xxs
                    Badge { text: "Enter"; tone: "neutral"; compact: true }
                    Label { text: screen.tr("hintAi"); variant: "small"; tone: "muted" }
                    Item { width: Tokens.space.xs; height: 1 }
                    Badge { text: "⇧ Enter"; tone: "neutral"; compact: true }
                    Label { text: screen.tr("hintMailbox"); variant: "small"; tone: "muted" }
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: folderButton
                    objectName: "inboxFolders"
                    iconName: "folder"
                    text: screen.tr("folders")
                    checkable: false
                    kind: folderPopup.visible || Inbox.folderId !== "" || Inbox.mailbox !== "" ? "primary" : "secondary"
                    onClicked: folderPopup.visible ? folderPopup.close() : folderPopup.open()
                    FolderPopup { id: folderPopup; y: folderButton.height + Tokens.space.xxs }
                }
                Button {
                    id: filterButton
                    objectName: "inboxFilter"
                    iconName: "funnel"
                    text: screen.tr("filter") + (Inbox.filterCount > 0 ? " · " + Inbox.filterCount : "")
                    onClicked: filterPopup.visible ? filterPopup.close() : filterPopup.open()
                    FilterPopup { id: filterPopup; y: filterButton.height + Tokens.space.xxs; x: filterButton.width - width }
                }
                Button {
                    kind: "primary"
                    iconName: "pencil-square"
                    text: screen.tr("newMail")
                    onClicked: Router.navigate("/compose")
                }
            }
        }

        Banner {
            Layout.fillWidth: true
            visible: Inbox.waitingView
            tone: "info"
            title: screen.tr("waitingBanner")
            dismissText: screen.tr("close")
            onDismissed: Inbox.closeWaitingView()
        }
        Banner {
            Layout.fillWidth: true
            // One synchronisation banner at a time: the frame's, when it shows.
            visible: Inbox.syncing && Inbox.connection === "connected" && !screen.frameShowsSync
            tone: "info"
            busy: true
            title: screen.tr("syncing")
        }

        // Not connected: a notice in place of the panes. Before the first check, and after
        // a failed one, the panes stay.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: Inbox.connection === "disconnected"
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Tokens.space.xl, 520)
                spacing: Tokens.space.md
                Banner {
                    Layout.fillWidth: true
                    tone: "warning"
                    title: screen.tr("integrationTitle")
                    text: screen.tr("integrationText")
                    actionText: screen.tr("connectEmail")
                    onActionTriggered: Router.navigate("/integrations")
                }
                EmptyState {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 220
                    iconName: "envelope"
                    title: screen.tr("connectTitle")
                    text: screen.tr("connectText")
                    actionText: screen.tr("connectEmail")
                    onActionTriggered: Router.navigate("/integrations")
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: Inbox.connection !== "disconnected"
            spacing: 0

            Rectangle {
                id: listPane
                Layout.fillHeight: true
                Layout.preferredWidth: Math.max(280, Math.min(screen.listWidth, screen.width - screen.paneMin))
                color: Tokens.colors.surface

                Banner {
                    id: searchBanner
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    visible: Inbox.searchMode !== ""
                    height: visible ? implicitHeight : 0
                    tone: Inbox.searchMode === "ai" ? "accent" : "info"
                    iconName: Inbox.searchMode === "ai" ? "stars" : "search"
                    title: Inbox.searchBanner
                    dismissText: screen.tr("close")
                    onDismissed: Inbox.leaveSearch()
                }

                ListView {
                    id: list
                    objectName: "inboxList"
                    anchors { left: parent.left; right: parent.right; top: searchBanner.bottom; bottom: parent.bottom }
                    clip: true
                    model: Inbox.rows
                    visible: !Inbox.loading && !Inbox.searching
                    reuseItems: true
                    cacheBuffer: 640
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: InboxRowDelegate {
                        width: ListView.view.width
                    }
                    // Paging: the footer comes within 200 px of view while under 300 mails.
                    footer: Item {
                        width: ListView.view.width
                        height: Inbox.hasMore && Inbox.emailCount > 0 ? 56 : 0
                        Spinner { anchors.centerIn: parent; visible: Inbox.loadingMore && Inbox.autoPaging }
                        Button {
                            anchors.centerIn: parent
                            visible: Inbox.hasMore && !Inbox.autoPaging && Inbox.searchMode !== "ai"
                            text: Inbox.loadingMore ? qsTranslate("inbox", "loadingMore") : qsTranslate("inbox", "loadMore")
                            loading: Inbox.loadingMore
                            onClicked: Inbox.loadMore()
                        }
                    }
                    onContentYChanged: maybeLoadMore()
                    onHeightChanged: maybeLoadMore()
                    function maybeLoadMore() {
                        if (Inbox.hasMore && Inbox.autoPaging && !Inbox.loadingMore && !Inbox.loading
                                && Inbox.searchMode !== "ai" && count > 0
                                && contentY + height >= contentHeight - 200)
                            Inbox.loadMore();
                    }
                    Connections {
                        target: Inbox
                        function onCursorMovedByKeys(row: int) { list.positionViewAtIndex(row, ListView.Contain) }
                    }
                }

                // Loading: skeleton rows inside the list only.
                Column {
                    anchors { left: parent.left; right: parent.right; top: searchBanner.bottom; margins: Tokens.space.md }
                    visible: Inbox.loading || Inbox.searching
                    spacing: Tokens.space.md
                    Repeater {
                        model: 7
                        Column {
                            width: parent.width
                            spacing: Tokens.space.xs
                            Skeleton { width: parent.width * 0.5; height: 12 }
                            Skeleton { width: parent.width * 0.9; height: 10 }
                            Skeleton { width: parent.width * 0.7; height: 10 }
                        }
                    }
                }

                EmptyState {
                    anchors { fill: list; margins: Tokens.space.md }
                    visible: list.visible && list.count === 0 && Inbox.error === ""
                    iconName: "inbox"
                    title: Inbox.emptyTitle
                    text: Inbox.emptyHint
                }
                EmptyState {
                    anchors { fill: list; margins: Tokens.space.md }
                    visible: list.visible && Inbox.error !== ""
                    iconName: "exclamation-triangle-fill"
                    title: screen.tr("loadFailed")
                    text: Inbox.error
                    actionText: screen.tr("retry")
                    actionIconName: "arrow-clockwise"
                    onActionTriggered: Inbox.reload()
                }
            }

            // The resize handle: 280 to 600 px while held.
            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                color: dragArea.containsMouse || dragArea.pressed ? Tokens.colors.accent : Tokens.colors.border
                MouseArea {
                    id: dragArea
                    anchors { fill: parent; leftMargin: -3; rightMargin: -3 }
                    hoverEnabled: true
                    cursorShape: Qt.SplitHCursor
                    onPositionChanged: mouse => {
                        if (pressed)
                            screen.listWidth = Math.max(280, Math.min(600, mapToItem(screen, mouse.x, 0).x));
                    }
                }
            }

            ReadingPaneView {
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
