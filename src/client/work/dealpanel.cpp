/*
 * Runs the side panel for one open deal, identified by m_id and read back from the owner's
 * DealStore on each access rather than copied. deal() turns the stored JSON into the display map
 * QML binds to, and each action starts a coroutine that talks to the Api. Stage changes, field
 * edits and sharing edit the store first, then settle or revert it by the server's answer. Won,
 * lost, archive, delete and merge change the store only after the server agrees. Each coroutine
 * keeps a QPointer to itself and returns after an await if the panel is gone.
 */
#include "dealpanel.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <cmath>

#include "api.h"
#include "clientevents.h"
#include "dealboardmodel.h"
#include "dealrules.h"
#include "dealscontroller.h"
#include "dealstore.h"
#include "i18n/locales.h"
#include "router.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

// Warnings for saves the server refused are logged under this category.
Q_DECLARE_LOGGING_CATEGORY(lcDeals)

namespace velko {

namespace {

// A numeric id gives its integer text, anything else its string, and a null or missing id gives an
// empty string.
QString idOf(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

// Turns a server timestamp into a short localized date, or "-" when it is empty or unreadable.
QString dateText(const QJsonValue &value, const QString &language)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return u"-"_s;
    // Converted to local time first, so a timestamp just before midnight UTC shows the next day
    // for a user east of UTC.
    QDate date = QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime().date();
    // When the full timestamp does not parse, its first ten characters are read as a plain ISO
    // date.
    if (!date.isValid())
        date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        return u"-"_s;
    // QLocale gets "nb" for the "no" interface language; other codes pass through unchanged.
    return QLocale(language == "no"_L1 ? u"nb"_s : language).toString(date, u"d. MMM yyyy"_s);
}

// Both helpers prefer the nested customer object and fall back to the flat customer_name or
// customer_email field.
QString customerName(const QJsonObject &deal)
{
    QString name = deal.value("customer"_L1).toObject().value("name"_L1).toString();
    return name.isEmpty() ? deal.value("customer_name"_L1).toString() : name;
}

QString customerEmail(const QJsonObject &deal)
{
    QString email = deal.value("customer"_L1).toObject().value("email"_L1).toString();
    return email.isEmpty() ? deal.value("customer_email"_L1).toString() : email;
}

// The value field keeps digits only.
QString digitsOf(const QString &text)
{
    QString digits;
    // "12.500 kr" and "12 500" both become "12500"; every non-digit, including a sign or
    // separator, is dropped.
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

} // namespace

DealPanel::DealPanel(DealsController *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

QString DealPanel::text(const QString &key) const
{
    return m_owner->text(key);
}

// Looked up in the store on each call, so it is null when the panel is closed or the store no
// longer has the deal.
const QJsonObject *DealPanel::current() const
{
    return m_id.isEmpty() ? nullptr : m_owner->store().find(m_id);
}

// The toast title comes from titleKey; an empty message becomes the generic try-again text, and
// nothing shows without a toast service.
void DealPanel::failed(const QString &titleKey, const QString &message)
{
    if (Toasts *toasts = m_owner->deps().toasts)
        toasts->error(text(titleKey), message.isEmpty() ? text(u"toast.tryAgain"_s) : message);
}

void DealPanel::open(const QString &id)
{
    // Reopening the deal that is already open keeps its unsaved marks.
    if (id == m_id)
        return;
    m_id = id;
    // Unsaved marks and merge candidates belong to the previous deal, so both are dropped.
    m_unsaved.clear();
    m_candidates.clear();
    m_candidatesLoaded = false;
    Q_EMIT openChanged();
    Q_EMIT dealChanged();
    Q_EMIT mergeChanged();
}

void DealPanel::close()
{
    if (m_id.isEmpty())
        return;
    // Merge candidates are left in place; open clears them when the next deal is shown.
    m_id.clear();
    m_unsaved.clear();
    Q_EMIT openChanged();
    Q_EMIT dealChanged();
}

void DealPanel::refresh()
{
    if (m_id.isEmpty())
        return;
    // While a delete runs, the panel stays open even if the deal has left the store; runRemove
    // closes it on success.
    if (!current() && !m_deleting) {
        close();
        return;
    }
    Q_EMIT dealChanged();
}

// Builds the map QML binds to, or an empty map when no deal is open.
QVariantMap DealPanel::deal() const
{
    const QJsonObject *deal = current();
    if (!deal)
        return {};
    const QString language = m_owner->language();
    const QString stage = deal->value("stage"_L1).toString();
    const QString name = customerName(*deal);
    const QString email = customerEmail(*deal);
    const QJsonValue value = deal->value("value"_L1);
    const QJsonValue probability = deal->value("probability"_L1);
    const QJsonValue health = deal->value("health_score"_L1);
    const QString shownName = name.isEmpty() ? text(u"panel.unnamed"_s) : name;
    // Value 12499.6 gives valueDigits "12500", probability 72.5 gives "73", and a missing health
    // score becomes -1. valueText always formats in DKK, using 0 for a missing value. A missing
    // expected close date gives an empty text, while a missing created date shows "-".
    QVariantMap out{
        {u"id"_s, m_id},
        {u"title"_s, deal->value("title"_L1).toString()},
        {u"description"_s, deal->value("description"_L1).toString()},
        {u"valueDigits"_s, value.isDouble() ? QString::number(std::llround(value.toDouble())) : QString()},
        {u"valueText"_s, i18n::formatCurrency(value.isDouble() ? value.toDouble() : 0.0, u"DKK", language)},
        {u"probability"_s, probability.isDouble() ? QString::number(std::lround(probability.toDouble())) : QString()},
        {u"stage"_s, stage},
        {u"stageLabel"_s, deals::stageLabel(stage, language)},
        {u"stageColor"_s, deals::stageColor(stage)},
        {u"closed"_s, stage == "afsluttet"_L1 || stage == "tabt"_L1},
        {u"archived"_s, !deal->value("archived_at"_L1).toString().isEmpty()},
        {u"shared"_s, !idOf(deal->value("organization_id"_L1)).isEmpty()},
        {u"customerName"_s, shownName},
        {u"customerEmail"_s, email},
        {u"customerInitial"_s, shownName.left(1).toUpper()},
        {u"health"_s, health.isDouble() ? int(std::lround(health.toDouble())) : -1},
        {u"createdText"_s, dateText(deal->value("created_at"_L1), language)},
        {u"expectedText"_s, deal->value("expected_close_date"_L1).toString().isEmpty()
                                 ? QString()
                                 : dateText(deal->value("expected_close_date"_L1), language)},
    };
    return out;
}

// ---- Stage, won, lost, archive, delete ---------------------------------------------

void DealPanel::setStage(const QString &stage)
{
    const QJsonObject *deal = current();
    // A closed panel, an unknown stage name, or the stage the deal already has leads to no
    // request.
    if (!deal || !deals::isStage(stage))
        return;
    const QString from = deal->value("stage"_L1).toString();
    if (from == stage)
        return;
    // The id and old stage are captured now, so the task reverts the right deal even if the panel
    // moves on.
    QCoro::connect(runStage(m_id, from, stage), this, [] {});
}

QCoro::Task<> DealPanel::runStage(QString id, QString from, QString to)
{
    const QPointer<DealPanel> self(this);
    DealStore &store = m_owner->store();
    const QJsonObject change{{u"stage"_s, to}};
    // The card moves before the server answers; on success the edit is settled, and on failure the
    // old stage is written back and logged, without a toast.
    store.edit(id, change);
    const ApiResult result = co_await m_owner->deps().api->updateDeal(id, change);
    if (!self)
        co_return;
    if (result.ok) {
        store.settle(id);
    } else {
        qCWarning(lcDeals).noquote() << "[Deals] stage not saved:" << result.error;
        store.revert(id, {{u"stage"_s, from}});
    }
}

// Won and lost go through updateDealStage and touch the store only after the server agrees, unlike
// setStage.
void DealPanel::markWon()
{
    if (current())
        QCoro::connect(runClosingStage(m_id, u"afsluttet"_s, u"toast.won"_s), this, [] {});
}

void DealPanel::markLost()
{
    if (current())
        QCoro::connect(runClosingStage(m_id, u"tabt"_s, u"toast.lost"_s), this, [] {});
}

QCoro::Task<> DealPanel::runClosingStage(QString id, QString stage, QString toastKey)
{
    const QPointer<DealPanel> self(this);
    const ApiResult result = co_await m_owner->deps().api->updateDealStage(id, stage);
    if (!self)
        co_return;
    if (!result.ok) {
        qCWarning(lcDeals).noquote() << "[Deals] stage not saved:" << result.error;
        failed(u"toast.updateFailed"_s);
        co_return;
    }
    DealStore &store = m_owner->store();
    store.edit(id, {{u"stage"_s, stage}});
    store.settle(id);
    if (Toasts *toasts = m_owner->deps().toasts)
        toasts->success(text(toastKey));
    // After the toast the store reloads, and the panel closes only if it still shows this deal.
    store.load(false);
    if (m_id == id)
        close();
}

void DealPanel::archive()
{
    const QJsonObject *deal = current();
    // A deal that is already archived is not archived again.
    if (deal && deal->value("archived_at"_L1).toString().isEmpty())
        QCoro::connect(runArchive(m_id), this, [] {});
}

QCoro::Task<> DealPanel::runArchive(QString id)
{
    const QPointer<DealPanel> self(this);
    const ApiResult result = co_await m_owner->deps().api->archiveDeal(id);
    if (!self)
        co_return;
    if (!result.ok) {
        qCWarning(lcDeals).noquote() << "[Deals] not archived:" << result.error;
        failed(u"toast.updateFailed"_s);
        co_return;
    }
    DealStore &store = m_owner->store();
    // The archive time is stamped locally in UTC, so the card reads as archived before any reload.
    store.edit(id, {{u"archived_at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    store.settle(id);
    if (Toasts *toasts = m_owner->deps().toasts)
        toasts->success(text(u"toast.archived"_s));
    if (m_id == id)
        close();
    // The board reloads on the refresh event like the inbox and the dashboard do.
    if (ClientEvents *events = m_owner->deps().events)
        events->dispatchGlobalRefresh(u"deal-archive"_s);
    else
        store.load(false);
}

void DealPanel::remove()
{
    const QJsonObject *deal = current();
    // A second delete while one is running is ignored.
    if (!deal || m_deleting)
        return;
    // The title is captured now for the toast, because the deal has left the store by the time the
    // toast shows.
    QCoro::connect(runRemove(m_id, deal->value("title"_L1).toString()), this, [] {});
}

QCoro::Task<> DealPanel::runRemove(QString id, QString title)
{
    const QPointer<DealPanel> self(this);
    // Set before the request; refresh reads it to keep the panel open in the meantime.
    m_deleting = true;
    Q_EMIT busyChanged();
    const ApiResult result = co_await m_owner->deps().api->deleteDeal(id);
    if (!self)
        co_return;
    m_deleting = false;
    Q_EMIT busyChanged();
    if (!result.ok) {
        failed(u"toast.deleteFailed"_s);
        co_return;
    }
    DealStore &store = m_owner->store();
    store.remove(id);
    store.settle(id);
    if (Toasts *toasts = m_owner->deps().toasts)
        toasts->success(text(u"toast.deleted"_s), title);
    if (m_id == id)
        close();
}

// ---- Fields ------------------------------------------------------------------------

void DealPanel::saveField(const QString &field, const QString &typed)
{
    const QJsonObject *deal = current();
    if (!deal)
        return;
    // Each field normalises the typed text before it is compared and sent.
    QJsonValue value;
    if (field == "title"_L1) {
        const QString title = typed.trimmed();
        if (title.isEmpty())
            return; // a deal keeps a title
        value = title;
    } else if (field == "description"_L1) {
        value = typed;
    } else if (field == "value"_L1) {
        const QString digits = digitsOf(typed);
        // Text without digits saves 0, so clearing the value field zeroes it.
        value = digits.isEmpty() ? 0.0 : digits.toDouble();
    } else if (field == "probability"_L1) {
        value = deals::clampProbability(typed);
    } else {
        // Any other field name is ignored.
        return;
    }
    const QJsonValue earlier = deal->value(field);
    // Numbers within 0.5 count as unchanged, so typing "12 500" over a stored 12500 sends nothing;
    // text fields compare exactly.
    const bool same = value.isDouble() ? earlier.isDouble() && std::abs(earlier.toDouble() - value.toDouble()) < 0.5
                                       : earlier.toString() == value.toString();
    // A field marked unsaved is sent even when it matches the store, so typing the old value back
    // still clears the mark once the server agrees.
    if (same && !m_unsaved.contains(field))
        return;
    QCoro::connect(runField(m_id, field, value, earlier, typed), this, [] {});
}

void DealPanel::retryField(const QString &field)
{
    // The kept text goes through saveField again, so it is normalised and compared as if typed.
    if (m_unsaved.contains(field))
        saveField(field, m_unsaved.value(field).toString());
}

// Edits the store before the request; on failure it restores the before snapshot, keeps the typed
// text in m_unsaved and toasts the server's message.
QCoro::Task<> DealPanel::runField(QString id, QString field, QJsonValue value, QJsonValue earlier, QString typed)
{
    const QPointer<DealPanel> self(this);
    DealStore &store = m_owner->store();
    QJsonObject fields{{field, value}};
    // An absent field is recorded as null, so a revert writes null into it.
    QJsonObject before{{field, earlier.isUndefined() ? QJsonValue() : earlier}};
    if (field == "probability"_L1) {
        // The service takes a probability the user sets as manual; the card shows it.
        fields.insert(u"probability_manually_set"_s, true);
        const QJsonObject *deal = store.find(id);
        // The previous manual flag is kept so a failed save restores it; it counts as false when
        // the deal is gone from the store.
        before.insert(u"probability_manually_set"_s, deal ? deal->value("probability_manually_set"_L1) : QJsonValue(false));
    }
    store.edit(id, fields);
    // Only the field itself goes to the server; the manual flag is set in the store alone.
    const QJsonObject change{{field, value}};
    const ApiResult result = co_await m_owner->deps().api->updateDeal(id, change);
    if (!self)
        co_return;
    if (!result.ok) {
        store.revert(id, before);
        // If the panel has moved on, nothing is marked and only the toast reports the failure.
        if (m_id == id) {
            // The typed text stays, marked unsaved, with a retry beside it.
            m_unsaved.insert(field, typed);
            Q_EMIT dealChanged();
        }
        failed(u"toast.fieldFailed"_s, result.error);
        co_return;
    }
    store.settle(id);
    // dealChanged fires only when a mark was actually cleared.
    if (m_id == id && m_unsaved.remove(field) > 0)
        Q_EMIT dealChanged();
}

// ---- Sharing and the customer ------------------------------------------------------

void DealPanel::setShared(bool shared)
{
    const QJsonObject *deal = current();
    const QString organization = m_owner->organizationId();
    // Sharing needs an organization; without one, or with no open deal, nothing happens.
    if (!deal || organization.isEmpty())
        return;
    const QJsonValue earlier = deal->value("organization_id"_L1);
    // A request that matches the current state, shared or not, is skipped.
    if (shared == !idOf(earlier).isEmpty())
        return;
    // Sharing writes the owner's organization id and unsharing writes null; a missing earlier
    // value is reverted as null.
    QCoro::connect(runShare(m_id, shared ? QJsonValue(organization) : QJsonValue(), earlier.isUndefined() ? QJsonValue() : earlier),
                   this, [] {});
}

QCoro::Task<> DealPanel::runShare(QString id, QJsonValue organization, QJsonValue earlier)
{
    const QPointer<DealPanel> self(this);
    DealStore &store = m_owner->store();
    // As in runStage, the store shows the change at once and is then settled or reverted, here
    // with a toast on failure.
    const QJsonObject change{{u"organization_id"_s, organization}};
    store.edit(id, change);
    const ApiResult result = co_await m_owner->deps().api->updateDeal(id, change);
    if (!self)
        co_return;
    if (!result.ok) {
        store.revert(id, {{u"organization_id"_s, earlier}});
        failed(u"toast.sharingFailed"_s, result.error);
        co_return;
    }
    store.settle(id);
}

void DealPanel::viewCustomer()
{
    const QJsonObject *deal = current();
    Router *router = m_owner->deps().router;
    if (!deal || !router)
        return;
    const QString email = customerEmail(*deal);
    // The panel closes before navigating; without a deal or a router nothing happens.
    close();
    // The e-mail is percent-encoded, so '+' becomes %2B and '@' becomes %40; a deal with no e-mail
    // opens the plain customer list.
    router->navigate(email.isEmpty() ? u"/customers"_s
                                     : u"/customers?email="_s + QString::fromUtf8(QUrl::toPercentEncoding(email)));
}

// ---- Merging -----------------------------------------------------------------------

void DealPanel::loadMergeCandidates()
{
    if (current())
        QCoro::connect(runCandidates(m_id), this, [] {});
}

QCoro::Task<> DealPanel::runCandidates(QString id)
{
    const QPointer<DealPanel> self(this);
    // Cleared first, so candidatesLoaded is false while the request runs.
    m_candidates.clear();
    m_candidatesLoaded = false;
    Q_EMIT mergeChanged();
    const ApiResult result = co_await m_owner->deps().api->getDeals();
    // The answer is dropped if the panel has since closed or opened another deal.
    if (!self || m_id != id)
        co_return;
    if (!result.ok) {
        failed(u"toast.updateFailed"_s);
        Q_EMIT mergeFinished(false);
        co_return;
    }
    const QString language = m_owner->language();
    const QString currency = m_owner->settings().currency();
    for (const QJsonValue &value : DealStore::listOf(result.data)) {
        const QJsonObject deal = value.toObject();
        const QString dealId = idOf(deal.value("id"_L1));
        // The open deal itself, archived deals and deals without an id are not offered.
        if (dealId.isEmpty() || dealId == id || !deal.value("archived_at"_L1).toString().isEmpty())
            continue;
        // The detail line falls back from customer name to e-mail to stage label.
        QString detail = customerName(deal);
        if (detail.isEmpty())
            detail = customerEmail(deal);
        if (detail.isEmpty())
            detail = deals::stageLabel(deal.value("stage"_L1).toString(), language);
        const QJsonValue amount = deal.value("value"_L1);
        const QString title = deal.value("title"_L1).toString();
        // Amounts here use the currency from settings, and a missing amount shows as 0.
        m_candidates.append(QVariantMap{
            {u"id"_s, dealId},
            {u"title"_s, title.isEmpty() ? text(u"merge.untitled"_s) : title},
            {u"detail"_s, detail},
            {u"valueText"_s, i18n::formatCurrency(amount.isDouble() ? amount.toDouble() : 0.0, currency, language)}});
    }
    m_candidatesLoaded = true;
    Q_EMIT mergeChanged();
}

void DealPanel::merge(const QString &duplicateId)
{
    // Merging needs an open deal, no merge already running, and a non-empty duplicate id other
    // than the open one.
    if (current() && !m_merging && !duplicateId.isEmpty() && duplicateId != m_id)
        QCoro::connect(runMerge(m_id, duplicateId), this, [] {});
}

QCoro::Task<> DealPanel::runMerge(QString id, QString duplicateId)
{
    const QPointer<DealPanel> self(this);
    m_merging = true;
    Q_EMIT busyChanged();
    const ApiResult result = co_await m_owner->deps().api->mergeDeal(id, duplicateId);
    if (!self)
        co_return;
    m_merging = false;
    Q_EMIT busyChanged();
    if (!result.ok) {
        failed(u"toast.updateFailed"_s, result.error);
        Q_EMIT mergeFinished(false);
        co_return;
    }
    DealStore &store = m_owner->store();
    // Only the duplicate leaves the store; the kept deal is updated by the global refresh or the
    // direct reload.
    store.remove(duplicateId);
    store.settle(duplicateId);
    if (Toasts *toasts = m_owner->deps().toasts)
        toasts->success(text(u"toast.merged"_s));
    Q_EMIT mergeFinished(true);
    if (m_id == id)
        close();
    if (ClientEvents *events = m_owner->deps().events)
        events->dispatchGlobalRefresh(u"deal-merge"_s);
    else
        store.load(false);
}

} // namespace velko
