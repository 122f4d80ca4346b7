/*
 * Presents the signed-in frame's navigation entries as a list model and loads the account details
 * shown beside them. The model's rows are indexes into a fixed entry table, filtered by
 * application mode in rebuild. The active entry follows the router's pathname, and label roles
 * follow the language. load starts the profile and organization reads together. clearAccount bumps
 * a generation counter so that answers to earlier reads are dropped when they arrive.
 */
#include "sidebar.h"

#include <QJsonArray>

#include "framelog.h"
#include "i18n/dictionaries.h"
#include "preferences/appmode.h"
#include "preferences/language.h"
#include "router.h"
#include "shortcuts.h"

namespace velko {

namespace {

// Kept out of the coroutines: g++ 12 rejects QStringLiteral inside their bodies.
int countMembers(const QJsonValue &answer)
{
    // An array answer is counted directly. Otherwise the "members" array of an object is counted,
    // and any other shape counts as 0.
    if (answer.isArray())
        return int(answer.toArray().size());
    return int(answer.toObject().value(QLatin1String("members")).toArray().size());
}

QString firstLetter(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Example: "  qwerty" gives "Q". Blank text gives an empty string, so the caller can try the
    // next source.
    return trimmed.isEmpty() ? QString() : trimmed.left(1).toUpper();
}

} // namespace

const QList<Sidebar::Entry> &Sidebar::entries()
{
    // Each row gives the path, the dictionary key for its label, a macOS-style key hint (empty:
    // none), an icon name, and whether the mail-only mode hides it.
    static const QList<Entry> list{
        {"/dashboard", "dashboard", "⌘0", "speedometer2", false},
        {"/inbox", "inbox", "⌘1", "inbox", false},
        {"/tasks", "tasks", "⌘2", "check2-square", false},
        {"/deals", "deals", "⌘4", "briefcase", true},
        {"/customers", "customers", "", "people", true},
        {"/agents", "agents", "⌘5", "robot", false},
        {"/settings", "settings", "⌘,", "gear", false},
    };
    return list;
}

Sidebar::Sidebar(Router *router, LanguageManager *language, AppModeManager *mode, SidebarAccountApi api,
                 QObject *parent)
    : QAbstractListModel(parent)
    , m_router(router)
    , m_language(language)
    , m_mode(mode)
    , m_api(std::move(api))
{
    // The shown rows and the active entry are set before any view can ask for data.
    rebuild();
    followRoute();
    connect(router, &Router::routeChanged, this, &Sidebar::followRoute);
    if (mode) {
        connect(mode, &AppModeManager::modeChanged, this, [this] {
            // The set of rows itself changes with the mode, so a full reset is needed rather than
            // dataChanged.
            beginResetModel();
            rebuild();
            endResetModel();
        });
    }
    if (language) {
        connect(language, &LanguageManager::languageChanged, this, [this] {
            // Among the roles only labels depend on the language. The profile and organization
            // signals are sent too, because their fallback texts are translated.
            if (!m_shown.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {LabelRole});
            Q_EMIT textsChanged();
            Q_EMIT profileChanged();
            Q_EMIT organizationChanged();
        });
    }
}

QString Sidebar::language() const
{
    return m_language ? m_language->language() : QStringLiteral("da");
}

QString Sidebar::text(const char *key) const
{
    return i18n::text(QStringLiteral("navigation"), QStringLiteral("sidebar.") + QLatin1String(key), language());
}

void Sidebar::rebuild()
{
    // Deals and customers are away only in the mail-only mode; an unknown mode shows them.
    const bool mailOnly = m_mode && m_mode->mode() == QLatin1String("email");
    // m_shown holds indexes into entries() in table order. data, paths and openEntry all map a row
    // through it.
    m_shown.clear();
    for (int i = 0; i < entries().size(); ++i) {
        if (!(mailOnly && entries().at(i).fullModeOnly))
            m_shown.append(i);
    }
}

void Sidebar::followRoute()
{
    const QString pathname = m_router ? m_router->pathname() : QString();
    QString active;
    for (const Entry &entry : entries()) {
        const QLatin1String path(entry.path);
        // The match stops at a segment boundary: "/dashboard/daily-overview" activates
        // "/dashboard", while "/dashboards" would not. A path under no entry leaves none active.
        if (pathname == path || pathname.startsWith(path + QLatin1Char('/'))) {
            active = path;
            break;
        }
    }
    if (active == m_active)
        return;
    m_active = active;
    // Every shown row is refreshed, since both the old and the new active row change.
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {ActiveRole});
    Q_EMIT activePathChanged();
}

int Sidebar::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant Sidebar::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = entries().at(m_shown.at(index.row()));
    switch (role) {
    case PathRole:
        return QString::fromLatin1(entry.path);
    case LabelRole:
        return text(entry.key);
    case HintRole:
        return keyHint(QString::fromUtf8(entry.hint));
    case IconRole:
        return QString::fromLatin1(entry.icon);
    case ActiveRole:
        return m_active == QLatin1String(entry.path);
    default:
        return {};
    }
}

QHash<int, QByteArray> Sidebar::roleNames() const
{
    return {{PathRole, "path"}, {LabelRole, "label"}, {HintRole, "hint"}, {IconRole, "icon"}, {ActiveRole, "active"}};
}

QStringList Sidebar::paths() const
{
    QStringList out;
    for (int i : m_shown)
        out.append(QString::fromLatin1(entries().at(i).path));
    return out;
}

void Sidebar::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    Q_EMIT collapsedChanged();
}

QString Sidebar::collapseLabel() const
{
    return keyHint(m_collapsed ? QStringLiteral("Udvid (⌘B)") : QStringLiteral("Minimer (⌘B)"));
}

