pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velko.Core
import Velko.Ui
import Velko.Work // the module's C++ types are not seen through the implicit directory import

// The deals board under its page header (the frame shows the synchronisation banner
// above every screen): search, the two views and the stage menu, "Mangler du deals?",
// the settings and "Opret deal"; the industry chip; the columns. The deal panel and the
// dialogs open over it.
FocusScope {
    id: page
    objectName: "dealsPage"

    readonly property string language: Language.language
    readonly property var industries: ["construction", "carpentry", "plumbing", "electrician", "painting", "it_consulting",
        "accounting", "legal", "marketing", "design", "photography", "cleaning", "gardening", "transport", "automotive",
        "healthcare", "retail", "food_service", "real_estate", "education", "finance", "manufacturing"]

    function tr(key: string): string {
        page.language; // texts follow the language
        return qsTranslate("deals", key);
    }
    // The dialogs are built when first asked for: the board paints without them.
    function openDialog(loader: Loader) {
        loader.active = true;
        (loader.item as T.Popup).open();
    }

    Component.onCompleted: {
        if (AppMode.mode === "email") {
            Deals.goHome();
            return;
        }
        Deals.enter();
        board.forceActiveFocus();
    }
    Component.onDestruction: Deals.leave()

    Connections {
        target: AppMode
        function onModeChanged() {
            if (AppMode.mode === "email")
                Deals.goHome();
        }
    }

    Shortcut {
        sequences: ["Ctrl+Shift+N"]
        context: Qt.WindowShortcut
        onActivated: page.openDialog(createDialog)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Tokens.colors.surface
            Divider { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }

            RowLayout {
                anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                spacing: Tokens.space.sm

                SearchBox {
                    id: search
                    objectName: "dealsSearch"
                    menuObjectName: "dealsSearchMenu"
                    Layout.preferredWidth: Math.min(300, page.width * 0.28)
                    placeholderText: page.tr("search")
                    text: Deals.searchText
                    onEdited: value => Deals.searchText = value
                    onEscaped: board.forceActiveFocus()
                }
                Row {
                    spacing: Tokens.space.xxs
                    Accessible.role: Accessible.PageTabList
                    Button {
                        objectName: "dealsViewSimple"
                        kind: Deals.simpleView ? "primary" : "ghost"
                        text: page.tr("views.simple")
                        Accessible.role: Accessible.PageTab
                        Accessible.checked: Deals.simpleView
                        onClicked: Deals.simpleView = true
                    }
                    Button {
                        objectName: "dealsViewAdvanced"
                        kind: Deals.simpleView ? "ghost" : "primary"
                        text: page.tr("views.advanced")
                        Accessible.role: Accessible.PageTab
                        Accessible.checked: !Deals.simpleView
                        onClicked: Deals.simpleView = false
                    }
                }
                IconButton {
                    id: stagesButton
                    objectName: "dealsStageMenuButton"
                    visible: !Deals.simpleView
                    iconName: "columns"
                    ToolTip.text: page.tr("views.menu")
                    Accessible.name: page.tr("views.menu")
                    onClicked: stageMenu.popup(stagesButton, 0, stagesButton.height)
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "dealsMissing"
                    kind: "ghost"
                    iconName: "search"
                    text: page.tr("missing.button")
                    onClicked: page.openDialog(missingDialog)
                }
                IconButton {
                    objectName: "dealsSettings"
                    iconName: "sliders"
                    ToolTip.text: page.tr("settings.button")
                    Accessible.name: page.tr("settings.button")
                    onClicked: page.openDialog(settingsDialog)
                }
                Button {
                    objectName: "dealsCreate"
                    kind: "primary"
                    iconName: "plus-lg"
                    text: page.tr("create.button")
                    onClicked: page.openDialog(createDialog)
                }
            }
        }

        Banner {
            objectName: "dealsLoadFailed"
            Layout.fillWidth: true
            visible: Deals.failed
            tone: "danger"
            text: page.tr("loadFailed")
            actionText: page.tr("retry")
            onActionTriggered: Deals.retry()
        }

        // The industry the board is tuned to; activating it changes it.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: chip.visible ? chip.height + Tokens.space.sm : 0
            visible: chip.visible
            T.Button {
                id: chip
                objectName: "dealsIndustryChip"
                x: Tokens.space.md
                y: Tokens.space.sm
                visible: page.industries.indexOf(Deals.industry) >= 0
                text: Deals.industry.length > 0 ? qsTranslate("industries", Deals.industry) : ""
                implicitHeight: 28
                implicitWidth: implicitContentWidth + 2 * Tokens.space.sm
                Accessible.name: page.tr("industry.title") + ": " + text
                onClicked: page.openDialog(industryDialog)
                Keys.onReturnPressed: page.openDialog(industryDialog)
                background: Rectangle {
                    radius: Tokens.radius.full
                    color: Tokens.colors.accentSoft
                    border.width: chip.activeFocus ? 2 : 0
                    border.color: Tokens.colors.focusRing
                }
                contentItem: Row {
                    spacing: Tokens.space.xxs
                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "briefcase"; color: Tokens.colors.accent }
                    Label { anchors.verticalCenter: parent.verticalCenter; text: chip.text; variant: "small"; color: Tokens.colors.accent }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: board
                objectName: "dealsBoard"
                anchors { fill: parent; margins: Tokens.space.md }
                orientation: ListView.Horizontal
                spacing: Tokens.space.sm
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: Deals.board
                delegate: DealColumn {}
                activeFocusOnTab: true
                Accessible.role: Accessible.Pane
                Accessible.name: page.tr("board")
                T.ScrollBar.horizontal: ScrollBar {}
            }

            Spinner {
                anchors.centerIn: parent
                visible: Deals.loading && Deals.total === 0
            }
            EmptyState {
                objectName: "dealsEmpty"
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 2 * Tokens.space.xl)
                visible: !Deals.loading && Deals.total === 0
                iconName: "briefcase"
                title: page.tr("empty.title")
                text: page.tr("empty.text")
                actionText: page.tr("create.button")
                onActionTriggered: page.openDialog(createDialog)
            }
        }
    }

    Menu {
        id: stageMenu
        objectName: "dealsStageMenu"
        Instantiator {
            model: Deals.stageOptions
            delegate: MenuItem {
                required property var modelData
                objectName: "dealsStageToggle_" + modelData.key
                text: modelData.label
                hint: modelData.locked ? page.tr("views.locked") : ""
                checkable: true
                checked: modelData.visible
                enabled: !modelData.locked
                onTriggered: Deals.setStageVisible(modelData.key, !modelData.visible)
            }
            onObjectAdded: (index, object) => stageMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => stageMenu.removeItem(object)
        }
    }

    DealSidePanel { id: panel }
    Loader { id: createDialog; active: false; source: "DealCreateDialog.qml" }
    Loader { id: missingDialog; active: false; source: "MissingDealsDialog.qml" }
    Loader { id: settingsDialog; active: false; source: "DealSettingsDialog.qml" }
    Loader { id: industryDialog; active: false; source: "IndustryDialog.qml" }
}
