#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

#include <chrono>
#include <memory>

#include "../platform/platform.h"
#include "mainwindow.h"
#include "windows.h"

class QWindow;

namespace velko {

class AppleSignIn;
class AuthSessions;
class Bridge;
class DeepLinkForwarder;
class DeepLinkReceiver;
class MenuManager;

struct HostOptions
{
    bool showWindow = true;      // false for the diagnostic mode and tests
    bool receiveDeepLinks = true; // listen on the local socket for other launches
    bool createTray = true;
    QString deepLinkSocket;       // a full path; empty: the user's default
    std::function<QString()> downloadsFolder; // empty: the system's
    std::unique_ptr<Opener> opener;            // empty: the desktop's
    std::unique_ptr<Appearance> appearance;    // empty: the desktop's
    std::unique_ptr<AuthSheet> authSheet;      // empty: the desktop's (the browser)
    std::unique_ptr<AppleIdAuthorizer> appleIdAuthorizer; // empty: the desktop's
    std::chrono::milliseconds authSessionDeadline = std::chrono::seconds(300);
    std::chrono::milliseconds appleSignInDeadline = std::chrono::seconds(120);
};

// The native host: main window, menus and tray, command bridge, deep links. Built once by
// main(); everything the client reaches goes through bridge().
class Host : public QObject
{
    Q_OBJECT
public:
    explicit Host(HostOptions options, QObject *parent = nullptr);
    ~Host() override;

    // Builds the windows and the tray and runs the setup steps; an error text on failure.
    std::optional<QString> start();

    // Puts the client's scene into the main window.
    void setClientScene(QWindow *scene);
    // Destroys the client's scene (before the objects it binds to go away).
    void dropClientScene();

    // Hands the arguments this process was launched with to the client's deep-link check
    // (after setup), the same way as those another launch hands over.
    void deliverLaunchAddresses(const QStringList &addresses);
    // Shows, raises and activates the main window.
    void raiseMainWindow();

    // Ends the application for real: closing windows only hides them.
    void quit();
    [[nodiscard]] bool quitting() const { return m_quitting; }

    [[nodiscard]] Bridge *bridge() const { return m_bridge.get(); }
    [[nodiscard]] MenuManager *menus() const { return m_menus.get(); }
    [[nodiscard]] HostWindows &windows() { return m_windows; }
    [[nodiscard]] HostMainWindow *mainWindow() const { return m_mainWindow; }
    [[nodiscard]] DeepLinkForwarder *deepLinks() const { return m_forwarder.get(); }
    [[nodiscard]] DeepLinkReceiver *deepLinkReceiver() const { return m_receiver.get(); }
    [[nodiscard]] Appearance *appearance() const { return m_appearance.get(); }
    [[nodiscard]] AuthSessions *authSessions() const { return m_authSessions.get(); }
    [[nodiscard]] AppleSignIn *appleSignIn() const { return m_appleSignIn.get(); }

private:
    void showAbout();
    void sendEditKey(QKeySequence::StandardKey key);
    void flipTitleBarAppearance();
    // Listens for deep links if nothing did so yet (the diagnostic mode): a browser sign-in
    // needs its callback. False when another instance receives them.
    bool ensureReceiving();
    [[nodiscard]] QString socketPath() const;
    void connectReceiver(bool raiseOnHandOver);

    HostOptions m_options;
    bool m_quitting = false;
    std::unique_ptr<Opener> m_opener;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<Bridge> m_bridge;
    HostWindows m_windows;
    QPointer<HostMainWindow> m_mainWindow;
    QPointer<QSystemTrayIcon> m_tray;
    std::unique_ptr<MenuManager> m_menus;
    std::unique_ptr<DeepLinkForwarder> m_forwarder;
    std::unique_ptr<DeepLinkReceiver> m_receiver;
    // The sheets before the commands that use them, so that the commands go first.
    std::unique_ptr<AuthSheet> m_authSheet;
    std::unique_ptr<AppleIdAuthorizer> m_appleIdAuthorizer;
    std::unique_ptr<AuthSessions> m_authSessions;
    std::unique_ptr<AppleSignIn> m_appleSignIn;
};

} // namespace velko
