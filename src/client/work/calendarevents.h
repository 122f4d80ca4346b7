#pragma once

#include <QObject>
#include <QCoroTask>

#include <vector>

#include "calendarlayout.h"

namespace velko {

class Api;
class CacheStorage;

// The events of the shown period: painted from the cache of that period, then loaded.
// Loads are numbered, so a week stepped past quickly never lands over a newer one; a
// failed load keeps what is shown.
class CalendarEvents : public QObject
{
    Q_OBJECT

public:
    struct Deps {
        Api *api = nullptr;
        CacheStorage *cache = nullptr;  // optional
    };
    explicit CalendarEvents(Deps deps, QObject *parent = nullptr);

    void load(const calendar::Range &range);
    void reload() { load(m_range); }
    void forget();
    [[nodiscard]] const std::vector<calendar::Event> &events() const { return m_events; }
    [[nodiscard]] bool loading() const { return m_loading; }
    // The answer as the load reads it (the benchmarks time this).
    void apply(const QJsonArray &records);

    [[nodiscard]] static QString cacheKey(const calendar::Range &range);

Q_SIGNALS:
    void changed();
    void loadingChanged();

private:
    QCoro::Task<> run(quint64 number, calendar::Range range);

    Deps m_deps;
    calendar::Range m_range;
    std::vector<calendar::Event> m_events;
    quint64 m_number = 0;
    bool m_loading = false;
};

} // namespace velko
