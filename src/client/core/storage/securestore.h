#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "keyvaluestore.h"

namespace velko {

// Where secrets really live: the desktop's keychain, or memory.
class SecretBackend
{
public:
    enum class Status { Ok, NotFound, Unavailable, Failed };
    struct Result
    {
        Status status = Status::Ok;
        QString value; // for reads
    };

    virtual ~SecretBackend() = default;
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
    QCoro::Task<Result> read(QString key) override;
    QCoro::Task<Result> write(QString key, QString value) override;
    QCoro::Task<Result> remove(QString key) override;

private:
    QString m_service;
};

// The store of the four secret keys. Other keys are refused. When the keychain turns out
// to be unavailable, secrets live in memory for the rest of the launch (said once in the log).
class SecureStore final : public KeyValueStore
{
public:
    explicit SecureStore(std::unique_ptr<SecretBackend> backend);

    [[nodiscard]] static const QStringList &secretKeys();
    [[nodiscard]] static bool isSecretKey(const QString &key) { return secretKeys().contains(key); }
    // True once the keychain failed and memory took over.
    [[nodiscard]] bool usingMemoryFallback() const { return m_fallback != nullptr; }

    QCoro::Task<StoreValue> getItem(QString key) override;
    QCoro::Task<> setItem(QString key, QString value) override;
    QCoro::Task<> removeItem(QString key) override;
    QCoro::Task<QStringList> getAllKeys() override;
    QCoro::Task<> clear() override;

    // Writes and reads back; true only when the keychain holds the value now.
    QCoro::Task<bool> setItemVerified(QString key, QString value);

private:
    SecretBackend &backend();
    void fallBackToMemory();

    std::unique_ptr<SecretBackend> m_backend;
    std::unique_ptr<MemorySecretBackend> m_fallback;
};

class LocalStore;

// Moves secrets that an older client left in the plain store into the secure store. A plain
// copy is removed only once the keychain holds the value (or already held its own, newer
// one); a keychain that fails keeps the plain copy, so nothing is lost.
QCoro::Task<> migrateSecrets(LocalStore &plain, SecureStore &secure);

} // namespace velko
