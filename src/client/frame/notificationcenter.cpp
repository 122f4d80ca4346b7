/*
 * Keeps the bell's unread count and the drop-down list in step with the service. Requests run as
 * QCoro coroutines; each holds a QPointer to the centre and stops after its await if the centre is
 * gone. Two counters order the answers. A count ticket taken before each request lets takeCount
 * drop counts older than one already applied. The list generation, bumped by each fresh load or
 * clear, drops pages asked for before it. JSON reading lives in anonymous free functions, the
 * model stores entries and emits changes, and the notifications namespace maps types to ages,
 * targets, icons and tones.
 */
#include "notificationcenter.h"

#include <QJsonArray>
#include <QTimer>
#include <QUrl>

#include "framelog.h"
#include "i18n/dictionaries.h"
#include "i18n/locales.h"
#include "preferences/language.h"
#include "router.h"

namespace velko {

namespace {

// Ids arrive as text or as numbers; both read as text. An empty or zero id is no id.
QString idOf(const QJsonValue &value)
{
    // A string id passes as it is, so an empty string stays empty.
    if (value.isString())
        return value.toString();
    // A number reads as its integer text, for example 42 gives "42", and 0 gives no id.
    if (value.isDouble() && value.toDouble() != 0)
        return QString::number(value.toInteger());
    return {};
}

std::optional<int> countOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A missing or non-numeric value gives nullopt, so callers can tell "absent" from zero. A
    // negative count is clamped to 0.
    return std::max(0, value.toInt());
}

// Kept out of the coroutines: g++ 12 rejects QStringLiteral inside their bodies.
struct Page
{
    QList<Notification> entries;
    std::optional<int> unread;
};

Page readPage(const QJsonValue &answer)
{
    Page page;
    const QJsonObject object = answer.toObject();
    // The answer may be a bare array or an object with "notifications". For a bare array the
    // object is empty, so unread stays nullopt.
    const QJsonArray items = answer.isArray() ? answer.toArray() : object.value(QLatin1String("notifications")).toArray();
    for (const QJsonValue &item : items)
        page.entries.append(Notification::fromJson(item.toObject()));
    page.unread = countOf(object.value(QLatin1String("unread_count")));
    return page;
}

std::optional<int> readUnreadCount(const QJsonValue &answer)
{
    const QJsonObject object = answer.toObject();
    // "count" wins; "unread_count" is read only when "count" is absent or not a number.
    if (const auto count = countOf(object.value(QLatin1String("count"))))
        return count;
    return countOf(object.value(QLatin1String("unread_count")));
}

void logFailure(const char *what, const QString &error)
{
    qCWarning(lcFrame).noquote() << "[NotificationCenter]" << what << error;
}

} // namespace

Notification Notification::fromJson(const QJsonObject &object)
{
    Notification entry;
    entry.id = idOf(object.value(QLatin1String("id")));
    entry.type = object.value(QLatin1String("notification_type")).toString();
    entry.title = object.value(QLatin1String("title")).toString();
    entry.body = object.value(QLatin1String("body")).toString();
    // A missing or unreadable date leaves createdAt invalid, and ageText then gives an empty text.
    entry.createdAt = QDateTime::fromString(object.value(QLatin1String("created_at")).toString(), Qt::ISODateWithMs);
    // A missing is_read reads as false, so the entry shows as unread.
    entry.read = object.value(QLatin1String("is_read")).toBool();
    entry.data = object.value(QLatin1String("data")).toObject();
    return entry;
}

