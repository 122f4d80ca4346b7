import QtQuick
import QtQuick.Layouts
import Velko.Core
import Velko.Ui
import Velko.Frame
import Velko.Email

// The reading pane: the selected mail (or its conversation), its summary, meeting answer,
// attachments, suggestions, the mail itself, and the reply-suggestion bar; the forward
// panel takes its place while open.
Rectangle {
    id: pane
    objectName: "readingPane"
    color: Tokens.colors.bg

    readonly property string language: Language.language
    readonly property var mail: ReadingPane.email
    readonly property var summary: ReadingPane.summary
    readonly property var deal: ReadingPane.linkedDeal
    readonly property var replySuggestions: AIDraftPanel.suggestions
    function tr(key: string): string {
        pane.language;
        return qsTranslate("inbox", key);
    }

    Connections {
        target: ReadingPane
        function onScrollToTop() { scroller.contentY = 0 }
        function onScrollToMember(index: int) { pane.scrollToCard(index, 0) }
    }
    // The chosen card's top sits 16 px below the top of the view. A card made by the same
    // change is laid out on a later frame: try again then, a few times.
    Timer {
        id: scrollRetry
        property int index
        property int attempt
        interval: 16
        onTriggered: pane.scrollToCard(scrollRetry.index, scrollRetry.attempt)
    }
    function scrollToCard(index: int, attempt: int) {
        const card = cards.itemAt(index);
        if (!card || card.height <= 0) {
            if (attempt < 5) {
                scrollRetry.index = index;
                scrollRetry.attempt = attempt + 1;
                scrollRetry.restart();
            }
            return;
        }
        const top = card.mapToItem(scroller.contentItem, 0, 0).y - 16;
        scroller.contentY = Math.max(0, Math.min(top, scroller.contentHeight - scroller.height));
    }
    onWidthChanged: ReadingPane.setPaneWidth(width)
    Component.onCompleted: ReadingPane.setPaneWidth(width)

    // Nothing selected.
    Column {
        anchors.centerIn: parent
        visible: !ReadingPane.hasEmail
        spacing: Tokens.space.md
        EmptyState {
            width: 360
            height: 180
            iconName: "envelope-open"
            title: pane.tr("selectTitle")
            text: pane.tr("selectHint")
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Tokens.space.md
            Repeater {
                model: [["↑ ↓", "keyNavigate"], ["Enter", "keyOpen"], ["A", "keyArchive"], ["Ctrl K", "keySearch"]]
                Row {
                    id: hint
                    required property var modelData
                    spacing: Tokens.space.xxs
                    Badge { text: hint.modelData[0]; compact: true }
                    Label { text: qsTranslate("inbox", hint.modelData[1]); variant: "small"; tone: "muted" }
                }
            }
        }
    }

    ForwardPanel {
        anchors.fill: parent
        visible: ReadingPane.hasEmail && ReadingPane.mode === "forward"
    }

    // Replying: the panel above the mail being answered.
    ColumnLayout {
        id: replyColumn
        anchors.fill: parent
        visible: ReadingPane.hasEmail && ReadingPane.mode === "reply"
        spacing: 0
        // Made when first needed: most mails are read, not answered.
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(Math.min(replyColumn.height - 96, 360), replyColumn.height * 0.7)
            active: ReadingPane.mode === "reply"
            focus: active
            sourceComponent: AIDraftPanelView { focus: true }
        }
        Rectangle {
            objectName: "replyOriginal"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Tokens.colors.bg
            Divider { anchors { left: parent.left; right: parent.right; top: parent.top } }
            ColumnLayout {
                anchors { fill: parent; margins: Tokens.space.md }
                spacing: Tokens.space.xxs
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: pane.tr("replyOriginal"); variant: "label"; tone: "muted" }
                    Label { text: pane.mail.sender ?? ""; variant: "small"; Layout.fillWidth: true; elide: Text.ElideRight }
                    Label { text: pane.mail.date ?? ""; variant: "small"; tone: "subtle" }
                }
                Flickable {
                    id: originalScroll
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentHeight: originalText.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    Label {
                        id: originalText
                        width: originalScroll.width
                        text: ReadingPane.bodyPreview
                        wrapMode: Text.Wrap
                        tone: "muted"
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: ReadingPane.hasEmail && ReadingPane.mode === "reading"
        spacing: 0

        // Header: subject, sender and the mail's actions.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: header.implicitHeight + 2 * Tokens.space.md
            color: Tokens.colors.surface
            Divider { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }
            ColumnLayout {
                id: header
                anchors { fill: parent; margins: Tokens.space.md }
                spacing: Tokens.space.xs
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "paneSubject"
                        Layout.fillWidth: true
                        text: pane.mail.subject ?? ""
                        variant: "subtitle"
                    }
                    IconButton { iconName: "envelope-open"; ToolTip.text: pane.tr("markRead"); visible: !(pane.mail.isRead ?? true)
                                 onClicked: Inbox.markRead(pane.mail.id) }
                    IconButton { objectName: "paneForward"; iconName: "forward"; ToolTip.text: pane.tr("forward"); onClicked: ReadingPane.openForward() }
                    IconButton { objectName: "paneArchive"; iconName: "archive"; ToolTip.text: pane.tr("archive"); onClicked: ReadingPane.archive() }
                    IconButton { objectName: "paneDelete"; iconName: "trash"; tone: "danger"; ToolTip.text: pane.tr("delete"); onClicked: ReadingPane.remove() }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Tokens.space.xs
                    Avatar { name: pane.mail.sender ?? ""; size: 32 }
                    Column {
                        Layout.fillWidth: true
                        Label { text: pane.mail.sender ?? ""; variant: "label"; width: parent.width }
                        Label { text: (pane.mail.fromEmail ?? "") + ((pane.mail.to ?? "") !== "" ? "  →  " + pane.mail.to : "")
                                variant: "small"; tone: "muted"; width: parent.width }
                    }
                    Button { size: "small"; kind: "ghost"; iconName: "people"; text: pane.tr("relation")
                             onClicked: ReadingPane.openRelationship(pane.mail.fromEmail, pane.mail.fromName) }
                    Label { text: pane.mail.date ?? ""; variant: "small"; tone: "subtle" }
                }
                // Pills: summary, attachments, tasks, linked deal.
                Flow {
                    Layout.fillWidth: true
                    spacing: Tokens.space.xs
                    Button {
                        objectName: "paneSummary"
                        size: "small"; iconName: "stars"
                        text: pane.summary.title ?? ""
                        checkable: true
                        id: summaryToggle
                    }
                    Button {
                        objectName: "paneAttachments"
                        visible: ReadingPane.attachments.length > 0
                        size: "small"; iconName: "paperclip"; checkable: true
                        text: pane.tr("attachments") + " · " + ReadingPane.attachments.length
                        id: attachmentToggle
                    }
                    Button {
                        objectName: "paneTasks"
                        // With automatic extraction off, a mail without tasks offers them by hand.
                        visible: ReadingPane.suggestedTaskCount > 0 || !ReadingPane.autoExtractTasks
                        size: "small"; iconName: "check2-square"; checkable: true
                        text: ReadingPane.suggestedTaskCount > 0 ? pane.tr("extractedTasks") + " · " + ReadingPane.suggestedTaskCount
                                                                 : pane.tr("extractTasks")
                        id: tasksToggle
                        onCheckedChanged: if (checked) ReadingPane.loadSuggestions()
                    }
                    Badge {
                        objectName: "paneDraftReady"
                        visible: ReadingPane.draftPending
                        iconName: "pencil-square"; tone: "success"
                        text: pane.tr("draftReady")
                        TapHandler { onTapped: AIDraftPanel.openPendingDraft() }
                    }
                    Badge {
                        visible: pane.deal.id !== undefined
                        iconName: "briefcase"; tone: "green"
                        text: pane.tr("linkedDeal") + " · " + (pane.deal.title ?? "")
                              + (pane.deal.winScore !== undefined ? " · " + pane.deal.winScore + "% win" : "")
                        TapHandler { onTapped: Router.navigate("/deals?id=" + pane.deal.id) }
                    }
                }
            }
        }

        // The conversation's navigator stays in sight while its cards scroll.
        Rectangle {
            objectName: "threadNavigator"
            Layout.fillWidth: true
            Layout.preferredHeight: navigatorRow.implicitHeight + 2 * Tokens.space.xs
            visible: ReadingPane.bodyKind === "conversation"
            color: Tokens.colors.bg
            Divider { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }
            RowLayout {
                id: navigatorRow
                anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                spacing: Tokens.space.xxs
                Label {
                    Layout.fillWidth: true
                    text: pane.tr("inThread").replace("{n}", ReadingPane.conversation.length)
                    variant: "small"; tone: "muted"
                    horizontalAlignment: Text.AlignRight
                }
                Repeater {
                    model: ReadingPane.bodyKind === "conversation" ? ReadingPane.navigator : []
                    Item {
                        id: jump
                        required property var modelData
                        implicitWidth: jump.modelData.gap ? gapLabel.implicitWidth : jumpButton.implicitWidth
                        implicitHeight: jumpButton.implicitHeight
                        Label { id: gapLabel; visible: jump.modelData.gap; anchors.centerIn: parent; text: "…"; tone: "subtle" }
                        Button {
                            id: jumpButton
                            objectName: "threadJump_" + (jump.modelData.number ?? "gap")
                            visible: !jump.modelData.gap
                            size: "small"
                            kind: jump.modelData.current ? "primary" : "ghost"
                            text: jump.modelData.number ?? ""
                            ToolTip.visible: hovered
                            ToolTip.text: jump.modelData.tooltip ?? ""
                            onClicked: ReadingPane.showMember(jump.modelData.index)
                        }
                    }
                }
            }
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight + 2 * Tokens.space.md
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: content
                x: Tokens.space.md
                y: Tokens.space.md
                width: scroller.width - 2 * Tokens.space.md
                spacing: Tokens.space.md

                // Meeting invitation.
                Card {
                    objectName: "paneMeeting"
                    Layout.fillWidth: true
                    visible: (pane.mail.isMeeting ?? false) || (pane.mail.isCancelled ?? false)
                    RowLayout {
                        width: parent.width
                        spacing: Tokens.space.xs
                        Icon { name: "calendar-event"; color: Tokens.colors.accent }
                        Label { text: pane.mail.meetingTime ?? ""; variant: "label"; Layout.fillWidth: true }
                        Repeater {
                            model: (pane.mail.isMeeting ?? false) ? [["accepted", "accept", "success"], ["tentativelyAccepted", "maybe", "warning"], ["declined", "decline", "danger"]] : []
                            Button {
                                id: answer
                                required property var modelData
                                readonly property var shown: ReadingPane.email
                                objectName: "meeting_" + answer.modelData[0]
                                size: "small"
                                kind: answer.shown.meetingStatus === answer.modelData[0] ? "primary" : "secondary"
                                enabled: !ReadingPane.meetingBusy
                                text: qsTranslate("inbox", answer.modelData[1])
                                onClicked: ReadingPane.respondToMeeting(answer.modelData[0])
                            }
                        }
                    }
                }

                // Summary.
                Card {
                    Layout.fillWidth: true
                    visible: summaryToggle.checked
                    ColumnLayout {
                        width: parent.width
                        spacing: Tokens.space.xs
                        Label { text: pane.summary.count ?? ""; visible: text !== ""; variant: "small"; tone: "muted" }
                        Label { text: pane.summary.text ?? ""; visible: text !== ""; wrapMode: Text.Wrap; Layout.fillWidth: true; elide: Text.ElideNone }
                        Repeater {
                            model: pane.summary.timeline ?? []
                            Label {
                                id: moment
                                required property var modelData
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap; elide: Text.ElideNone
                                text: moment.modelData.who + " · " + moment.modelData.date + " — " + moment.modelData.text
                                variant: "small"
                            }
                        }
                    }
                }

                // Attachments.
                Card {
                    Layout.fillWidth: true
                    visible: attachmentToggle.checked && ReadingPane.attachments.length > 0
                    Column {
                        width: parent.width
                        Repeater {
                            model: ReadingPane.attachments
                            Rectangle {
                                id: attachment
                                required property var modelData
                                objectName: "attachment_" + attachment.modelData.id
                                width: parent.width
                                height: Tokens.layout.row
                                radius: Tokens.radius.control
                                color: attachmentHover.hovered ? Tokens.colors.surfaceAlt : "transparent"
                                activeFocusOnTab: true
                                Keys.onReturnPressed: ReadingPane.downloadAttachment(attachment.modelData.id)
                                HoverHandler { id: attachmentHover }
                                TapHandler { onTapped: ReadingPane.downloadAttachment(attachment.modelData.id) }
                                Row {
                                    anchors { left: parent.left; leftMargin: Tokens.space.xs; verticalCenter: parent.verticalCenter }
                                    spacing: Tokens.space.xs
                                    Icon { name: "file-earmark-text"; color: Tokens.colors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                                    Label { text: attachment.modelData.name }
                                    Label { text: attachment.modelData.size; tone: "subtle"; variant: "small" }
                                }
                                Spinner { visible: attachment.modelData.busy; anchors { right: parent.right; rightMargin: Tokens.space.xs; verticalCenter: parent.verticalCenter } }
                                Icon { visible: !attachment.modelData.busy; name: "download"; color: Tokens.colors.textMuted
                                       anchors { right: parent.right; rightMargin: Tokens.space.xs; verticalCenter: parent.verticalCenter } }
                            }
                        }
                    }
                }

                // Suggestions.
                Card {
                    objectName: "paneSuggestions"
                    Layout.fillWidth: true
                    visible: tasksToggle.checked
                    ColumnLayout {
                        width: parent.width
                        spacing: Tokens.space.xs
                        ColumnLayout {
                            objectName: "paneExtractTasks"
                            visible: !ReadingPane.autoExtractTasks && ReadingPane.suggestedTasks.length === 0
                                     && !ReadingPane.suggestionsLoading
                            Layout.fillWidth: true
                            Label { text: pane.tr("extractTasks"); variant: "label" }
                            Label { text: pane.tr("autoExtractOff"); tone: "muted"; wrapMode: Text.Wrap; Layout.fillWidth: true }
                            Button {
                                objectName: "paneExtractButton"
                                size: "small"; iconName: "stars"
                                text: ReadingPane.extractingTasks ? pane.tr("extractingTasks") : pane.tr("extractTasks")
                                enabled: !ReadingPane.extractingTasks
                                onClicked: ReadingPane.extractTasks()
                            }
                        }
                        RowLayout {
                            visible: ReadingPane.suggestedTasks.length > 0
                            Layout.fillWidth: true
                            Label { text: pane.tr("extractedTasks"); variant: "label"; Layout.fillWidth: true }
                            Button { size: "small"; kind: "ghost"; text: pane.tr("addAll"); enabled: ReadingPane.suggestionBusyId === ""; onClicked: ReadingPane.acceptAllTasks() }
                            Button { size: "small"; kind: "ghost"; text: pane.tr("rejectAll"); enabled: ReadingPane.suggestionBusyId === ""; onClicked: ReadingPane.rejectAllTasks() }
                        }
                        Repeater {
                            model: ReadingPane.suggestedTasks
                            SuggestionRow { kind: "task" }
                        }
                        Label { visible: ReadingPane.suggestedDeals.length > 0; text: pane.tr("suggestedDeals"); variant: "label" }
                        Repeater {
                            model: ReadingPane.suggestedDeals
                            SuggestionRow { kind: "deal" }
                        }
                        Label { visible: ReadingPane.suggestedBookings.length > 0; text: pane.tr("calendarSuggestions"); variant: "label" }
                        Repeater {
                            model: ReadingPane.suggestedBookings
                            SuggestionRow { kind: "booking" }
                        }
                        Spinner { visible: ReadingPane.suggestionsLoading }
                    }
                }

                // A mail that could not be read says so, with a way to ask again.
                EmptyState {
                    objectName: "paneDetailFailed"
                    Layout.fillWidth: true
                    visible: ReadingPane.detailFailed
                    iconName: "exclamation-triangle-fill"
                    title: pane.tr("detailFailed")
                    text: ReadingPane.detailError
                    actionText: pane.tr("retry")
                    actionIconName: "arrow-clockwise"
                    onActionTriggered: ReadingPane.retryDetail()
                }
                // The mail itself.
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 120
                    visible: ReadingPane.loadingBody || ReadingPane.bodyKind === "pending"
                    Column {
                        width: parent.width
                        spacing: Tokens.space.xs
                        Skeleton { width: parent.width * 0.9; height: 12 }
                        Skeleton { width: parent.width * 0.8; height: 12 }
                        Skeleton { width: parent.width * 0.6; height: 12 }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    visible: !ReadingPane.loadingBody && ReadingPane.bodyKind === "empty" && !ReadingPane.detailFailed
                    text: pane.tr("noBody")
                    font.italic: true
                    tone: "muted"
                }
                TextEdit {
                    objectName: "paneBodyText"
                    Layout.fillWidth: true
                    visible: (ReadingPane.bodyKind === "text" || (ReadingPane.bodyKind === "html" && frameLoader.frameFailed))
                             && !ReadingPane.loadingBody
                    text: visible ? ReadingPane.bodyText : ""
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: Tokens.type.bodyLarge
                    color: Tokens.colors.text
                    selectionColor: Tokens.colors.selection
                }
                Loader {
                    id: frameLoader
                    objectName: "paneFrameLoader"
                    Layout.fillWidth: true
                    // One view, made when the first HTML mail shows and kept afterwards.
                    active: ReadingPane.bodyKind === "html" || status === Loader.Ready
                    visible: ReadingPane.bodyKind === "html" && !ReadingPane.loadingBody && !frameFailed
                    Layout.preferredHeight: visible ? frameLoader.implicitHeight : 0
                    // An engine that cannot show the mail leaves it to the text view.
                    readonly property bool frameFailed: (frameLoader.item as MailFrameView)?.failed ?? false
                    sourceComponent: MailFrameView {
                        body: ReadingPane.bodyHtml
                    }
                }
                // Quoted parts or the conversation, one card each.
                Label {
                    Layout.fillWidth: true
                    visible: ReadingPane.bodyKind === "parts"
                    text: pane.tr("partsInThread").replace("{n}", ReadingPane.parts.length)
                    variant: "small"; tone: "muted"
                }
                Repeater {
                    id: cards
                    model: ReadingPane.bodyKind === "conversation" ? ReadingPane.conversation
                           : ReadingPane.bodyKind === "parts" ? ReadingPane.parts : []
                    Card {
                        id: card
                        required property var modelData
                        objectName: "paneCard_" + card.modelData.id
                        Layout.fillWidth: true
                        background: Rectangle {
                            radius: Tokens.radius.card
                            color: Tokens.colors.surface
                            border.width: ReadingPane.replyTargetId === card.modelData.id ? 2 : 1
                            border.color: ReadingPane.replyTargetId === card.modelData.id ? Tokens.colors.accent : Tokens.colors.border
                        }
                        TapHandler { onTapped: ReadingPane.chooseReplyTarget(card.modelData.id) }
                        ColumnLayout {
                            width: parent.width
                            spacing: Tokens.space.xs
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: Tokens.space.xs
                                Avatar { name: card.modelData.sender; size: 24 }
                                Label { text: card.modelData.sender; variant: "label" }
                                Label { visible: (card.modelData.address ?? "") !== ""; text: "<" + (card.modelData.address ?? "") + ">"; variant: "small"; tone: "muted"; Layout.fillWidth: true }
                                Item { Layout.fillWidth: (card.modelData.address ?? "") === "" }
                                Badge { visible: card.modelData.latest; text: qsTranslate("inbox", "latest"); tone: "accent"; compact: true }
                                Badge { visible: ReadingPane.replyTargetId === card.modelData.id; text: qsTranslate("inbox", "selectedForReply"); tone: "success"; compact: true }
                                Label { text: card.modelData.date ?? ""; variant: "small"; tone: "subtle" }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: card.modelData.text !== "" ? card.modelData.text : qsTranslate("inbox", "emptyFrameBody")
                                wrapMode: Text.Wrap
                                elide: Text.ElideNone
                                variant: "bodyLarge"
                                maximumLineCount: 400
                            }
                            Button {
                                objectName: "replyToCard"
                                visible: ReadingPane.replyTargetId === card.modelData.id
                                size: "small"; kind: "primary"; iconName: "stars"
                                text: qsTranslate("inbox", "generateForMessage")
                                onClicked: AIDraftPanel.openPanel({ mode: "ai", quickAction: "__auto__" })
                            }
                        }
                    }
                }
            }
        }

        // Reply suggestions.
        Rectangle {
            objectName: "replyBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            color: Tokens.colors.surface
            Divider { anchors { left: parent.left; right: parent.right; top: parent.top } }
            RowLayout {
                anchors { fill: parent; leftMargin: Tokens.space.md; rightMargin: Tokens.space.md }
                spacing: 6
                Column {
                    visible: ReadingPane.replyLevel < 2
                    Label { text: pane.tr("replySuggestions"); variant: "label" }
                    Label { text: pane.tr("replyHint"); variant: "caption"; tone: "subtle" }
                }
                Repeater {
                    model: ReadingPane.replyMaterialLoading ? 3 : 0
                    Skeleton { width: 72; height: 24; radius: 12 }
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    clip: true
                    visible: !ReadingPane.replyMaterialLoading
                    Repeater {
                        model: ReadingPane.replyEntries
                        Badge {
                            id: suggestionEntry
                            required property var modelData
                            objectName: "replyEntry_" + (suggestionEntry.modelData.action ?? suggestionEntry.modelData.kind)
                            readonly property bool iconOnly: ReadingPane.replyLevel >= suggestionEntry.modelData.iconFrom
                                                             && suggestionEntry.modelData.icon !== ""
                            readonly property string fullText: suggestionEntry.modelData.label
                                                               + (suggestionEntry.modelData.count > 0 ? " " + suggestionEntry.modelData.count : "")
                            text: iconOnly ? "" : fullText
                            iconName: suggestionEntry.modelData.icon
                            tone: suggestionEntry.modelData.tone
                            ToolTip.visible: iconOnly && entryHover.hovered
                            ToolTip.text: fullText
                            HoverHandler { id: entryHover; cursorShape: Qt.PointingHandCursor }
                            TapHandler { onTapped: pane.openReplyEntry(suggestionEntry.modelData, suggestionEntry) } // qmllint disable unqualified
                        }
                    }
                }
                IconButton {
                    objectName: "replyManual"
                    visible: ReadingPane.replyLevel < 1; iconName: "reply"; ToolTip.text: pane.tr("reply")
                    onClicked: AIDraftPanel.openPanel({ mode: "manual" })
                }
                IconButton { visible: ReadingPane.replyLevel < 1; iconName: "forward"; ToolTip.text: pane.tr("forward"); onClicked: ReadingPane.openForward() }
            }
        }
    }

    RelationshipDialog {}
    CalendarDayDialog {}

    function openReplyEntry(entry: var, anchor: Item) {
        switch (entry.kind) {
        case "auto": AIDraftPanel.openPanel({ mode: "ai", quickAction: "__auto__" }); break;
        case "notes": AIDraftPanel.openPanel({ mode: "notes" }); break;
        case "faq": replyFaqMenu.popup(anchor, 0, -replyFaqMenu.implicitHeight); break;
        case "knowledge": replyKnowledgeMenu.popup(anchor, 0, -replyKnowledgeMenu.implicitHeight); break;
        case "website": replyWebsiteMenu.popup(anchor, 0, -replyWebsiteMenu.implicitHeight); break;
        case "calendar": replyCalendarMenu.popup(anchor, 0, -replyCalendarMenu.implicitHeight); break;
        case "action":
            AIDraftPanel.openPanel(entry.action === "notes_reply" ? { mode: "notes" }
                                   : { mode: "ai", quickAction: entry.action, quickActionLabel: entry.label });
            break;
        }
    }

    Menu {
        id: replyFaqMenu
        Instantiator {
            model: pane.replySuggestions.faq ?? []
            delegate: MenuItem {
                required property var modelData
                text: modelData.question
                hint: modelData.percent + "%"
                onTriggered: AIDraftPanel.openPanel({ mode: "ai", faqId: modelData.id })
            }
            onObjectAdded: (index, object) => replyFaqMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => replyFaqMenu.removeItem(object)
        }
    }
    Menu {
        id: replyKnowledgeMenu
        Instantiator {
            model: pane.replySuggestions.knowledge ?? []
            delegate: MenuItem {
                required property var modelData
                text: modelData.title ?? ""
                hint: modelData.percent + "%"
                onTriggered: AIDraftPanel.openPanel({ mode: "ai", knowledgeId: modelData.id })
            }
            onObjectAdded: (index, object) => replyKnowledgeMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => replyKnowledgeMenu.removeItem(object)
        }
    }
    Menu {
        id: replyWebsiteMenu
        Instantiator {
            model: pane.replySuggestions.website ?? []
            delegate: MenuItem {
                required property var modelData
                text: modelData.page_title ?? ""
                hint: modelData.percent + "%"
                onTriggered: AIDraftPanel.openPanel({ mode: "ai", websiteId: modelData.id })
            }
            onObjectAdded: (index, object) => replyWebsiteMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => replyWebsiteMenu.removeItem(object)
        }
    }
    Menu {
        id: replyCalendarMenu
        MenuItem { text: AIDraftPanel.tr("calendar_generate"); iconName: "calendar-event"; onTriggered: AIDraftPanel.openPanel({ mode: "ai", calendar: true }) }
        MenuItem { objectName: "calendarViewDay"; text: AIDraftPanel.tr("calendar_view"); iconName: "calendar"; onTriggered: ReadingPane.openCalendarDay() }
    }

    component SuggestionRow: Rectangle {
        id: suggestion
        required property var modelData
        property string kind
        Layout.fillWidth: true
        implicitHeight: Math.max(Tokens.layout.row, lines.implicitHeight + Tokens.space.xs)
        radius: Tokens.radius.control
        color: rowHover.hovered ? Tokens.colors.surfaceAlt : "transparent"
        objectName: "suggestion_" + suggestion.modelData.id
        HoverHandler { id: rowHover }
        RowLayout {
            anchors { fill: parent; leftMargin: Tokens.space.xs; rightMargin: Tokens.space.xs }
            Column {
                id: lines
                Layout.fillWidth: true
                Label { width: parent.width; text: suggestion.modelData.text ?? suggestion.modelData.title ?? "" }
                Label {
                    width: parent.width; variant: "small"; tone: "muted"
                    text: suggestion.kind === "task" ? [suggestion.modelData.due, suggestion.modelData.priority].filter(s => s).join(" · ")
                        : suggestion.kind === "deal" ? [suggestion.modelData.value, suggestion.modelData.customer, suggestion.modelData.stage].filter(s => s).join(" · ")
                        : [suggestion.modelData.time, suggestion.modelData.location, suggestion.modelData.attendees].filter(s => s).join(" · ")
                }
            }
            IconButton {
                iconName: "check-lg"; size: "small"
                enabled: ReadingPane.suggestionBusyId === ""
                onClicked: suggestion.kind === "task" ? ReadingPane.acceptTask(suggestion.modelData.id)
                         : suggestion.kind === "deal" ? ReadingPane.acceptDeal(suggestion.modelData.id)
                         : ReadingPane.acceptBooking(suggestion.modelData.id)
            }
            IconButton {
                iconName: "x-lg"; size: "small"
                enabled: ReadingPane.suggestionBusyId === ""
                onClicked: suggestion.kind === "task" ? ReadingPane.rejectTask(suggestion.modelData.id)
                         : suggestion.kind === "deal" ? ReadingPane.rejectDeal(suggestion.modelData.id)
                         : ReadingPane.rejectBooking(suggestion.modelData.id)
            }
            Spinner { visible: ReadingPane.suggestionBusyId === suggestion.modelData.id }
        }
    }
}
