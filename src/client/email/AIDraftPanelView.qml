import QtQuick
import QtQuick.Layouts
import QtQuick.Dialogs
import Velko.Core
import Velko.Ui
import Velko.Frame
import Velko.Email

// The reply panel: a reply written by the service streams in, is reworked section by section
// or by hand, and is saved or sent. The original mail stays visible underneath.
Rectangle {
    id: panel
    objectName: "aiDraftPanel"
    color: Tokens.colors.surface

    readonly property string language: Language.language
    readonly property bool aiMode: AIDraftPanel.mode === "ai"
    readonly property bool notesMode: AIDraftPanel.mode === "notes"
    readonly property bool manualMode: AIDraftPanel.mode === "manual"
    readonly property bool showNotesField: panel.notesMode && !AIDraftPanel.generating && !AIDraftPanel.hasText
                                           && AIDraftPanel.analysis === "idle"
    readonly property bool showSteps: AIDraftPanel.analysis === "analyzing"
                                      || (AIDraftPanel.generating && !AIDraftPanel.hasText)
    readonly property bool showQuestions: AIDraftPanel.analysis === "clarifying"
    readonly property bool showError: AIDraftPanel.error !== "" && !AIDraftPanel.generating && !panel.showSteps
    readonly property bool showEditor: panel.manualMode || (AIDraftPanel.editMode && !AIDraftPanel.generating)
    readonly property bool showPreview: !panel.manualMode && !panel.showNotesField && !panel.showSteps
                                        && !panel.showQuestions && !panel.showEditor
                                        && (AIDraftPanel.hasText || AIDraftPanel.generating)
    readonly property var suggestions: AIDraftPanel.suggestions
    readonly property int level: AIDraftPanel.rowLevel
    function tr(key: string): string {
        panel.language;
        return AIDraftPanel.tr(key);
    }

    Shortcut { sequence: "Ctrl+Z"; enabled: panel.visible && !editor.activeFocus; onActivated: AIDraftPanel.undo() }
    Shortcut { sequence: "Ctrl+Shift+Z"; enabled: panel.visible && !editor.activeFocus; onActivated: AIDraftPanel.redo() }
    Shortcut { sequence: "Ctrl+Return"; enabled: panel.visible; onActivated: AIDraftPanel.send() }
    Shortcut { sequence: "Ctrl+Enter"; enabled: panel.visible; onActivated: AIDraftPanel.send() }
    Shortcut {
        sequence: "Ctrl+R"
        enabled: panel.visible && !AIDraftPanel.generating && !panel.manualMode
        onActivated: AIDraftPanel.generateAuto()
    }

    Keys.onEscapePressed: event => {
        if (AIDraftPanel.refineOpen) {
            AIDraftPanel.refineOpen = false;
        } else if (AIDraftPanel.selectedSection >= 0) {
            AIDraftPanel.selectSection(-1);
        } else {
            AIDraftPanel.close();
        }
        event.accepted = true;
    }

    FileDialog {
        id: filePicker
        fileMode: FileDialog.OpenFiles
        onAccepted: AIDraftPanel.uploads.uploadFiles(filePicker.selectedFiles)
    }

    Dialog {
        id: confirmDiscard
        objectName: "confirmDiscard"
        title: panel.tr("ask_delete_title")
        closeText: panel.tr("close")
        Label { text: panel.tr("ask_delete_body"); wrapMode: Text.Wrap; width: 320 }
        actions: [
            Button { text: panel.tr("cancel"); onClicked: confirmDiscard.close() },
            Button {
                objectName: "confirmDiscardButton"
                kind: "danger"; text: panel.tr("section_delete")
                onClicked: { confirmDiscard.close(); AIDraftPanel.discard(); }
            }
        ]
    }

    ColumnLayout {
        anchors { fill: parent; margins: Tokens.space.md }
        spacing: Tokens.space.sm

        // Header: title, writing style, reply language, close.
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            Icon { name: panel.manualMode ? "reply" : "stars"; color: Tokens.colors.accent }
            Label {
                text: panel.manualMode ? panel.tr("manual_title") : panel.tr("panel_title")
                variant: "subtitle"
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Button {
                id: styleButton
                objectName: "stylePicker"
                visible: !panel.manualMode
                size: "small"; kind: "ghost"; iconName: "sliders"; trailingIconName: "chevron-down"
                text: {
                    const list = AIDraftPanel.styles;
                    for (let i = 0; i < list.length; ++i)
                        if (list[i].id === AIDraftPanel.style)
                            return list[i].name;
                    return panel.tr("style_standard");
                }
                onClicked: styleMenu.popup(styleButton, 0, styleButton.height)
            }
            Button {
                id: languageButton
                objectName: "languagePicker"
                visible: !panel.manualMode
                size: "small"; kind: "ghost"; iconName: "translate"; trailingIconName: "chevron-down"
                text: panel.tr("lang_" + AIDraftPanel.replyLanguage)
                ToolTip.text: panel.tr("language_title")
                ToolTip.visible: languageHover.hovered
                HoverHandler { id: languageHover }
                onClicked: languageMenu.popup(languageButton, 0, languageButton.height)
            }
            IconButton {
                objectName: "closeReply"
                iconName: "x-lg"
                ToolTip.text: panel.tr("close")
                onClicked: AIDraftPanel.close()
            }
        }

        // Who the reply goes to.
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            Label { text: panel.tr("reply_to"); variant: "label"; tone: "muted" }
            Label {
                objectName: "recipientsLabel"
                text: AIDraftPanel.recipientsLabel
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Button {
                objectName: "replyAllToggle"
                visible: AIDraftPanel.canReplyAll
                size: "small"
                kind: AIDraftPanel.replyMode === "reply_all" ? "primary" : "secondary"
                iconName: AIDraftPanel.replyMode === "reply_all" ? "reply-all" : "reply"
                text: AIDraftPanel.replyMode === "reply_all" ? panel.tr("mode_reply_all") : panel.tr("mode_reply")
                onClicked: AIDraftPanel.replyMode = AIDraftPanel.replyMode === "reply_all" ? "reply" : "reply_all"
            }
            Button {
                size: "small"; kind: "ghost"; iconName: "person"
                text: panel.tr("relation")
                onClicked: ReadingPane.openRelationship(AIDraftPanel.senderAddress)
            }
        }
        Divider { Layout.fillWidth: true }

        Flickable {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: content
                width: body.width
                spacing: Tokens.space.sm

                // Notes mode: what the user wants to say.
                ColumnLayout {
                    visible: panel.showNotesField
                    Layout.fillWidth: true
                    spacing: Tokens.space.xs
                    TextArea {
                        id: notesField
                        objectName: "notesField"
                        Layout.fillWidth: true
                        label: panel.tr("notes_title")
                        placeholderText: panel.tr("notes_placeholder")
                        text: AIDraftPanel.notes
                        minimumHeight: 120
                        onTextChanged: if (text !== AIDraftPanel.notes) AIDraftPanel.notes = text
                    }
                    Button {
                        objectName: "generateFromNotes"
                        kind: "primary"; iconName: "magic"
                        text: panel.tr("notes_generate")
                        onClicked: AIDraftPanel.generateFromNotes()
                    }
                }

                GenerationStepsView {
                    visible: panel.showSteps
                    Layout.fillWidth: true
                    progress: AIDraftPanel.progress
                }

                ClarifyingQuestionsView {
                    visible: panel.showQuestions
                    Layout.fillWidth: true
                    questions: AIDraftPanel.questions
                }

                // A failed generation, with the way to try again.
                ColumnLayout {
                    visible: panel.showError
                    Layout.fillWidth: true
                    spacing: Tokens.space.xs
                    ErrorLine { objectName: "draftError"; text: AIDraftPanel.error; Layout.fillWidth: true }
                    Button {
                        objectName: "retryGeneration"
                        visible: AIDraftPanel.error === panel.tr("generate_failed")
                        size: "small"; iconName: "arrow-clockwise"
                        text: panel.tr("regenerate")
                        onClicked: AIDraftPanel.retry()
                    }
                }

                // The whole text as one field (edit and manual modes).
                TextArea {
                    id: editor
                    objectName: "draftEditor"
                    visible: panel.showEditor
                    Layout.fillWidth: true
                    minimumHeight: 200
                    label: panel.manualMode ? panel.tr("manual_title") : ""
                    placeholderText: panel.tr("manual_placeholder")
                    readOnly: AIDraftPanel.generating
                    // Hidden, it holds nothing: a long reply streaming into an unseen field
                    // would still be laid out at every update.
                    text: panel.showEditor ? AIDraftPanel.text : ""
                    onTextChanged: if (panel.showEditor && text !== AIDraftPanel.text) AIDraftPanel.typed(text)
                }

                // The preview: the reply as sections the user can pick and rework.
                ColumnLayout {
                    visible: panel.showPreview
                    Layout.fillWidth: true
                    spacing: Tokens.space.xs
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Tokens.space.xs
                        Label { text: panel.tr("ai_suggestion"); variant: "label"; tone: "muted"; Layout.fillWidth: true }
                        Repeater {
                            model: AIDraftPanel.tools
                            Badge {
                                required property string modelData
                                objectName: "toolBadge_" + modelData
                                compact: true
                                tone: modelData === "faq" ? "purple" : modelData === "calendar" ? "orange"
                                    : modelData === "knowledge" ? "teal" : modelData === "website" ? "rose" : "accent"
                                text: AIDraftPanel.tr("tool_" + modelData)
                            }
                        }
                    }
                    // While the reply streams in, only its last paragraph changes: laying the
                    // whole draft out again per token would stall long replies.
                    Repeater {
                        model: AIDraftPanel.liveBlocks
                        Label {
                            required property string paragraph
                            objectName: "streamingText"
                            text: paragraph
                            Layout.fillWidth: true
                            Layout.leftMargin: Tokens.space.xs
                            Layout.rightMargin: Tokens.space.xs
                            wrapMode: Text.Wrap
                            variant: "bodyLarge"
                        }
                    }
                    Repeater {
                        model: AIDraftPanel.generating ? [] : AIDraftPanel.sections
                        ColumnLayout {
                            id: section
                            required property string modelData
                            required property int index
                            readonly property bool selected: AIDraftPanel.selectedSection === section.index
                            readonly property bool working: AIDraftPanel.sectionEditor.busy
                                                            && AIDraftPanel.sectionEditor.activeSection === section.index
                            Layout.fillWidth: true
                            spacing: Tokens.space.xxs
                            Rectangle {
                                objectName: "section_" + section.index
                                Layout.fillWidth: true
                                implicitHeight: sectionText.implicitHeight + 2 * Tokens.space.xs
                                radius: Tokens.radius.control
                                color: section.selected ? Tokens.colors.accentSoft
                                     : sectionHover.hovered ? Tokens.colors.surfaceAlt : "transparent"
                                border.width: section.selected ? 1 : 0
                                border.color: Tokens.colors.accent
                                HoverHandler { id: sectionHover; cursorShape: Qt.PointingHandCursor }
                                TapHandler { onTapped: AIDraftPanel.selectSection(section.index) }
                                Label {
                                    id: sectionText
                                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: Tokens.space.xs }
                                    text: section.modelData
                                    wrapMode: Text.Wrap
                                    variant: "bodyLarge"
                                    opacity: section.working ? 0.7 : 1
                                }
                            }
                            // The selected section's tools, right under it.
                            RowLayout {
                                objectName: "sectionTools"
                                visible: section.selected
                                Layout.fillWidth: true
                                spacing: Tokens.space.xs
                                Button {
                                    objectName: "sectionRegenerate"
                                    size: "small"; iconName: "arrow-repeat"
                                    enabled: !AIDraftPanel.sectionEditor.busy
                                    text: section.working && !AIDraftPanel.refineOpen ? AIDraftPanel.tr("section_regenerating")
                                                                                       : AIDraftPanel.tr("section_regenerate")
                                    onClicked: AIDraftPanel.regenerateSection()
                                }
                                Button {
                                    objectName: "sectionDelete"
                                    visible: AIDraftPanel.sections.length > 1
                                    size: "small"; iconName: "trash"
                                    enabled: !AIDraftPanel.sectionEditor.busy
                                    text: AIDraftPanel.tr("section_delete")
                                    onClicked: AIDraftPanel.deleteSection()
                                }
                                Button {
                                    objectName: "sectionRefine"
                                    size: "small"; iconName: "magic"
                                    enabled: !AIDraftPanel.sectionEditor.busy
                                    checkable: true
                                    checked: AIDraftPanel.refineOpen
                                    text: section.working && AIDraftPanel.refineOpen ? AIDraftPanel.tr("section_refining")
                                                                                      : AIDraftPanel.tr("section_refine")
                                    onClicked: AIDraftPanel.refineOpen = !AIDraftPanel.refineOpen
                                }
                                Item { Layout.fillWidth: true }
                            }
                            RowLayout {
                                visible: section.selected && AIDraftPanel.refineOpen
                                Layout.fillWidth: true
                                spacing: Tokens.space.xs
                                TextField {
                                    id: refineInput
                                    objectName: "refineInput"
                                    Layout.fillWidth: true
                                    placeholderText: AIDraftPanel.tr("refine_placeholder")
                                    enabled: !AIDraftPanel.sectionEditor.busy
                                    onVisibleChanged: if (visible) refineInput.forceActiveFocus()
                                    onAccepted: AIDraftPanel.refineSection(refineInput.text)
                                    Keys.onEscapePressed: event => { AIDraftPanel.refineOpen = false; event.accepted = true; }
                                }
                                IconButton {
                                    iconName: "send"
                                    enabled: refineInput.text.trim() !== "" && !AIDraftPanel.sectionEditor.busy
                                    onClicked: AIDraftPanel.refineSection(refineInput.text)
                                }
                            }
                        }
                    }
                    // A stream that broke off: the text is what arrived.
                    RowLayout {
                        objectName: "interruptedNotice"
                        visible: AIDraftPanel.interrupted && !AIDraftPanel.generating
                        Layout.fillWidth: true
                        spacing: Tokens.space.xs
                        ErrorLine { text: panel.tr("interrupted"); tone: "warning"; Layout.fillWidth: true }
                        Button { size: "small"; iconName: "arrow-clockwise"; text: panel.tr("retry"); onClicked: AIDraftPanel.retry() }
                    }
                    Button {
                        visible: panel.notesMode && !AIDraftPanel.generating
                        size: "small"; kind: "ghost"; iconName: "pencil"
                        text: panel.tr("notes_edit")
                        onClicked: AIDraftPanel.editNotes()
                    }
                }

                // "Prøv et andet svar": other ways to write the reply.
                ColumnLayout {
                    id: suggestionRow
                    objectName: "suggestionRow"
                    visible: panel.aiMode && !panel.showQuestions
                    Layout.fillWidth: true
                    spacing: Tokens.space.xxs
                    onWidthChanged: AIDraftPanel.setRowWidth(width)
                    Component.onCompleted: AIDraftPanel.setRowWidth(width)
                    Label { text: panel.tr("try_another"); variant: "small"; tone: "muted" }
                    Label {
                        visible: panel.suggestions.loading ?? false
                        text: panel.tr("loading_suggestions")
                        variant: "small"; tone: "subtle"
                    }
                    Flow {
                        visible: !(panel.suggestions.loading ?? false)
                        Layout.fillWidth: true
                        spacing: 6
                        SuggestionButton {
                            objectName: "suggestAuto"
                            iconName: "stars"; label: panel.tr("ai_auto"); iconOnly: panel.level >= 3
                            onClicked: AIDraftPanel.suggestAuto()
                        }
                        SuggestionButton {
                            id: faqButton
                            objectName: "suggestFaq"
                            visible: (panel.suggestions.faq ?? []).length > 0
                            iconName: "book"; label: panel.tr("faq_suggestions"); iconOnly: panel.level >= 2
                            onClicked: faqMenu.popup(faqButton, 0, faqButton.height)
                        }
                        SuggestionButton {
                            id: calendarButton
                            objectName: "suggestCalendar"
                            visible: panel.suggestions.calendar ?? false
                            iconName: "calendar"; label: panel.tr("calendar"); iconOnly: panel.level >= 2
                            onClicked: calendarMenu.popup(calendarButton, 0, calendarButton.height)
                        }
                        SuggestionButton {
                            id: knowledgeButton
                            objectName: "suggestKnowledge"
                            visible: (panel.suggestions.knowledge ?? []).length > 0
                            iconName: "book"; label: panel.tr("knowledge"); iconOnly: panel.level >= 2
                            onClicked: knowledgeMenu.popup(knowledgeButton, 0, knowledgeButton.height)
                        }
                        SuggestionButton {
                            id: websiteButton
                            objectName: "suggestWebsite"
                            visible: (panel.suggestions.website ?? []).length > 0
                            iconName: "globe"; label: panel.tr("website"); iconOnly: panel.level >= 2
                            onClicked: websiteMenu.popup(websiteButton, 0, websiteButton.height)
                        }
                        Repeater {
                            model: panel.suggestions.actions ?? []
                            SuggestionButton {
                                required property var modelData
                                objectName: "suggestAction_" + modelData.action
                                iconName: "chat-left-text"; label: modelData.label; iconOnly: AIDraftPanel.rowLevel >= 1
                                onClicked: AIDraftPanel.runQuickAction(modelData.action, modelData.label)
                            }
                        }
                        SuggestionButton {
                            objectName: "suggestNotes"
                            iconName: "pencil-square"; label: panel.tr("custom_notes"); iconOnly: panel.level >= 3
                            onClicked: AIDraftPanel.switchToNotes()
                        }
                    }
                }
            }
        }

        // Attachments of the reply.
        Flow {
            objectName: "replyAttachments"
            visible: AIDraftPanel.uploads.count > 0
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            Repeater {
                model: AIDraftPanel.uploads
                Rectangle {
                    id: chip
                    required property string id
                    required property string filename
                    required property double size
                    required property bool uploading
                    implicitWidth: chipRow.implicitWidth + 2 * Tokens.space.xs
                    implicitHeight: Tokens.layout.controlSmall
                    radius: height / 2
                    color: Tokens.colors.surfaceAlt
                    border.color: Tokens.colors.border
                    RowLayout {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: Tokens.space.xxs
                        Icon { name: "paperclip"; size: 14 }
                        Label { text: chip.filename; variant: "small" }
                        Label { text: Math.max(1, Math.round(chip.size / 1024)) + " KB"; variant: "small"; tone: "muted" }
                        Spinner { visible: chip.uploading; size: 12 }
                        IconButton {
                            visible: !chip.uploading
                            size: "small"; iconName: "x-lg"
                            onClicked: AIDraftPanel.uploads.remove(chip.id)
                        }
                    }
                }
            }
        }

        ErrorLine {
            objectName: "saveError"
            visible: AIDraftPanel.saveError !== ""
            text: AIDraftPanel.saveError
            Layout.fillWidth: true
        }

        // Actions.
        RowLayout {
            Layout.fillWidth: true
            spacing: Tokens.space.xs
            IconButton {
                objectName: "attachFiles"
                iconName: "paperclip"
                ToolTip.text: panel.tr("attach")
                onClicked: filePicker.open()
            }
            IconButton {
                objectName: "undoDraft"
                visible: !panel.manualMode
                iconName: "arrow-counterclockwise"
                enabled: AIDraftPanel.history.canUndo && !AIDraftPanel.busy
                ToolTip.text: panel.tr("undo")
                onClicked: AIDraftPanel.undo()
            }
            IconButton {
                objectName: "redoDraft"
                visible: !panel.manualMode
                iconName: "arrow-clockwise"
                enabled: AIDraftPanel.history.canRedo && !AIDraftPanel.busy
                ToolTip.text: panel.tr("redo")
                onClicked: AIDraftPanel.redo()
            }
            Button {
                objectName: "editToggle"
                visible: !panel.manualMode && AIDraftPanel.hasText
                size: "small"; kind: AIDraftPanel.editMode ? "primary" : "ghost"; iconName: "pencil"
                enabled: !AIDraftPanel.generating
                text: panel.tr("edit")
                onClicked: AIDraftPanel.editMode = !AIDraftPanel.editMode
            }
            Label {
                visible: panel.width > 560
                text: panel.tr("shortcut_send") + "   " + panel.tr("shortcut_regenerate")
                variant: "small"; tone: "subtle"
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Item { visible: panel.width <= 560; Layout.fillWidth: true }
            IconButton {
                objectName: "discardDraft"
                visible: !panel.manualMode
                iconName: "trash"
                enabled: !AIDraftPanel.generating && !AIDraftPanel.busy
                ToolTip.text: panel.tr("delete_draft")
                onClicked: AIDraftPanel.textEdited ? confirmDiscard.open() : AIDraftPanel.discard()
            }
            Button {
                objectName: "saveDraft"
                size: "small"
                enabled: AIDraftPanel.hasText && !AIDraftPanel.busy
                text: panel.tr("save")
                onClicked: AIDraftPanel.save()
            }
            Button {
                objectName: "sendDraft"
                size: "small"; kind: "primary"; iconName: "send"
                enabled: AIDraftPanel.canSend
                loading: AIDraftPanel.busy && !AIDraftPanel.generating
                text: AIDraftPanel.uploads.uploading ? panel.tr("waiting_uploads") : panel.tr("send")
                onClicked: AIDraftPanel.send()
            }
        }
    }

    Menu {
        id: styleMenu
        objectName: "styleMenu"
        Instantiator {
            model: AIDraftPanel.styles
            delegate: MenuItem {
                required property var modelData
                text: modelData.name
                hint: modelData.group === "global" ? panel.tr("styles_global")
                    : modelData.group === "personal" ? panel.tr("styles_personal") : ""
                checkable: true
                checked: AIDraftPanel.style === modelData.id
                onTriggered: AIDraftPanel.style = modelData.id
            }
            onObjectAdded: (index, object) => styleMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => styleMenu.removeItem(object)
        }
        MenuSeparator { visible: !AIDraftPanel.hasPersonalStyles }
        MenuItem {
            visible: !AIDraftPanel.hasPersonalStyles
            height: visible ? implicitHeight : 0
            text: "+ " + panel.tr("learn_style")
            onTriggered: AIDraftPanel.learnStyle()
        }
    }

    Menu {
        id: languageMenu
        objectName: "replyLanguageMenu"
        Instantiator {
            model: AIDraftPanel.replyLanguages
            delegate: MenuItem {
                required property var modelData
                text: modelData.label
                checkable: true
                checked: AIDraftPanel.replyLanguage === modelData.code
                onTriggered: AIDraftPanel.replyLanguage = modelData.code
            }
            onObjectAdded: (index, object) => languageMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => languageMenu.removeItem(object)
        }
    }

    Menu {
        id: faqMenu
        Instantiator {
            model: panel.suggestions.faq ?? []
            delegate: MenuItem {
                required property var modelData
                text: modelData.question
                hint: modelData.percent + "%"
                checkable: true
                checked: modelData.chosen
                ToolTip.text: modelData.short
                onTriggered: AIDraftPanel.chooseFaq(modelData.id)
            }
            onObjectAdded: (index, object) => faqMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => faqMenu.removeItem(object)
        }
    }

    Menu {
        id: knowledgeMenu
        Instantiator {
            model: panel.suggestions.knowledge ?? []
            delegate: MenuItem {
                required property var modelData
                text: modelData.title ?? ""
                hint: modelData.percent + "%"
                checkable: true
                checked: modelData.chosen
                onTriggered: AIDraftPanel.chooseKnowledge(modelData.id)
            }
            onObjectAdded: (index, object) => knowledgeMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => knowledgeMenu.removeItem(object)
        }
    }

    Menu {
        id: websiteMenu
        Instantiator {
            model: panel.suggestions.website ?? []
            delegate: MenuItem {
                required property var modelData
                text: modelData.page_title ?? ""
                hint: modelData.percent + "%"
                checkable: true
                checked: modelData.chosen
                onTriggered: AIDraftPanel.chooseWebsite(modelData.id)
            }
            onObjectAdded: (index, object) => websiteMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => websiteMenu.removeItem(object)
        }
    }

    Menu {
        id: calendarMenu
        MenuItem { text: panel.tr("calendar_generate"); iconName: "calendar-event"; onTriggered: AIDraftPanel.generateCalendar() }
        MenuItem { text: panel.tr("calendar_view"); iconName: "calendar"; onTriggered: ReadingPane.openCalendarDay() }
    }

    component SuggestionButton: Button {
        property string label
        property bool iconOnly: false
        size: "small"
        text: iconOnly ? "" : label
        ToolTip.text: label
        ToolTip.visible: iconOnly && hovered
    }
}
