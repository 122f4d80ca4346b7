/*
 * App owns every collaborator the client receives by pointer. They are declared before the client,
 * so they are destroyed after it. The view and the warning gate come after the client and are
 * destroyed before it. The gate is created after the client has registered its singletons and
 * before the scene source is set, so warnings raised while Root.qml loads are collected. The
 * helpers look up named objects in the scene, wait for loaders, take screenshots and sign in with
 * the demo account, and the macro supplies main() for such tests.
 */
#pragma once

// The whole client with its scene, built as main() builds it, against a service at
// `apiBase`: for UI tests and benchmarks. Secrets live in memory.

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "awaittask.h"
#include "bridge.h"
#include "client.h"
#include "hostconnection.h"
#include "preferences/systemtheme.h"
#include "qmltestkit.h"
#include "signincontroller.h"
#include "storage/localstore.h"
#include "storage/securestore.h"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <unistd.h>

namespace velko::test {

using namespace Qt::Literals::StringLiterals;

struct App
{
    Bridge bridge;
    // Built with a pointer to the bridge, so the bridge must stay declared above it.
    HostConnection host{&bridge};
    LocalStore plain{u":memory:"_s};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    SystemTheme systemTheme;
    std::unique_ptr<Client> client;
    // Destroyed before the client; the gate, declared last, goes first and puts back the previous
    // message handler.
    QQuickView view;
    std::unique_ptr<test::QmlWarningGate> gate;

    // `start`: run the client's start at once (a benchmark may time it itself).
    explicit App(const QUrl &apiBase, bool start = true)
    {
        // The bridge's window lookup answers true for any name.
        bridge.setWindowLookup([](const QString &) { return true; });
        Client::Options options;
        options.apiBase = apiBase;
        options.bridge = &bridge;
        options.host = &host;
        options.plain = &plain;
        options.secure = &secure;
        options.systemTheme = &systemTheme;
        // A fixed system language list is used instead of the machine's.
        options.systemLanguages = {u"da-DK"_s};
        client = std::make_unique<Client>(std::move(options));
        client->registerSingletons();
        gate = std::make_unique<test::QmlWarningGate>(view.engine());
        view.engine()->addImportPath(u"qrc:/"_s);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1200, 800);
        view.setSource(QUrl(u"qrc:/Velko/Frame/Root.qml"_s));
        view.show();
        view.requestActivate();
        (void)QTest::qWaitForWindowActive(&view);
        // With start false, the caller runs client->start() itself. Here the task is connected
        // with an empty callback, so the constructor does not wait for it.
        if (start)
            QCoro::connect(client->start(), client.get(), [] {});
    }
    // shutdown runs while every member, including the view and the gate, still exists.
    ~App() { client->shutdown(); }

    // findChild walks QObject children recursively, unlike findItem, which follows visual
    // children.
    QObject *find(const QString &name) const { return view.rootObject()->findChild<QObject *>(name); }
    bool loaderActive(const QString &name) const
    {
        QObject *loader = find(name);
        // Status 1 is Loader.Ready; a loader that is still loading, or ready but inactive, counts
        // as not active.
        return loader && loader->property("status").toInt() == 1 /* Ready */ && loader->property("active").toBool();
    }
    static QString screenshotDir()
    {
#ifdef VELKO_SCREENSHOT_DIR
        // The macro has to expand to a string literal, since it is joined with the slash at
        // compile time.
        return QStringLiteral(VELKO_SCREENSHOT_DIR "/");
#else
        return QDir::tempPath() + u'/';
#endif
    }
    void snapshot(const QString &name)
    {
        QTest::qWait(200); // hover and selection colours ease over 120 ms
        QVERIFY(test::waitForFrame(&view));
        QVERIFY(test::renderToPng(&view, screenshotDir() + name + u".png"_s));
    }
    bool splashGone() const
    {
        QObject *splash = find(u"splash"_s);
        // A splash that is absent counts as gone, just as a hidden one does.
        return !splash || !splash->property("visible").toBool();
    }
    bool signInAsDemo()
    {
        SignInController &signIn = client->signIn();
        signIn.setProperty("email", u"demo@velko.example"_s);
        signIn.setProperty("password", u"velko-demo-2026"_s);
        test::await(signIn.submitAsync());
        // The submit task finishing does not mean the signed-in frame shows; this waits up to 10 s
        // for frameLoader to be ready and active.
        return QTest::qWaitFor([this] { return loaderActive(u"frameLoader"_s); }, 10000);
    }
    QString pageTitle() const
    {
        QObject *title = find(u"pageHeaderTitle"_s);
        // Empty when no title item exists.
        return title ? title->property("text").toString() : QString();
    }
};

} // namespace velko::test

// main() of a whole-client test whose screens show mail: the web engine starts before the
// application, and only tests (which run as root here) may turn its sandbox off.
#define VELKO_CLIENT_TEST_MAIN(TestClass)                                                     \
    int main(int argc, char **argv)                                                           \
    {                                                                                         \
        if (::geteuid() == 0)                                                                 \
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                      \
        QtWebEngineQuick::initialize();                                                       \
        QGuiApplication app(argc, argv);                                                      \
        TestClass test;                                                                       \
        return QTest::qExec(&test, argc, argv);                                               \
    }
