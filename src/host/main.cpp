// The composition root: builds the host and the client, wires them through the bridge,
// and runs the event loop.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QQmlEngine>
#include <QMainWindow>
#include <QQuickView>
#include <QTimer>
#include <QSocketNotifier>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "apiclient.h"
#include "app/host.h"
#include "app/scenewindow.h"
#include "app/webengine.h"
#include "client.h"
#include "tour.h"
#include "identity.h"
#include "bridge.h"
#include "deeplinks/deeplinks.h"
#include "log/hostlog.h"
#include "hostconnection.h"
#include "preferences/systemtheme.h"
#include "storage/localstore.h"
#include "storage/securestore.h"

Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

namespace {

int s_signalFds[2] = {-1, -1};

// SIGTERM and SIGINT end the application the same way Quit does.
void watchQuitSignals(velko::Host &host)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalFds[1], QSocketNotifier::Read, &host);
    QObject::connect(notifier, &QSocketNotifier::activated, &host, [&host, notifier] {
        notifier->setEnabled(false);
        char c;
        [[maybe_unused]] auto n = ::read(s_signalFds[1], &c, 1);
        host.quit();
    });
    struct sigaction action = {};
    action.sa_handler = [](int) {
        char c = 1;
        [[maybe_unused]] auto n = ::write(s_signalFds[0], &c, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Peak resident memory of this process in kB, from the kernel's own account.
long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The whole main window as a person sees it: the menu bar and the client's scene.
bool saveWindowPicture(velko::Host &host, QQuickView *view, const QString &path)
{
    QMainWindow *window = host.mainWindow();
    QPixmap picture = window->grab();
    const QImage scene = view->grabWindow();
    if (picture.isNull() || scene.isNull())
        return false;
    QPainter painter(&picture);
    painter.drawImage(window->centralWidget()->geometry().topLeft(), scene);
    painter.end();
    return picture.save(path, "PNG");
}

QByteArray jsonText(const QJsonValue &value)
{
    // A document holds only arrays and objects: wrap the value and take the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// velko --invoke COMMAND ['JSON-ARGS']: runs one bridge command and prints its answer.
int runDiagnostic(QApplication &app, velko::Host &host, const QStringList &args)
{
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: velko --invoke COMMAND ['{\"arg\": value}']\n");
        return 2;
    }
    QJsonParseError error;
    const QByteArray argText = args.size() > 3 ? args.at(3).toUtf8() : QByteArray("{}");
    const QJsonDocument doc = QJsonDocument::fromJson(argText, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        std::fprintf(stderr, "arguments must be a JSON object: %s\n", qPrintable(error.errorString()));
        return 2;
    }
    int exitCode = 0;
    bool done = false;
    QCoro::connect(host.bridge()->invoke(args.at(2), doc.object()), &app, [&](const velko::BridgeResult &result) {
        if (result.ok) {
            std::fprintf(stdout, "%s\n", jsonText(result.value).constData());
        } else {
            std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
            exitCode = 1;
        }
        std::fflush(stdout);
        done = true;
        app.exit(exitCode);
    });
    // Immediate commands have answered already; asynchronous ones need the event loop.
    if (!done)
        app.exec();
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const bool diagnostic = args.size() > 1 && args.at(1) == QLatin1String("--invoke");
    // The measuring and picture modes run beside the user's instance and end by themselves:
    // they neither hand over to it nor take its socket.
    const bool toolMode = diagnostic || args.contains(QLatin1String("--screenshot")) || args.contains(QLatin1String("--tour"))
                          || args.contains(QLatin1String("--exit-after-first-frame"));

    // The diagnostic mode shows no window and must work without a display.
    if (diagnostic && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The mail view's engine must be set up before the application object; its views are
    // made only when an HTML mail is shown.
    const bool unsandboxed = velko::prepareWebEngineSandbox();
    QtWebEngineQuick::initialize();

    // Without a GPU, OpenGL runs on Mesa's software rasteriser, which costs ~85 MB and is
    // slower for a flat 2D interface than Qt Quick's own software renderer. Chosen after the
    // engine's set-up, which asks for OpenGL itself. The engine also makes an OpenGL context
    // to share with the scene as the application starts; drawn in software, nothing would
    // use it, and on X11 it alone loads Mesa (about 55 MB and a tenth of a second): X11 is
    // told to offer no OpenGL, so that context is never made.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")
        && QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty()) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(velko::identity::productName));
    QApplication::setApplicationVersion(QString::fromUtf8(velko::identity::version));
    QApplication::setOrganizationDomain(QStringLiteral("velko.dk"));
    QApplication::setDesktopFileName(QStringLiteral("velko"));
    QApplication::setQuitOnLastWindowClosed(false);

    // One instance per user: every later launch hands its arguments (none: "show yourself")
    // to the running one and ends. Qt has taken its own options out of the list by now.
    const QStringList launchArguments =
        toolMode ? QStringList() : velko::DeepLinkReceiver::handedArguments(QCoreApplication::arguments().mid(1));
    if (!toolMode
        && velko::DeepLinkReceiver::handOver(velko::DeepLinkReceiver::defaultSocketPath(), launchArguments)
               == velko::DeepLinkReceiver::HandOver::Delivered)
        return 0;

    velko::HostLog log(velko::HostLog::defaultFilePath(), diagnostic ? stderr : stdout);
    log.install();
    if (unsandboxed)
        qCInfo(velko::lcHost).noquote() << QStringLiteral("Running as root: the mail view's web engine starts without its sandbox");

    velko::HostOptions options;
    options.showWindow = !diagnostic;
    options.receiveDeepLinks = !toolMode;
    options.createTray = !diagnostic;
    velko::Host host(std::move(options));
    if (auto error = host.start()) {
        qCCritical(velko::lcHost).noquote() << QStringLiteral("Building the application failed: ") + *error;
        return 1;
    }
    if (diagnostic)
        return runDiagnostic(app, host, args);
    qCInfo(velko::lcHost).noquote() << QStringLiteral("%1 %2 started").arg(QString::fromUtf8(velko::identity::productName),
                                                                          QString::fromUtf8(velko::identity::version));

    watchQuitSignals(host);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &host, [&host] { host.quit(); });

    velko::HostConnection connection(host.bridge());
    velko::HostConnectionForeign::instance = &connection;

    // Where the service is: the build's address, or for development and tests one given on
    // the command line or in the environment (never a session over plain http elsewhere).
    QUrl apiBase(QString::fromUtf8(VELKO_API_BASE_DEFAULT));
    {
        const qsizetype at = args.indexOf(QLatin1String("--api-base"));
        const QString override = at > 0 ? args.value(at + 1) : qEnvironmentVariable("VELKO_API_BASE");
        if (!override.isEmpty()) {
            const std::optional<QUrl> given = velko::apiBaseFromText(override);
            if (!given) {
                qCCritical(velko::lcHost).noquote()
                    << QStringLiteral("The API base must be an https address, or http to this machine: ") + override;
                return 2;
            }
            apiBase = *given;
        }
        qCInfo(velko::lcHost).noquote() << QStringLiteral("API base: ") + apiBase.toString();
    }

    // The client's stores, then everything behind its screens.
    velko::LocalStore plain(velko::LocalStore::defaultPath());
    velko::SecureStore secure(std::make_unique<velko::KeychainSecretBackend>());
    velko::PortalSystemTheme systemTheme;
    velko::Client::Options clientOptions;
    clientOptions.apiBase = apiBase;
    clientOptions.bridge = host.bridge();
    clientOptions.host = &connection;
    clientOptions.plain = &plain;
    clientOptions.secure = &secure;
    clientOptions.systemTheme = &systemTheme;
    clientOptions.systemLanguages = QLocale::system().uiLanguages();
    velko::Client client(std::move(clientOptions));
    client.registerSingletons();
    QQmlEngine *engine = nullptr; // set once the scene exists
    QObject::connect(&client, &velko::Client::languageApplied, &app, [&engine] {
        if (engine)
            engine->retranslate();
    });
    QCoro::connect(client.start(), &app, [] {});

    auto *view = new velko::SceneWindow;
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(QColor(0xF7, 0xF7, 0xF8));
    view->setSource(QUrl(QStringLiteral("qrc:/Velko/Frame/Root.qml")));
    if (view->status() == QQuickView::Error) {
        // The window still opens and says what went wrong instead of vanishing.
        QStringList errors;
        for (const auto &e : view->errors()) {
            qCCritical(velko::lcHost).noquote() << e.toString();
            errors.append(e.toString());
        }
        view->setInitialProperties({{QStringLiteral("details"), errors.join(QLatin1Char('\n'))}});
        view->setSource(QUrl(QStringLiteral("qrc:/Velko/Frame/RenderError.qml")));
    }
    engine = view->engine();
    host.setClientScene(view);
    // The palette's "reload" builds the scene anew; the client's state stays. The compiled
    // components are kept: they come from the binary and cannot have changed, and clearing
    // them would give the living singletons (Tokens) types the new scene no longer knows.
    QObject::connect(&client, &velko::Client::reloadRequested, view, [view] { view->setSource(view->source()); });
    host.deliverLaunchAddresses(launchArguments);

    // The screenshot tour: signs in to the service and pictures every route, then exits.
    // It runs on while main() waits in the event loop, so it lives here.
    velko::ScreenshotTour tour;
    if (const qsizetype tourAt = args.indexOf(QLatin1String("--tour")); tourAt > 0) {
        const auto option = [&args](const char *name) {
            const qsizetype at = args.indexOf(QLatin1String(name));
            return at > 0 ? args.value(at + 1) : QString();
        };
        tour.folder = args.value(tourAt + 1);
        tour.email = option("--email");
        tour.password = option("--password");
        tour.capture = [&host, view](const QString &file) { return saveWindowPicture(host, view, file); };
        if (tour.folder.isEmpty() || tour.email.isEmpty()) {
            std::fprintf(stderr, "usage: velko --api-base URL --tour DIR --email E --password P\n");
            return 2;
        }
        QCoro::connect(tour.run(client, *engine), &host, [&host](int code) {
            host.quit();
            QCoreApplication::exit(code);
        });
    }

    // Measurement and picture modes: report the first rendered frame, optionally save the
    // window as a picture, and exit.
    const bool exitAfterFirstFrame = args.contains(QLatin1String("--exit-after-first-frame"));
    const qsizetype shotAt = args.indexOf(QLatin1String("--screenshot"));
    const QString screenshot = shotAt > 0 ? args.value(shotAt + 1) : QString();
    if (exitAfterFirstFrame || !screenshot.isEmpty()) {
        QObject::connect(
            view, &QQuickWindow::frameSwapped, &host,
            [&, view] {
                static bool reported = false;
                if (reported)
                    return;
                reported = true;
                if (exitAfterFirstFrame)
                    std::fprintf(stdout, "first-frame peak_rss_kb=%ld\n", peakResidentKb());
                std::fflush(stdout);
                // Let the scene settle (fonts, late bindings) before taking the picture.
                QTimer::singleShot(screenshot.isEmpty() ? 0 : 300, &host, [&, view] {
                    int code = 0;
                    if (!screenshot.isEmpty() && !saveWindowPicture(host, view, screenshot))
                        code = 1;
                    host.quit();
                    QCoreApplication::exit(code);
                });
            },
            Qt::QueuedConnection);
    }

    const int code = app.exec();
    // Requests still out end now, while everything they report to still exists.
    client.shutdown();
    // The scene binds to the connection: let it go first.
    host.dropClientScene();
    return code;
}
