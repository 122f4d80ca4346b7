/*
 * Drives the reply panel beside the e-mail shown in the reading pane: it opens and closes against
 * the pane's current mail, keeps each mail's unfinished reply for later, and routes typing, undo
 * and section edits into one DraftHistory. The text shown comes from the first active source: the
 * streamed text while generating, the section editor's live text while it works, otherwise the
 * history. The constructor wires settings, addressees, uploads, questions, pending sends and the
 * pane, so most changes reach the screen as stateChanged or textChanged. Kept replies are stored
 * per e-mail id, at most 50, and the least recently kept one is dropped first.
 */
#include "aidraftpanel.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "api.h"
#include "apiclient.h"
#include "i18n/dictionaries.h"
#include "draftsections.h"
#include "pendingsends.h"
#include "readingpane.h"
#include "replypanelrules.h"
#include "router.h"

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDraftPanel, "velko.email.draftpanel")

namespace velko {

namespace {

constexpr int MaxKeptDrafts = 50;

} // namespace

// What the panel keeps of an e-mail it showed: the text with its history and how far the
// reply had come.
struct AIDraftPanel::Kept
{
    draft::DraftHistory::Saved history;
    QString mode;
    QString notes;
    bool notesGenerated = false;
    QString draftId;
    QString generatedText;
    QString generatedMode;
    QStringList tools;
    bool interrupted = false;
    // Taken from a rising counter in keepCurrent. The smallest value is evicted first.
    qint64 order = 0;
};

AIDraftPanel::AIDraftPanel(AIDraftPanelDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_settings(m_deps.api, [this](const QString &key) { return tr(key); })
{
    connect(&m_settings, &ReplySettings::stylesChanged, this, &AIDraftPanel::stylesChanged);
    connect(&m_settings, &ReplySettings::replyLanguageChanged, this, &AIDraftPanel::replyLanguageChanged);
    // Automatic generation needs loaded settings, so loading finishing is one of its triggers.
    connect(&m_settings, &ReplySettings::loaded, this, &AIDraftPanel::maybeAutoGenerate);
    connect(&m_addressees, &ReplyAddressees::changed, this, &AIDraftPanel::recipientsChanged);
    m_uploads = new draft::UploadList(*m_deps.api, this);
    // The section editor shares m_history, so its edits land in the same undo history as typing.
    m_sections = new draft::SectionEditor(*m_deps.api, m_history, this);
    m_progress.setLanguage(language());
    m_questions.setLanguage(language());
    connect(&m_history, &draft::DraftHistory::textChanged, this, &AIDraftPanel::textChanged);
    connect(&m_history, &draft::DraftHistory::stateChanged, this, &AIDraftPanel::stateChanged);
    connect(m_sections, &draft::SectionEditor::liveTextChanged, this, &AIDraftPanel::textChanged);
    // Both signals are needed, because busy switches the source that text() reads from.
    connect(m_sections, &draft::SectionEditor::busyChanged, this, [this] {
        Q_EMIT stateChanged();
        Q_EMIT textChanged();
    });
    // A successful section change may shift section indexes, so the selection is dropped.
    connect(m_sections, &draft::SectionEditor::finished, this, [this](bool changed) {
        if (changed)
            selectSection(-1);
    });
    connect(m_uploads, &draft::UploadList::failed, this, [this](const QString &message) { setError(message); });
    connect(m_uploads, &draft::UploadList::uploadingChanged, this, &AIDraftPanel::stateChanged);
    connect(&m_questions, &draft::ClarifyingQuestions::completed, this, [this] { continueAfterQuestions(); });
    connect(&m_questions, &draft::ClarifyingQuestions::skipped, this, [this] { continueAfterQuestions(); });
    if (m_deps.sends) {
        connect(m_deps.sends, &PendingSends::pendingChanged, this, [this](const QString &emailId) {
            if (emailId == m_emailId)
                Q_EMIT stateChanged();
        });
        // The reply went out: what was kept of it has served its purpose.
        connect(m_deps.sends, &PendingSends::sent, this, [this](const QString &emailId) { m_kept.remove(emailId); });
        // "Fortryd" brings the reply back where the user left it.
        connect(m_deps.sends, &PendingSends::undone, this, [this](const QString &emailId) {
            // Reopens only if the undone reply's mail is still shown and the panel is closed.
            // openPanel without options restores what was kept for that mail.
            if (m_deps.pane && m_deps.pane->current() && m_deps.pane->current()->id == emailId && !m_open)
                openPanel({});
        });
    }
    if (m_deps.pane) {
        connect(m_deps.pane, &ReadingPane::emailChanged, this, &AIDraftPanel::emailChanged);
        connect(m_deps.pane, &ReadingPane::bodyChanged, this, &AIDraftPanel::refreshRecipients);
        connect(m_deps.pane, &ReadingPane::replyMaterialChanged, this, &AIDraftPanel::suggestionsChanged);
        connect(m_deps.pane, &ReadingPane::modeChanged, this, [this] {
            if (m_open && m_deps.pane->mode() != u"reply"_s)
                close();
        });
    }
}

AIDraftPanel::~AIDraftPanel()
{
    // Aborts any stream still running, so it does not outlive the panel.
    abortGeneration();
}

QString AIDraftPanel::language() const
{
    // Without a language provider, the panel uses "da".
    return m_deps.language ? m_deps.language() : u"da"_s;
}

QString AIDraftPanel::tr(const QString &key) const
{
    QString out = i18n::DictionarySet::builtIn().text(u"draft"_s, key, language());
    // For example, "{mod}Z" becomes "⌘Z" with Mac shortcuts and "Ctrl+Z" otherwise.
    if (out.contains(u"{mod}"_s))
        out.replace(u"{mod}"_s, m_deps.macShortcuts ? u"⌘"_s : u"Ctrl+"_s);
    return out;
}

// ---- What the panel shows -----------------------------------------------------------------

QString AIDraftPanel::text() const
{
    if (m_generating)
        return m_liveText;
    if (m_sections->busy())
        return m_sections->liveText();
    return m_history.text();
}

QStringList AIDraftPanel::sections() const
{
    // Computed from the shown text on each call, so section indexes follow the live text.
    return draft::splitSections(text());
}

bool AIDraftPanel::busy() const
{
    // Clarifying questions do not count as busy; only the analysis request itself does.
    return m_generating || m_sections->busy() || m_creating || m_analysis == u"analyzing"_s;
}

bool AIDraftPanel::canSend() const
{
    // A send still pending for this mail blocks a second send.
    return m_open && hasText() && !m_generating && !m_sections->busy() && !m_creating && !m_uploads->isUploading()
           && !(m_deps.sends && m_deps.sends->isPending(m_emailId));
}

bool AIDraftPanel::textEdited() const
{
    // Edited means there is visible text and it differs from the last generated or loaded text.
    const QString shown = m_history.text();
    return !shown.trimmed().isEmpty() && shown != m_generatedText;
}

void AIDraftPanel::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT stateChanged();
}

void AIDraftPanel::setMode(const QString &mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void AIDraftPanel::setEditMode(bool on)
{
    if (on == m_editMode)
        return;
    m_editMode = on;
    // Leaving edit mode folds any typed edit still waiting into the history.
    if (!on)
        m_history.commitPendingEdit();
    Q_EMIT stateChanged();
}

void AIDraftPanel::setNotes(const QString &notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    Q_EMIT notesChanged();
}

void AIDraftPanel::setRowWidth(qreal width)
{
    // Signals only when the width crosses into another level, not on every pixel.
    const int level = draft::suggestionRowLevel(width);
    if (level == m_rowLevel)
        return;
    m_rowLevel = level;
    Q_EMIT rowLevelChanged();
}

// ---- Opening, closing and the e-mail behind the panel ---------------------------------------

void AIDraftPanel::openPanel(const QVariantMap &options)
{
    if (!m_deps.pane || !m_deps.pane->current())
        return;
    const QString emailId = m_deps.pane->current()->id;
    // Moving the open panel to another mail first keeps the reply of the one it leaves.
    if (m_open && emailId != m_emailId)
        keepCurrent();
    // Reopening after close() is not the same mail here, because m_open is false; that path
    // restores the kept reply and clears the uploads.
    const bool sameMail = m_open && emailId == m_emailId;
    m_emailId = emailId;
    m_open = true;
    m_saveError.clear();
    refreshRecipients();
    if (!sameMail) {
        m_addressees.resetMode();
        m_uploads->clear();
    }
    const QString draftText = options.value(u"draftText"_s).toString();
    const QString draftId = mail::idText(options, u"draftId"_s);
    const QString requestedMode = options.value(u"mode"_s).toString();
    // A handed-in suggestion id means the panel generates for that suggestion instead of
    // automatically.
    const bool handedIn = !options.value(u"faqId"_s).toString().isEmpty()
                          || !options.value(u"knowledgeId"_s).toString().isEmpty()
                          || !options.value(u"websiteId"_s).toString().isEmpty();
    if (!sameMail) {
        // Restores the kept reply, unless draft text is handed in, in which case that text starts
        // a fresh history.
        restoreOrReset(draftText);
        if (!draftId.isEmpty())
            m_draftId = draftId;
    } else if (!draftText.isEmpty() && draftText != m_history.text()) {
        // An earlier draft opened over the text the panel shows: the text stays one undo away.
        m_history.push(draftText, u"load_draft"_s);
        m_generatedText = draftText;
        m_draftId = draftId;
    }
    // An explicit mode wins; otherwise a new mail without a mode gets AI mode.
    if (!requestedMode.isEmpty())
        setMode(requestedMode);
    else if (!sameMail && m_mode.isEmpty())
        setMode(u"ai"_s);
    m_chosenFaq.clear();
    m_chosenKnowledge.clear();
    m_chosenWebsite.clear();
    m_autoAction = options.value(u"quickAction"_s).toString();
    m_autoLabel = options.value(u"quickActionLabel"_s).toString();
    // A first draft is written by itself only for a fresh reply in AI mode.
    m_autoAllowed = !handedIn && m_mode == u"ai"_s && m_history.text().trimmed().isEmpty() && draftText.isEmpty()
                    && !options.value(u"calendar"_s).toBool() && !m_generating;
    m_deps.pane->showReply();
    Q_EMIT openChanged();
    Q_EMIT stateChanged();
    Q_EMIT suggestionsChanged();
    // Loading the settings can emit loaded, which calls maybeAutoGenerate once m_autoAllowed is
    // set above.
    m_settings.load();

    // Only one suggestion is run: FAQ first, then knowledge, then website.
    if (handedIn) {
        setMode(u"ai"_s);
        if (const QString id = options.value(u"faqId"_s).toString(); !id.isEmpty())
            chooseFaq(id);
        else if (const QString kid = options.value(u"knowledgeId"_s).toString(); !kid.isEmpty())
            chooseKnowledge(kid);
        else
            chooseWebsite(options.value(u"websiteId"_s).toString());
    } else if (options.value(u"calendar"_s).toBool()) {
        generateCalendar();
    } else {
        maybeAutoGenerate();
    }
}

void AIDraftPanel::openPendingDraft()
{
    if (!m_deps.pane || !m_deps.pane->current() || !m_deps.pane->pendingDraft())
        return;
    // Copied because the pane's pending draft may change during the await.
    const QVariantMap pending = *m_deps.pane->pendingDraft();
    QCoro::connect(loadPendingDraft(m_deps.pane->current()->id, mail::idText(pending, u"id"_s),
                                    pending.value(u"text"_s).toString()),
                   this, [] {});
}

QCoro::Task<> AIDraftPanel::loadPendingDraft(QString emailId, QString draftId, QString pendingText)
{
    const QPointer<AIDraftPanel> self(this);
    QString shown = pendingText;
    if (!draftId.isEmpty()) {
        const ApiResult answer = co_await m_deps.api->getDraft(draftId);
        if (!self)
            co_return;
        if (answer.ok) {
            const QJsonObject d = answer.data.toObject();
            const QString reply = d.value("reply_text"_L1).toString();
            // Prefers reply_text, then draft_text, then the pending text. A failed fetch keeps the
            // pending text.
            shown = !reply.isEmpty() ? reply : !d.value("draft_text"_L1).toString().isEmpty() ? d.value("draft_text"_L1).toString() : pendingText;
        }
    }
    // If the pane moved to another mail during the fetch, the draft is not opened.
    if (!m_deps.pane || !m_deps.pane->current() || m_deps.pane->current()->id != emailId)
        co_return;
    QVariantMap options{{u"draftText"_s, shown}, {u"draftId"_s, draftId}};
    // AI mode is forced only when the panel opens fresh for this mail; an open panel keeps its
    // mode.
    if (!m_open || m_emailId != emailId)
        options.insert(u"mode"_s, u"ai"_s);
    openPanel(options);
}

void AIDraftPanel::close()
{
    if (!m_open)
        return;
    // Aborts before keeping, so the kept reply holds only committed history and never live stream
    // text.
    abortGeneration();
    keepCurrent();
    m_open = false;
    m_editMode = false;
    m_selected = -1;
    m_analysis = u"idle"_s;
    // Makes a running analysis drop its answer.
    ++m_analysisId;
    m_chosenFaq.clear();
    m_chosenKnowledge.clear();
    m_chosenWebsite.clear();
    // The mode was already saved by keepCurrent, so resetting it here loses nothing.
    setMode(u"ai"_s);
    Q_EMIT openChanged();
    Q_EMIT stateChanged();
    if (m_deps.pane)
        m_deps.pane->finishReply(false);
}

void AIDraftPanel::forgetAccount()
{
    // close() keeps the reply first; clearing m_kept afterwards discards that too.
    close();
    m_kept.clear();
    m_emailId.clear();
    m_history.reset(QString());
    m_notes.clear();
    m_notesGenerated = false;
    m_draftId.clear();
    m_generatedText.clear();
    m_tools.clear();
    m_uploads->clear();
    m_settings.forget();
    Q_EMIT notesChanged();
    Q_EMIT stateChanged();
}

void AIDraftPanel::keepCurrent()
{
    if (m_emailId.isEmpty())
        return;
    // No text, no notes and at most one snapshot leave nothing to keep, so any older entry is
    // removed too. More snapshots mean an undo history worth keeping.
    if (m_history.text().trimmed().isEmpty() && m_notes.trimmed().isEmpty() && m_history.snapshots().size() <= 1) {
        m_kept.remove(m_emailId);
        return;
    }
    auto kept = std::make_shared<Kept>();
    kept->history = m_history.save();
    kept->mode = m_mode;
    kept->notes = m_notes;
    kept->notesGenerated = m_notesGenerated;
    kept->draftId = m_draftId;
    kept->generatedText = m_generatedText;
    kept->generatedMode = m_generatedMode;
    kept->tools = m_tools;
    kept->interrupted = m_interrupted;
    // This static counter is shared by every panel and rises with each call.
    static qint64 order = 0;
    kept->order = ++order;
    m_kept.insert(m_emailId, kept);
    // Re-keeping a mail replaces its entry and does not grow the map. The 51st distinct entry
    // evicts the one with the smallest order, found by a linear scan.
    if (m_kept.size() > MaxKeptDrafts) {
        auto oldest = m_kept.begin();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if ((*it)->order < (*oldest)->order)
                oldest = it;
        }
        m_kept.erase(oldest);
    }
}

void AIDraftPanel::restoreOrReset(const QString &initialText)
{
    abortGeneration();
    m_generating = false;
    m_liveText.clear();
    m_liveBlocks.clear();
    m_error.clear();
    m_notice.clear();
    m_progress.reset();
    m_analysis = u"idle"_s;
    ++m_analysisId;
    m_questions.setQuestions({});
    m_selected = -1;
    m_editMode = false;
    const auto it = m_kept.constFind(m_emailId);
    // A handed-in text takes precedence over the kept reply, whose entry stays until it is next
    // overwritten or removed.
    if (it != m_kept.cend() && initialText.isEmpty()) {
        const Kept &kept = **it;
        m_history.restore(kept.history);
        // A kept reply without a mode opens in AI mode.
        m_mode = kept.mode.isEmpty() ? u"ai"_s : kept.mode;
        m_notes = kept.notes;
        m_notesGenerated = kept.notesGenerated;
        m_draftId = kept.draftId;
        m_generatedText = kept.generatedText;
        m_generatedMode = kept.generatedMode;
        m_tools = kept.tools;
        m_interrupted = kept.interrupted;
    } else {
        m_history.reset(initialText);
        m_mode = u"ai"_s;
        m_notes.clear();
        m_notesGenerated = false;
        m_draftId.clear();
        m_generatedText = initialText;
        m_generatedMode.clear();
        m_tools.clear();
        m_interrupted = false;
        // The tool flags of the pending draft are read only when its text was handed in.
        if (m_deps.pane && m_deps.pane->pendingDraft() && !initialText.isEmpty()) {
            const QVariantMap pending = *m_deps.pane->pendingDraft();
            for (const QString &tool : {u"faq"_s, u"calendar"_s, u"knowledge"_s, u"website"_s}) {
                if (pending.value(tool).toBool())
                    m_tools.append(tool);
            }
        }
    }
    // All of these are emitted, because any of them may have changed.
    Q_EMIT modeChanged();
    Q_EMIT notesChanged();
    Q_EMIT selectionChanged();
    Q_EMIT textChanged();
    Q_EMIT stateChanged();
}

void AIDraftPanel::emailChanged()
{
    if (!m_open || !m_deps.pane)
        return;
    const auto &current = m_deps.pane->current();
    // The same mail leaves the panel as it is.
    if (!current || current->id == m_emailId)
        return;
    // Another mail: this one's reply is kept, the panel starts over for the new one.
    keepCurrent();
    m_emailId = current->id;
    // Uploads belong to the mail being left. They are cleared here and are not part of what is
    // kept.
    m_uploads->clear();
    m_chosenFaq.clear();
    m_chosenKnowledge.clear();
    m_chosenWebsite.clear();
    restoreOrReset(QString());
    refreshRecipients();
    m_addressees.resetMode();
    // Automatic generation is allowed again only for an empty reply in AI mode.
    m_autoAllowed = m_mode == u"ai"_s && m_history.text().trimmed().isEmpty();
    Q_EMIT openChanged();
    Q_EMIT recipientsChanged();
    maybeAutoGenerate();
}

void AIDraftPanel::refreshRecipients()
{
    if (!m_deps.pane)
        return;
    const ReadingPane::ReplyContext context = m_deps.pane->replyContext();
    // The third argument joins the mail id and the target sender with '|', as in "<id>|<sender>".
    m_addressees.refresh(context.message, context.ownAddress, context.emailId + u'|' + context.targetSender);
}

QString AIDraftPanel::recipientsLabel() const
{
    QString fallback;
    if (m_deps.pane) {
        const ReadingPane::ReplyContext context = m_deps.pane->replyContext();
        // The label falls back to the target sender, then to the opened mail's sender.
        fallback = !context.targetSender.isEmpty() ? context.targetSender : context.openedSender;
    }
    return m_addressees.label(fallback);
}

QString AIDraftPanel::senderAddress() const
{
    if (!m_deps.pane)
        return {};
    const ReadingPane::ReplyContext context = m_deps.pane->replyContext();
    return !context.message.fromEmail.isEmpty() ? context.message.fromEmail : context.openedSender;
}

QString AIDraftPanel::targetId() const
{
    if (!m_deps.pane)
        return m_emailId;
    const QString id = m_deps.pane->replyContext().emailId;
    // The reply context's mail id wins; the panel's own mail id is used only when that is empty.
    return id.isEmpty() ? m_emailId : id;
}

// ---- Styles, profile and reply language ------------------------------------------------------

void AIDraftPanel::setStyle(const QString &style)
{
    // Regenerates only when setStyle reports a change.
    if (m_settings.setStyle(style))
        regenerateAfterChoice();
}

void AIDraftPanel::setReplyLanguage(const QString &language)
{
    // A language change rewrites existing text only when no generation is running; an empty panel
    // just keeps the new language.
    if (m_settings.setReplyLanguage(language) && hasText() && !m_generating)
        regenerateAfterChoice();
}

void AIDraftPanel::regenerateAfterChoice()
{
    if (!m_open)
        return;
    // The text written so far stays in the history: one undo brings it back.
    if (m_mode == u"notes"_s && m_notesGenerated)
        generateFromNotes();
    else if (m_mode == u"ai"_s)
        generateAuto();
}

void AIDraftPanel::learnStyle()
{
    if (m_deps.router)
        m_deps.router->navigate(u"/tone-profiles"_s);
}

// ---- Editing ---------------------------------------------------------------------------------

void AIDraftPanel::typed(const QString &text)
{
    // The text is the stream's while a generation writes it.
    if (m_generating || m_sections->busy())
        return;
    m_history.setText(text);
}

void AIDraftPanel::undo()
{
    // Undo and redo are locked while a stream or section edit writes the text.
    if (m_generating || m_sections->busy())
        return;
    m_history.undo();
}

void AIDraftPanel::redo()
{
    if (m_generating || m_sections->busy())
        return;
    m_history.redo();
}

void AIDraftPanel::selectSection(int index)
{
    // A second click on the chosen section lets it go; one past the end chooses nothing.
    const int next = index < 0 || index == m_selected || index >= sections().size() ? -1 : index;
    if (next == m_selected)
        return;
    m_selected = next;
    // A new selection always closes the refine field.
    m_refineOpen = false;
    Q_EMIT selectionChanged();
}

void AIDraftPanel::setRefineOpen(bool open)
{
    // The refine field cannot open without a selected section.
    open = open && m_selected >= 0;
    if (open == m_refineOpen)
        return;
    m_refineOpen = open;
    Q_EMIT selectionChanged();
}

void AIDraftPanel::regenerateSection()
{
    if (m_selected < 0 || m_generating)
        return;
    // Section work sends only the reply language as context.
    const QJsonObject extra{{u"context"_s, QJsonObject{{u"reply_language"_s, m_settings.replyLanguage()}}}};
    m_sections->regenerate(targetId(), m_selected, extra);
}

void AIDraftPanel::refineSection(const QString &instruction)
{
    // Blank instructions are ignored, and the instruction is trimmed before it is sent.
    if (m_selected < 0 || m_generating || instruction.trimmed().isEmpty())
        return;
    const QJsonObject extra{{u"context"_s, QJsonObject{{u"reply_language"_s, m_settings.replyLanguage()}}}};
    m_sections->refine(targetId(), m_selected, instruction.trimmed(), extra);
}

void AIDraftPanel::deleteSection()
{
    if (m_selected < 0 || m_generating)
        return;
    // The selection is cleared only if the deletion succeeded.
    if (m_sections->deleteSection(m_selected)) {
        m_selected = -1;
        Q_EMIT selectionChanged();
    }
}

} // namespace velko
