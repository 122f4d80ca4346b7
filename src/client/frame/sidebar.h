#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "apiresult.h"

namespace velko {

class AppModeManager;
class LanguageManager;
class Router;

// The service reads behind the sidebar's footer. Each may be empty (nothing is read).
struct SidebarAccountApi
{
    using Read = std::function<QCoro::Task<ApiResult>()>;
    Read getUserProfile;
    Read getOrganization; // the organization, or null when the user has none
    Read getOrganizationMembers;
    Read getTenantInfo;
};

// The sidebar: its entries for the application mode, the active one, the collapsed state,
// and the footer's user and organization.
class Sidebar : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool collapsed READ collapsed WRITE setCollapsed NOTIFY collapsedChanged)
    Q_PROPERTY(QString collapseLabel READ collapseLabel NOTIFY collapsedChanged)
    Q_PROPERTY(QString searchShortcut READ searchShortcut CONSTANT)
    Q_PROPERTY(QString hoveredPath READ hoveredPath WRITE setHoveredPath NOTIFY hoveredPathChanged)
    Q_PROPERTY(QString activePath READ activePath NOTIFY activePathChanged)
    // searchCommand, help, helpGuides, user, online, logout, profile
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY profileChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY profileChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY profileChanged)
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY profileChanged)
    Q_PROPERTY(bool organizationLoading READ organizationLoading NOTIFY organizationChanged)
    Q_PROPERTY(bool showOrganizationBadge READ showOrganizationBadge NOTIFY organizationChanged)
    Q_PROPERTY(QString organizationName READ organizationName NOTIFY organizationChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY organizationChanged)

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        LabelRole,
        HintRole,
        IconRole, // a Bootstrap icon name
        ActiveRole,
    };

    // `router` is required; `language` and `mode` may be null (Danish, every entry).
    Sidebar(Router *router, LanguageManager *language, AppModeManager *mode, SidebarAccountApi api,
            QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    // The paths shown, in order.
    [[nodiscard]] QStringList paths() const;

    [[nodiscard]] bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    [[nodiscard]] QString collapseLabel() const;
    [[nodiscard]] static QString searchShortcut() { return QStringLiteral("⌘K"); }
    [[nodiscard]] QString hoveredPath() const { return m_hovered; }
    void setHoveredPath(const QString &path);
    [[nodiscard]] QString activePath() const { return m_active; }
    [[nodiscard]] QVariantMap texts() const;

    [[nodiscard]] QString userName() const { return m_profile.value(QLatin1String("name")).toString(); }
    [[nodiscard]] QString userEmail() const { return m_profile.value(QLatin1String("email")).toString(); }
    // The name, else the `user` text.
    [[nodiscard]] QString displayName() const;
    // First letter of the name, else of the e-mail, upper-cased; else "U".
    [[nodiscard]] QString avatarLetter() const;

    [[nodiscard]] bool organizationLoading() const { return m_organizationLoading; }
    // Once the organization load ended and an organization or a tenant is known.
    [[nodiscard]] bool showOrganizationBadge() const;
    // The organization's name, else the tenant's company name, else its name, else the
    // `company` text.
    [[nodiscard]] QString organizationName() const;
    // The number of members, else 1.
    [[nodiscard]] int memberCount() const;

    // The footer's reads, when the frame opens. Failures leave the values empty.
    QCoro::Task<> loadAccount();
    QCoro::Task<> loadProfile();
    QCoro::Task<> loadOrganization();
    Q_INVOKABLE void load();
    // Forgets the user and organization (signed out).
    void clearAccount();

    Q_INVOKABLE void toggleCollapsed() { setCollapsed(!m_collapsed); }
    Q_INVOKABLE void expand() { setCollapsed(false); }
    Q_INVOKABLE void openEntry(int row);
    Q_INVOKABLE void openOrganization();
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void collapsedChanged();
    void hoveredPathChanged();
    void activePathChanged();
    void textsChanged();
    void profileChanged();
    void organizationChanged();
    // The search button: the frame opens the command palette.
    void commandPaletteRequested();
    void signOutRequested();

private:
    struct Entry
    {
        const char *path;
        const char *key;
        const char *hint;
        const char *icon;
        bool fullModeOnly;
    };

    [[nodiscard]] static const QList<Entry> &entries();
    [[nodiscard]] QString language() const;
    [[nodiscard]] QString text(const char *key) const;
    void rebuild();
    void followRoute();

    QPointer<Router> m_router;
    QPointer<LanguageManager> m_language;
    QPointer<AppModeManager> m_mode;
    SidebarAccountApi m_api;
    QList<int> m_shown; // indexes into entries()
    bool m_collapsed = true;
    QString m_hovered;
    QString m_active;
    QJsonObject m_profile;
    QJsonObject m_organization;
    QJsonObject m_tenant;
    int m_members = 0;
    bool m_organizationLoading = false;
    // Bumped by clearAccount(): reads that started before are dropped.
    quint64 m_generation = 0;
};

} // namespace velko
