/*
 * Runs the mailbox sync dialog. show resets the choices and, through readProviders, fills the
 * provider list with the connected mail types and selects the first. The setters accept a change
 * only while idle and only for allowed values. start launches run, which makes one call for "faq"
 * or "knowledge" and, for "both", the FAQ call and then the knowledge call. A failure goes to
 * stopWith, which keeps the dialog open with the mapped error; a success goes to succeed, which
 * arms m_closeLater to close the dialog and emit finished with the summary.
 */
#include "mailboxsync.h"

#include <QJsonObject>
#include <QPointer>

#include "api.h"
#include "i18n/dictionaries.h"
#include "i18n/errormessages.h"
#include "integrationlist.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

MailboxSync::MailboxSync(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    m_closeLater.setSingleShot(true);
    // m_running is already false when this timer fires, so close cannot refuse. The summary is
    // read first and then passed on.
    connect(&m_closeLater, &QTimer::timeout, this, [this] {
        const QString message = m_summary;
        close();
        Q_EMIT finished(message);
    });
}

MailboxSync::~MailboxSync()
{
    ++m_number;
}

QString MailboxSync::text(const QString &key) const
{
    // Keys are looked up under "mailbox."; without a language callback the text is Danish ("da").
    return i18n::text(u"knowledge"_s, u"mailbox."_s + key, m_deps.language ? m_deps.language() : u"da"_s);
}

QString MailboxSync::mapped(const QString &error) const
{
    return i18n::mapErrorMessage(error, m_deps.language ? m_deps.language() : u"da"_s);
}

void MailboxSync::setProvider(const QString &provider)
{
    // Only a provider from the current list is accepted, and never during a run.
    if (m_running || provider == m_provider || !m_providers.contains(provider))
        return;
    m_provider = provider;
    Q_EMIT changed();
}

void MailboxSync::setOutput(const QString &output)
{
    static const QStringList outputs{u"faq"_s, u"knowledge"_s, u"both"_s};
    if (m_running || output == m_output || !outputs.contains(output))
        return;
    m_output = output;
    Q_EMIT changed();
}

void MailboxSync::setEmailCount(int count)
{
    // The count must be 100 to 500 in steps of 100: 300 is accepted, while 250 or 600 is ignored.
    if (m_running || count == m_emailCount || count < 100 || count > 500 || count % 100 != 0)
        return;
    m_emailCount = count;
    Q_EMIT changed();
}

void MailboxSync::show()
{
    // Showing an open dialog keeps its state. Otherwise the output and count go back to their
    // defaults, and readProviders picks the provider.
    if (m_open)
        return;
    m_open = true;
    m_output = u"faq"_s;
    m_emailCount = 100;
    m_progress = 0;
    m_status.clear();
    m_error.clear();
    m_summary.clear();
    Q_EMIT openChanged();
    QCoro::connect(readProviders(++m_number), this, [] {});
}

bool MailboxSync::close()
{
    // Refused while running. Otherwise any pending auto-close is cancelled, and the generation
    // bump drops a provider read still out.
    if (m_running)
        return false;
    m_closeLater.stop();
    if (m_open) {
        ++m_number;
        m_open = false;
        Q_EMIT openChanged();
    }
    return true;
}

QCoro::Task<> MailboxSync::readProviders(quint64 number)
{
    const QPointer<MailboxSync> self(this);
    m_checking = true;
    m_providers.clear();
    Q_EMIT changed();
    const ApiResult answer = co_await m_deps.api->getIntegrations();
    if (!self || number != m_number)
        co_return;
    m_checking = false;
    // A failed answer leaves an empty list and an empty provider, which start refuses.
    m_providers = answer.ok ? integrations::connectedMailTypes(integrations::normalize(answer.data)) : QStringList();
    m_provider = m_providers.value(0);
    Q_EMIT changed();
}

void MailboxSync::start()
{
    // run uses the current generation without bumping it, so a later close or show makes its
    // replies stale.
    if (m_running || m_provider.isEmpty())
        return;
    QCoro::connect(run(m_number), this, [] {});
}

void MailboxSync::stopWith(const QString &error)
{
    m_running = false;
    // The raw error goes through the shared error table in the current language; progress and
    // status keep their last values.
    m_error = mapped(error);
    Q_EMIT changed();
}

void MailboxSync::succeed(const QString &summary)
{
    m_running = false;
    m_summary = summary;
    m_progress = 100;
    Q_EMIT changed();
    m_closeLater.start(m_deps.closeDelayMs);
}

