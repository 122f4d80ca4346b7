#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace velko {

class ApiClient;
class DataCache;
class LocalStore;
class SecureStore;

// What a sign-in hands back and the client keeps.
struct SessionTokens
{
    QString token;
    QString tenantId;
    QString userId;
    QString refreshToken;
    // Seconds the access token lives, when the answer said.
    std::optional<qint64> expiresIn;
};

// The stored session: written only whole, ended on this machine only.
class Session
{
public:
    struct Stores
    {
        LocalStore *plain = nullptr;
        SecureStore *secure = nullptr;
        DataCache *cache = nullptr;
        ApiClient *client = nullptr; // arms the renewal timer for an expiry
    };
    explicit Session(Stores stores) : m_stores(stores) {}

    // Stores the tokens, ids and (when given) the expiry; gives whether the refresh token
    // reads back, for the log. An answer without a refresh token removes the stored one: it
    // belonged to the account signed in before.
    QCoro::Task<bool> store(SessionTokens tokens);

    // Ends the session here: the data cache, the plain store and the secrets go. Nothing
    // is sent to the service. `beforeClearing` runs first (the sidebar resets the
    // synchronisation status there). False when the keychain kept secrets; the next start
    // removes them (removePendingSecrets) before reading any.
    QCoro::Task<bool> signOut(std::function<void()> beforeClearing = {});

    // At start, before the session is read: finishes a sign-out whose removal failed. False
    // when secrets of a signed-out account are still there (then no session may be read).
    QCoro::Task<bool> removePendingSecrets();

private:
    Stores m_stores;
};

} // namespace velko