namespace notifications {

QString badgeText(int count)
{
    if (count <= 0)
        return {};
    // For example 0 or less gives "", 99 gives "99", 100 gives "99+".
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString ageText(const QDateTime &createdAt, const QDateTime &now, QStringView language)
{
    if (!createdAt.isValid())
        return {};
    const bool danish = i18n::danishOrEnglish(language) == QLatin1String("da");
    // Integer division truncates. 119 minutes gives hours 1, so "1 time(r) siden". A createdAt in
    // the future gives a negative span, so minutes < 1 and "Lige nu".
    const qint64 ms = createdAt.msecsTo(now);
    const qint64 minutes = ms / 60000;
    const qint64 hours = ms / 3600000;
    const qint64 days = ms / 86400000;
    if (minutes < 1)
        return danish ? QStringLiteral("Lige nu") : QStringLiteral("Just now");
    if (minutes < 60)
        return (danish ? QStringLiteral("%1 min siden") : QStringLiteral("%1 min ago")).arg(minutes);
    if (hours < 24)
        return (danish ? QStringLiteral("%1 time(r) siden") : QStringLiteral("%1 hour(s) ago")).arg(hours);
    if (days == 1)
        return danish ? QStringLiteral("I går") : QStringLiteral("Yesterday");
    if (days < 7)
        return (danish ? QStringLiteral("%1 dage siden") : QStringLiteral("%1 days ago")).arg(days);
    // From seven days on, the local calendar date is shown instead of a span.
    const QDate date = createdAt.toLocalTime().date();
    return danish ? i18n::formatDate(date, u"da", QStringLiteral("d. MMM"))
                  : i18n::formatDate(date, u"en", QStringLiteral("MMM d"));
}

QString target(const QString &type, const QJsonObject &data)
{
    // Ids are percent-encoded before they go into a path or query, so a slash or ampersand in an
    // id stays within its segment or value.
    const auto encoded = [](const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); };
    if (type == QLatin1String("briefing_ready") || type == QLatin1String("morning_ready"))
        return QStringLiteral("/dashboard");
    if (type == QLatin1String("new_deal") || type == QLatin1String("deal_alert")
        || type == QLatin1String("deal_score_change")) {
        const QString deal = idOf(data.value(QLatin1String("deal_id")));
        // Without a deal id, the click opens the deal list.
        return deal.isEmpty() ? QStringLiteral("/deals") : QStringLiteral("/deals?id=") + encoded(deal);
    }
    if (type == QLatin1String("hot_lead"))
        return QStringLiteral("/inbox");
    if (type == QLatin1String("task_reminder"))
        return QStringLiteral("/tasks");
    if (type == QLatin1String("draft_ready")) {
        const QString email = idOf(data.value(QLatin1String("email_id")));
        return email.isEmpty() ? QStringLiteral("/inbox") : QStringLiteral("/inbox/") + encoded(email);
    }
    // For an unknown type, openEntry does not navigate and only closes the drop-down.
    return {};
}

namespace {

struct Look
{
    const char *type;
    const char *icon;
    const char *tone;
};

// Colour carries the kind: warm for the morning, green for new business, amber for
// trouble, rose for heat.
constexpr Look looks[] = {
    {"morning_ready", "sun", "orange"},
    {"briefing_ready", "file-earmark-text", "info"},
    {"new_deal", "briefcase", "success"},
    {"deal_alert", "exclamation-triangle-fill", "warning"},
    {"deal_score_change", "graph-up", "purple"},
    {"hot_lead", "lightning-charge", "rose"},
    {"task_reminder", "clock", "teal"},
    {"draft_ready", "pencil-square", "accent"},
};

const Look *lookOf(const QString &type)
{
    // Linear scan of the eight looks; the first matching type wins.
    for (const Look &look : looks) {
        if (type == QLatin1String(look.type))
            return &look;
    }
    return nullptr;
}

} // namespace

QString iconName(const QString &type)
{
    const Look *look = lookOf(type);
    // Unknown types get the bell icon and the neutral tone.
    return look ? QString::fromLatin1(look->icon) : QStringLiteral("bell");
}

QString tone(const QString &type)
{
    const Look *look = lookOf(type);
    return look ? QString::fromLatin1(look->tone) : QStringLiteral("neutral");
}

} // namespace notifications

// ---- Model ----------------------------------------------------------------------------

int NotificationModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant NotificationModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects rows out of range and indexes of other models.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Notification &entry = m_entries.at(index.row());
    switch (role) {
    case IdRole:
        return entry.id;
    case TypeRole:
        return entry.type;
    case TitleRole:
        return entry.title;
    case BodyRole:
        return entry.body;
    case AgeTextRole:
        // The age is stored text, set at load and by updateAges, not computed on each read.
        return entry.ageText;
    case IsReadRole:
        return entry.read;
    case IconNameRole:
        return notifications::iconName(entry.type);
    case ToneRole:
        return notifications::tone(entry.type);
    default:
        return {};
    }
}

QHash<int, QByteArray> NotificationModel::roleNames() const
{
    return {{IdRole, "id"},           {TypeRole, "type"},         {TitleRole, "title"},
            {BodyRole, "body"},       {AgeTextRole, "ageText"},   {IsReadRole, "isRead"},
            {IconNameRole, "iconName"}, {ToneRole, "tone"}};
}

int NotificationModel::indexOf(const QString &id) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).id == id)
            return row;
    }
    return -1;
}