QCoro::Task<> MailboxSync::run(quint64 number)
{
    const QPointer<MailboxSync> self(this);
    m_running = true;
    m_error.clear();
    m_summary.clear();
    m_progress = 0;
    Q_EMIT changed();
    Api::FaqFromMailboxOptions faqOptions;
    faqOptions.numEmails = m_emailCount;
    faqOptions.provider = m_provider;
    const QString provider = m_provider;
    const int count = m_emailCount;

    if (m_output == "faq"_L1) {
        m_status = text(u"creatingFaqs"_s);
        Q_EMIT changed();
        const ApiResult answer = co_await m_deps.api->generateFAQFromMailbox(faqOptions);
        if (!self || number != m_number)
            co_return;
        const QJsonObject a = answer.data.toObject();
        // An explicit "success": false fails even when the request itself went through. The error
        // comes from the body or the transport, with a fixed fallback when it is empty.
        if (!answer.ok || a.value("success"_L1) == QJsonValue(false)) {
            const QString error = answer.ok ? a.value("error"_L1).toString() : answer.error;
            stopWith(error.isEmpty() ? u"Kunne ikke generere FAQ'er fra mailbox"_s : error);
            co_return;
        }
        // The status prefers status_message, then phase, then "completed".
        m_status = a.value("status_message"_L1).toString(a.value("phase"_L1).toString(u"completed"_s));
        m_progress = a.value("progress_percentage"_L1).toInt(100);
        succeed(text(u"faqsCreated"_s).arg(a.value("created_count"_L1).toInt()));
        co_return;
    }
    if (m_output == "knowledge"_L1) {
        m_status = text(u"creatingKnowledge"_s);
        Q_EMIT changed();
        const ApiResult answer = co_await m_deps.api->syncMailboxToKnowledge(provider, count);
        if (!self || number != m_number)
            co_return;
        const QJsonObject a = answer.data.toObject();
        if (!answer.ok || a.value("success"_L1) == QJsonValue(false)) {
            const QString error = answer.ok ? a.value("error"_L1).toString() : answer.error;
            stopWith(error.isEmpty() ? u"Kunne ikke synkronisere mailbox til vidensbase."_s : error);
            co_return;
        }
        succeed(text(u"knowledgeDone"_s).arg(a.value("emails_included"_L1).toInt()).arg(a.value("chunk_count"_L1).toInt()));
        co_return;
    }

    // Both: the FAQ entries first; the searchable mailbox after, and a failure there still
    // keeps the entries made.
    m_status = text(u"creatingFaqs"_s);
    // The both path uses fixed marks: 30 while FAQs are made and 70 while the mailbox is synced.
    m_progress = 30;
    Q_EMIT changed();
    const ApiResult faqs = co_await m_deps.api->generateFAQFromMailbox(faqOptions);
    if (!self || number != m_number)
        co_return;
    const QJsonObject f = faqs.data.toObject();
    if (!faqs.ok || f.value("success"_L1) == QJsonValue(false)) {
        const QString error = faqs.ok ? f.value("error"_L1).toString() : faqs.error;
        stopWith(error.isEmpty() ? u"Kunne ikke generere FAQ'er."_s : error);
        co_return;
    }
    const int created = f.value("created_count"_L1).toInt();
    m_status = text(u"creatingKnowledge"_s);
    m_progress = 70;
    Q_EMIT changed();
    const ApiResult knowledge = co_await m_deps.api->syncMailboxToKnowledge(provider, count);
    if (!self || number != m_number)
        co_return;
    const QJsonObject k = knowledge.data.toObject();
    if (!knowledge.ok || k.value("success"_L1) == QJsonValue(false)) {
        const QString raw = knowledge.ok ? k.value("error"_L1).toString() : knowledge.error;
        // A blank error becomes the errorWord text. Otherwise it is mapped, and the result still
        // goes through succeed: the FAQ entries exist, so the dialog auto-closes and finished
        // fires with the partial summary.
        const QString error = raw.trimmed().isEmpty() ? text(u"errorWord"_s) : mapped(raw);
        succeed(text(u"bothPartly"_s).arg(created).arg(error));
        co_return;
    }
    // The summary gives the FAQ count from the first call and the emails included from the second.
    succeed(text(u"bothDone"_s).arg(created).arg(k.value("emails_included"_L1).toInt()));
}

} // namespace velko
