/*
 * Shared key-value interface. The bulk operations default to one awaited single-key call after
 * another, so an implementation needs only the five basic methods and may override the bulk ones
 * with batched versions.
 */
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velko {

using StoreValue = std::optional<QString>;
using StorePairs = QList<std::pair<QString, StoreValue>>;

// The asynchronous key-value interface shared by the plain store and the secure store.
// Values are texts; an absent key reads as nullopt.
class KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;

    virtual QCoro::Task<StoreValue> getItem(QString key) = 0;
    virtual QCoro::Task<> setItem(QString key, QString value) = 0;
    virtual QCoro::Task<> removeItem(QString key) = 0;
    virtual QCoro::Task<QStringList> getAllKeys() = 0;
    virtual QCoro::Task<> clear() = 0;

    virtual QCoro::Task<StorePairs> multiGet(QStringList keys)
    {
        StorePairs pairs;
        // Pairs come back in the order of the given keys; a key listed twice is read twice.
        for (const QString &key : keys)
            pairs.append({key, co_await getItem(key)});
        co_return pairs;
    }
    virtual QCoro::Task<> multiSet(StorePairs pairs)
    {
        for (const auto &[key, value] : pairs) {
            // A nullopt value removes the key, so one batch can both write and delete.
            if (value)
                co_await setItem(key, *value);
            else
                co_await removeItem(key);
        }
    }
    virtual QCoro::Task<> multiRemove(QStringList keys)
    {
        for (const QString &key : keys)
            co_await removeItem(key);
    }
};

} // namespace velko
