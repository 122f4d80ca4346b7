/*
 * Keeps the client's four secret values in the desktop keychain through QtKeychain, or in a hash
 * that lasts one launch when the session bus offers no keychain service. SecureStore picks its
 * backend on the first operation and sends every read, write and remove through withRetry, which
 * makes at most two tries. Each value it reads or writes is recorded in m_known, so a keychain
 * failure can be answered with what this launch already knows. The Verified variants report
 * whether the keychain now matches, and migrateSecrets uses that answer to decide whether a
 * plain-store copy can be dropped.
 */
#include "securestore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <qt6keychain/keychain.h>

#include "localstore.h"

namespace velko {

Q_LOGGING_CATEGORY(lcSecure, "velko.client.securestore", QtInfoMsg)

// --- memory -------------------------------------------------------------------------

QCoro::Task<SecretBackend::Result> MemorySecretBackend::read(QString key)
{
    // A missing key is NotFound with an empty value, while a key stored as an empty string is Ok
    // with that empty string.
    const auto it = items.constFind(key);
    if (it == items.constEnd())
        co_return Result{Status::NotFound, {}};
    co_return Result{Status::Ok, *it};
}

QCoro::Task<SecretBackend::Result> MemorySecretBackend::write(QString key, QString value)
{
    items.insert(key, value);
    // Writes and removes here end with the default Result, which is Ok, and removing an absent key
    // is no error.
    co_return Result{};
}

QCoro::Task<SecretBackend::Result> MemorySecretBackend::remove(QString key)
{
    items.remove(key);
    co_return Result{};
}

// --- keychain -----------------------------------------------------------------------

namespace {
// Only a missing backend or an unimplemented platform counts as Unavailable.
SecretBackend::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return SecretBackend::Status::Ok;
    case QKeychain::EntryNotFound: return SecretBackend::Status::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SecretBackend::Status::Unavailable;
    // A locked keyring, a refused prompt, a D-Bus hiccup: this operation failed, the
    // keychain is still there (whether it exists at all is asked once, see exists()).
    default: return SecretBackend::Status::Failed;
    }
}

// Auto-delete is off so that the unique_ptr, not the job, deletes it when this coroutine ends,
// which keeps error() readable after finished has fired.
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

bool KeychainSecretBackend::exists() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a connected session bus there is nothing to ask, so the keychain counts as absent.
    if (!bus.isConnected() || !bus.interface())
        return false;
    static const QStringList keychains = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                          QStringLiteral("org.kde.kwalletd5")};
    const QStringList startable = bus.interface()->activatableServiceNames();
    for (const QString &name : keychains) {
        // Any one of the three names is enough, whether it is already running or the bus can start
        // it on demand.
        if (bus.interface()->isServiceRegistered(name) || startable.contains(name))
            return true;
    }
    return false;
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
    // The text is taken only on success, so every non-Ok status carries an empty value.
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
    // Deleting a key that was never stored counts as done, so removeItemVerified and clearVerified
    // report true for absent keys.
    co_return Result{status == Status::NotFound ? Status::Ok : status, {}};
}

// --- store --------------------------------------------------------------------------

SecureStore::SecureStore(std::unique_ptr<SecretBackend> backend)
    : m_backend(std::move(backend))
{
}

const QStringList &SecureStore::secretKeys()
{
    // The item methods refuse any key not in this list, so a secret needs an entry here as well as
    // its name in StorageKeys.
    static const QStringList keys = {QStringLiteral("token"), QStringLiteral("refresh_token"),
                                     QStringLiteral("velko_pin_hash"), QStringLiteral("saved_password")};
    return keys;
}

SecretBackend &SecureStore::backend()
{
    // m_checked limits the probe to one per SecureStore. Once the fallback exists, every later
    // call returns it and m_backend is no longer used.
    if (!m_checked) {
        m_checked = true;
        if (!m_backend->exists()) {
            m_fallback = std::make_unique<MemorySecretBackend>();
            qCWarning(lcSecure, "[SecureStore] This desktop has no keychain; the session is kept in memory for this launch");
        }
    }
    return m_fallback ? static_cast<SecretBackend &>(*m_fallback) : *m_backend;
}

bool SecureStore::usingMemoryFallback()
{
    (void)backend();
    return m_fallback != nullptr;
}

