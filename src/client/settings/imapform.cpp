/*
 * Builds the JSON bodies for testing and connecting a mailbox over IMAP, and drives the two-step
 * form that a QML dialog binds to. The form holds the typed fields, the chosen provider, the busy
 * flags and the results. Each setter emits its notify signals and clears earlier results.
 * testAsync and connectAsync turn fields() into a record and await the injected calls. Afterwards
 * they drop the answer if the form was destroyed, or if reset() bumped m_generation in the
 * meantime. A successful connect only emits connected(), while failures and test outcomes go into
 * the result properties.
 */
#include "imapform.h"

#include <QPointer>

#include "i18n/dictionaries.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

namespace imap {

namespace {

void addServers(QJsonObject &record, const Fields &fields)
{
    const auto addHost = [&record](QLatin1StringView name, const QString &host) {
        // Blank host fields are left out, and filled ones are sent trimmed.
        if (!host.trimmed().isEmpty())
            record.insert(name, host.trimmed());
    };
    const auto addPort = [&record](QLatin1StringView name, const QString &port) {
        bool ok = false;
        const int value = port.trimmed().toInt(&ok, 10);
        // Non-numeric text or a number outside 1..65535 (e.g. "993a" or "70000") adds no port key
        // at all.
        if (ok && value > 0 && value < 65536)
            record.insert(name, value);
    };
    addHost("imap_host"_L1, fields.imapHost);
    addPort("imap_port"_L1, fields.imapPort);
    addHost("smtp_host"_L1, fields.smtpHost);
    addPort("smtp_port"_L1, fields.smtpPort);
}

} // namespace

QJsonObject testRecord(const Fields &fields)
{
    // The email is trimmed, but the password goes exactly as typed, with spaces included.
    QJsonObject record{{u"email"_s, fields.email.trimmed()}, {u"password"_s, fields.password}};
    addServers(record, fields);
    return record;
}

QJsonObject connectRecord(const Fields &fields, const QString &tenantId, const QString &userId)
{
    // tenant_id is always present, even as empty text, while user_id is added only when non-empty.
    QJsonObject record{{u"tenant_id"_s, tenantId}};
    if (!userId.isEmpty())
        record.insert("user_id"_L1, userId);
    record.insert("email"_L1, fields.email.trimmed());
    record.insert("password"_L1, fields.password);
    addServers(record, fields);
    return record;
}

QString addressSuffix(const QString &provider)
{
    // Provider names compare exactly, so "Gmail" with a capital gets no suffix.
    if (provider == "apple"_L1)
        return u"@icloud.com"_s;
    if (provider == "gmail"_L1)
        return u"@gmail.com"_s;
    if (provider == "yahoo"_L1)
        return u"@yahoo.com"_s;
    return {};
}

bool isKnownProvider(const QString &provider)
{
    // A provider counts as known only when it has a suffix, so "other" and any unlisted name do
    // not.
    return !addressSuffix(provider).isEmpty();
}

} // namespace imap

namespace {
// Kept out of the coroutines (g++ 12 and string literals there do not mix).
QString answerText(const QJsonValue &answer, QLatin1StringView field) { return answer.toObject().value(field).toString(); }
bool answerFlag(const QJsonValue &answer, QLatin1StringView field) { return answer.toObject().value(field).toBool(); }
} // namespace

ImapConnectForm::ImapConnectForm(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
}

ImapConnectForm::~ImapConnectForm()
{
    // Bumping the generation here matches what reset() does for any coroutine still awaiting an
    // answer.
    ++m_generation;
}

QString ImapConnectForm::text(const char *key) const
{
    // Without a language source, the texts are looked up in "da".
    const QString language = m_deps.language ? m_deps.language() : u"da"_s;
    return i18n::text(u"integrations"_s, QString::fromLatin1(key), language);
}

QString ImapConnectForm::emailPlaceholder() const
{
    const QString suffix = imap::addressSuffix(m_provider);
    // For gmail the placeholder is the translated user word followed by "@gmail.com". Unknown or
    // "other" providers get the generic placeholder.
    return suffix.isEmpty() ? text("imapGenericPlaceholder") : text("imapUserWord") + suffix;
}

imap::Fields ImapConnectForm::fields() const
{
    return {m_email, m_password, m_imapHost, m_imapPort, m_smtpHost, m_smtpPort};
}

bool ImapConnectForm::canSubmit() const
{
    // Submitting needs a non-blank email, a non-empty password and no request in flight, so a test
    // and a connect can never overlap.
    return !m_email.trimmed().isEmpty() && !m_password.isEmpty() && !m_testing && !m_connecting;
}

void ImapConnectForm::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT fieldsChanged();
    Q_EMIT busyChanged(); // canSubmit
    // An edit makes any shown outcome or error stale, because it described the old fields.
    clearResults();
}

