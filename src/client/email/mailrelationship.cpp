/*
 * Keeps the relationship panel's state for one correspondent address: open starts load, which asks
 * the service for the contact's relationship record and the matching customer, then fills the
 * fields view() turns into the panel. Each load or close bumps m_ticket, and a load that resumes
 * under an older ticket drops its answers, so only the latest open is shown.
 */
#include "mailrelationship.h"

#include <QJsonObject>
#include <QPointer>

#include "api.h"
#include "listemail.h"
#include "relationshipview.h"

namespace velko {

MailRelationship::MailRelationship(Api *api, std::function<QString()> language, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_language(std::move(language))
{
}

QVariantMap MailRelationship::view() const
{
    return mail::relationshipView(QJsonObject::fromVariantMap(m_record), QJsonObject::fromVariantMap(m_customer),
                                  m_address, m_name, m_language());
}

void MailRelationship::open(const QString &address, const QString &name)
{
    m_name = name;
    // open returns at once; QCoro::connect runs the task on its own, and the empty continuation
    // discards its end.
    QCoro::connect(load(address), this, [] {});
}

void MailRelationship::close()
{
    ++m_ticket;
    m_address.clear();
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> MailRelationship::load(QString address)
{
    QPointer<MailRelationship> self(this);
    const quint64 ticket = ++m_ticket;
    m_address = address;
    m_loading = true;
    m_record.clear();
    m_customer.clear();
    Q_EMIT changed();
    // Both requests are started before either is awaited.
    QCoro::Task<ApiResult> recordAsked = m_api->getContactRelationship(address);
    QCoro::Task<ApiResult> customerAsked = m_api->getCustomerByEmail(address);
    const ApiResult record = co_await std::move(recordAsked);
    const ApiResult match = co_await std::move(customerAsked);
    if (!self || ticket != m_ticket)
        co_return;
    m_record = record.ok ? record.data.toObject().toVariantMap() : QVariantMap();
    const QString customerId = match.ok ? mail::idOf(match.data.toObject().value(QLatin1String("id"))) : QString();
    if (!customerId.isEmpty()) {
        const ApiResult customer = co_await m_api->getCustomer(customerId);
        if (!self || ticket != m_ticket)
            co_return;
        // When fetching the full customer fails, the search match's own fields stand in for it.
        m_customer = customer.ok ? customer.data.toObject().toVariantMap() : match.data.toObject().toVariantMap();
    }
    m_loading = false;
    Q_EMIT changed();
}

} // namespace velko
