/*
 * Loads the entities of one synchronisation's history entry into a list model, so the user can
 * uncheck those to leave out, then asks the service to ignore the unchecked ones. openFor sets the
 * history id and kind and starts loadAsync; ignoreAsync sends the ids and closes the dialog. A
 * generation counter, bumped by every load, by close and by the destructor, makes an answer that
 * arrives after any of these drop itself. Entities the service already marks ignored cannot be
 * toggled and are never sent.
 */
#include "syncreview.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include "i18n/dictionaries.h"
#include "preferences/language.h"
#include "syncstatus.h"

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcSyncStatus)

namespace velko {

namespace {

// Gives the first field holding a non-blank string, trimmed. For example, {"name": "  ", "title":
// "Acme"} gives "Acme". When no field qualifies, the result is empty.
QString firstText(const QJsonObject &record, std::initializer_list<QLatin1StringView> fields)
{
    for (const QLatin1StringView field : fields) {
        const QJsonValue value = record.value(field);
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString().trimmed();
    }
    return {};
}

QList<SyncEntityModel::Entity> readEntities(const QJsonValue &answer)
{
    QList<SyncEntityModel::Entity> entities;
    for (const QJsonValue &value : answer.toObject().value("entities"_L1).toArray()) {
        const QJsonObject record = value.toObject();
        SyncEntityModel::Entity entity;
        entity.id = record.value("id"_L1);
        entity.title = firstText(record, {"name"_L1, "title"_L1, "email"_L1});
        // With no name, title or email, the id's text serves as the title.
        if (entity.title.isEmpty())
            entity.title = sync::idText(entity.id);
        const QString subtitle = firstText(record, {"email"_L1, "company"_L1, "description"_L1, "stage"_L1});
        // A subtitle equal to the title is dropped. A record with only an email gets it as title
        // and no subtitle.
        entity.subtitle = subtitle == entity.title ? QString() : subtitle;
        // Either flag marks the entity ignored; ignored entities start unselected and setSelected
        // refuses to change them.
        entity.ignored = record.value("is_ignored"_L1).toBool() || record.value("ignored"_L1).toBool();
        entity.selected = !entity.ignored;
        entities.append(entity);
    }
    return entities;
}

int totalOf(const QJsonValue &answer, int fallback)
{
    const QJsonValue total = answer.toObject().value("total"_L1);
    // A numeric total from the service wins. Otherwise the number of entities read is used, so 20
    // records without "total" report 20.
    return total.isDouble() ? total.toInt() : fallback;
}

// "customers" → "customer": the service names one entry's kind.
QString singularKind(const QString &kind) { return kind.chopped(1); }

// The history id as the service wrote it: a number when it reads as one.
QJsonValue historyIdValue(const QString &id)
{
    bool ok = false;
    // "42" is sent as the number 42, while "42a" stays a string.
    const qint64 number = id.toLongLong(&ok);
    return ok ? QJsonValue(number) : QJsonValue(id);
}

QString reviewLoadFailedText(const QString &language) { return i18n::text(u"sync"_s, u"reviewLoadFailed"_s, language); }

} // namespace

int SyncEntityModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entities.size());
}

QVariant SyncEntityModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entities.size())
        return {};
    const Entity &entity = m_entities.at(index.row());
    switch (role) {
    case EntityIdRole: return sync::idText(entity.id);
    case TitleRole: return entity.title;
    case SubtitleRole: return entity.subtitle;
    case SelectedRole: return entity.selected;
    case IgnoredRole: return entity.ignored;
    default: return {};
    }
}