void NotificationModel::replace(QList<Notification> entries)
{
    // The size is compared before the move. A reset alone does not tell bindings on the count
    // property.
    const bool countChanges = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void NotificationModel::append(QList<Notification> entries)
{
    if (entries.isEmpty())
        return;
    const int first = int(m_entries.size());
    // The last row is inclusive. For example, 20 rows plus 20 new ones inserts rows 20 to 39.
    beginInsertRows({}, first, first + int(entries.size()) - 1);
    m_entries.append(std::move(entries));
    endInsertRows();
    Q_EMIT countChanged();
}

void NotificationModel::setRead(int row)
{
    // This guard also absorbs the -1 from indexOf when the entry is no longer in the list.
    if (row < 0 || row >= m_entries.size() || m_entries.at(row).read)
        return;
    m_entries[row].read = true;
    Q_EMIT dataChanged(index(row), index(row), {IsReadRole});
}

void NotificationModel::setAllRead()
{
    for (Notification &entry : m_entries)
        entry.read = true;
    // Skipped when empty, since index(0) to index(-1) is no valid range.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {IsReadRole});
}

void NotificationModel::updateAges(const std::function<QString(const Notification &)> &age)
{
    for (Notification &entry : m_entries)
        entry.ageText = age(entry);
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {AgeTextRole});
}

// ---- Centre ---------------------------------------------------------------------------

NotificationCenter::NotificationCenter(NotificationApi api, Router *router, LanguageManager *language, Clock clock,
                                       QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_router(router)
    , m_language(language)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_poll(new QTimer(this))
{
    m_poll->setInterval(PollIntervalMs);
    // Each minute the count is fetched again.
    connect(m_poll, &QTimer::timeout, this, [this] {
        refreshCount();
        // The ages on an open list move on with the clock.
        refreshAges();
    });
    // The description is built from the badge text, so it follows the count.
    connect(this, &NotificationCenter::unreadCountChanged, this, &NotificationCenter::badgeDescriptionChanged);
    if (language) {
        // Ages and all dictionary texts are rendered again in the new language.
        connect(language, &LanguageManager::languageChanged, this, [this] {
            refreshAges();
            Q_EMIT textsChanged();
            Q_EMIT badgeDescriptionChanged();
        });
    }
}

NotificationCenter::~NotificationCenter() = default;

QString NotificationCenter::language() const
{
    return m_language ? m_language->language() : QStringLiteral("da");
}

QString NotificationCenter::text(const char *key) const
{
    return i18n::text(QStringLiteral("pageHeader"), QStringLiteral("notifications.") + QLatin1String(key), language());
}

QString NotificationCenter::badgeDescription() const
{
    return i18n::fillPlaceholders(text("unread"), QHash<QString, QString>{{QStringLiteral("count"), badgeText()}});
}

bool NotificationCenter::polling() const
{
    return m_poll->isActive();
}

void NotificationCenter::attach()
{
    // The first bell to attach starts the timer. Every attach, the first or not, fetches the count
    // at once.
    ++m_attached;
    if (m_attached == 1) {
        m_poll->start();
        Q_EMIT pollingChanged();
    }
    refreshCount();
}

void NotificationCenter::detach()
{
    // An unmatched detach is ignored, so the counter never goes below zero.
    if (m_attached == 0)
        return;
    --m_attached;
    if (m_attached == 0) {
        m_poll->stop();
        Q_EMIT pollingChanged();
    }
}

void NotificationCenter::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT openChanged();
    if (open)
        loadFirstPage();
}

void NotificationCenter::clear()
{
    // Loads still in flight see a changed generation and drop their answers.
    ++m_listGeneration;
    setOpen(false);
    setLoading(false, false);
    // Both loading flags are cleared, because a dropped answer never resets its own flag.
    setLoading(false, true);
    m_model.replace({});
    m_page = 0;
    setHasMore(false);
    // A fresh ticket is taken, so count answers still out are dropped.
    setCountLocally(0);
}

void NotificationCenter::refreshAges()
{
    const QDateTime now = m_clock();
    const QString code = language();
    m_model.updateAges([&](const Notification &entry) { return notifications::ageText(entry.createdAt, now, code); });
}

void NotificationCenter::takeCount(quint64 ticket, int count)
{
    // For example, request A takes ticket 3 and B takes 4. If B answers first, applied becomes 4,
    // and A's later answer is dropped.
    if (ticket <= m_countApplied)
        return;
    m_countApplied = ticket;
    if (count == m_unread)
        return;
    m_unread = count;
    Q_EMIT unreadCountChanged();
}

