#include "securestore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include "localstore.h"

namespace velko {

Q_LOGGING_CATEGORY(lcSecure, "velko.client.securestore", QtInfoMsg)

// --- memory -------------------------------------------------------------------------

QCoro::Task<SecretBackend::Result> MemorySecretBackend::read(QString key)
{
    const auto it = items.constFind(key);
    if (it == items.constEnd())
        co_return Result{Status::NotFound, {}};
    co_return Result{Status::Ok, *it};
}

QCoro::Task<SecretBackend::Result> MemorySecretBackend::write(QString key, QString value)
{
    items.insert(key, value);
    co_return Result{};
}

QCoro::Task<SecretBackend::Result> MemorySecretBackend::remove(QString key)
{
    items.remove(key);
    co_return Result{};
}

// --- keychain -----------------------------------------------------------------------

namespace {
SecretBackend::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return SecretBackend::Status::Ok;
    case QKeychain::EntryNotFound: return SecretBackend::Status::NotFound;
    // A keychain that cannot be reached at all (no D-Bus session, no Secret Service) answers
    // OtherError; it is as unusable as one that is missing.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::OtherError: return SecretBackend::Status::Unavailable;
    default: return SecretBackend::Status::Failed;
    }
}

template<typename Job>
QCoro::Task<QKeychain::Error> run(Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    std::unique_ptr<Job> owner(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}
} // namespace

KeychainSecretBackend::KeychainSecretBackend(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<SecretBackend::Result> KeychainSecretBackend::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    std::unique_ptr<QKeychain::ReadPasswordJob> owner(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return Result{statusOf(job->error()), job->error() == QKeychain::NoError ? job->textData() : QString()};
}

QCoro::Task<SecretBackend::Result> KeychainSecretBackend::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_return Result{statusOf(co_await run(job)), {}};
}

QCoro::Task<SecretBackend::Result> KeychainSecretBackend::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const Status status = statusOf(co_await run(job));
    co_return Result{status == Status::NotFound ? Status::Ok : status, {}};
}

// --- store --------------------------------------------------------------------------

SecureStore::SecureStore(std::unique_ptr<SecretBackend> backend)
    : m_backend(std::move(backend))
{
}

const QStringList &SecureStore::secretKeys()
{
    static const QStringList keys = {QStringLiteral("token"), QStringLiteral("refresh_token"),
                                     QStringLiteral("velko_pin_hash"), QStringLiteral("saved_password")};
    return keys;
}

SecretBackend &SecureStore::backend()
{
    return m_fallback ? static_cast<SecretBackend &>(*m_fallback) : *m_backend;
}

void SecureStore::fallBackToMemory()
{
    if (m_fallback)
        return;
    m_fallback = std::make_unique<MemorySecretBackend>();
    qCWarning(lcSecure, "[SecureStore] The system keychain is unavailable; the session is kept in memory for this launch");
}

QCoro::Task<StoreValue> SecureStore::getItem(QString key)
{
    if (!isSecretKey(key))
        co_return std::nullopt;
    SecretBackend::Result result = co_await backend().read(key);
    if (result.status == SecretBackend::Status::Unavailable) {
        fallBackToMemory();
        result = co_await backend().read(key);
    }
    if (result.status != SecretBackend::Status::Ok)
        co_return std::nullopt;
    co_return result.value;
}

QCoro::Task<> SecureStore::setItem(QString key, QString value)
{
    co_await setItemVerified(key, value);
}

QCoro::Task<bool> SecureStore::setItemVerified(QString key, QString value)
{
    if (!isSecretKey(key)) {
        qCWarning(lcSecure).noquote() << "[SecureStore] Refusing a key that is not a secret:" << key;
        co_return false;
    }
    SecretBackend::Result written = co_await backend().write(key, value);
    if (written.status == SecretBackend::Status::Unavailable) {
        fallBackToMemory();
        written = co_await backend().write(key, value);
    }
    if (written.status != SecretBackend::Status::Ok) {
        qCWarning(lcSecure).noquote() << "[SecureStore] Could not store" << key;
        co_return false;
    }
    const SecretBackend::Result back = co_await backend().read(key);
    co_return back.status == SecretBackend::Status::Ok && back.value == value;
}

QCoro::Task<> SecureStore::removeItem(QString key)
{
    if (!isSecretKey(key))
        co_return;
    const SecretBackend::Result result = co_await backend().remove(key);
    if (result.status == SecretBackend::Status::Unavailable)
        fallBackToMemory();
    if (m_fallback)
        co_await m_fallback->remove(key);
}

QCoro::Task<QStringList> SecureStore::getAllKeys()
{
    QStringList present;
    for (const QString &key : secretKeys()) {
        if ((co_await getItem(key)).has_value())
            present.append(key);
    }
    co_return present;
}

QCoro::Task<> SecureStore::clear()
{
    for (const QString &key : secretKeys())
        co_await removeItem(key);
}

QCoro::Task<> migrateSecrets(LocalStore &plain, SecureStore &secure)
{
    for (const QString &key : SecureStore::secretKeys()) {
        const StoreValue inPlain = plain.getItemSync(key);
        if (!inPlain)
            continue;
        if ((co_await secure.getItem(key)).has_value()) {
            // The keychain's value is the newer one; the plain copy is stale.
            plain.removeItemSync(key);
            continue;
        }
        const bool stored = co_await secure.setItemVerified(key, *inPlain);
        // In memory only (no keychain), the plain copy is the only one that survives a restart.
        if (stored && !secure.usingMemoryFallback())
            plain.removeItemSync(key);
        else if (!stored)
            qCWarning(lcSecure).noquote() << "[SecureStore] Kept" << key << "in the plain store: the keychain did not take it";
    }
}

} // namespace velko
