// The reply panel's generation: the streamed drafts of every kind, the pre-analysis with its
// clarifying questions, and aborting a generation that is no longer wanted.
#include "aidraftpanel.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "api.h"
#include "apiclient.h"
#include "i18n/dictionaries.h"
#include "readingpane.h"
#include "replypanelrules.h"
#include "streamdraft.h"

using namespace Qt::StringLiterals;

namespace velko {

// ---- Generation ------------------------------------------------------------------------------

void AIDraftPanel::maybeAutoGenerate()
{
    // This is called when the panel opens, when the e-mail changes and when the settings finish
    // loading. The first call that finds the panel open, allowed, loaded and in AI mode goes on.
    if (!m_open || !m_autoAllowed || !m_settings.ready() || m_mode != u"ai"_s)
        return;
    // A chosen FAQ, knowledge or website suggestion already has its own generation, so no
    // automatic one is added.
    if (!m_chosenFaq.isEmpty() || !m_chosenKnowledge.isEmpty() || !m_chosenWebsite.isEmpty())
        return;
    // Cleared before the style and text checks, so each opening makes at most one automatic
    // attempt even if those checks stop it.
    m_autoAllowed = false;
    // Without a writing style of their own the user gets suggestions, not a draft.
    if (m_settings.style() == u"default"_s || hasText())
        return;
    // An empty action or "__auto__" takes the general path, with pre-analysis and clarifying
    // questions.
    if (!m_autoAction.isEmpty() && m_autoAction != u"__auto__"_s)
        runQuickAction(m_autoAction, m_autoLabel);
    else
        suggestAuto();
}

QJsonObject AIDraftPanel::baseContext() const
{
    // reply_language is always sent. The other keys are added only when known.
    QJsonObject context{{u"reply_language"_s, m_settings.replyLanguage()}};
    if (!m_settings.userName().isEmpty())
        context.insert(u"user_name"_s, m_settings.userName());
    if (!m_settings.userEmail().isEmpty())
        context.insert(u"user_email"_s, m_settings.userEmail());
    if (m_deps.pane) {
        const ReadingPane::ReplyContext target = m_deps.pane->replyContext();
        // Sender and message are sent as a pair, and only when a target sender exists.
        if (!target.targetSender.isEmpty()) {
            context.insert(u"reply_to_sender"_s, target.targetSender);
            context.insert(u"reply_to_message"_s, target.targetContent);
        }
    }
    // The recipient list goes along only in reply_all mode.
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
    // The controller itself is deleted by runGeneration through deleteLater; here only the panel's
    // pointer to it is dropped.
    m_abort.clear();
    m_sections->stop();
}

void AIDraftPanel::startGeneration(Kind kind, QJsonObject extra, const QString &action)
{
    if (!m_open)
        return;
    // Incremented before the abort so that callbacks of the old stream, which compare generations,
    // ignore anything still arriving.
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
    // Auto and Notes keep the current mode, so a notes reply stays in notes mode. Every other kind
    // switches to AI.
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
    // Parented to this and held through QPointer, so the abort below can tell whether the
    // controller still exists.
    const QPointer<AbortController> abort = new AbortController(this);
    m_abort = abort;
    // Captured now so that a switch to another e-mail during the stream can be detected
    // afterwards.
    const QString emailId = m_emailId;
    const QString requestId = targetId();

    QJsonObject context = baseContext();
    // Keys in extra overwrite base context keys of the same name.
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        context.insert(it.key(), it.value());
    draft::DraftRequest request;
    request.action = action;
    // The "default" style sends no tone at all.
    request.tone = m_settings.style() == u"default"_s ? QString() : m_settings.style();
    request.context = context;
    request.replyMode = m_addressees.mode();

    draft::StreamDraftOptions options;
    options.abort = abort;
    options.textIntervalMs = 16;
    // Lets streamDraft check whether its output is still wanted: the panel is gone or a newer
    // generation has started.
    options.isStale = [self, generation] { return !self || self->m_generation != generation; };
    // Each chunk replaces the live text as a whole, rather than being appended.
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
    // Nothing below may run once the panel is destroyed.
    if (!self)
        co_return;
    // Deleted whatever the outcome, because a new controller is made for every run.
    if (abort)
        abort->deleteLater();
    const bool current = m_generation == generation;
    // The result is dropped if the stream was aborted, the controller was aborted, the panel moved
    // to another e-mail or a newer generation began. The flags are reset only if no newer
    // generation owns them.
    if (result.aborted || (abort && abort->isAborted()) || emailId != m_emailId || !current) {
        if (current) {
            m_generating = false;
            m_progress.reset();
            Q_EMIT textChanged();
            Q_EMIT stateChanged();
        }
        co_return;
    }
    // An answer that is ok but has empty text is treated as an error.
    if (result.ok() && !result.text.isEmpty()) {
        m_generating = false;
        // Pushed into the history, so one undo brings back the text from before this generation.
        m_history.push(result.text, u"regenerate_full"_s);
        m_generatedText = result.text;
        // Records the reply mode the text was written for, alongside the text itself.
        m_generatedMode = m_addressees.mode();
        const QString draftId = result.draftId();
        if (!draftId.isEmpty())
            m_draftId = draftId;
        // The tool list is updated only for Auto and Notes runs, and only if the answer reports
        // tools or metadata; otherwise the earlier list stays.
        if (kind == Kind::Auto || kind == Kind::Notes) {
            const QStringList used = result.toolUsage().used();
            if (!used.isEmpty() || !result.resultMetadata.isUndefined())
                m_tools = used;
        }
        // Notes and QuickAction runs mark the notes as having produced a reply.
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
    // Both outcomes clear the live buffers, so text() falls back to the history.
    m_liveText.clear();
    m_liveBlocks.clear();
    m_progress.reset();
    Q_EMIT textChanged();
    Q_EMIT stateChanged();
}

void AIDraftPanel::generateAuto()
{
    // In AI mode a running generation is replaced, because startGeneration aborts it. Outside AI
    // mode a running one blocks the request.
    if (m_generating && m_mode != u"ai"_s)
        return;
    // suggestionsChanged is emitted only when a suggestion was actually chosen.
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
    // The label "AI Auto" goes to the pre-analysis as action_label. Any clarification answers are
    // passed into the generation.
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
    // Choosing notes_reply generates nothing; it only switches the panel to notes mode.
    if (action == u"notes_reply"_s)
        return switchToNotes();
    setMode(u"ai"_s);
    analyzeThen(action, label, [this, action, label](const QString &answers) {
        QJsonObject extra{{u"quick_action"_s, action}, {u"quick_action_label"_s, label}};
        // The shown draft goes along so the quick action reworks it. Text that is only whitespace
        // is not sent.
        const QString existing = m_history.text();
        if (!existing.trimmed().isEmpty())
            extra.insert(u"existing_draft"_s, existing);
        if (!answers.isEmpty())
            extra.insert(u"clarification_answers"_s, answers);
        // A "reply" quick action runs as Kind::Auto, which keeps the current mode and updates the
        // tool list.
        startGeneration(action == u"reply"_s ? Kind::Auto : Kind::QuickAction, extra, action);
    });
}

void AIDraftPanel::chooseFaq(const QString &id)
{
    if (!m_deps.pane)
        return;
    // An empty result starts nothing, so an id missing from the current matches does nothing.
    const QVariantMap faq = mail::findById(m_deps.pane->faqMatches(), id);
    if (!faq.isEmpty())
        runFaq(faq);
}

void AIDraftPanel::runFaq(const QVariantMap &faq)
{
    // Only one suggestion kind is chosen at a time. The other two are cleared before the
    // generation starts.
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
    // include_calendar_context asks for the calendar to be taken into account for a scheduling
    // reply.
    const QJsonObject extra{{u"quick_action"_s, u"schedule"_s},
                            {u"quick_action_label"_s, tr(u"label_calendar"_s)},
                            {u"include_calendar_context"_s, true}};
    startGeneration(Kind::Calendar, extra, u"schedule"_s);
}

void AIDraftPanel::switchToNotes()
{
    // The increment and abort make any running stream's result be ignored.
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
    // Empty or whitespace-only notes only show an error. The mode and any running work stay as
    // they are.
    if (notes.isEmpty()) {
        setError(tr(u"notes_first"_s));
        return;
    }
    setMode(u"notes"_s);
    // A newer analysis id makes runAnalysis drop the answers of any earlier analysis.
    ++m_analysisId;
    const quint64 analysisId = m_analysisId;
    ++m_generation;
    abortGeneration();
    m_generating = false;
    m_analysis = u"analyzing"_s;
    m_progress.reset();
    // m_generating is false here, but busy() stays true while m_analysis is "analyzing".
    m_progress.addStatus(u"gathering_context"_s);
    Q_EMIT stateChanged();
    QJsonObject record{{u"notes"_s, notes}, {u"reply_language"_s, m_settings.replyLanguage()}};
    QCoro::connect(runAnalysis(record, analysisId, [this, notes](const QString &answers) {
                       // The answers are merged into the notes and written back, so the user sees
                       // what was sent. The same full text goes as both additional_info and notes.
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
    // The record carries the action and its label, so the service can judge whether questions are
    // needed.
    const QJsonObject record{{u"action"_s, action}, {u"action_label"_s, label}, {u"reply_language"_s, m_settings.replyLanguage()}};
    QCoro::connect(runAnalysis(record, analysisId, std::move(next)), this, [] {});
}

QCoro::Task<> AIDraftPanel::runAnalysis(QJsonObject record, quint64 analysisId, std::function<void(QString)> next)
{
    const QPointer<AIDraftPanel> self(this);
    const QString requestId = targetId();
    const ApiResult answer = co_await m_deps.api->analyzeNotes(requestId, record);
    // Answers are dropped when the panel is gone, a newer analysis started or the panel was
    // closed.
    if (!self || analysisId != m_analysisId || !m_open)
        co_return;
    const QJsonObject o = answer.data.toObject();
    const QJsonArray questions = o.value("questions"_L1).toArray();
    // A failed request, a "sufficient" answer or an empty question list all continue at once
    // without questions. A failure still leads to a generation.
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
    // The continuation waits here until the questions are completed or skipped.
    m_afterQuestions = std::move(next);
    m_analysis = u"clarifying"_s;
    Q_EMIT stateChanged();
}

void AIDraftPanel::continueAfterQuestions()
{
    // Both completed and skipped lead here. A second call finds no continuation and stops.
    if (m_analysis != u"clarifying"_s || !m_afterQuestions)
        return;
    QList<draft::ClarifyingAnswer> answers;
    for (const draft::ClarifyingQuestion &q : m_questions.questions()) {
        // Unanswered questions are left out of the answers.
        if (!q.answer.isEmpty())
            answers.append({q.question, q.answer});
    }
    m_analysis = u"idle"_s;
    Q_EMIT stateChanged();
    // The stored continuation is cleared before it is called, so it can run only once, and next
    // may store a new one.
    const auto next = std::exchange(m_afterQuestions, {});
    next(draft::clarificationLines(answers));
}

} // namespace velko
