#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <functional>

namespace velko {

class Api;
class CacheStorage;

// The deals of the board and their pending stage suggestions: painted from the cache
// first, then loaded (`getDeals`, then `getPendingSuggestions`). Loads are numbered: an
// older answer is dropped. A failed reload keeps what is shown.
//
// Local changes (a moved card, an edited field, a removed deal) are laid over every answer
// until their save has settled and a load asked after that: a load that started before a
// move cannot put the card back.
class DealStore : public QObject
{
    Q_OBJECT

public:
    struct Deps
    {
        Api *api = nullptr;
        CacheStorage *cache = nullptr; // optional
    };
    explicit DealStore(Deps deps, QObject *parent = nullptr);

    [[nodiscard]] const QList<QJsonObject> &deals() const { return m_deals; }
    [[nodiscard]] const QJsonObject *find(const QString &id) const;
    // The pending suggestion of a deal (empty when none).
    [[nodiscard]] QJsonObject suggestion(const QString &dealId) const { return m_suggestions.value(dealId); }
    [[nodiscard]] const QHash<QString, QJsonObject> &suggestions() const { return m_suggestions; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] bool failed() const { return m_failed; }

    void paintFromCache();
    void load(bool spinner = true);
    // An answer as a load applies it (the benchmarks time this).
    void apply(const QJsonArray &deals, const QJsonArray &suggestions);
    void forget();

    // Starts a local change: the fields show at once and stay over loads until settled.
    void edit(const QString &id, const QJsonObject &fields);
    // The change's save succeeded.
    void settle(const QString &id);
    // The change's save failed: the fields get their earlier values back.
    void revert(const QString &id, const QJsonObject &earlier);
    // The deal leaves the board at once; `settleRemoval` / `revertRemoval` as above.
    void remove(const QString &id);
    void revertRemoval(const QString &id);
    void dropSuggestion(const QString &dealId);

    // Reads a deal array (anything else counts as empty) and the suggestions as a map in
    // which the last suggestion of a deal wins.
    [[nodiscard]] static QJsonArray listOf(const QJsonValue &answer);
    [[nodiscard]] static QHash<QString, QJsonObject> suggestionMap(const QJsonArray &suggestions);

Q_SIGNALS:
    void changed();
    void stateChanged();

private:
    struct Overlay
    {
        QJsonObject fields;
        int pending = 0;      // saves under way
        quint64 settled = 0;  // the clock when the last one settled
        bool removed = false;
    };
    QCoro::Task<> run(quint64 number, quint64 askedAt, bool spinner);
    void setState(bool loading, bool failed);
    void reindex();
    void layOver(QJsonObject &deal, const Overlay &overlay) const;

    Deps m_deps;
    QList<QJsonObject> m_deals;
    QHash<QString, int> m_index;
    QHash<QString, QJsonObject> m_suggestions;
    QHash<QString, Overlay> m_overlays;
    QHash<QString, QJsonObject> m_removed; // for putting a deal back
    quint64 m_clock = 0;
    quint64 m_loadNumber = 0;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_failed = false;
};

} // namespace velko