void NotificationCenter::setCountLocally(int count)
{
    // Answers to requests that started before this change know less than it does.
    takeCount(countTicket(), std::max(0, count));
}

void NotificationCenter::setLoading(bool loading, bool more)
{
    bool &flag = more ? m_loadingMore : m_loading;
    if (flag == loading)
        return;
    flag = loading;
    Q_EMIT loadingChanged();
}

void NotificationCenter::setHasMore(bool hasMore)
{
    if (hasMore == m_hasMore)
        return;
    m_hasMore = hasMore;
    Q_EMIT hasMoreChanged();
}

QCoro::Task<> NotificationCenter::refreshCount()
{
    QPointer<NotificationCenter> self(this);
    // The ticket is taken before the await, so it orders requests by when they started.
    const quint64 ticket = countTicket();
    const ApiResult answer = co_await m_api.getUnreadNotificationCount();
    if (!self)
        co_return;
    if (!answer.ok) {
        logFailure("Failed to fetch unread count:", answer.error);
        co_return;
    }
    if (const auto count = readUnreadCount(answer.data))
        takeCount(ticket, *count);
}

QCoro::Task<> NotificationCenter::loadFirstPage()
{
    ++m_listGeneration;
    // A next-page load in flight will be dropped by the generation check, so its flag is cleared
    // here.
    setLoading(false, true);
    co_await loadPage(1);
}

QCoro::Task<> NotificationCenter::loadNextPage()
{
    // No next page overlaps another load, and none follows a short page.
    if (m_loading || m_loadingMore || !m_hasMore)
        co_return;
    co_await loadPage(m_page + 1);
}

QCoro::Task<> NotificationCenter::loadPage(int page)
{
    QPointer<NotificationCenter> self(this);
    const quint64 generation = m_listGeneration;
    // Page 1 replaces the list and later pages append; each kind drives its own loading flag.
    const bool more = page > 1;
    setLoading(true, more);
    const quint64 ticket = countTicket();
    const ApiResult answer = co_await m_api.getNotifications(page, PageSize);
    // A dropped answer leaves the loading flag to whoever bumped the generation.
    if (!self || generation != m_listGeneration)
        co_return;
    setLoading(false, more);
    if (!answer.ok) {
        logFailure("Failed to fetch notifications:", answer.error);
        co_return;
    }
    Page loaded = readPage(answer.data);
    const QDateTime now = m_clock();
    for (Notification &entry : loaded.entries)
        entry.ageText = notifications::ageText(entry.createdAt, now, language());
    // A full page means more may follow. With exactly 20 entries, the next page may come back
    // empty and then clears hasMore.
    const bool full = loaded.entries.size() >= PageSize;
    if (more)
        m_model.append(std::move(loaded.entries));
    else
        m_model.replace(std::move(loaded.entries));
    m_page = page;
    setHasMore(full);
    // The page's count is ordered by the ticket taken before the request, like any other count
    // answer.
    if (loaded.unread)
        takeCount(ticket, *loaded.unread);
}

QCoro::Task<> NotificationCenter::markAllReadAsync()
{
    // Nothing is sent while the local count is already zero.
    if (m_unread <= 0)
        co_return;
    QPointer<NotificationCenter> self(this);
    const ApiResult answer = co_await m_api.markAllNotificationsRead();
    if (!self)
        co_return;
    if (!answer.ok) {
        logFailure("Failed to mark all as read:", answer.error);
        co_return;
    }
    // The list and count change only after the service has confirmed.
    m_model.setAllRead();
    setCountLocally(0);
}

QCoro::Task<> NotificationCenter::openEntry(int row)
{
    if (row < 0 || row >= m_model.entries().size())
        co_return;
    // A copy, because the list may be replaced during the await below.
    const Notification entry = m_model.entries().at(row);
    QPointer<NotificationCenter> self(this);
    if (!entry.read) {
        const ApiResult answer = co_await m_api.markNotificationRead(entry.id);
        if (!self)
            co_return;
        if (answer.ok) {
            // The list may have been reloaded meanwhile; the entry is found by its id.
            m_model.setRead(m_model.indexOf(entry.id));
            // setCountLocally clamps at 0, so a count already at 0 stays there.
            setCountLocally(m_unread - 1);
        } else {
            logFailure("Failed to mark as read:", answer.error);
        }
    }
    // The entry is followed and the drop-down closed even when marking it read failed or it was
    // already read.
    const QString path = notifications::target(entry.type, entry.data);
    if (!path.isEmpty() && m_router)
        m_router->navigate(path);
    setOpen(false);
}

} // namespace velko
