import QtQuick
import Velko.Ui

// Every component in its main states. The test sizes the window to `implicitHeight`, so the
// whole page lands in one screenshot; popups are opened by the test through the functions.
Rectangle {
    id: gallery

    readonly property int columnWidth: (width - 2 * Tokens.space.xxl - Tokens.space.xl) / 2
    property bool showTransient: false

    function showTransients() {
        showTransient = true
        menu.popup(menuAnchor, 0, 0)
        toneSelect.popup.open()
        focusDemo.forceActiveFocus(Qt.TabFocusReason)
    }
    function openDialog() {
        showTransient = false
        menu.close()
        toneSelect.popup.close()
        dialog.open()
    }
    function openPanel() {
        dialog.close()
        panel.open()
    }

    implicitWidth: 1280
    implicitHeight: page.implicitHeight + 2 * Tokens.space.xxl
    color: Tokens.colors.bg

    Column {
        id: page
        x: Tokens.space.xxl
        y: Tokens.space.xxl
        width: gallery.width - 2 * Tokens.space.xxl
        spacing: Tokens.space.xl

        Row {
            width: parent.width
            spacing: Tokens.space.md

            Column {
                width: parent.width - themeBadge.width - Tokens.space.md
                spacing: Tokens.space.xxs
                Label { variant: "title"; text: "Velko UI" }
                Label { tone: "muted"; text: "Tokens and components shared by every screen" }
            }
            Badge {
                id: themeBadge
                anchors.verticalCenter: parent.verticalCenter
                tone: "accent"
                iconName: Tokens.dark ? "moon" : "sun"
                text: Tokens.dark ? "Dark" : "Light"
            }
        }

        Row {
            spacing: Tokens.space.xl

            // Left column
            Column {
                width: gallery.columnWidth
                spacing: Tokens.space.xl

                GallerySection {
                    width: parent.width
                    title: "Buttons"
                    description: "Primary once per view; ghost for toolbars; danger for what cannot be undone."

                    Flow {
                        width: parent.width
                        spacing: Tokens.space.xs
                        Button { kind: "primary"; text: "Generate reply"; iconName: "stars" }
                        Button { id: focusDemo; kind: "secondary"; text: "Archive"; iconName: "archive" }
                        Button { kind: "ghost"; text: "Snooze"; iconName: "clock" }
                        Button { kind: "danger"; text: "Delete"; iconName: "trash" }
                    }
                    Flow {
                        width: parent.width
                        spacing: Tokens.space.xs
                        Button { kind: "primary"; size: "small"; text: "Small" }
                        Button { kind: "primary"; text: "Medium" }
                        Button { kind: "primary"; size: "large"; text: "Large"; trailingIconName: "arrow-right" }
                        Button { kind: "primary"; text: "Sending"; loading: true }
                        Button { kind: "secondary"; text: "Disabled"; enabled: false }
                    }
                    Row {
                        spacing: Tokens.space.xxs
                        IconButton { iconName: "reply"; text: "Reply" }
                        IconButton { iconName: "reply-all"; text: "Reply all" }
                        IconButton { iconName: "forward"; text: "Forward" }
                        IconButton { id: starButton; iconName: "star-fill"; text: "Starred"; checkable: true; checked: true }
                        IconButton { iconName: "trash"; text: "Delete"; tone: "danger" }
                        IconButton { iconName: "three-dots"; text: "More"; enabled: false }
                        IconButton { iconName: "layout-sidebar"; text: "Sidebar"; size: "large" }
                    }
                }

                GallerySection {
                    width: parent.width
                    title: "Inputs"

                    Row {
                        width: parent.width
                        spacing: Tokens.space.md
                        TextField {
                            width: (parent.width - parent.spacing) / 2
                            label: "Email"
                            placeholderText: "name@company.dk"
                            helperText: "We never share it."
                        }
                        TextField {
                            width: (parent.width - parent.spacing) / 2
                            label: "Password"
                            text: "hunter22"
                            password: true
                            revealText: "Show"
                            concealText: "Hide"
                            errorText: "Passwords do not match"
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: Tokens.space.md
                        TextField {
                            width: (parent.width - parent.spacing) / 2
                            iconName: "search"
                            placeholderText: "Search mail"
                        }
                        TextField {
                            width: (parent.width - parent.spacing) / 2
                            text: "Read only"
                            enabled: false
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: Tokens.space.md
                        Select {
                            width: (parent.width - parent.spacing) / 2
                            label: "Reply language"
                            model: ["Danish", "English", "Norwegian", "Swedish", "German"]
                        }
                        Select {
                            id: toneSelect
                            width: (parent.width - parent.spacing) / 2
                            label: "Tone"
                            model: ["Friendly", "Formal", "Brief"]
                            currentIndex: 1
                        }
                    }
                    TextArea {
                        width: parent.width
                        label: "Instructions"
                        placeholderText: "Tell the assistant how to answer this customer"
                    }
                    Flow {
                        width: parent.width
                        spacing: Tokens.space.lg
                        CheckBox { text: "Remember me" }
                        CheckBox { text: "Include signature"; checked: true }
                        CheckBox { text: "Some folders"; tristate: true; checkState: Qt.PartiallyChecked }
                        CheckBox { text: "Disabled"; enabled: false; checked: true }
                    }
                    Flow {
                        width: parent.width
                        spacing: Tokens.space.lg
                        Switch { text: "Weekly reports"; checked: true }
                        Switch { text: "Auto-draft" }
                        Switch { text: "Disabled"; enabled: false }
                    }
                }

                GallerySection {
                    width: parent.width
                    title: "Tabs and menus"

                    TabBar {
                        width: parent.width
                        TabButton { text: "FAQ"; count: 12 }
                        TabButton { text: "Documents"; iconName: "file-earmark-text" }
                        TabButton { text: "Websites"; count: 3 }
                        TabButton { text: "Activity" }
                    }
                    Row {
                        spacing: Tokens.space.xl
                        height: 196

                        Item {
                            id: menuAnchor
                            width: 220
                            height: 1
                        }
                        Column {
                            spacing: Tokens.space.xs
                            Item { width: 1; height: 36 }
                            IconButton {
                                id: hintTarget
                                iconName: "bell"
                                text: "Notifications"
                                showToolTip: false

                                ToolTip {
                                    text: "Notifications"
                                    visible: gallery.showTransient
                                    delay: 0
                                }
                            }
                        }
                    }
                }

                GallerySection {
                    width: parent.width
                    title: "Colour"

                    Flow {
                        width: parent.width
                        spacing: Tokens.space.xs
                        Repeater {
                            model: [
                                { name: "bg", value: Tokens.colors.bg },
                                { name: "surface", value: Tokens.colors.surface },
                                { name: "surfaceAlt", value: Tokens.colors.surfaceAlt },
                                { name: "border", value: Tokens.colors.border },
                                { name: "text", value: Tokens.colors.text },
                                { name: "textMuted", value: Tokens.colors.textMuted },
                                { name: "accent", value: Tokens.colors.accent },
                                { name: "accentSoft", value: Tokens.colors.accentSoft },
                                { name: "success", value: Tokens.colors.success },
                                { name: "warning", value: Tokens.colors.warning },
                                { name: "danger", value: Tokens.colors.danger },
                                { name: "info", value: Tokens.colors.info },
                                { name: "purple", value: Tokens.colors.purple },
                                { name: "teal", value: Tokens.colors.teal },
                                { name: "rose", value: Tokens.colors.rose },
                                { name: "orange", value: Tokens.colors.orange }
                            ]
                            delegate: Column {
                                id: swatch
                                required property var modelData
                                spacing: Tokens.space.xxs
                                Rectangle {
                                    width: 58
                                    height: 36
                                    radius: Tokens.radius.control
                                    color: swatch.modelData.value
                                    border.width: 1
                                    border.color: Tokens.colors.border
                                }
                                Label { variant: "caption"; tone: "subtle"; text: swatch.modelData.name }
                            }
                        }
                    }
                }

                GallerySection {
                    width: parent.width
                    title: "Type"

                    Repeater {
                        model: ["display", "title", "subtitle", "bodyLarge", "body", "label", "small", "caption"]
                        delegate: Row {
                            id: sample
                            required property string modelData
                            spacing: Tokens.space.md
                            Label {
                                width: 80
                                anchors.verticalCenter: parent.verticalCenter
                                variant: "caption"
                                tone: "subtle"
                                text: sample.modelData
                            }
                            Label { variant: sample.modelData; text: "Tilbud på 42 licenser" }
                        }
                    }
                }
            }

            // Right column
            Column {
                width: gallery.columnWidth
                spacing: Tokens.space.xl

                GallerySection {
                    width: parent.width
                    title: "Lists"
                    description: "Two-line rows for mail, one-line rows for navigation."

                    Column {
                        width: parent.width
                        spacing: 2
                        ListRow {
                            width: parent.width
                            avatarName: "Mette Frederiksen"
                            title: "Mette Frederiksen"
                            meta: "09:42"
                            subtitle: "Tilbud på 42 licenser — Kan I sende et opdateret tilbud inden fredag?"
                            emphasized: true
                        }
                        ListRow {
                            width: parent.width
                            avatarName: "Jonas Holm"
                            title: "Jonas Holm"
                            meta: "I går"
                            subtitle: "Re: Møde om implementering — Tak for i dag, her er noterne"
                            selected: true
                        }
                        ListRow {
                            width: parent.width
                            avatarName: "Nordlys ApS"
                            title: "Nordlys ApS"
                            meta: "Man."
                            subtitle: "Faktura 2024-118 — Vedhæftet finder du fakturaen for marts"
                        }
                    }
                    Divider { width: parent.width }
                    Column {
                        width: 240
                        spacing: 2
                        ListRow { width: parent.width; iconName: "inbox"; title: "Inbox"; meta: "24"; selected: true }
                        ListRow { width: parent.width; iconName: "check2-square"; title: "Tasks"; meta: "⌘2" }
                        ListRow { width: parent.width; iconName: "kanban"; title: "Deals"; meta: "⌘3" }
                    }
                }

                GallerySection {
                    width: parent.width
                    title: "Badges and avatars"

                    Flow {
                        width: parent.width
                        spacing: Tokens.space.xs
                        Badge { text: "Neutral" }
                        Badge { text: "Accent"; tone: "accent" }
                        Badge { text: "Won"; tone: "success"; iconName: "check-lg" }
                        Badge { text: "Waiting"; tone: "warning" }
                        Badge { text: "Lost"; tone: "danger" }
                        Badge { text: "Info"; tone: "info" }
                        Badge { text: "Research"; tone: "purple"; iconName: "robot" }
                        Badge { text: "Calendar"; tone: "teal"; iconName: "calendar" }
                        Badge { text: "Urgent"; tone: "rose" }
                        Badge { text: "Follow-up"; tone: "orange" }
                        Badge { text: "3"; tone: "accent"; solid: true; compact: true }
                        Badge { text: "99+"; tone: "danger"; solid: true; compact: true }
                    }
                    Row {
                        spacing: Tokens.space.xs
                        Avatar { name: "Mette Frederiksen"; size: 40 }
                        Avatar { name: "Jonas Holm"; size: 40 }
                        Avatar { name: "Nordlys ApS"; size: 40 }
                        Avatar { name: "anna@firma.dk"; size: 32; anchors.verticalCenter: parent.verticalCenter }
                        Avatar { name: "Peter Skov Hansen"; size: 24; anchors.verticalCenter: parent.verticalCenter }
                        // A picture instead of initials (any image address; an icon keeps it offline).
                        Avatar {
                            name: "Picture"
                            size: 40
                            source: Assets.icon("person-circle", Tokens.colors.info)
                        }
                    }
                }

                GallerySection {
                    width: parent.width
                    title: "Feedback"

                    Row {
                        spacing: Tokens.space.md
                        Toast {
                            width: (gallery.columnWidth - 2 * Tokens.space.xl - Tokens.space.md) / 2
                            tone: "success"
                            title: "Draft sent"
                            message: "Your reply to Mette is on its way."
                            actionText: "Undo"
                            closeText: "Close"
                        }
                        Toast {
                            width: (gallery.columnWidth - 2 * Tokens.space.xl - Tokens.space.md) / 2
                            tone: "error"
                            title: "Could not load the inbox"
                            message: "Check your connection and try again."
                            closeText: "Close"
                        }
                    }
                    Row {
                        spacing: Tokens.space.md
                        Toast {
                            width: (gallery.columnWidth - 2 * Tokens.space.xl - Tokens.space.md) / 2
                            tone: "warning"
                            title: "Sync is slow"
                            closeText: "Close"
                        }
                        Toast {
                            width: (gallery.columnWidth - 2 * Tokens.space.xl - Tokens.space.md) / 2
                            tone: "info"
                            title: "3 new drafts ready"
                            closeText: "Close"
                            dismissible: false
                        }
                    }
                    Banner {
                        width: parent.width
                        tone: "info"
                        title: "New version available"
                        text: "1.0.4"
                        actionText: "Download"
                        dismissText: "Later"
                    }
                    Banner {
                        width: parent.width
                        tone: "warning"
                        busy: true
                        text: "Downloading update…"
                        progress: 0.45
                    }
                    Banner {
                        width: parent.width
                        tone: "danger"
                        title: "Connection lost"
                        text: "Check your internet connection and try again."
                    }
                    ErrorLine { width: parent.width; text: "Invalid email or password" }
                    ErrorLine { width: parent.width; tone: "success"; text: "Check your email for instructions." }
                    Row {
                        spacing: Tokens.space.md
                        Spinner { anchors.verticalCenter: parent.verticalCenter; running: false }
                        Spinner { anchors.verticalCenter: parent.verticalCenter; size: 24; running: false }
                        ProgressBar { anchors.verticalCenter: parent.verticalCenter; width: 200; value: 0.62 }
                    }
                    Column {
                        width: parent.width
                        spacing: Tokens.space.sm
                        Repeater {
                            model: 2
                            delegate: Row {
                                spacing: Tokens.space.sm
                                Skeleton { width: 36; height: 36; radius: 18 }
                                Column {
                                    spacing: Tokens.space.xs
                                    anchors.verticalCenter: parent.verticalCenter
                                    Skeleton { width: 220 }
                                    Skeleton { width: 340; height: 10 }
                                }
                            }
                        }
                    }
                }

                GallerySection {
                    width: parent.width
                    title: "Empty state"

                    EmptyState {
                        width: parent.width
                        iconName: "inbox"
                        title: "Inbox zero"
                        text: "New mail shows up here. The assistant drafts replies as it arrives."
                        actionText: "Refresh"
                        actionIconName: "arrow-clockwise"
                    }
                }

                GallerySection {
                    width: parent.width
                    title: "Icons"

                    Flow {
                        width: parent.width
                        spacing: Tokens.space.sm
                        Repeater {
                            model: ["inbox", "envelope", "send", "archive", "trash", "star", "search", "gear",
                                    "bell", "calendar", "people", "person", "briefcase", "kanban", "check2-square",
                                    "lightning", "book", "globe", "robot", "box-arrow-right", "moon", "sun",
                                    "translate", "question-circle", "list", "layout-sidebar", "arrow-clockwise",
                                    "paperclip", "reply", "reply-all", "forward", "plus-lg", "x-lg", "three-dots"]
                            delegate: Icon {
                                required property string modelData
                                name: modelData
                                color: Tokens.colors.textMuted
                            }
                        }
                    }
                }
            }
        }
    }

    Menu {
        id: menu
        MenuItem { text: "Reply"; iconName: "reply"; hint: "R" }
        MenuItem { text: "Forward"; iconName: "forward"; hint: "F" }
        MenuItem { text: "Mark as unread"; iconName: "envelope" }
        MenuSeparator {}
        MenuItem { text: "Show archived"; checkable: true; checked: true }
        MenuItem { text: "Delete"; iconName: "trash"; danger: true; hint: "⌫" }
    }

    Dialog {
        id: dialog
        title: "Send test report"
        size: "small"
        closeText: "Close"

        Column {
            width: parent.width
            spacing: Tokens.space.md
            Label {
                width: parent.width
                variant: "bodyLarge"
                tone: "muted"
                wrapMode: Text.Wrap
                text: "A report for the last seven days goes to the address below."
            }
            TextField {
                width: parent.width
                label: "Recipient"
                text: "mette@nordlys.dk"
            }
        }

        actions: [
            Button { text: "Cancel"; onClicked: dialog.reject() },
            Button { kind: "primary"; text: "Send"; iconName: "send"; onClicked: dialog.accept() }
        ]
    }

    SidePanel {
        id: panel
        title: "Nordlys ApS — 42 licences"
        closeText: "Close"
        headerActions: [
            IconButton { iconName: "pencil"; text: "Edit" }
        ]

        Column {
            x: Tokens.space.xl
            y: Tokens.space.xl
            width: parent.width - 2 * Tokens.space.xl
            spacing: Tokens.space.md

            Row {
                spacing: Tokens.space.xs
                Badge { text: "Negotiation"; tone: "orange" }
                Badge { text: "High"; tone: "rose" }
            }
            Label { variant: "display"; text: "84 000 kr." }
            Label { tone: "muted"; text: "Expected close 30 May" }
            Divider { width: parent.width }
            ListRow { width: parent.width; avatarName: "Mette Frederiksen"; title: "Mette Frederiksen"; subtitle: "Indkøbschef"; meta: "Owner" }
            ListRow { width: parent.width; iconName: "calendar-event"; title: "Demo scheduled"; meta: "Thu 14:00" }
        }
    }
}
