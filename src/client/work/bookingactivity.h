#pragma once

#include <QDateTime>
#include <QObject>
#include <QCoroTask>
#include <QVariantList>

namespace velko {

class Api;
class Router;

// The Booking Activity screen: every link with how often it was booked (all statuses;
// a failing link counts 0), the totals, and the two orders.
class BookingActivityController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int linkCount READ linkCount NOTIFY changed)
    Q_PROPERTY(int bookingCount READ bookingCount NOTIFY changed)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)

public:
    struct Entry {
        QString id;
        QString name;
        bool active = true;
        int durationMinutes = 30;
        QDateTime createdAt;
        int bookings = 0;
    };
    BookingActivityController(Api *api, Router *router, QObject *parent = nullptr);

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString sort() const { return m_sort; }
    void setSort(const QString &sort);
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] int linkCount() const { return int(m_entries.size()); }
    [[nodiscard]] int bookingCount() const;
    [[nodiscard]] int activeCount() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void open(const QString &id);
    Q_INVOKABLE void back();

    // "most" (bookings, most first) or "recent" (created, newest first).
    [[nodiscard]] static QList<Entry> sorted(QList<Entry> entries, const QString &sort);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(quint64 number);

    Api *m_api = nullptr;
    Router *m_router = nullptr;
    QList<Entry> m_entries;
    QString m_sort = QStringLiteral("most");
    bool m_loading = false;
    quint64 m_number = 0;
};

} // namespace velko
