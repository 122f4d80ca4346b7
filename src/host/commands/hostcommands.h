#pragma once

#include <QString>

#include <functional>

namespace velko {

class AppleSignIn;
class Appearance;
class AuthSessions;
class Bridge;
class MenuManager;
class Opener;

// The host's commands on the bridge, with what they need from the host.
struct HostCommandDeps
{
    Bridge *bridge = nullptr;
    MenuManager *menus = nullptr;
    Opener *opener = nullptr;
    Appearance *appearance = nullptr;
    // The user's Downloads folder, or an empty text when it cannot be resolved.
    std::function<QString()> downloadsFolder;
    AuthSessions *authSessions = nullptr; // open_auth_session, when set
    AppleSignIn *appleSignIn = nullptr;   // native_apple_signin, when set
};

void registerHostCommands(const HostCommandDeps &deps);

// The system's Downloads folder for this user (XDG user dirs on Linux).
[[nodiscard]] QString systemDownloadsFolder();

// True for the addresses open_with_system hands to the default handler: http, https, tel
// and mailto without attachments.
[[nodiscard]] bool isOpenableAddress(const QString &address);

} // namespace velko