void ImapConnectForm::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT fieldsChanged();
    Q_EMIT busyChanged();
    clearResults();
}

void ImapConnectForm::clearResults()
{
    // Emits only when something was actually shown, so repeated keystrokes do not re-emit
    // resultChanged.
    if (m_testOutcome.isEmpty() && m_testText.isEmpty() && m_error.isEmpty())
        return;
    m_testOutcome.clear();
    m_testText.clear();
    m_error.clear();
    Q_EMIT resultChanged();
}

void ImapConnectForm::setBusy(bool testing, bool connecting)
{
    m_testing = testing;
    m_connecting = connecting;
    Q_EMIT busyChanged();
}

void ImapConnectForm::chooseProvider(const QString &provider)
{
    m_provider = provider;
    // Choosing "other" opens the server fields, and any other choice closes them.
    m_showAdvanced = provider == "other"_L1;
    Q_EMIT stepChanged();
    Q_EMIT textsChanged();
    Q_EMIT showAdvancedChanged();
}

void ImapConnectForm::back()
{
    // An empty provider is what step() reads as step 1. The typed fields are kept.
    m_provider.clear();
    Q_EMIT stepChanged();
    Q_EMIT textsChanged();
    clearResults();
}

void ImapConnectForm::toggleAdvanced()
{
    m_showAdvanced = !m_showAdvanced;
    Q_EMIT showAdvancedChanged();
}

void ImapConnectForm::reset()
{
    // Bumping first makes a test or connect that is still awaiting its answer discard it.
    ++m_generation;
    m_provider.clear();
    m_email.clear();
    m_password.clear();
    m_imapHost.clear();
    m_imapPort.clear();
    m_smtpHost.clear();
    m_smtpPort.clear();
    m_showAdvanced = false;
    m_testOutcome.clear();
    m_testText.clear();
    m_error.clear();
    m_testing = false;
    m_connecting = false;
    Q_EMIT stepChanged();
    Q_EMIT textsChanged();
    Q_EMIT fieldsChanged();
    Q_EMIT showAdvancedChanged();
    Q_EMIT busyChanged();
    Q_EMIT resultChanged();
}

QCoro::Task<> ImapConnectForm::testAsync()
{
    if (!canSubmit())
        co_return;
    const QPointer<ImapConnectForm> self(this);
    // The generation is captured before the await and compared after it.
    const quint64 generation = m_generation;
    clearResults();
    setBusy(true, false);
    const QJsonObject record = imap::testRecord(fields());
    const ApiResult result = co_await m_deps.testConnection(record);
    // The QPointer catches a destroyed form and the generation catches a reset one. In either case
    // the flags and results stay as reset left them.
    if (!self || generation != m_generation)
        co_return;
    setBusy(false, false);
    // Success needs both a delivered answer and its success flag. An ok answer with success false
    // shows the service's error text instead.
    const bool success = result.ok && answerFlag(result.data, QLatin1StringView("success"));
    QString message;
    if (success)
        message = text("imapTestSuccess");
    else if (result.ok)
        message = answerText(result.data, QLatin1StringView("error"));
    else
        message = result.error;
    // If neither the service nor the transport gave a text, the generic failure text is shown.
    if (message.isEmpty())
        message = text("imapTestFailed");
    // testOutcome takes only "success" or "failure" here, and clearResults() sets it back to
    // empty.
    m_testOutcome = success ? QString::fromLatin1("success") : QString::fromLatin1("failure");
    m_testText = message;
    Q_EMIT resultChanged();
}

QCoro::Task<> ImapConnectForm::connectAsync()
{
    if (!canSubmit())
        co_return;
    const QPointer<ImapConnectForm> self(this);
    const quint64 generation = m_generation;
    clearResults();
    setBusy(false, true);
    // A missing tenant or user source gives empty text, so connectRecord sends an empty tenant_id
    // and no user_id.
    const QString tenant = m_deps.tenantId ? m_deps.tenantId() : QString();
    const QString user = m_deps.userId ? m_deps.userId() : QString();
    const QJsonObject record = imap::connectRecord(fields(), tenant, user);
    const ApiResult result = co_await m_deps.connect(record);
    if (!self || generation != m_generation)
        co_return;
    setBusy(false, false);
    // On success no result is stored. The listener of connected() decides what happens to the
    // dialog.
    if (result.ok && answerFlag(result.data, QLatin1StringView("connected"))) {
        Q_EMIT connected();
        co_return;
    }
    // A delivered but failed answer shows the service's error field, and a transport failure shows
    // its own error.
    QString message = result.ok ? answerText(result.data, QLatin1StringView("error")) : result.error;
    if (message.isEmpty())
        message = text("couldNotConnect");
    m_error = message;
    Q_EMIT resultChanged();
}

} // namespace velko
