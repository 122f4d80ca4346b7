#pragma once

#include <QPalette>

#include "../platform.h"

namespace velko {

class LinuxOpener final : public Opener
{
public:
    void openUrl(const QUrl &url) override;
    bool openFile(const QString &path) override;
    bool revealFile(const QString &path) override;
};

// Qt 6.4 has no per-application colour-scheme switch on Linux; the widgets' palette (menu
// bar, menus, dialogs) is what the host can set itself.
class LinuxAppearance final : public Appearance
{
public:
    LinuxAppearance();
    void setAppAppearance(std::optional<AppearanceMode> mode) override;
    [[nodiscard]] std::optional<AppearanceMode> windowAppearance() const override;
    void setWindowAppearance(AppearanceMode mode) override;

private:
    std::optional<AppearanceMode> m_mode;
    std::optional<AppearanceMode> m_system;
};

// Sign in with Apple has no sheet on this desktop; the sign-in screen takes the web way.
class LinuxAppleIdAuthorizer final : public AppleIdAuthorizer
{
public:
    Started start(Handlers handlers) override;
};

} // namespace velko
