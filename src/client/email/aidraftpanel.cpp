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
#include "streamdraft.h"
#include "toasts.h"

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
    qint64 order = 0;
};

AIDraftPanel::AIDraftPanel(AIDraftPanelDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_settings(m_deps.api, [this](const QString &key) { return tr(key); })
{
    connect(&m_settings, &ReplySettings::stylesChanged, this, &AIDraftPanel::stylesChanged);
    connect(&m_settings, &ReplySettings::replyLanguageChanged, this, &AIDraftPanel::replyLanguageChanged);
    connect(&m_settings, &ReplySettings::loaded, this, &AIDraftPanel::maybeAutoGenerate);
    connect(&m_addressees, &ReplyAddressees::changed, this, &AIDraftPanel::recipientsChanged);
    m_uploads = new draft::UploadList(*m_deps.api, this);
    m_sections = new draft::SectionEditor(*m_deps.api, m_history, this);
    m_progress.setLanguage(language());
    m_questions.setLanguage(language());
    connect(&m_history, &draft::DraftHistory::textChanged, this, &AIDraftPanel::textChanged);
    connect(&m_history, &draft::DraftHistory::stateChanged, this, &AIDraftPanel::stateChanged);
    connect(m_sections, &draft::SectionEditor::liveTextChanged, this, &AIDraftPanel::textChanged);
    connect(m_sections, &draft::SectionEditor::busyChanged, this, [this] {
        Q_EMIT stateChanged();
        Q_EMIT textChanged();
    });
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
    abortGeneration();
}

QString AIDraftPanel::language() const
{
    return m_deps.language ? m_deps.language() : u"da"_s;
}

QString AIDraftPanel::tr(const QString &key) const
{
    QString out = i18n::DictionarySet::builtIn().text(u"draft"_s, key, language());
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
    return draft::splitSections(text());
}

bool AIDraftPanel::busy() const
{
    return m_generating || m_sections->busy() || m_creating || m_analysis == u"analyzing"_s;
}

bool AIDraftPanel::canSend() const
{
    return m_open && hasText() && !m_generating && !m_sections->busy() && !m_creating && !m_uploads->isUploading()
           && !(m_deps.sends && m_deps.sends->isPending(m_emailId));
}

bool AIDraftPanel::textEdited() const
{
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
    if (m_open && emailId != m_emailId)
        keepCurrent();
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
    const bool handedIn = !options.value(u"faqId"_s).toString().isEmpty()
                          || !options.value(u"knowledgeId"_s).toString().isEmpty()
                          || !options.value(u"websiteId"_s).toString().isEmpty();
    if (!sameMail) {
        restoreOrReset(draftText);
        if (!draftId.isEmpty())
            m_draftId = draftId;
    } else if (!draftText.isEmpty() && draftText != m_history.text()) {
        // An earlier draft opened over the text the panel shows: the text stays one undo away.
        m_history.push(draftText, u"load_draft"_s);
        m_generatedText = draftText;
        m_draftId = draftId;
    }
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
    m_settings.load();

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
            shown = !reply.isEmpty() ? reply : !d.value("draft_text"_L1).toString().isEmpty() ? d.value("draft_text"_L1).toString() : pendingText;
        }
    }
    if (!m_deps.pane || !m_deps.pane->current() || m_deps.pane->current()->id != emailId)
        co_return;
    QVariantMap options{{u"draftText"_s, shown}, {u"draftId"_s, draftId}};
    if (!m_open || m_emailId != emailId)
        options.insert(u"mode"_s, u"ai"_s);
    openPanel(options);
}

void AIDraftPanel::close()
{
    if (!m_open)
        return;
    abortGeneration();
    keepCurrent();
    m_open = false;
    m_editMode = false;
    m_selected = -1;
    m_analysis = u"idle"_s;
    ++m_analysisId;
    m_chosenFaq.clear();
    m_chosenKnowledge.clear();
    m_chosenWebsite.clear();
    setMode(u"ai"_s);
    Q_EMIT openChanged();
    Q_EMIT stateChanged();
    if (m_deps.pane)
        m_deps.pane->finishReply(false);
}