void Sidebar::setHoveredPath(const QString &path)
{
    if (path == m_hovered)
        return;
    m_hovered = path;
    Q_EMIT hoveredPathChanged();
}

QVariantMap Sidebar::texts() const
{
    QVariantMap out;
    for (const char *key : {"searchCommand", "help", "helpGuides", "user", "online", "logout", "profile"})
        out.insert(QLatin1String(key), text(key));
    return out;
}

QString Sidebar::displayName() const
{
    const QString name = userName();
    return name.isEmpty() ? text("user") : name;
}

QString Sidebar::avatarLetter() const
{
    QString letter = firstLetter(userName());
    if (letter.isEmpty())
        letter = firstLetter(userEmail());
    return letter.isEmpty() ? QStringLiteral("U") : letter;
}

bool Sidebar::showOrganizationBadge() const
{
    // Hidden while the organization read runs, and when neither an organization nor a tenant
    // record was loaded.
    return !m_organizationLoading && (!m_organization.isEmpty() || !m_tenant.isEmpty());
}

QString Sidebar::organizationName() const
{
    // Tries organization "name", then tenant "company_name", then tenant "name". The first
    // non-empty one wins; if none is set, the translated generic company word is used.
    for (const auto &[record, field] : {std::pair{&m_organization, "name"}, std::pair{&m_tenant, "company_name"},
                                        std::pair{&m_tenant, "name"}}) {
        const QString value = record->value(QLatin1String(field)).toString();
        if (!value.isEmpty())
            return value;
    }
    return i18n::text(QStringLiteral("common"), QStringLiteral("company"), language());
}

int Sidebar::memberCount() const
{
    // A count of 0, whether never loaded or from an empty list, is shown as 1.
    return m_members > 0 ? m_members : 1;
}

void Sidebar::load()
{
    loadAccount();
}

QCoro::Task<> Sidebar::loadAccount()
{
    // Both reads start at once; neither waits for the other.
    QCoro::Task<> profile = loadProfile();
    QCoro::Task<> organization = loadOrganization();
    co_await profile;
    co_await organization;
}

QCoro::Task<> Sidebar::loadProfile()
{
    if (!m_api.getUserProfile)
        co_return;
    QPointer<Sidebar> self(this);
    // The QPointer catches a Sidebar destroyed during the await, and the generation catches a
    // clearAccount in between. self is checked first, so m_generation is never read on a destroyed
    // object.
    const quint64 generation = m_generation;
    const ApiResult answer = co_await m_api.getUserProfile();
    if (!self || generation != m_generation)
        co_return;
    // A failed read only logs and keeps the previous profile.
    if (!answer.ok) {
        qCWarning(lcFrame).noquote() << "[Layout] Failed to load user profile:" << answer.error;
        co_return;
    }
    m_profile = answer.data.toObject();
    Q_EMIT profileChanged();
}

QCoro::Task<> Sidebar::loadOrganization()
{
    if (!m_api.getOrganization)
        co_return;
    QPointer<Sidebar> self(this);
    const quint64 generation = m_generation;
    // The badge stays hidden while this flag is set. Each early return after an await happens only
    // when the object is gone or when clearAccount has already cleared the flag.
    m_organizationLoading = true;
    Q_EMIT organizationChanged();

    std::optional<QString> failure;
    const ApiResult organization = co_await m_api.getOrganization();
    if (!self || generation != m_generation)
        co_return;
    if (!organization.ok) {
        failure = organization.error;
    } else if (organization.data.isObject() && !organization.data.toObject().isEmpty()) {
        m_organization = organization.data.toObject();
        // Members are counted only once an organization is known. Without the members API,
        // m_members stays 0.
        if (m_api.getOrganizationMembers) {
            const ApiResult members = co_await m_api.getOrganizationMembers();
            if (!self || generation != m_generation)
                co_return;
            if (members.ok)
                m_members = countMembers(members.data);
            else
                failure = members.error;
        }
    } else if (m_api.getTenantInfo) {
        const ApiResult tenant = co_await m_api.getTenantInfo();
        if (!self || generation != m_generation)
            co_return;
        if (tenant.ok)
            m_tenant = tenant.data.toObject();
        else
            failure = tenant.error;
    }
    if (failure)
        qCWarning(lcFrame).noquote() << "[Layout] Failed to load organization:" << *failure;
    m_organizationLoading = false;
    Q_EMIT organizationChanged();
}

void Sidebar::clearAccount()
{
    // Raising the generation makes every read still in flight drop its answer.
    ++m_generation;
    m_profile = {};
    m_organization = {};
    m_tenant = {};
    m_members = 0;
    m_organizationLoading = false;
    Q_EMIT profileChanged();
    Q_EMIT organizationChanged();
}

void Sidebar::openEntry(int row)
{
    // The row is a model row mapped through m_shown, so in the mail-only mode row 3 opens
    // "/agents" rather than "/deals".
    if (m_router && row >= 0 && row < m_shown.size())
        m_router->navigate(QString::fromLatin1(entries().at(m_shown.at(row)).path));
}

void Sidebar::openOrganization()
{
    if (m_router)
        m_router->navigate(QStringLiteral("/organization"));
}

void Sidebar::openHelp()
{
    if (m_router)
        m_router->navigate(QStringLiteral("/guides"));
}

void Sidebar::openProfile()
{
    if (m_router)
        m_router->navigate(QStringLiteral("/profile"));
}

void Sidebar::signOut()
{
    // Only announces the request; the session itself is not touched here.
    Q_EMIT signOutRequested();
}

} // namespace velko
