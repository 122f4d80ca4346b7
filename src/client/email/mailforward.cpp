/*
 * Holds the forward panel's to, cc and message fields and sends the opened mail on as a new one.
 * The setters emit changed only on a real change. send checks the addresses, builds the subject
 * and body from the mail in the interface language, and then either records an error text or shows
 * a success toast.
 */
#include "mailforward.h"

#include <QJsonObject>
#include <QPointer>

#include "api.h"
#include "mailtext.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

MailForward::MailForward(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

void MailForward::start()
{
    m_to.clear();
    m_cc.clear();
    m_message.clear();
    m_error.clear();
    m_sending = false;
    Q_EMIT changed();
}

void MailForward::setTo(const QString &value)
{
    if (value == m_to)
        return;
    m_to = value;
    Q_EMIT changed();
}

void MailForward::setCc(const QString &value)
{
    if (value == m_cc)
        return;
    m_cc = value;
    Q_EMIT changed();
}

void MailForward::setMessage(const QString &value)
{
    if (value == m_message)
        return;
    m_message = value;
    Q_EMIT changed();
}

QString MailForward::subject(const mail::ListEmail &email) const
{
    return mail::forwardSubject(email.subject, m_deps.language());
}

QString MailForward::body(const mail::ListEmail &email, const QString &date) const
{
    // The sender reads as "Name <address>", or as the bare address when there is no name.
    const QString from = email.fromName.isEmpty() ? email.fromEmail : email.fromName + u" <"_s + email.fromEmail + u'>';
    return mail::forwardBody(m_message, {from, date, email.subject, email.body}, m_deps.language());
}

QCoro::Task<bool> MailForward::send(mail::ListEmail email, QString date)
{
    // A second send while one is pending is refused, not queued.
    if (m_sending)
        co_return false;
    const QString to = m_to.trimmed();
    const QString cc = m_cc.trimmed();
    // Both fields are trimmed first; to must be a valid address, and cc is checked only when it is
    // given.
    if (!mail::isValidAddress(to) || (!cc.isEmpty() && !mail::isValidAddress(cc))) {
        m_error = m_deps.text(QLatin1String("invalidEmail"));
        Q_EMIT changed();
        co_return false;
    }
    QPointer<MailForward> self(this);
    m_error.clear();
    // The sending flag and cleared error are announced before the await, so the panel can show the
    // pending state.
    m_sending = true;
    Q_EMIT changed();
    QJsonObject record;
    record.insert(QLatin1String("to"), to);
    if (!cc.isEmpty())
        record.insert(QLatin1String("cc"), cc);
    record.insert(QLatin1String("subject"), subject(email));
    record.insert(QLatin1String("body"), body(email, date));
    const ApiResult answer = co_await m_deps.api->sendEmail(record);
    if (!self)
        co_return false;
    // The flag is reset on failure as well as success, so the panel can try again.
    m_sending = false;
    if (!answer.ok) {
        m_error = m_deps.text(QLatin1String("sendFailed"));
        Q_EMIT changed();
        co_return false;
    }
    Q_EMIT changed();
    if (m_deps.toasts)
        m_deps.toasts->success(m_deps.text(QLatin1String("forwarded")), m_deps.text(QLatin1String("forwardedText")));
    co_return true;
}

} // namespace velko
