/*
 * Builds the desktop host around the client: the main window with its menu bar, an optional tray
 * icon, the bridge, deep-link reception and the sign-in helpers. The constructor wires the
 * platform services, falling back to Linux ones when the options give none; start then installs
 * the standard menu actions, registers host commands, builds the window and tray, sets up the
 * menus and begins listening for deep links. setClientScene places the client's scene in the main
 * window and dropClientScene removes it. quit raises m_quitting before the application loop ends.
 */
#include "host.h"

#include <QApplication>
#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include "bridge.h"
#include "../commands/hostcommands.h"
#include "../deeplinks/deeplinks.h"
#include "../log/hostlog.h"
#include "../menus/menus.h"
#include "../platform/linux/browserauthsheet.h"
#include "../platform/linux/linuxplatform.h"
#include "../signin/applesignin.h"
#include "../signin/authsessions.h"
#include "identity.h"
#include "mainwindow.h"

namespace velko {

namespace {
constexpr QSize mainInnerSize(1200, 800);
constexpr QSize mainMinimumSize(900, 600);
} // namespace

Host::Host(HostOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Each service given in the options is moved out of them; the rest get Linux defaults.
    m_opener = m_options.opener ? std::move(m_options.opener) : std::make_unique<LinuxOpener>();
    m_appearance = m_options.appearance ? std::move(m_options.appearance) : std::make_unique<LinuxAppearance>();
    m_bridge = std::make_unique<Bridge>();
    // The bridge asks the window registry whether a label is registered.
    m_bridge->setWindowLookup([this](const QString &label) { return m_windows.exists(label); });
    m_forwarder = std::make_unique<DeepLinkForwarder>(m_bridge.get());
    if (m_options.receiveDeepLinks) {
        m_receiver = std::make_unique<DeepLinkReceiver>(
            m_options.deepLinkSocket.isEmpty() ? DeepLinkReceiver::defaultSocketName() : m_options.deepLinkSocket);
    }
    if (m_options.authSheet) {
        m_authSheet = std::move(m_options.authSheet);
    } else {
        // The browser sheet gets ensureReceiving, so it can start deep-link reception on demand
        // even when receiveDeepLinks was off; addresses the forwarder reports are offered to it.
        auto browser = std::make_unique<BrowserAuthSheet>(m_opener.get(), [this] { return ensureReceiving(); });
        connect(m_forwarder.get(), &DeepLinkForwarder::addressReceived, this,
                [sheet = browser.get()](const QString &address) { sheet->offer(address); });
        m_authSheet = std::move(browser);
    }
    m_appleIdAuthorizer = m_options.appleIdAuthorizer ? std::move(m_options.appleIdAuthorizer)
                                                      : std::make_unique<LinuxAppleIdAuthorizer>();
    m_authSessions = std::make_unique<AuthSessions>(m_authSheet.get(), m_options.authSessionDeadline);
    m_appleSignIn = std::make_unique<AppleSignIn>(m_appleIdAuthorizer.get(), m_options.appleSignInDeadline);
}

Host::~Host()
{
    // Waiting sign-ins end now, while the sheets they hold still exist.
    m_appleSignIn.reset();
    m_authSessions.reset();
    // The menus refer to the main window; let them go first.
    m_menus.reset();
    // The window and tray are deleted through their QPointers; a pointer already cleared makes
    // delete do nothing.
    delete m_mainWindow.data();
    delete m_tray.data();
}

std::optional<QString> Host::start()
{
    // The standard entries of the menus act on the host's own windows.
    StandardActions standard;
    standard.about = [this] { showAbout(); };
    standard.hide = [this] {
        for (QWidget *w : m_windows.all())
            w->hide();
    };
    standard.hideOthers = [] {}; // other applications are not ours to hide on this desktop
    standard.showAll = [] {};
    standard.quit = [this] { quit(); };
    standard.closeWindow = [this] {
        // Close acts on the active window and falls back to the main window when none is active.
        QWidget *w = QApplication::activeWindow();
        if (!w)
            w = m_mainWindow;
        if (w)
            w->close();
    };
    standard.edit = [this](QKeySequence::StandardKey key) { sendEditKey(key); };
    standard.minimize = [this] {
        QWidget *w = QApplication::activeWindow() ? QApplication::activeWindow() : m_mainWindow.data();
        if (w)
            w->showMinimized();
    };
    standard.toggleFullScreen = [this] {
        QWidget *w = QApplication::activeWindow() ? QApplication::activeWindow() : m_mainWindow.data();
        if (w)
            w->isFullScreen() ? w->showNormal() : w->showFullScreen();
    };
    m_menus = std::make_unique<MenuManager>(m_bridge.get(), &m_windows, std::move(standard));

    // A downloads folder provider in the options wins over systemDownloadsFolder.
    registerHostCommands({m_bridge.get(), m_menus.get(), m_opener.get(), m_appearance.get(),
                          m_options.downloadsFolder ? m_options.downloadsFolder : systemDownloadsFolder,
                          m_authSessions.get(), m_appleSignIn.get()});

    // Build: the main window and the tray icon.
    auto *window = new HostMainWindow([this] { return m_quitting; });
    m_mainWindow = window;
    window->setObjectName(Bridge::mainWindow);
    window->setWindowTitle(QString());
    window->setWindowIcon(QIcon(QStringLiteral(":/icons/velko.svg")));
    // A plain widget holds the minimum size until setClientScene puts the client's scene in its
    // place.
    auto *content = new QWidget(window);
    content->setMinimumSize(mainMinimumSize);
    window->setCentralWidget(content);
    m_windows.add(Bridge::mainWindow, window);

    if (m_options.createTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/tray-icon.svg")));
        m_tray->setObjectName(Bridge::mainWindow);
        m_tray->setToolTip(QString::fromUtf8(identity::productName));
        // The menu opens on a plain click too, not only on the context click.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && m_menus->trayMenu())
                m_menus->trayMenu()->popup(QCursor::pos());
        });
        m_tray->show();
    }

    // Setup: menus, tray menu, title-bar appearance, deep links.
    if (auto error = m_menus->setup(MenuTexts::danish(), m_tray))
        return error;
    // The menu bar is part of the window on this desktop: size the window so that the
    // client's scene gets the full inner size.
    window->resize(mainInnerSize + QSize(0, window->menuBar()->sizeHint().height()));
    // With a menu bar hinting 30 pixels, the window becomes 1200×830 and its minimum 900×630,
    // leaving the inner area at the intended sizes.
    window->setMinimumSize(mainMinimumSize + QSize(0, window->menuBar()->sizeHint().height()));
    flipTitleBarAppearance();
    // Deep links listen here only when the constructor created a receiver; otherwise
    // ensureReceiving may create one later.
    if (m_receiver) {
        connect(m_receiver.get(), &DeepLinkReceiver::notification, m_forwarder.get(), &DeepLinkForwarder::forward);
        m_receiver->listen();
    }

    if (m_options.showWindow)
        window->show();
    return std::nullopt;
}

