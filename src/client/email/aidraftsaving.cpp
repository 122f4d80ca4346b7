// The reply panel's ends: saving a draft, sending it (through the undo window of the pending
// sends), discarding it with feedback, and the suggestion row beside the text.
#include "aidraftpanel.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "api.h"
#include "apiclient.h"
#include "i18n/dictionaries.h"
#include "pendingsends.h"
#include "readingpane.h"
#include "replypanelrules.h"

using namespace Qt::StringLiterals;

namespace velko {

// ---- Saving, sending, deleting -----------------------------------------------------------------

void AIDraftPanel::save()
{
    if (!hasText() || m_creating || m_generating)
        return;
    // The task reports success or failure itself through m_saveError and the pane, so the
    // completion callback is empty.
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
    // A co_await may outlive the panel. This guard is checked right after the service call
    // returns.
    const QPointer<AIDraftPanel> self(this);
    // Commits the edit still being typed, so the last keystrokes are part of the saved text.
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
        // When any tool was used, every tool that ToolUsage lists gets a flag, true only for the
        // tools in m_tools.
        QJsonObject extra = m_tools.isEmpty() ? QJsonObject() : [this] {
            QJsonObject flags;
            for (const QString &tool : draft::ToolUsage::tools())
                flags.insert(draft::ToolUsage::flagName(tool), m_tools.contains(tool));
            return flags;
        }();
        std::optional<QString> replyMode;
        Api::DraftRecipients recipients;
        // Explicit recipients are sent only for reply-all. An address whose type is "cc" goes to
        // cc, every other type to "to".
        if (m_addressees.mode() == u"reply_all"_s) {
            replyMode = u"reply_all"_s;
            for (const draft::ReplyRecipient &r : m_addressees.list())
                (r.type == u"cc"_s ? recipients.cc : recipients.to).append(r.email);
        }
        answer = co_await m_deps.api->createDraft(requestId, text, 0.85, extra, replyMode, recipients);
        if (!self)
            co_return;
        // The service may return the id as a number or as a string; a numeric 42 becomes "42".
        const QJsonValue id = answer.data.toObject().value("id"_L1);
        draftId = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
    }
    m_creating = false;
    if (!answer.ok || draftId.isEmpty()) {
        // A failed send gives up the claim, so the user can try sending again.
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
        // The draft now lives on the service, so the kept copy is dropped. The panel is cleared
        // only if it still shows the same mail.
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
    // The attachment ids and the address are read before keepCurrent and the clearing of uploads
    // below.
    const QStringList attachments = m_uploads->readyIds();
    const QString recipient = senderAddress();
    // Kept until the service took the reply, so "Fortryd" brings back exactly this text.
    keepCurrent();
    if (m_deps.sends)
        m_deps.sends->schedule(emailId, draftId, attachments, recipient);
    m_uploads->clear();
    // The panel closes only if it still belongs to the mail that was sent.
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
    // The feedback task gets the id now, before m_draftId is cleared below.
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
    // A failed feedback call is only logged; the draft is discarded either way.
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