QHash<int, QByteArray> SyncEntityModel::roleNames() const
{
    return {{EntityIdRole, "entityId"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"},
            {SelectedRole, "selected"}, {IgnoredRole, "ignored"}};
}

void SyncEntityModel::replace(QList<Entity> entities)
{
    beginResetModel();
    m_entities = std::move(entities);
    endResetModel();
}

void SyncEntityModel::setSelected(int row, bool selected)
{
    // Out-of-range rows, ignored rows and changes that alter nothing emit no signal.
    if (row < 0 || row >= m_entities.size() || m_entities.at(row).ignored || m_entities.at(row).selected == selected)
        return;
    m_entities[row].selected = selected;
    Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
}

SyncReviewController::SyncReviewController(SyncReviewApi api, SyncStatusManager *status, LanguageManager *language,
                                           QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_status(status)
    , m_language(language)
{
}

SyncReviewController::~SyncReviewController()
{
    ++m_generation;
}

int SyncReviewController::selectedCount() const
{
    int count = 0;
    for (const auto &entity : m_model.entities())
        count += entity.selected && !entity.ignored ? 1 : 0;
    return count;
}

int SyncReviewController::selectableCount() const
{
    int count = 0;
    for (const auto &entity : m_model.entities())
        count += entity.ignored ? 0 : 1;
    return count;
}

QJsonArray SyncReviewController::idsToIgnore() const
{
    QJsonArray ids;
    for (const auto &entity : m_model.entities()) {
        if (!entity.selected && !entity.ignored)
            ids.append(entity.id);
    }
    return ids;
}

void SyncReviewController::openFor(const QString &historyId, const QString &kind)
{
    // Only these three kinds are accepted; anything else, or an empty history id, leaves the
    // controller as it was.
    if (historyId.isEmpty() || (kind != "customers"_L1 && kind != "deals"_L1 && kind != "tasks"_L1))
        return;
    m_historyId = historyId;
    m_kind = kind;
    m_open = true;
    // The previous entry's entities are cleared so they do not show while the new ones load.
    m_model.replace({});
    Q_EMIT openChanged();
    Q_EMIT selectionChanged();
    QCoro::connect(loadAsync(), this, [] {});
}

void SyncReviewController::close()
{
    // The generation is bumped even when the dialog is already closed, so any load or ignore
    // answer still pending is dropped; the loading and busy marks are cleared with it.
    ++m_generation;
    m_loading = false;
    m_busy = false;
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT openChanged();
    Q_EMIT stateChanged();
}

void SyncReviewController::toggle(int row)
{
    if (row < 0 || row >= m_model.entities().size())
        return;
    m_model.setSelected(row, !m_model.entities().at(row).selected);
    Q_EMIT selectionChanged();
}

void SyncReviewController::selectAll(bool selected)
{
    for (int row = 0; row < m_model.entities().size(); ++row)
        m_model.setSelected(row, selected);
    Q_EMIT selectionChanged();
}

QCoro::Task<> SyncReviewController::loadAsync()
{
    const QPointer<SyncReviewController> self(this);
    // Each load takes a new generation, so a second openFor during a load discards the older
    // answer.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    Q_EMIT stateChanged();
    // These are copied before the await because the members can change while it waits.
    const QString historyId = m_historyId;
    const QString kind = m_kind;
    const ApiResult result = co_await m_api.getSyncEntities(historyId, kind, true);
    // self catches a controller destroyed during the await; the generation catches a later load or
    // a close.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (!result.ok) {
        qCWarning(lcSyncStatus).noquote() << "Failed to load entities:" << result.error;
        // The user sees a localised message, while the service's error goes only to the log.
        m_error = reviewLoadFailedText(m_language ? m_language->language() : QString());
        Q_EMIT stateChanged();
        co_return;
    }
    QList<SyncEntityModel::Entity> entities = readEntities(result.data);
    m_total = totalOf(result.data, int(entities.size()));
    m_model.replace(std::move(entities));
    Q_EMIT stateChanged();
    Q_EMIT selectionChanged();
}

QCoro::Task<> SyncReviewController::ignoreAsync()
{
    // Only one request runs at a time, and none before the list has loaded.
    if (m_busy || m_loading)
        co_return;
    const QJsonArray ids = idsToIgnore();
    // With nothing unchecked there is nothing to send, so the dialog just closes.
    if (ids.isEmpty()) {
        close();
        co_return;
    }
    const QPointer<SyncReviewController> self(this);
    // The current generation is read without bumping it, so a close or a new open during the
    // request discards its answer.
    const quint64 generation = m_generation;
    m_busy = true;
    Q_EMIT stateChanged();
    // "customers" is sent as "customer".
    const QString kind = singularKind(m_kind);
    const QJsonValue historyId = historyIdValue(m_historyId);
    const ApiResult result = co_await m_api.ignoreSyncEntities(kind, ids, historyId);
    if (!self || generation != m_generation)
        co_return;
    m_busy = false;
    if (!result.ok) {
        qCWarning(lcSyncStatus).noquote() << "Failed to ignore entities:" << result.error;
        // Unlike a load failure, the service's own error text is shown.
        m_error = result.error;
        Q_EMIT stateChanged();
        co_return;
    }
    // After a successful ignore, the status manager is asked to refresh before the dialog closes.
    if (m_status)
        m_status->requestRefresh();
    close();
}

} // namespace velko
