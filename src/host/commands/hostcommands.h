#pragma once

#include <QString>

#include <functional>

namespace velko {

class Appearance;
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
};

void registerHostCommands(const HostCommandDeps &deps);

// The system's Downloads folder for this user (XDG user dirs on Linux).
[[nodiscard]] QString systemDownloadsFolder();

// True for the addresses open_with_system hands to the default handler: http, https, tel
// and mailto without attachments.
[[nodiscard]] bool isOpenableAddress(const QString &address);

} // namespace velko
