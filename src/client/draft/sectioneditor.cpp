/*
 * Section operations on the draft a DraftHistory holds. regenerate and refine go through start,
 * which snapshots the draft, adds the section's surroundings to the request and marks the section
 * active; run then streams tokens into liveText and, once the stream ends, pushes at most one
 * history entry. deleteSection pushes at once without a request. stop aborts the running stream
 * through the AbortController that run creates.
 */
#include "sectioneditor.h"

#include "draftsections.h"
#include "textcleanup.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::draft {

namespace {

QString actionOf(bool refine)
{
    // The action name recorded with the history entry.
    return refine ? u"refine_section"_s : u"regenerate_section"_s;
}

} // namespace

SectionEditor::SectionEditor(Api &api, DraftHistory &history, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_history(history)
{
}

bool SectionEditor::regenerate(const QString &emailId, int index, const QJsonObject &extra)
{
    return start(Kind::Regenerate, emailId, index, extra);
}

bool SectionEditor::refine(const QString &emailId, int index, const QString &instruction, const QJsonObject &extra)
{
    QJsonObject record = extra;
    // Inserted after the extra fields, so it replaces any "instruction" key they already had.
    record.insert(u"instruction"_s, instruction);
    return start(Kind::Refine, emailId, index, record);
}

bool SectionEditor::deleteSection(int index)
{
    const QString text = m_history.text();
    const int count = int(splitSections(text).size());
    // The draft must keep one section: deleting from a single-section draft is refused.
    if (busy() || count < 2 || index < 0 || index >= count)
        return false;
    m_history.push(draft::deleteSection(text, index), u"delete_section"_s);
    return true;
}

void SectionEditor::stop()
{
    // run then sees the abort and pushes nothing to the history.
    if (m_abort)
        m_abort->abort();
}

bool SectionEditor::start(Kind kind, const QString &emailId, int index, QJsonObject record)
{
    // The snapshot the new section is placed into, and later the check that the history did not
    // move on meanwhile.
    const QString base = m_history.text();
    const SectionContext context = sectionContext(base, index);
    if (busy() || !context.valid)
        return false;
    record.insert(u"before"_s, context.before);
    record.insert(u"after"_s, context.after);
    record.insert(u"old_section"_s, context.oldSection);
    // Setting the index is what makes busy() true, so a second call is refused from here on.
    m_activeSection = index;
    m_liveText = base;
    setError({});
    Q_EMIT busyChanged();
    Q_EMIT liveTextChanged();
    // The completion callback is empty: run does its own cleanup and signalling.
    QCoro::connect(run(kind, emailId, index, record, base), this, [] {});
    return true;
}

QCoro::Task<> SectionEditor::run(Kind kind, QString emailId, int index, QJsonObject record, QString base)
{
    // Guards every use of the editor after an await, in case it was destroyed meanwhile.
    const QPointer<SectionEditor> self(this);
    const QPointer<AbortController> abort = new AbortController(this);
    m_abort = abort;
    // Shared between the token handler and the code after the await. Tokens keep accumulating even
    // when the editor is gone.
    const auto accumulated = std::make_shared<QString>();
    const Api::TokenHandler onToken = [self, accumulated, base, index](const QString &token) {
        *accumulated += token;
        if (!self)
            return;
        // Rebuilt from the base snapshot on each token, so live text never stacks on earlier live
        // text.
        self->m_liveText = replaceSection(base, index, collapseBlankLines(*accumulated));
        Q_EMIT self->liveTextChanged();
    };
    Api &api = m_api;
    const bool refining = kind == Kind::Refine;
    ApiResult result;
    if (refining)
        result = co_await api.refineDraftSectionStream(emailId, record, onToken, abort);
    else
        result = co_await api.regenerateDraftSectionStream(emailId, record, onToken, abort);
    if (!self)
        co_return;

    // Aborted whether the service reports it or the controller was aborted.
    const bool aborted = result.failure == ApiResult::Failure::Aborted || (abort && abort->isAborted());
    bool changed = false;
    // A stream that broke after some text keeps it; one that gave nothing changes nothing.
    // A history reset meanwhile (another e-mail) is not written over.
    const bool sameDraft = self->m_history.text() == base;
    if (!aborted && sameDraft && !accumulated->isEmpty()) {
        // A broken stream's text has its blank lines collapsed like the live text, keeping it one
        // section; a complete one is only cleaned.
        const QString section = result.ok ? cleanDraftText(*accumulated) : collapseBlankLines(cleanDraftText(*accumulated));
        if (!section.isEmpty()) {
            self->m_history.push(replaceSection(base, index, section), actionOf(refining));
            changed = true;
        }
    }
    // A failed stream can still push its partial text and report the error as well.
    if (!result.ok && !aborted)
        self->setError(result.error);
    if (abort)
        abort->deleteLater();
    // Cleared before the signals, so busyChanged and finished see the editor idle.
    self->m_activeSection = -1;
    self->m_liveText.clear();
    Q_EMIT self->busyChanged();
    Q_EMIT self->liveTextChanged();
    Q_EMIT self->finished(changed);
}

void SectionEditor::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace velko::draft
