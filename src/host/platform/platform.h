#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace velko {

// Hands addresses and files to the desktop's default handlers.
class Opener
{
public:
    virtual ~Opener() = default;
    virtual void openUrl(const QUrl &url) = 0;     // a web, mail or phone address
    virtual void openFile(const QString &path) = 0; // with the file type's default application
    virtual void revealFile(const QString &path) = 0; // shows the folder holding it
};

enum class AppearanceMode { Light, Dark };

// The light or dark look of the application's native parts (title bars, menus).
class Appearance
{
public:
    virtual ~Appearance() = default;
    // nullopt: follow the system.
    virtual void setAppAppearance(std::optional<AppearanceMode> mode) = 0;
    [[nodiscard]] virtual std::optional<AppearanceMode> windowAppearance() const = 0;
    virtual void setWindowAppearance(AppearanceMode mode) = 0;
};

} // namespace velko