void Host::setClientScene(QWindow *scene)
{
    if (!m_mainWindow)
        return;
    // The container puts the QWindow scene into the widget tree with the same minimum size; strong
    // focus lets keyboard input reach the scene.
    QWidget *container = QWidget::createWindowContainer(scene, m_mainWindow);
    container->setMinimumSize(mainMinimumSize);
    container->setFocusPolicy(Qt::StrongFocus);
    m_mainWindow->setCentralWidget(container);
}

void Host::dropClientScene()
{
    // takeCentralWidget only detaches the widget, so it is deleted here; with no central widget it
    // returns null and the delete does nothing.
    if (m_mainWindow)
        delete m_mainWindow->takeCentralWidget();
}

bool Host::ensureReceiving()
{
    // A receiver that already listens is reused; a failed listen returns false to the caller.
    if (m_receiver && m_receiver->isListening())
        return true;
    if (!m_receiver) {
        m_receiver = std::make_unique<DeepLinkReceiver>(
            m_options.deepLinkSocket.isEmpty() ? DeepLinkReceiver::defaultSocketName() : m_options.deepLinkSocket);
        connect(m_receiver.get(), &DeepLinkReceiver::notification, m_forwarder.get(), &DeepLinkForwarder::forward);
    }
    return m_receiver->listen();
}

void Host::deliverLaunchAddresses(const QStringList &addresses)
{
    if (addresses.isEmpty())
        return;
    // Without a receiver the addresses go straight to the forwarder as a compact JSON array, so
    // two addresses a and b become ["a","b"].
    if (m_receiver)
        m_receiver->notifyLaunchAddresses(addresses);
    else
        m_forwarder->forward(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(addresses)).toJson(QJsonDocument::Compact)));
}

void Host::quit()
{
    // m_quitting is set before the loop quits, so the predicate handed to the main window reads
    // true from then on.
    m_quitting = true;
    QCoreApplication::quit();
}

void Host::showAbout()
{
    QMessageBox box(m_mainWindow);
    box.setWindowTitle(QStringLiteral("Velko"));
    box.setIconPixmap(QIcon(QStringLiteral(":/icons/velko.svg")).pixmap(64, 64));
    // Plain text keeps the version and rights strings from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Velko"));
    box.setInformativeText(QStringLiteral("Version %1\n%2\n%3")
                               .arg(QString::fromUtf8(identity::aboutVersion), QString::fromUtf8(identity::aboutRights),
                                    QString::fromUtf8(identity::website)));
    box.exec();
}

void Host::sendEditKey(QKeySequence::StandardKey key)
{
    QObject *target = QGuiApplication::focusObject();
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (!target || bindings.isEmpty())
        return;
    // Only the first key combination of the first binding is sent, as a press followed by a
    // release to the focused object.
    const QKeyCombination combo = bindings.first()[0];
    QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combo.key(), combo.keyboardModifiers());
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

void Host::flipTitleBarAppearance()
{
    if (!m_windows.exists(Bridge::mainWindow))
        return;
    // Setting the opposite and then the real appearance makes the title bar redraw in it.
    const AppearanceMode current = m_appearance->windowAppearance().value_or(AppearanceMode::Light);
    m_appearance->setWindowAppearance(current == AppearanceMode::Dark ? AppearanceMode::Light : AppearanceMode::Dark);
    // The real appearance is set again 50 ms later on the event loop, after the opposite one has
    // been set.
    QTimer::singleShot(50, this, [this, current] { m_appearance->setWindowAppearance(current); });
}

} // namespace velko