void AIDraftPanel::forgetAccount()
{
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
    static qint64 order = 0;
    kept->order = ++order;
    m_kept.insert(m_emailId, kept);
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
    if (it != m_kept.cend() && initialText.isEmpty()) {
        const Kept &kept = **it;
        m_history.restore(kept.history);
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
        if (m_deps.pane && m_deps.pane->pendingDraft() && !initialText.isEmpty()) {
            const QVariantMap pending = *m_deps.pane->pendingDraft();
            for (const QString &tool : {u"faq"_s, u"calendar"_s, u"knowledge"_s, u"website"_s}) {
                if (pending.value(tool).toBool())
                    m_tools.append(tool);
            }
        }
    }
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
    if (!current || current->id == m_emailId)
        return;
    // Another mail: this one's reply is kept, the panel starts over for the new one.
    keepCurrent();
    m_emailId = current->id;
    m_uploads->clear();
    m_chosenFaq.clear();
    m_chosenKnowledge.clear();
    m_chosenWebsite.clear();
    restoreOrReset(QString());
    refreshRecipients();
    m_addressees.resetMode();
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
    m_addressees.refresh(context.message, context.ownAddress, context.emailId + u'|' + context.targetSender);
}

QString AIDraftPanel::recipientsLabel() const
{
    QString fallback;
    if (m_deps.pane) {
        const ReadingPane::ReplyContext context = m_deps.pane->replyContext();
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
    return id.isEmpty() ? m_emailId : id;
}

// ---- Styles, profile and reply language ------------------------------------------------------

void AIDraftPanel::setStyle(const QString &style)
{
    if (m_settings.setStyle(style))
        regenerateAfterChoice();
}

void AIDraftPanel::setReplyLanguage(const QString &language)
{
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

// ---- Generation ------------------------------------------------------------------------------

void AIDraftPanel::maybeAutoGenerate()
{
    if (!m_open || !m_autoAllowed || !m_settings.ready() || m_mode != u"ai"_s)
        return;
    if (!m_chosenFaq.isEmpty() || !m_chosenKnowledge.isEmpty() || !m_chosenWebsite.isEmpty())
        return;
    m_autoAllowed = false;
    // Without a writing style of their own the user gets suggestions, not a draft.
    if (m_settings.style() == u"default"_s || hasText())
        return;
    if (!m_autoAction.isEmpty() && m_autoAction != u"__auto__"_s)
        runQuickAction(m_autoAction, m_autoLabel);
    else
        suggestAuto();
}

QJsonObject AIDraftPanel::baseContext() const
{
    QJsonObject context{{u"reply_language"_s, m_settings.replyLanguage()}};
    if (!m_settings.userName().isEmpty())
        context.insert(u"user_name"_s, m_settings.userName());
    if (!m_settings.userEmail().isEmpty())
        context.insert(u"user_email"_s, m_settings.userEmail());
    if (m_deps.pane) {
        const ReadingPane::ReplyContext target = m_deps.pane->replyContext();
        if (!target.targetSender.isEmpty()) {
            context.insert(u"reply_to_sender"_s, target.targetSender);
            context.insert(u"reply_to_message"_s, target.targetContent);
        }
    }
    if (m_addressees.mode() == u"reply_all"_s) {
        QJsonArray list;
        for (const draft::ReplyRecipient &r : m_addressees.list())
            list.append(QJsonObject{{u"email"_s, r.email}, {u"name"_s, r.name}, {u"type"_s, r.type}});
        context.insert(u"reply_all_recipients"_s, list);
    }
    return context;
}

void AIDraftPanel::abortGeneration()
{
    if (m_abort)
        m_abort->abort();
    m_abort.clear();
    m_sections->stop();
}

void AIDraftPanel::startGeneration(Kind kind, QJsonObject extra, const QString &action)
{
    if (!m_open)
        return;
    const quint64 generation = ++m_generation;
    abortGeneration();
    // A typed edit still waiting is folded now, so the new text never swallows it.
    m_history.commitPendingEdit();
    m_liveText.clear();
    m_liveBlocks.clear();
    m_generating = true;
    m_interrupted = false;
    m_error.clear();
    m_notice.clear();
    m_editMode = false;
    m_selected = -1;
    m_progress.setLanguage(language());
    m_progress.reset();
    if (kind != Kind::Auto && kind != Kind::Notes)
        setMode(u"ai"_s);
    Q_EMIT selectionChanged();
    Q_EMIT textChanged();
    Q_EMIT stateChanged();
    QCoro::connect(runGeneration(kind, std::move(extra), action, generation), this, [] {});
}

QCoro::Task<> AIDraftPanel::runGeneration(Kind kind, QJsonObject extra, QString action, quint64 generation)
{
    const QPointer<AIDraftPanel> self(this);
    const QPointer<AbortController> abort = new AbortController(this);
    m_abort = abort;
    const QString emailId = m_emailId;
    const QString requestId = targetId();

    QJsonObject context = baseContext();
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        context.insert(it.key(), it.value());
    draft::DraftRequest request;
    request.action = action;
    request.tone = m_settings.style() == u"default"_s ? QString() : m_settings.style();
    request.context = context;
    request.replyMode = m_addressees.mode();

    draft::StreamDraftOptions options;
    options.abort = abort;
    options.textIntervalMs = 16;
    options.isStale = [self, generation] { return !self || self->m_generation != generation; };
    options.onText = [self, generation](const QString &text) {
        if (!self || self->m_generation != generation)
            return;
        self->m_liveText = text;
        self->m_liveBlocks.setText(text);
        Q_EMIT self->textChanged();
    };
    options.onStatus = [self, generation](const QString &status) {
        if (self && self->m_generation == generation)
            self->m_progress.addStatus(status);
    };
    const draft::DraftResult result = co_await draft::streamDraft(*m_deps.api, requestId, request, options);
    if (!self)
        co_return;
    if (abort)
        abort->deleteLater();
    const bool current = m_generation == generation;
    if (result.aborted || (abort && abort->isAborted()) || emailId != m_emailId || !current) {
        if (current) {
            m_generating = false;
            m_progress.reset();
            Q_EMIT textChanged();
            Q_EMIT stateChanged();
        }
        co_return;
    }
    if (result.ok() && !result.text.isEmpty()) {
        m_generating = false;
        m_history.push(result.text, u"regenerate_full"_s);
        m_generatedText = result.text;
        m_generatedMode = m_addressees.mode();
        const QString draftId = result.draftId();
        if (!draftId.isEmpty())
            m_draftId = draftId;
        if (kind == Kind::Auto || kind == Kind::Notes) {
            const QStringList used = result.toolUsage().used();
            if (!used.isEmpty() || !result.resultMetadata.isUndefined())
                m_tools = used;
        }
        if (kind == Kind::Notes || kind == Kind::QuickAction) {
            m_notesGenerated = true;
            Q_EMIT notesChanged();
        }
        // A stream that broke off keeps the text it brought; the user sees that the end is
        // missing and can try again.
        m_interrupted = result.interrupted;
    } else {
        m_generating = false;
        m_error = tr(u"generate_failed"_s);
        qCWarning(lcDraftPanel).noquote() << "Generating a reply failed:" << result.error;
    }
    m_liveText.clear();
    m_liveBlocks.clear();
    m_progress.reset();
    Q_EMIT textChanged();
    Q_EMIT stateChanged();
}

void AIDraftPanel::generateAuto()
{
    if (m_generating && m_mode != u"ai"_s)
        return;
    if (!m_chosenFaq.isEmpty() || !m_chosenKnowledge.isEmpty() || !m_chosenWebsite.isEmpty()) {
        m_chosenFaq.clear();
        m_chosenKnowledge.clear();
        m_chosenWebsite.clear();
        Q_EMIT suggestionsChanged();
    }
    startGeneration(Kind::Auto, {}, u"reply"_s);
}

void AIDraftPanel::retry()
{
    if (m_mode == u"notes"_s)
        generateFromNotes();
    else
        generateAuto();
}

void AIDraftPanel::suggestAuto()
{
    setMode(u"ai"_s);
    analyzeThen(u"general_reply"_s, u"AI Auto"_s, [this](const QString &answers) {
        QJsonObject extra;
        if (!answers.isEmpty())
            extra.insert(u"clarification_answers"_s, answers);
        m_chosenFaq.clear();
        m_chosenKnowledge.clear();
        m_chosenWebsite.clear();
        startGeneration(Kind::Auto, extra, u"reply"_s);
    });
}

void AIDraftPanel::runQuickAction(const QString &action, const QString &label)
{
    if (action == u"notes_reply"_s)
        return switchToNotes();
    setMode(u"ai"_s);
    analyzeThen(action, label, [this, action, label](const QString &answers) {
        QJsonObject extra{{u"quick_action"_s, action}, {u"quick_action_label"_s, label}};
        const QString existing = m_history.text();
        if (!existing.trimmed().isEmpty())
            extra.insert(u"existing_draft"_s, existing);
        if (!answers.isEmpty())
            extra.insert(u"clarification_answers"_s, answers);
        startGeneration(action == u"reply"_s ? Kind::Auto : Kind::QuickAction, extra, action);
    });
}

void AIDraftPanel::chooseFaq(const QString &id)
{
    if (!m_deps.pane)
        return;
    const QVariantMap faq = mail::findById(m_deps.pane->faqMatches(), id);
    if (!faq.isEmpty())
        runFaq(faq);
}

void AIDraftPanel::runFaq(const QVariantMap &faq)
{
    m_chosenFaq = faq;
    m_chosenKnowledge.clear();
    m_chosenWebsite.clear();
    Q_EMIT suggestionsChanged();
    startGeneration(Kind::Faq, mail::faqRequest(faq, tr(u"label_faq"_s)), u"faq_response"_s);
}

void AIDraftPanel::chooseKnowledge(const QString &id)
{
    if (!m_deps.pane)
        return;
    const QVariantMap passage = mail::findById(m_deps.pane->knowledgeMatches(), id);
    if (!passage.isEmpty())
        runKnowledge(passage);
}

void AIDraftPanel::runKnowledge(const QVariantMap &passage)
{
    m_chosenKnowledge = passage;
    m_chosenFaq.clear();
    m_chosenWebsite.clear();
    Q_EMIT suggestionsChanged();
    startGeneration(Kind::Knowledge, mail::knowledgeRequest(passage, tr(u"label_knowledge"_s)), u"knowledge_response"_s);
}

void AIDraftPanel::chooseWebsite(const QString &id)
{
    if (!m_deps.pane)
        return;
    const QVariantMap page = mail::findById(m_deps.pane->websiteMatches(), id);
    if (!page.isEmpty())
        runWebsite(page);
}

void AIDraftPanel::runWebsite(const QVariantMap &page)
{
    m_chosenWebsite = page;
    m_chosenFaq.clear();
    m_chosenKnowledge.clear();
    Q_EMIT suggestionsChanged();
    startGeneration(Kind::Website, mail::websiteRequest(page, tr(u"label_website"_s)), u"website_response"_s);
}

void AIDraftPanel::generateCalendar()
{
    const QJsonObject extra{{u"quick_action"_s, u"schedule"_s},
                            {u"quick_action_label"_s, tr(u"label_calendar"_s)},
                            {u"include_calendar_context"_s, true}};
    startGeneration(Kind::Calendar, extra, u"schedule"_s);
}

void AIDraftPanel::switchToNotes()
{
    ++m_generation;
    abortGeneration();
    m_generating = false;
    m_error.clear();
    setMode(u"notes"_s);
    Q_EMIT stateChanged();
}

void AIDraftPanel::generateFromNotes()
{
    const QString notes = m_notes.trimmed();
    if (notes.isEmpty()) {
        setError(tr(u"notes_first"_s));
        return;
    }
    setMode(u"notes"_s);
    ++m_analysisId;
    const quint64 analysisId = m_analysisId;
    ++m_generation;
    abortGeneration();
    m_generating = false;
    m_analysis = u"analyzing"_s;
    m_progress.reset();
    m_progress.addStatus(u"gathering_context"_s);
    Q_EMIT stateChanged();
    QJsonObject record{{u"notes"_s, notes}, {u"reply_language"_s, m_settings.replyLanguage()}};
    QCoro::connect(runAnalysis(record, analysisId, [this, notes](const QString &answers) {
                       const QString full = draft::notesWithAnswers(notes, answers);
                       setNotes(full);
                       startGeneration(Kind::Notes, QJsonObject{{u"additional_info"_s, full}, {u"notes"_s, full}},
                                       u"reply_from_notes"_s);
                   }),
                   this, [] {});
}

void AIDraftPanel::editNotes()
{
    ++m_generation;
    abortGeneration();
    m_generating = false;
    // The written reply stays one undo away.
    if (!m_history.text().isEmpty())
        m_history.push(QString(), u"edit_notes"_s);
    m_notesGenerated = false;
    setMode(u"notes"_s);
    Q_EMIT notesChanged();
    Q_EMIT stateChanged();
}

void AIDraftPanel::analyzeThen(const QString &action, const QString &label, std::function<void(QString)> next)
{
    ++m_analysisId;
    const quint64 analysisId = m_analysisId;
    // A generation still running is over: its end must not clear the analysis steps.
    ++m_generation;
    abortGeneration();
    m_generating = false;
    m_error.clear();
    m_analysis = u"analyzing"_s;
    m_progress.setLanguage(language());
    m_progress.reset();
    m_progress.addStatus(u"reading_email"_s);
    Q_EMIT stateChanged();
    const QJsonObject record{{u"action"_s, action}, {u"action_label"_s, label}, {u"reply_language"_s, m_settings.replyLanguage()}};
    QCoro::connect(runAnalysis(record, analysisId, std::move(next)), this, [] {});
}

QCoro::Task<> AIDraftPanel::runAnalysis(QJsonObject record, quint64 analysisId, std::function<void(QString)> next)
{
    const QPointer<AIDraftPanel> self(this);
    const QString requestId = targetId();
    const ApiResult answer = co_await m_deps.api->analyzeNotes(requestId, record);
    if (!self || analysisId != m_analysisId || !m_open)
        co_return;
    const QJsonObject o = answer.data.toObject();
    const QJsonArray questions = o.value("questions"_L1).toArray();
    if (!answer.ok || o.value("sufficient"_L1).toBool() || questions.isEmpty()) {
        if (!answer.ok)
            qCInfo(lcDraftPanel).noquote() << "The pre-analysis failed; generating without questions:" << answer.error;
        m_analysis = u"idle"_s;
        Q_EMIT stateChanged();
        next(QString());
        co_return;
    }
    m_questions.setLanguage(language());
    m_questions.setTitle(tr(u"clarify_title"_s));
    m_questions.setSkipLabel(tr(u"clarify_skip"_s));
    m_questions.setQuestions(questions);
    m_afterQuestions = std::move(next);
    m_analysis = u"clarifying"_s;
    Q_EMIT stateChanged();
}

void AIDraftPanel::continueAfterQuestions()
{
    if (m_analysis != u"clarifying"_s || !m_afterQuestions)
        return;
    QList<draft::ClarifyingAnswer> answers;
    for (const draft::ClarifyingQuestion &q : m_questions.questions()) {
        if (!q.answer.isEmpty())
            answers.append({q.question, q.answer});
    }
    m_analysis = u"idle"_s;
    Q_EMIT stateChanged();
    const auto next = std::exchange(m_afterQuestions, {});
    next(draft::clarificationLines(answers));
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
    m_refineOpen = false;
    Q_EMIT selectionChanged();
}

void AIDraftPanel::setRefineOpen(bool open)
{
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
    const QJsonObject extra{{u"context"_s, QJsonObject{{u"reply_language"_s, m_settings.replyLanguage()}}}};
    m_sections->regenerate(targetId(), m_selected, extra);
}

void AIDraftPanel::refineSection(const QString &instruction)
{
    if (m_selected < 0 || m_generating || instruction.trimmed().isEmpty())
        return;
    const QJsonObject extra{{u"context"_s, QJsonObject{{u"reply_language"_s, m_settings.replyLanguage()}}}};
    m_sections->refine(targetId(), m_selected, instruction.trimmed(), extra);
}

void AIDraftPanel::deleteSection()
{
    if (m_selected < 0 || m_generating)
        return;
    if (m_sections->deleteSection(m_selected)) {
        m_selected = -1;
        Q_EMIT selectionChanged();
    }
}

// ---- Saving, sending, deleting -----------------------------------------------------------------

void AIDraftPanel::save()
{
    if (!hasText() || m_creating || m_generating)
        return;
    QCoro::connect(createDraft(false, m_emailId), this, [] {});
}

void AIDraftPanel::send()
{
    if (!canSend())
        return;
    // Marked before anything is asked of the service: a second Ctrl+Enter, a reopened panel
    // or "Kladde klar" cannot start another send of this reply.
    if (m_deps.sends && !m_deps.sends->claim(m_emailId))
        return;
    QCoro::connect(createDraft(true, m_emailId), this, [] {});
}

QCoro::Task<> AIDraftPanel::createDraft(bool thenSend, QString emailId)
{
    const QPointer<AIDraftPanel> self(this);
    m_history.commitPendingEdit();
    const QString text = m_history.text();
    const QString requestId = targetId();
    m_creating = true;
    m_saveError.clear();
    Q_EMIT stateChanged();

    QString draftId;
    // The service already holds the generated draft: sending it unchanged needs no copy.
    const bool unchanged = thenSend && !m_draftId.isEmpty() && text == m_generatedText && m_generatedMode == m_addressees.mode();
    ApiResult answer = ApiResult::success();
    if (unchanged) {
        draftId = m_draftId;
    } else {
        QJsonObject extra = m_tools.isEmpty() ? QJsonObject() : [this] {
            QJsonObject flags;
            for (const QString &tool : draft::ToolUsage::tools())
                flags.insert(draft::ToolUsage::flagName(tool), m_tools.contains(tool));
            return flags;
        }();
        std::optional<QString> replyMode;
        Api::DraftRecipients recipients;
        if (m_addressees.mode() == u"reply_all"_s) {
            replyMode = u"reply_all"_s;
            for (const draft::ReplyRecipient &r : m_addressees.list())
                (r.type == u"cc"_s ? recipients.cc : recipients.to).append(r.email);
        }
        answer = co_await m_deps.api->createDraft(requestId, text, 0.85, extra, replyMode, recipients);
        if (!self)
            co_return;
        const QJsonValue id = answer.data.toObject().value("id"_L1);
        draftId = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
    }
    m_creating = false;
    if (!answer.ok || draftId.isEmpty()) {
        if (thenSend) {
            if (m_deps.sends)
                m_deps.sends->release(emailId);
            m_saveError = tr(u"send_failed_inline"_s);
        } else {
            m_saveError = draft::saveFailureText(answer.error, tr(u"save_failed"_s));
        }
        Q_EMIT stateChanged();
        co_return;
    }
    if (!thenSend) {
        m_kept.remove(emailId);
        if (m_emailId == emailId) {
            m_history.reset(QString());
            m_generatedText.clear();
            m_draftId.clear();
        }
        Q_EMIT stateChanged();
        if (m_deps.pane)
            m_deps.pane->finishReply(false);
        co_return;
    }
    const QStringList attachments = m_uploads->readyIds();
    const QString recipient = senderAddress();
    // Kept until the service took the reply, so "Fortryd" brings back exactly this text.
    keepCurrent();
    if (m_deps.sends)
        m_deps.sends->schedule(emailId, draftId, attachments, recipient);
    m_uploads->clear();
    if (m_emailId == emailId) {
        abortGeneration();
        m_open = false;
        Q_EMIT openChanged();
    }
    Q_EMIT stateChanged();
    if (m_deps.pane)
        m_deps.pane->finishReply(true);
}

void AIDraftPanel::discard()
{
    if (m_generating || m_creating)
        return;
    if (!m_draftId.isEmpty())
        QCoro::connect(sendFeedback(m_draftId, tr(u"feedback_deleted"_s)), this, [] {});
    m_kept.remove(m_emailId);
    m_history.reset(QString());
    m_generatedText.clear();
    m_draftId.clear();
    m_notes.clear();
    m_notesGenerated = false;
    m_uploads->clear();
    Q_EMIT notesChanged();
    m_open = false;
    Q_EMIT openChanged();
    Q_EMIT stateChanged();
    if (m_deps.pane)
        m_deps.pane->finishReply(false);
}

QCoro::Task<> AIDraftPanel::sendFeedback(QString draftId, QString text)
{
    const QJsonObject record{{u"thumbs_down"_s, true}, {u"feedback_text"_s, text}};
    const ApiResult answer = co_await m_deps.api->submitDraftFeedback(draftId, record);
    if (!answer.ok)
        qCInfo(lcDraftPanel).noquote() << "Feedback on a deleted draft failed:" << answer.error;
}

// ---- The suggestion row ------------------------------------------------------------------------

QVariantMap AIDraftPanel::suggestions() const
{
    if (!m_deps.pane)
        return {};
    return mail::suggestionRow({m_deps.pane->quickActions(), m_deps.pane->faqMatches(), m_deps.pane->knowledgeMatches(),
                                m_deps.pane->websiteMatches()},
                               m_deps.pane->replyMaterialLoading(),
                               {mail::idText(m_chosenFaq, u"id"_s), mail::idText(m_chosenKnowledge, u"id"_s),
                                mail::idText(m_chosenWebsite, u"id"_s)},
                               !m_deps.crmShown || m_deps.crmShown());
}

} // namespace velko