QCoro::Task<SecretBackend::Result> SecureStore::withRetry(Operation operation, QString key, QString value)
{
    SecretBackend::Result result;
    // Ok and NotFound end the loop at once, and Failed or Unavailable get one more try whose
    // result is returned as it is. For example, Failed then Ok yields Ok, and Failed twice yields
    // Failed.
    for (int tries = 0; tries < 2; ++tries) {
        SecretBackend &store = backend();
        switch (operation) {
        case Operation::Read: result = co_await store.read(key); break;
        case Operation::Write: result = co_await store.write(key, value); break;
        case Operation::Remove: result = co_await store.remove(key); break;
        }
        if (result.status != SecretBackend::Status::Failed && result.status != SecretBackend::Status::Unavailable)
            break;
    }
    co_return result;
}

QCoro::Task<StoreValue> SecureStore::getItem(QString key)
{
    // Such keys read as absent without touching the keychain or m_known.
    if (!isSecretKey(key))
        co_return std::nullopt;
    const SecretBackend::Result result = co_await withRetry(Operation::Read, key, {});
    switch (result.status) {
    case SecretBackend::Status::Ok:
        m_known.insert(key, result.value);
        co_return result.value;
    case SecretBackend::Status::NotFound:
        m_known.insert(key, std::nullopt);
        co_return std::nullopt;
    case SecretBackend::Status::Unavailable:
    case SecretBackend::Status::Failed:
        break;
    }
    // The keychain did not answer this time: what this launch knows still holds.
    qCWarning(lcSecure).noquote() << "[SecureStore] Reading" << key << "failed; using the value of this launch";
    // A key this launch never read or wrote answers nullopt here, the same as an absent one.
    co_return m_known.value(key, std::nullopt);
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
    // The newest value is the one this launch goes on with, whether or not the keychain
    // took it: a renewed refresh token must not fall back to the spent one.
    m_known.insert(key, value);
    const SecretBackend::Result written = co_await withRetry(Operation::Write, key, value);
    if (written.status != SecretBackend::Status::Ok) {
        qCWarning(lcSecure).noquote() << "[SecureStore] Could not store" << key;
        co_return false;
    }
    // The read-back bypasses withRetry. It gets one try, and a failed or differing read makes the
    // result false even though the write went through.
    const SecretBackend::Result back = co_await backend().read(key);
    co_return back.status == SecretBackend::Status::Ok && back.value == value;
}

QCoro::Task<> SecureStore::removeItem(QString key)
{
    co_await removeItemVerified(key);
}

QCoro::Task<bool> SecureStore::removeItemVerified(QString key)
{
    if (!isSecretKey(key))
        co_return false;
    // The key is marked absent before the keychain is asked, so getItem answers nullopt for it
    // even when this removal fails and a later read fails too.
    m_known.insert(key, std::nullopt);
    const SecretBackend::Result result = co_await withRetry(Operation::Remove, key, {});
    if (result.status == SecretBackend::Status::Ok)
        co_return true;
    qCWarning(lcSecure).noquote() << "[SecureStore] Could not remove" << key << "from the keychain";
    co_return false;
}

QCoro::Task<QStringList> SecureStore::getAllKeys()
{
    QStringList present;
    // Going through getItem means each key is read with retry and refreshes m_known. A key whose
    // read fails is still listed when this launch knows a value for it.
    for (const QString &key : secretKeys()) {
        if ((co_await getItem(key)).has_value())
            present.append(key);
    }
    co_return present;
}

QCoro::Task<> SecureStore::clear()
{
    co_await clearVerified();
}

QCoro::Task<bool> SecureStore::clearVerified()
{
    bool all = true;
    for (const QString &key : secretKeys())
        all = (co_await removeItemVerified(key)) && all;
    co_return all;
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
        // setItemVerified is true only when the read-back matches, so a value the keychain lost or
        // altered keeps its plain copy.
        const bool stored = co_await secure.setItemVerified(key, *inPlain);
        // In memory only (no keychain), the plain copy is the only one that survives a restart.
        if (stored && !secure.usingMemoryFallback())
            plain.removeItemSync(key);
        else if (!stored)
            qCWarning(lcSecure).noquote() << "[SecureStore] Kept" << key << "in the plain store: the keychain did not take it";
    }
}

} // namespace velko
