/*
 * Drives the new-deal form and the customer search beside it for the QML deals screen. Submitting
 * checks the title, e-mail and value. A coroutine then looks the e-mail up among customers and
 * creates the deal either from the matched contact or with a new customer's e-mail and name.
 * Success clears the form, raises a toast and reloads the owner's store. The search side debounces
 * typed text, and a running search number shared by setMissingQuery, the timer, resetMissing and
 * runSearch lets only the newest answer land.
 */
#include "dealcreateform.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include "api.h"
#include "dealrules.h"
#include "dealscontroller.h"
#include "dealstore.h"
#include "i18n/locales.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

namespace {

// Numeric ids become their integer text, so 42 and "42" give the same string; any other value goes
// through toString, which gives an empty string for null or missing ids.
QString idOf(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

} // namespace

DealCreateForm::DealCreateForm(DealsController *owner, int debounceMs)
    : QObject(owner)
    , m_owner(owner)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    // Each fire takes a fresh search number, so an answer still running for an earlier text is
    // ignored when it returns.
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        const QString query = m_query.trimmed();
        // Queries under two characters after trimming are not searched; setMissingQuery already
        // clears results for them.
        if (query.size() >= 2)
            QCoro::connect(runSearch(++m_searchNumber, query), this, [] {});
    });
    // Fills the fields with their defaults before QML first reads them.
    reset();
}

QString DealCreateForm::text(const QString &key) const
{
    return m_owner->text(key);
}

void DealCreateForm::setError(const QString &error)
{
    m_error = error;
    Q_EMIT stateChanged();
}

// Restores defaults without touching m_creating or any of the missing-deals search state;
// stateChanged fires too because the error is cleared.
void DealCreateForm::reset()
{
    m_title.clear();
    m_email.clear();
    m_name.clear();
    m_valueText.clear();
    m_probability = u"20"_s;
    m_stage = u"kontakt"_s;
    m_priority = u"medium"_s;
    m_description.clear();
    m_error.clear();
    Q_EMIT fieldsChanged();
    Q_EMIT stateChanged();
}

void DealCreateForm::submit()
{
    // A create already in flight swallows further submits, so a double click sends one deal.
    if (m_creating)
        return;
    if (m_title.trimmed().isEmpty() || m_email.trimmed().isEmpty()) {
        setError(text(u"create.required"_s));
        return;
    }
    // A value is read as the interface language writes numbers; one that cannot be read
    // is refused rather than sent as a guess.
    if (!m_valueText.trimmed().isEmpty() && !i18n::readNumber(m_valueText.trimmed(), m_owner->language())) {
        setError(text(u"create.valueUnreadable"_s));
        return;
    }
    // The task runs on without the caller waiting, and its result is ignored.
    QCoro::connect(runCreate(), this, [] {});
}

QCoro::Task<> DealCreateForm::runCreate()
{
    // Guards every resume, since the form may be deleted with its owner while a request is
    // awaited.
    const QPointer<DealCreateForm> self(this);
    Api *api = m_owner->deps().api;
    // Set before the first await, so submit refuses repeats during both requests.
    m_creating = true;
    m_error.clear();
    Q_EMIT stateChanged();
    const QString title = m_title.trimmed();
    const QString email = m_email.trimmed();
    // An unknown stage is sent as "kontakt", and the probability text is clamped, so "abc" sends 0
    // and "120" sends 100.
    QJsonObject fields{{u"title"_s, title},
                       {u"description"_s, m_description},
                       {u"stage"_s, deals::isStage(m_stage) ? m_stage : u"kontakt"_s},
                       {u"priority"_s, m_priority},
                       {u"probability"_s, deals::clampProbability(m_probability)}};
    // "value" is added only when the text reads as a number in the owner's language; submit
    // already refused an unreadable one.
    if (const auto value = i18n::readNumber(m_valueText.trimmed(), m_owner->language()))
        fields.insert(u"value"_s, *value);

    // A known contact gets the deal; a failed look-up counts as none.
    QString contactId;
    const ApiResult search = co_await api->searchDealsCandidates(email);
    if (!self)
        co_return;
    if (search.ok) {
        for (const QJsonValue &value : search.data.toObject().value("customers"_L1).toArray()) {
            const QJsonObject customer = value.toObject();
            if (customer.value("email"_L1).toString().compare(email, Qt::CaseInsensitive) == 0) {
                contactId = idOf(customer.value("id"_L1));
                break;
            }
        }
    }
    ApiResult result;
    if (!contactId.isEmpty()) {
        // With a known contact, the typed e-mail and name are not sent.
        result = co_await api->createDealFromContact(contactId, fields);
    } else {
        fields.insert(u"customer_email"_s, email);
        // A new contact is named after the person typed in.
        if (!m_name.trimmed().isEmpty())
            fields.insert(u"customer_name"_s, m_name.trimmed());
        result = co_await api->createDeal(fields);
    }
    if (!self)
        co_return;
    m_creating = false;
    if (!result.ok) {
        // A message containing "not initialized" gets its own translated text; otherwise the
        // service's message is shown, or a generic one when it sent none.
        setError(result.error.contains("not initialized"_L1) ? text(u"create.notInitialized"_s)
                 : !result.error.isEmpty()                    ? result.error
                                                              : text(u"create.failed"_s));
        co_return;
    }
    // The fields clear only on success; on failure the typed values stay for another try.
    reset();
    Q_EMIT created();
    if (Toasts *toasts = m_owner->deps().toasts)
        toasts->success(text(u"toast.created"_s), title);
    m_owner->store().load(false);
}

