#pragma once

#include <QCoroTask>

namespace velko {

class Bridge;
class LocalStore;
class PreferencesApi;
class SecureStore;

// What the three preferences work with. Every pointer outlives the preferences.
struct PreferencesContext
{
    LocalStore *plain = nullptr;
    SecureStore *secure = nullptr;
    PreferencesApi *api = nullptr;
    Bridge *bridge = nullptr;
};

// True when a session token is stored: only then are preferences mirrored to the service.
QCoro::Task<bool> hasSessionToken(SecureStore *secure);

} // namespace velko
