#include "linuxplatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStyle>

namespace velko {

namespace {
// Without a desktop platform plugin (offscreen, minimal) Qt cannot open anything itself,
// and its refusal would log the whole address, query included; xdg-open is then asked
// directly, with the address as its only argument.
bool open(const QUrl &url)
{
    const QString platform = QGuiApplication::platformName();
    const bool desktop = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    if (desktop && QDesktopServices::openUrl(url))
        return true;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
} // namespace

void LinuxOpener::openUrl(const QUrl &url)
{
    open(url);
}

bool LinuxOpener::openFile(const QString &path)
{
    return open(QUrl::fromLocalFile(path));
}

bool LinuxOpener::revealFile(const QString &path)
{
    return open(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

namespace {
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x14, 0x14, 0x18), base(0x0B, 0x0B, 0x0E), text(0xF4, 0xF4, 0xF5);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x1C, 0x1C, 0x22));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x1C, 0x1C, 0x22));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x81, 0x8C, 0xF8));
    p.setColor(QPalette::HighlightedText, base);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8B, 0x8B, 0x94));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8B, 0x8B, 0x94));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8B, 0x8B, 0x94));
    return p;
}

} // namespace

// Qt 6.4 reports no colour scheme; the platform theme's palette, read before we change it,
// tells light from dark.
LinuxAppearance::LinuxAppearance()
{
    if (QGuiApplication::instance()) {
        const QPalette palette = QGuiApplication::palette();
        m_system = palette.color(QPalette::Window).lightness() < 128 ? AppearanceMode::Dark : AppearanceMode::Light;
    }
}

void LinuxAppearance::setAppAppearance(std::optional<AppearanceMode> mode)
{
    m_mode = mode;
    const AppearanceMode effective = mode.value_or(m_system.value_or(AppearanceMode::Light));
    setWindowAppearance(effective);
}

std::optional<AppearanceMode> LinuxAppearance::windowAppearance() const
{
    if (m_mode)
        return m_mode;
    return m_system;
}

void LinuxAppearance::setWindowAppearance(AppearanceMode mode)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Windows and application share one palette here: once the client chose an appearance,
    // a window's redraw (the start-up flip) must not undo it.
    const AppearanceMode effective = m_mode.value_or(mode);
    QApplication::setPalette(effective == AppearanceMode::Dark ? darkPalette() : QApplication::style()->standardPalette());
}

AppleIdAuthorizer::Started LinuxAppleIdAuthorizer::start(Handlers)
{
    // The sign-in screen recognises this text and falls back to the web sign-in.
    return {nullptr, Step::Provider, QStringLiteral("Sign in with Apple is only available on macOS")};
}

} // namespace velko
