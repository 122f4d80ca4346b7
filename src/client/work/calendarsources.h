#pragma once

#include <QObject>
#include <QCoroTask>
#include <QSet>
#include <QVariantList>

#include <optional>

namespace velko {

class Api;
class CacheStorage;

// The connected calendars (painted from the cache "calendar:connected", then loaded),
// which of them "Mine kalendere" shows and the colour each is drawn in.
class CalendarSources : public QObject
{
    Q_OBJECT

public:
    struct Source {
        QString id;
        QString provider;
        QString name;
        QString color;
        bool primary = false;
        QString key;
    };
    struct Deps {
        Api *api = nullptr;
        CacheStorage *cache = nullptr;  // optional
    };
    explicit CalendarSources(Deps deps, QObject *parent = nullptr);

    void load();
    void forget();
    [[nodiscard]] const QList<Source> &sources() const { return m_sources; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool loading() const { return m_loading; }
    // Before the calendars first arrive every event is shown.
    [[nodiscard]] bool shows(const QString &key) const;
    void toggle(const QString &key);
    [[nodiscard]] QString colorOf(const QString &key) const;
    // The primary calendar's provider, else "gmail".
    [[nodiscard]] QString primaryProvider() const;
    // For the form: the first calendar of that provider, else the first at all.
    [[nodiscard]] const Source *calendarFor(const QString &provider) const;
    [[nodiscard]] QVariantList model() const;

    static const QStringList &colorCycle();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(quint64 number);
    void apply(const QJsonArray &records);

    Deps m_deps;
    QList<Source> m_sources;
    std::optional<QSet<QString>> m_selection;
    quint64 m_number = 0;
    bool m_loaded = false;
    bool m_loading = false;
};

} // namespace velko
