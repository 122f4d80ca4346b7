/*
 * Keeps the deals list, an index from id to position, and the pending suggestions keyed by deal
 * id, filled from the cache or from a numbered load. Local changes live in per-deal overlays:
 * edit() and remove() apply them at once, settle() or revert() end each save, and every applied
 * answer has the remaining overlays laid over it. A load drops an overlay only when no save is
 * under way and its last settle came before the load was asked, both measured on one counter.
 */
#include "dealstore.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

#include "api.h"
#include "storage/cachestorage.h"
#include "storage/storagekeys.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcDeals, "velko.deals")

namespace velko {

DealStore::DealStore(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(deps)
{
}

QJsonArray DealStore::listOf(const QJsonValue &answer)
{
    // A bare array is the list, and an object gives its deals array; anything else yields an empty
    // array.
    if (answer.isArray())
        return answer.toArray();
    return answer.toObject().value("deals"_L1).toArray();
}

QHash<QString, QJsonObject> DealStore::suggestionMap(const QJsonArray &suggestions)
{
    QHash<QString, QJsonObject> out;
    for (const QJsonValue &value : suggestions) {
        const QJsonObject suggestion = value.toObject();
        const QJsonValue deal = suggestion.value("deal_id"_L1);
        // Numeric deal ids become integer text to match the deals' text ids. Entries without a
        // deal or a suggested stage are skipped.
        const QString dealId = deal.isDouble() ? QString::number(deal.toInteger()) : deal.toString();
        if (!dealId.isEmpty() && !suggestion.value("suggested_stage"_L1).toString().isEmpty())
            out.insert(dealId, suggestion); // a later one of the same deal wins
    }
    return out;
}

const QJsonObject *DealStore::find(const QString &id) const
{
    // The pointer points into m_deals and holds only until the list next changes.
    const int index = m_index.value(id, -1);
    return index < 0 ? nullptr : &m_deals.at(index);
}

void DealStore::paintFromCache()
{
    // The cache paints only a store that has neither loaded nor shown anything, so it never
    // replaces a newer answer.
    if (!m_deps.cache || m_loaded || !m_deals.isEmpty())
        return;
    const std::optional<QJsonValue> cached = m_deps.cache->getSync(CacheKeys::DEALS_LIST);
    if (!cached)
        return;
    const QJsonObject record = cached->toObject();
    // The cached record has the shape run() writes: deals and suggestions as answered, without
    // overlays.
    apply(record.value("deals"_L1).toArray(), record.value("suggestions"_L1).toArray());
}

void DealStore::layOver(QJsonObject &deal, const Overlay &overlay) const
{
    // Each overlay field replaces the answer's value.
    for (auto it = overlay.fields.constBegin(); it != overlay.fields.constEnd(); ++it)
        deal.insert(it.key(), it.value());
}

void DealStore::apply(const QJsonArray &deals, const QJsonArray &suggestions)
{
    m_deals.clear();
    m_deals.reserve(deals.size());
    for (const QJsonValue &value : deals) {
        QJsonObject deal = value.toObject();
        QJsonValue idValue = deal.value("id"_L1);
        if (idValue.isDouble()) // ids are text everywhere in the client
            deal.insert("id"_L1, QString::number(idValue.toInteger()));
        const QString id = deal.value("id"_L1).toString();
        // Deals without an id are dropped, because the index and find() key on it.
        if (id.isEmpty())
            continue;
        const auto overlay = m_overlays.constFind(id);
        if (overlay != m_overlays.constEnd()) {
            // A deal removed locally stays off the board even when the answer still has it.
            if (overlay->removed)
                continue;
            layOver(deal, *overlay);
        }
        m_deals.append(std::move(deal));
    }
    m_suggestions = suggestionMap(suggestions);
    reindex();
    Q_EMIT changed();
}

void DealStore::forget()
{
    // Bumping the load number makes any running load discard its answer when it returns.
    ++m_loadNumber;
    m_loaded = false;
    m_deals.clear();
    m_suggestions.clear();
    m_overlays.clear();
    m_removed.clear();
    reindex();
    setState(false, false);
    Q_EMIT changed();
}

void DealStore::load(bool spinner)
{
    // Each load takes a new number and a new clock value; only the newest number's answer applies.
    QCoro::connect(run(++m_loadNumber, ++m_clock, spinner), this, [] {});
}

QCoro::Task<> DealStore::run(quint64 number, quint64 askedAt, bool spinner)
{
    const QPointer<DealStore> self(this);
    // The spinner keeps the failed flag as it was until the answer arrives.
    if (spinner)
        setState(true, m_failed);
    const ApiResult dealsAnswer = co_await m_deps.api->getDeals();
    // A newer load, or forget(), since this one started makes its answer stale.
    if (!self || number != m_loadNumber)
        co_return;
    if (!dealsAnswer.ok) {
        qCInfo(lcDeals).noquote() << "[Deals] list not loaded:" << dealsAnswer.error;
        // What is shown stays: the cached copy or the last answer.
        setState(false, true);
        co_return;
    }
    const ApiResult suggestionsAnswer = co_await m_deps.api->getPendingSuggestions(50);
    if (!self || number != m_loadNumber)
        co_return;
    QJsonArray suggestions;
    // A failed suggestions request gives an empty list; the deals still apply and the state is not
    // failed.
    if (suggestionsAnswer.ok)
        suggestions = suggestionsAnswer.data.isArray() ? suggestionsAnswer.data.toArray()
                                                       : suggestionsAnswer.data.toObject().value("suggestions"_L1).toArray();
    else
        qCInfo(lcDeals).noquote() << "[Deals] suggestions not loaded:" << suggestionsAnswer.error;
    const QJsonArray deals = listOf(dealsAnswer.data);
    if (m_deps.cache)
        m_deps.cache->set(CacheKeys::DEALS_LIST, QJsonObject{{u"deals"_s, deals}, {u"suggestions"_s, suggestions}});
    // Changes whose save settled before this load was asked are in the answer now.
    for (auto it = m_overlays.begin(); it != m_overlays.end();) {
        // Example: a move settled at clock 5, so a load asked at clock 4 keeps the overlay and one
        // asked at 6 drops it. A save still under way keeps it whatever the clock.
        if (it->pending == 0 && it->settled < askedAt) {
            // A dropped removal also forgets its kept copy.
            m_removed.remove(it.key());
            it = m_overlays.erase(it);
        } else {
            ++it;
        }
    }
    m_loaded = true;
    apply(deals, suggestions);
    setState(false, false);
}

void DealStore::edit(const QString &id, const QJsonObject &fields)
{
    const int index = m_index.value(id, -1);
    // Only deals in the list can be edited.
    if (index < 0)
        return;
    Overlay &overlay = m_overlays[id];
    // Each edit counts one save under way, and each settle or revert counts one down.
    ++overlay.pending;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        overlay.fields.insert(it.key(), it.value());
        m_deals[index].insert(it.key(), it.value());
    }
    Q_EMIT changed();
}

void DealStore::settle(const QString &id)
{
    const auto it = m_overlays.find(id);
    if (it == m_overlays.end())
        return;
    // pending never goes below zero, even after an unmatched settle.
    it->pending = std::max(0, it->pending - 1);
    it->settled = ++m_clock;
}

void DealStore::revert(const QString &id, const QJsonObject &earlier)
{
    const auto it = m_overlays.find(id);
    if (it != m_overlays.end()) {
        it->pending = std::max(0, it->pending - 1);
        // The earlier fields leave the overlay, so later loads show the service's values for them.
        for (auto field = earlier.constBegin(); field != earlier.constEnd(); ++field)
            it->fields.remove(field.key());
        // The overlay is erased only when it is empty, has no save under way and marks no removal.
        if (it->fields.isEmpty() && it->pending == 0 && !it->removed)
            m_overlays.erase(it);
    }
    const int index = m_index.value(id, -1);
    if (index < 0)
        return;
    for (auto field = earlier.constBegin(); field != earlier.constEnd(); ++field) {
        // An undefined earlier value means the field was absent, so it is removed.
        if (field.value().isUndefined())
            m_deals[index].remove(field.key());
        else
            m_deals[index].insert(field.key(), field.value());
    }
    Q_EMIT changed();
}

void DealStore::remove(const QString &id)
{
    const int index = m_index.value(id, -1);
    if (index < 0)
        return;
    Overlay &overlay = m_overlays[id];
    ++overlay.pending;
    overlay.removed = true;
    // The deal is kept for revertRemoval, and reindex follows because later positions shift down.
    m_removed.insert(id, m_deals.takeAt(index));
    m_suggestions.remove(id);
    reindex();
    Q_EMIT changed();
}

void DealStore::revertRemoval(const QString &id)
{
    // The overlay goes first, so later loads show the deal again.
    m_overlays.remove(id);
    const QJsonObject deal = m_removed.take(id);
    // With nothing kept, or the deal already back, there is nothing to change.
    if (deal.isEmpty() || m_index.contains(id))
        return;
    // The deal returns at the end of the list.
    m_deals.append(deal);
    reindex();
    Q_EMIT changed();
}

void DealStore::dropSuggestion(const QString &dealId)
{
    // changed() is emitted only when a suggestion was there.
    if (m_suggestions.remove(dealId) > 0)
        Q_EMIT changed();
}

void DealStore::setState(bool loading, bool failed)
{
    // Unchanged flags emit nothing.
    if (loading == m_loading && failed == m_failed)
        return;
    m_loading = loading;
    m_failed = failed;
    Q_EMIT stateChanged();
}

void DealStore::reindex()
{
    m_index.clear();
    m_index.reserve(m_deals.size());
    // Positions are rebuilt from scratch after every change to the list's order or size.
    for (int i = 0; i < m_deals.size(); ++i)
        m_index.insert(m_deals.at(i).value("id"_L1).toString(), i);
}

} // namespace velko
