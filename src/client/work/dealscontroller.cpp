/*
 * Ties the deals screen together. DealStore holds the deals and suggestions, and DealBoardModel is
 * rebuilt from them with the current settings and search. Every store change rebuilds the board
 * and may open the deal named in the address. Card moves and suggestion answers first change the
 * store locally, then ask the service, and settle or revert the change. The organization and
 * industry are fetched on each enter, and QPointer guards end each coroutine when the controller
 * is destroyed while it waited.
 */
#include "dealscontroller.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "clientevents.h"
#include "dealboardmodel.h"
#include "dealcreateform.h"
#include "dealpanel.h"
#include "dealrules.h"
#include "dealstore.h"
#include "router.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcDeals)

namespace velko {

// The settings object is built on the plain local store and read once here; enter() reads it again
// each time the screen opens.
DealsController::DealsController(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_settings(m_deps.plain)
{
    m_store = std::make_unique<DealStore>(DealStore::Deps{m_deps.api, m_deps.cache});
    m_board = std::make_unique<DealBoardModel>();
    m_panel = std::make_unique<DealPanel>(this);
    m_form = std::make_unique<DealCreateForm>(this);
    m_settings.read();
    connect(m_store.get(), &DealStore::stateChanged, this, &DealsController::stateChanged);
    // Every store change rebuilds the board, then tries again to open the deal asked for by the
    // address, which may only now be in the list.
    connect(m_store.get(), &DealStore::changed, this, [this] {
        rebuild();
        openRequested();
    });
    if (m_deps.events) {
        // A global refresh reloads without a spinner, and only while the screen is entered;
        // otherwise it is ignored.
        connect(m_deps.events, &ClientEvents::globalRefresh, this, [this] {
            if (m_active)
                m_store->load(false);
        });
    }
}

DealsController::~DealsController() = default;

QString DealsController::language() const
{
    // Without a language function the texts are Danish.
    return m_deps.language ? m_deps.language() : u"da"_s;
}

QDateTime DealsController::now() const
{
    return m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
}

QString DealsController::text(const QString &key) const
{
    return deals::text(key, language());
}

QString DealsController::stageLabel(const QString &stage) const
{
    return deals::stageLabel(stage, language());
}

bool DealsController::loading() const
{
    return m_store->loading();
}

bool DealsController::failed() const
{
    return m_store->failed();
}

int DealsController::shown() const
{
    return m_board->shownDeals();
}

int DealsController::total() const
{
    // A deal counts as active when its archived_at reads as empty text, so a missing, null or
    // non-string value also counts.
    int active = 0;
    for (const QJsonObject &deal : m_store->deals())
        active += deal.value("archived_at"_L1).toString().isEmpty();
    return active;
}

void DealsController::rebuild()
{
    DealBoardModel::Input input;
    // The input points at the store's own deals and suggestions rather than at copies.
    input.deals = &m_store->deals();
    input.suggestions = &m_store->suggestions();
    input.simple = m_settings.simple();
    input.visibleStages = m_settings.visibleStages();
    // The board gets the search trimmed and lower-cased, while m_search keeps the text as typed,
    // so searchText reads back unchanged.
    input.search = m_search.trimmed().toLower();
    input.now = now();
    input.language = language();
    m_board->show(input);
    Q_EMIT viewChanged();
    // The open panel is refreshed on every rebuild as well.
    m_panel->refresh();
}

void DealsController::relayout()
{
    rebuild();
}

void DealsController::enter()
{
    m_active = true;
    m_search.clear();
    m_focusId.clear();
    m_settings.read();
    // The address's id is kept until the store holds that deal; the cached paint and each later
    // store change give openRequested a chance.
    m_openId = m_deps.router ? m_deps.router->queryValue(u"id"_s) : QString();
    m_panel->close();
    // The cached list is painted before the first rebuild, so a deal that is already cached can
    // open at once.
    m_store->paintFromCache();
    rebuild();
    openRequested();
    Q_EMIT settingsChanged();
    // The spinner shows only on a first visit with nothing to paint, that is, never loaded and no
    // deals. Example: after a cache paint the list is not empty, so the load runs quietly.
    m_store->load(!m_store->loaded() && m_store->deals().isEmpty());
    // Organization and industry load alongside the list, and their task's result is ignored here.
    QCoro::connect(loadSurroundings(), this, [] {});
}

void DealsController::leave()
{
    m_active = false;
    // Clearing the id stops a late load from opening a deal after the screen is left.
    m_openId.clear();
    m_panel->close();
}

void DealsController::retry()
{
    m_store->load(true);
}

void DealsController::reload()
{
    m_store->load(false);
}

void DealsController::forget()
{
    m_panel->close();
    // The store's forget also drops its overlays and makes any running load discard its answer.
    m_store->forget();
    m_organizationId.clear();
    m_industry.clear();
    Q_EMIT organizationChanged();
    Q_EMIT industryChanged();
}

void DealsController::openRequested()
{
    // A missing id, or a deal not yet in the store, waits for the next store change.
    if (m_openId.isEmpty() || !m_store->find(m_openId))
        return;
    // Taking the id clears it, so the deal opens only once even though later changes call this
    // again.
    const QString id = std::exchange(m_openId, QString());
    m_panel->open(id);
    // The address loses its id without a history entry: going back leaves the board.
    if (m_deps.router && m_deps.router->path().startsWith("/deals"_L1))
        m_deps.router->navigate(u"/deals"_s, true);
}

QCoro::Task<> DealsController::loadSurroundings()
{
    // If the controller is destroyed during either wait, the guard ends the task before any member
    // is touched.
    const QPointer<DealsController> self(this);
    auto organizationRequest = m_deps.api->getOrganization();
    // Both requests are asked for before the first one is awaited.
    auto tenantRequest = m_deps.api->getTenantInfo();
    const ApiResult organization = co_await std::move(organizationRequest);
    const ApiResult tenant = co_await std::move(tenantRequest);
    if (!self)
        co_return;
    // Failures leave things as they were: without an organization sharing is hidden.
    if (organization.ok) {
        const QJsonObject record = organization.data.toObject();
        // The id is read at the top level, or from a nested organization object when the top level
        // has none. A numeric id becomes integer text, so 42 gives "42".
        const QJsonValue id = record.value("id"_L1).isUndefined() ? record.value("organization"_L1).toObject().value("id"_L1)
                                                                   : record.value("id"_L1);
        m_organizationId = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
        Q_EMIT organizationChanged();
    } else if (organization.failure == ApiResult::Failure::Service) { // none (404)
        m_organizationId.clear();
        Q_EMIT organizationChanged();
    }
    if (tenant.ok) {
        const QJsonObject record = tenant.data.toObject();
        // industry_category wins, and the industry field is the fallback when it is empty.
        QString category = record.value("industry_category"_L1).toString();
        if (category.isEmpty())
            category = record.value("industry"_L1).toString();
        m_industry = category;
        Q_EMIT industryChanged();
    }
}

void DealsController::setIndustry(const QString &category)
{
    QCoro::connect(saveIndustry(category), this, [] {});
}

QCoro::Task<> DealsController::saveIndustry(QString category)
{
    const QPointer<DealsController> self(this);
    // An empty category clears the industry without a source, while a chosen one is marked as set
    // by hand.
    QJsonObject fields{{u"industry_category"_s, category}};
    if (!category.isEmpty())
        fields.insert(u"industry_detection_source"_s, u"manual"_s);
    const ApiResult result = co_await m_deps.api->updateTenantInfo(fields);
    if (!self)
        co_return;
    if (!result.ok) {
        if (m_deps.toasts)
            m_deps.toasts->error(text(u"toast.tryAgain"_s));
        co_return;
    }
    // The shown industry changes only after the service accepted it, so a failure leaves it as it
    // was.
    m_industry = category;
    Q_EMIT industryChanged();
    if (m_deps.toasts)
        m_deps.toasts->success(text(u"toast.saved"_s));
}

void DealsController::setSimpleView(bool simple)
{
    // The same value stores nothing and rebuilds nothing.
    if (simple == m_settings.simple())
        return;
    m_settings.setSimple(simple);
    rebuild();
}

void DealsController::setSearchText(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    rebuild();
}

QVariantList DealsController::stageOptions() const
{
    QVariantList out;
    const QString lang = language();
    for (QStringView stage : deals::kStages) {
        const QString key = stage.toString();
        out.append(QVariantMap{{u"key"_s, key},
                               {u"label"_s, deals::stageLabel(key, lang)},
                               {u"color"_s, deals::stageColor(key)},
                               {u"visible"_s, m_settings.visibleStages().contains(key)},
                               {u"locked"_s, key == "kontakt"_L1}});
    }
    return out;
}

void DealsController::setStageVisible(const QString &stage, bool visible)
{
    m_settings.setStageVisible(stage, visible);
    rebuild();
}

QVariantMap DealsController::boardSettings() const
{
    QVariantMap table;
    // Each of the seven stages gets its table probability.
    for (QStringView stage : deals::kStages)
        table.insert(stage.toString(), m_settings.stageProbability(stage.toString()));
    return {{u"stageProbabilities"_s, table},
            {u"aiAutomation"_s, m_settings.aiAutomation()},
            {u"aiAutoUpdate"_s, m_settings.aiAutoUpdate()},
            {u"currency"_s, m_settings.currency()}};
}

void DealsController::setStageProbability(const QString &stage, const QString &text)
{
    m_settings.setStageProbability(stage, text);
    // Board settings move no card, so only settingsChanged is emitted, without a rebuild.
    Q_EMIT settingsChanged();
}

void DealsController::setAiAutomation(bool on)
{
    m_settings.setAiAutomation(on);
    Q_EMIT settingsChanged();
}

void DealsController::setAiAutoUpdate(bool on)
{
    m_settings.setAiAutoUpdate(on);
    Q_EMIT settingsChanged();
}

void DealsController::setCurrency(const QString &currency)
{
    m_settings.setCurrency(currency);
    Q_EMIT settingsChanged();
}

// ---- Moving cards ------------------------------------------------------------------

bool DealsController::moveTo(const QString &id, const QString &columnKey)
{
    const QJsonObject *deal = m_store->find(id);
    if (!deal)
        return false;
    const QString from = deal->value("stage"_L1).toString();
    // dropStage picks the target. Example: a card in kontakt dropped on i_proces goes to
    // forhandling. A card in aftale dropped there keeps aftale, which equals from, so nothing
    // moves.
    const QString to = deals::dropStage(columnKey, from);
    if (to.isEmpty() || to == from)
        return false;
    // A drag takes the focus from any focused card; moveByStep sets it again after this returns
    // true.
    if (!m_focusId.isEmpty()) {
        m_focusId.clear();
        Q_EMIT focusChanged();
    }
    // The toast names the column that was dropped on, so a drop on i_proces shows that column's
    // label.
    QCoro::connect(runMove(id, from, to, deals::stageLabel(columnKey, language())), this, [] {});
    return true;
}

bool DealsController::moveByStep(const QString &id, int step)
{
    const QJsonObject *deal = m_store->find(id);
    if (!deal || step == 0)
        return false;
    const QStringList columns = m_board->columnKeys();
    // The card's position is looked up among the board model's current columns.
    const int at = int(columns.indexOf(m_board->columnOf(deal->value("stage"_L1).toString())));
    // Only the sign of step counts: -3 moves one column left and 2 moves one column right.
    const int target = at + (step < 0 ? -1 : 1);
    // A stage with no column on the board (at is -1), or a step past either end, does nothing.
    if (at < 0 || target < 0 || target >= columns.size())
        return false;
    if (!moveTo(id, columns.at(target)))
        return false;
    // The card's new column gives it the focus once it shows it.
    m_focusId = id;
    Q_EMIT focusChanged();
    return true;
}

QCoro::Task<> DealsController::runMove(QString id, QString from, QString to, QString columnLabel)
{
    const QPointer<DealsController> self(this);
    const QJsonObject *deal = m_store->find(id);
    // The title is read before the local edit, for the toast line.
    const QString title = deal ? deal->value("title"_L1).toString() : QString();
    // The card moves locally at once, and its overlay keeps it there through loads until settled.
    m_store->edit(id, {{u"stage"_s, to}});
    const ApiResult moved = co_await m_deps.api->updateDealStage(id, to);
    if (!self)
        co_return;
    if (!moved.ok) {
        // Only a stage the service refused puts the card back.
        m_store->revert(id, {{u"stage"_s, from}});
        if (m_deps.toasts)
            m_deps.toasts->error(text(u"toast.moveFailed"_s), text(u"toast.tryAgain"_s));
        co_return;
    }
    // settle() stamps the store clock, so only a load asked after this point drops the overlay.
    m_store->settle(id);
    // Example line: “Website” → followed by the target column's label.
    const QString line = u"\u201C"_s + title + u"\u201D \u2192 "_s + columnLabel;
    // When the target stage follows the probability table, the card takes that stage's probability
    // in a second, separate save.
    if (m_settings.followsTable(to)) {
        const int probability = m_settings.stageProbability(to);
        const QJsonObject *current = m_store->find(id);
        // The earlier values are kept for a revert. A missing probability is held as undefined,
        // which revert removes from the deal, and a vanished deal gives a false manual flag.
        const QJsonObject earlier{
            {u"probability"_s, current ? current->value("probability"_L1) : QJsonValue()},
            {u"probability_manually_set"_s, current ? current->value("probability_manually_set"_L1) : QJsonValue(false)}};
        // Locally the card is also marked as set by hand, while the request below sends only the
        // probability.
        m_store->edit(id, {{u"probability"_s, probability}, {u"probability_manually_set"_s, true}});
        const QJsonObject change{{u"probability"_s, probability}};
        const ApiResult followed = co_await m_deps.api->updateDeal(id, change);
        if (!self)
            co_return;
        if (!followed.ok) {
            // The stage is saved and stays; only the probability is as it was.
            m_store->revert(id, earlier);
            if (m_deps.toasts)
                m_deps.toasts->warning(text(u"toast.movedNoProbability"_s), line);
            co_return;
        }
        m_store->settle(id);
    }
    // The success toast comes only after every save of the move has settled.
    if (m_deps.toasts)
        m_deps.toasts->success(text(u"toast.moved"_s), line);
}

// ---- Suggestions -------------------------------------------------------------------

void DealsController::acceptSuggestion(const QString &dealId)
{
    // A deal with no pending suggestion has nothing to answer.
    const QJsonObject suggestion = m_store->suggestion(dealId);
    if (suggestion.isEmpty())
        return;
    const QJsonValue id = suggestion.value("id"_L1);
    // A numeric suggestion id becomes integer text for the request.
    QCoro::connect(runSuggestion(dealId, id.isDouble() ? QString::number(id.toInteger()) : id.toString(), true), this, [] {});
}

void DealsController::rejectSuggestion(const QString &dealId)
{
    const QJsonObject suggestion = m_store->suggestion(dealId);
    if (suggestion.isEmpty())
        return;
    const QJsonValue id = suggestion.value("id"_L1);
    QCoro::connect(runSuggestion(dealId, id.isDouble() ? QString::number(id.toInteger()) : id.toString(), false), this, [] {});
}

QCoro::Task<> DealsController::runSuggestion(QString dealId, QString suggestionId, bool accept)
{
    const QPointer<DealsController> self(this);
    // The suggestion leaves the card before the request, and a failed answer is only logged.
    m_store->dropSuggestion(dealId);
    // One co_await per statement: the compiler mishandles one inside a conditional.
    ApiResult result;
    if (accept)
        result = co_await m_deps.api->acceptStageSuggestion(suggestionId);
    else
        result = co_await m_deps.api->rejectStageSuggestion(suggestionId);
    if (!self)
        co_return;
    if (!result.ok) {
        qCWarning(lcDeals).noquote() << "[Deals] suggestion not settled:" << result.error;
        co_return;
    }
    // An accepted suggestion changes the stage on the service side, so the list reloads quietly to
    // show it; a rejection reloads nothing.
    if (accept) {
        if (m_deps.toasts)
            m_deps.toasts->success(text(u"toast.stageUpdated"_s));
        m_store->load(false);
    }
}

void DealsController::goHome()
{
    // Replaces the address without a history entry, as in openRequested.
    if (m_deps.router)
        m_deps.router->navigate(u"/"_s, true);
}

void DealsController::openDeal(const QString &id)
{
    // Ids the store does not hold are ignored.
    if (m_store->find(id))
        m_panel->open(id);
}

} // namespace velko