// ---- "Mangler du deals?" -----------------------------------------------------------

void DealCreateForm::setMissingQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    ++m_searchNumber; // an answer for an older text is dropped
    // Cutting the text below two characters, e.g. "ab" to "a", stops a pending timer, empties the
    // list and sets missingSearched back to false.
    if (m_query.trimmed().size() < 2) {
        m_debounce.stop();
        m_results.clear();
        m_searched = false;
    } else {
        // start restarts a running timer, so typing "ab", "abc" and "abcd" within the interval
        // gives one search, for "abcd".
        m_debounce.start();
    }
    Q_EMIT missingChanged();
}

// Bumps the search number as well, so a search already sent cannot refill the cleared list.
void DealCreateForm::resetMissing()
{
    m_debounce.stop();
    ++m_searchNumber;
    m_query.clear();
    m_results.clear();
    m_searched = false;
    m_missingError.clear();
    Q_EMIT missingChanged();
}

QCoro::Task<> DealCreateForm::runSearch(quint64 number, QString query)
{
    const QPointer<DealCreateForm> self(this);
    const ApiResult result = co_await m_owner->deps().api->searchDealsCandidates(query);
    // A stale number means the query changed or was reset after this search began.
    if (!self || number != m_searchNumber)
        co_return;
    m_results.clear();
    // A failed search leaves the list empty but still marks it searched.
    if (result.ok) {
        for (const QJsonValue &value : result.data.toObject().value("customers"_L1).toArray()) {
            const QJsonObject customer = value.toObject();
            const QString name = customer.value("name"_L1).toString();
            const QString email = customer.value("email"_L1).toString();
            // label falls back to the e-mail when the customer has no name.
            m_results.append(QVariantMap{{u"id"_s, idOf(customer.value("id"_L1))},
                                         {u"label"_s, name.isEmpty() ? email : name},
                                         {u"company"_s, customer.value("company"_L1).toString()},
                                         {u"email"_s, email}});
        }
    }
    m_searched = true;
    Q_EMIT missingChanged();
}

void DealCreateForm::createFromCustomer(int index)
{
    // Indexes outside the current results are ignored.
    if (index < 0 || index >= m_results.size())
        return;
    const QVariantMap customer = m_results.at(index).toMap();
    QString label = customer.value(u"label"_s).toString();
    // label is used only in the success toast.
    if (label.isEmpty())
        label = text(u"missing.fromContact"_s);
    QCoro::connect(runFromCustomer(customer.value(u"id"_s).toString(), label), this, [] {});
}

QCoro::Task<> DealCreateForm::runFromCustomer(QString id, QString label)
{
    const QPointer<DealCreateForm> self(this);
    // The deal is created from the contact with no fields of its own.
    const ApiResult result = co_await m_owner->deps().api->createDealFromContact(id, {});
    if (!self)
        co_return;
    if (!result.ok) {
        // The error is kept in the search section; the form's own error is left untouched.
        m_missingError = result.error.isEmpty() ? text(u"create.failed"_s) : result.error;
        Q_EMIT missingChanged();
        co_return;
    }
    // resetMissing clears the query, the results and that error.
    resetMissing();
    Q_EMIT missingCreated();
    if (Toasts *toasts = m_owner->deps().toasts)
        toasts->success(text(u"toast.created"_s), label);
    m_owner->store().load(false);
}

} // namespace velko
