#pragma once

#include <QStringList>

#include "../platform.h"

namespace velko {

// Records what the host asked the desktop to open, instead of opening it.
class RecordingOpener final : public Opener
{
public:
    void openUrl(const QUrl &url) override { calls.append(QStringLiteral("url ") + url.toString()); }
    bool openFile(const QString &path) override
    {
        calls.append(QStringLiteral("file ") + path);
        return opens;
    }
    bool revealFile(const QString &path) override
    {
        calls.append(QStringLiteral("reveal ") + path);
        return opens;
    }
    QStringList calls;
    bool opens = true; // false: the desktop has nothing that opens files
};

// Records appearance changes; starts in the given appearance.
class RecordingAppearance final : public Appearance
{
public:
    explicit RecordingAppearance(std::optional<AppearanceMode> current = AppearanceMode::Light)
        : m_current(current)
    {
    }
    void setAppAppearance(std::optional<AppearanceMode> mode) override
    {
        calls.append(QStringLiteral("app ") + name(mode));
    }
    [[nodiscard]] std::optional<AppearanceMode> windowAppearance() const override { return m_current; }
    void setWindowAppearance(AppearanceMode mode) override { calls.append(QStringLiteral("window ") + name(mode)); }

    QStringList calls;

private:
    static QString name(std::optional<AppearanceMode> mode)
    {
        if (!mode)
            return QStringLiteral("system");
        return *mode == AppearanceMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    }
    std::optional<AppearanceMode> m_current;
};

} // namespace velko
