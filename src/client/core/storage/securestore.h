#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "keyvaluestore.h"

namespace velko {

// Where secrets really live: the desktop's keychain, or memory.
class SecretBackend
{
public:
    // Unavailable: no keychain answers at all; Failed: this one operation went wrong.
    enum class Status { Ok, NotFound, Unavailable, Failed };
    struct Result
    {
        Status status = Status::Ok;
        QString value; // for reads
    };

    virtual ~SecretBackend() = default;
    // Whether this desktop has a keychain at all; asked once, before the first operation.
    [[nodiscard]] virtual bool exists() const { return true; }
    virtual QCoro::Task<Result> read(QString key) = 0;
    virtual QCoro::Task<Result> write(QString key, QString value) = 0;
    virtual QCoro::Task<Result> remove(QString key) = 0;
};

// Secrets for this launch only: tests, and a desktop without a keychain.
class MemorySecretBackend final : public SecretBackend
{
public:
    QCoro::Task<Result> read(QString key) override;
    QCoro::Task<Result> write(QString key, QString value) override;
    QCoro::Task<Result> remove(QString key) override;
    QHash<QString, QString> items;
};

// The desktop's keychain through QtKeychain (Secret Service here, Keychain on macOS), one
// item per key under one service name. Never falls back to a clear-text file.
class KeychainSecretBackend final : public SecretBackend
{
public:
    explicit KeychainSecretBackend(QString service = QStringLiteral("dk.velko.desktop"));
    // A Secret Service (or KWallet) on the session bus, running or startable.
    [[nodiscard]] bool exists() const override;
    QCoro::Task<Result> read(QString key) override;
    QCoro::Task<Result> write(QString key, QString value) override;
    QCoro::Task<Result> remove(QString key) override;

private:
    QString m_service;
};

// The store of the four secret keys. Other keys are refused. Only a desktop without any
// keychain keeps secrets in memory (decided once, before the first operation, and said in
// the log). A keychain operation that fails is tried once more and then fails alone: the
// values of this launch stay known, so a passing fault neither signs the user out nor
// loses a renewed token.
class SecureStore final : public KeyValueStore
{
public:
    explicit SecureStore(std::unique_ptr<SecretBackend> backend);

    [[nodiscard]] static const QStringList &secretKeys();
    [[nodiscard]] static bool isSecretKey(const QString &key) { return secretKeys().contains(key); }
    // True when this desktop has no keychain and memory keeps the secrets.
    [[nodiscard]] bool usingMemoryFallback();

    QCoro::Task<StoreValue> getItem(QString key) override;
    QCoro::Task<> setItem(QString key, QString value) override;
    QCoro::Task<> removeItem(QString key) override;
    QCoro::Task<QStringList> getAllKeys() override;
    QCoro::Task<> clear() override;

    // Writes and reads back; true only when the keychain holds the value now.
    QCoro::Task<bool> setItemVerified(QString key, QString value);
    // True only when the keychain no longer holds the key.
    QCoro::Task<bool> removeItemVerified(QString key);
    // Every secret key; true only when all of them are gone from the keychain.
    QCoro::Task<bool> clearVerified();

private:
    SecretBackend &backend();
    enum class Operation { Read, Write, Remove };
    // One try and, when the keychain fails, one more.
    QCoro::Task<SecretBackend::Result> withRetry(Operation operation, QString key, QString value);

    std::unique_ptr<SecretBackend> m_backend;
    std::unique_ptr<MemorySecretBackend> m_fallback;
    bool m_checked = false;
    // What this launch last read or wrote per key (nullopt: known to be absent).
    QHash<QString, StoreValue> m_known;
};

class LocalStore;

// Moves secrets that an older client left in the plain store into the secure store. A plain
// copy is removed only once the keychain holds the value (or already held its own, newer
// one); a keychain that fails keeps the plain copy, so nothing is lost.
QCoro::Task<> migrateSecrets(LocalStore &plain, SecureStore &secure);

} // namespace velko
