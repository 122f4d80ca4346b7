#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

#include <functional>

#include "apiresult.h"

class QTimer;

namespace velko {

class LanguageManager;
class Router;

// The service's notification operations. Each must be set.
struct NotificationApi
{
    std::function<QCoro::Task<ApiResult>(int page, int pageSize)> getNotifications;
    std::function<QCoro::Task<ApiResult>()> getUnreadNotificationCount;
    std::function<QCoro::Task<ApiResult>(QString id)> markNotificationRead;
    std::function<QCoro::Task<ApiResult>()> markAllNotificationsRead;
};

struct Notification
{
    QString id;
    QString type;
    QString title;
    QString body;
    QDateTime createdAt; // invalid when the service sent none it could read
    bool read = false;
    QJsonObject data;
    QString ageText;

    [[nodiscard]] static Notification fromJson(const QJsonObject &object);
};

namespace notifications {

// The bell's badge: empty for none, the number up to 99, then "99+".
[[nodiscard]] QString badgeText(int count);
// How long ago, in Danish or English (any other language reads English): "Lige nu",
// "5 min siden", "3 time(r) siden", "I går", "4 dage siden", else day and short month.
[[nodiscard]] QString ageText(const QDateTime &createdAt, const QDateTime &now, QStringView language);
// Where a click leads; empty for a type that opens nothing.
[[nodiscard]] QString target(const QString &type, const QJsonObject &data);
// A Bootstrap icon name and a tone of the design tokens for each type.
[[nodiscard]] QString iconName(const QString &type);
[[nodiscard]] QString tone(const QString &type);

} // namespace notifications

// The entries of the drop-down, newest first as the service sends them.
class NotificationModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TypeRole,
        TitleRole,
        BodyRole,
        AgeTextRole,
        IsReadRole,
        IconNameRole,
        ToneRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<Notification> &entries() const { return m_entries; }
    [[nodiscard]] int indexOf(const QString &id) const;

Q_SIGNALS:
    void countChanged();

private:
    friend class NotificationCenter;
    void replace(QList<Notification> entries);
    void append(QList<Notification> entries);
    void setRead(int row);
    void setAllRead();
    void updateAges(const std::function<QString(const Notification &)> &age);

    QList<Notification> m_entries;
};

// The bell of the page header: the unread count (asked for while a header shows the bell,
// at once and then every minute), the drop-down's list loaded page by page, and what a
// click on an entry does. Failures are logged and change nothing on screen.
class NotificationCenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velko::NotificationModel *entries READ entries CONSTANT)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY unreadCountChanged)
    Q_PROPERTY(bool canMarkAllRead READ canMarkAllRead NOTIFY unreadCountChanged)
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY textsChanged)
    Q_PROPERTY(QString loadMoreText READ loadMoreText NOTIFY textsChanged)
    Q_PROPERTY(QString markAllReadText READ markAllReadText NOTIFY textsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY textsChanged)
    // The badge for assistive technology: "5 ulæste".
    Q_PROPERTY(QString badgeDescription READ badgeDescription NOTIFY badgeDescriptionChanged)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int PageSize = 20;
    static constexpr int PollIntervalMs = 60000;

    // `router` is required; `language` may be null (Danish); `clock` defaults to the
    // system time.
    NotificationCenter(NotificationApi api, Router *router, LanguageManager *language, Clock clock = {},
                       QObject *parent = nullptr);
    ~NotificationCenter() override;

    [[nodiscard]] NotificationModel *entries() { return &m_model; }
    [[nodiscard]] const NotificationModel &model() const { return m_model; }
    [[nodiscard]] int unreadCount() const { return m_unread; }
    [[nodiscard]] QString badgeText() const { return notifications::badgeText(m_unread); }
    [[nodiscard]] bool canMarkAllRead() const { return m_unread > 0; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    // Opening loads the first page afresh.
    void setOpen(bool open);
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loadingMore() const { return m_loadingMore; }
    // The last page loaded was full, so another may follow.
    [[nodiscard]] bool hasMore() const { return m_hasMore; }
    [[nodiscard]] bool polling() const;
    [[nodiscard]] QString titleText() const { return text("title"); }
    [[nodiscard]] QString loadMoreText() const { return text("loadMore"); }
    [[nodiscard]] QString markAllReadText() const { return text("markAllRead"); }
    [[nodiscard]] QString emptyText() const { return text("empty"); }
    [[nodiscard]] QString badgeDescription() const;

    // Each bell that shows registers itself; the count is asked for at once, and every
    // minute while at least one is shown.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();

    // Forgets the list and the count (signed out); answers still out are dropped.
    void clear();

    Q_INVOKABLE void loadMore() { loadNextPage(); }
    Q_INVOKABLE void markAllRead() { markAllReadAsync(); }
    // A click on the entry in `row`.
    Q_INVOKABLE void activate(int row) { openEntry(row); }

    QCoro::Task<> refreshCount();
    QCoro::Task<> loadFirstPage();
    QCoro::Task<> loadNextPage();
    QCoro::Task<> markAllReadAsync();
    // Marks an unread entry read, then follows it and closes the drop-down.
    QCoro::Task<> openEntry(int row);

Q_SIGNALS:
    void unreadCountChanged();
    void openChanged();
    void loadingChanged();
    void hasMoreChanged();
    void pollingChanged();
    void textsChanged();
    void badgeDescriptionChanged();

private:
    QCoro::Task<> loadPage(int page);
    [[nodiscard]] QString language() const;
    [[nodiscard]] QString text(const char *key) const;
    void refreshAges();
    // A count that comes with an answer is taken only when no later request (or local
    // change) has set the count already.
    [[nodiscard]] quint64 countTicket() { return ++m_countIssued; }
    void takeCount(quint64 ticket, int count);
    void setCountLocally(int count);
    void setLoading(bool loading, bool more);
    void setHasMore(bool hasMore);

    NotificationApi m_api;
    QPointer<Router> m_router;
    QPointer<LanguageManager> m_language;
    Clock m_clock;
    NotificationModel m_model;
    QTimer *m_poll = nullptr;
    int m_attached = 0;
    int m_unread = 0;
    quint64 m_countIssued = 0;
    quint64 m_countApplied = 0;
    bool m_open = false;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasMore = false;
    int m_page = 0;
    // Bumped by each fresh load: pages that were asked for before are dropped.
    quint64 m_listGeneration = 0;
};

} // namespace velko
