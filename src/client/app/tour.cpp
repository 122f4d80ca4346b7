/*
 * Drives the running client through a fixed screenshot pass as a coroutine. It waits for the
 * router to start, captures the login screen in each language, signs in with the stored
 * credentials, then visits each listed route in each language and theme, saving one picture per
 * combination through the `capture` callback. Timer pauses separate each state change from its
 * capture. A guarded pointer to the client is rechecked after the waits, so a destroyed client
 * ends the run with 1. Any QML warning or unwritten file also makes the exit code 1.
 */
#include "tour.h"

#include <QCoroTimer>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <memory>

#include "client.h"
#include "preferences/language.h"
#include "preferences/theme.h"
#include "router.h"
#include "signincontroller.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcTour, "velko.tour")

namespace velko {

namespace {

QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(&timer).waitForTimeout();
}

// Waits until `done` holds or the time is up; gives whether it holds.
QCoro::Task<bool> waitFor(std::function<bool()> done, int timeoutMs)
{
    // Checks `done` before each 50 ms wait, so a condition that already holds returns true at
    // once. With 10000 ms the last check happens at waited = 10000, about 201 checks in all, and a
    // condition still false then yields false.
    for (int waited = 0; !done(); waited += 50) {
        if (waited >= timeoutMs)
            co_return false;
        co_await pause(50);
    }
    co_return true;
}

QString fileName(const QString &route, const QString &theme, const QString &language)
{
    // Drops the leading slash, then turns separators and query characters into dashes. For
    // example, "/knowledge?tab=documents" with "dark" and "en" becomes
    // "knowledge-tab-documents-dark-en.png". A bare "/" leaves nothing and is named "root".
    QString name = route.mid(1);
    for (const QChar c : {u'/', u'?', u'=', u'&'})
        name.replace(c, u'-');
    if (name.isEmpty())
        name = u"root"_s;
    return name + u'-' + theme + u'-' + language + u".png"_s;
}

} // namespace

QStringList ScreenshotTour::routes()
{
    return {u"/dashboard"_s,     u"/dashboard/daily-overview"_s, u"/inbox"_s,       u"/tasks"_s,
            u"/deals"_s,         u"/customers"_s,                u"/agents"_s,      u"/agents/research-jobs"_s,
            u"/calendar"_s,      u"/knowledge"_s,                u"/knowledge?tab=documents"_s,     u"/knowledge-activity"_s,
            u"/faq-resolved"_s,  u"/bookings"_s,    u"/integrations"_s,
            u"/settings"_s,      u"/settings/ai"_s,              u"/settings/task-extraction"_s,
            u"/settings/email-instructions"_s,                   u"/profile"_s,     u"/organization"_s,
            u"/tone-profiles"_s, u"/weekly-reports"_s,           u"/compose"_s,     u"/guides"_s,
            u"/tools"_s,         u"/learning"_s};
}

QCoro::Task<int> ScreenshotTour::run(Client &client, QQmlEngine &engine) const
{
    // Turns null if the client is destroyed while the coroutine is suspended; each check of it
    // after a wait then returns 1 instead of touching the client.
    const QPointer<Client> alive(&client);
    // Shared because the connection below is never disconnected and lasts as long as the client,
    // so the list must outlive this coroutine frame. Warnings from the whole run, login screens
    // included, count toward the result.
    auto warnings = std::make_shared<QStringList>();
    QObject::connect(&engine, &QQmlEngine::warnings, &client, [warnings](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            warnings->append(error.toString());
    });
    if (!QDir().mkpath(folder)) {
        qCCritical(lcTour).noquote() << u"Cannot create the tour folder "_s + folder;
        co_return 1;
    }
    int failures = 0;
    // A failed capture is counted without stopping the tour, so the remaining pictures are still
    // taken.
    const auto shoot = [this, &failures](const QString &file) {
        if (!capture(QDir(folder).filePath(file))) {
            qCCritical(lcTour).noquote() << u"Could not write "_s + file;
            ++failures;
        }
    };

    const std::function<bool()> isStarted = [&client] { return client.router().started(); };
    const bool started = co_await waitFor(isStarted, 10000);
    if (!alive || !started)
        co_return 1;
    co_await pause(1800); // the splash plays once per launch
    if (!alive)
        co_return 1;
    static const QStringList languages{u"da"_s, u"en"_s};
    static const QStringList themes{u"light"_s, u"dark"_s};
    for (const QString &language : languages) {
        co_await client.language().setLanguageAsync(language);
        co_await pause(150);
        // Login screens are taken before signing in, once per language and only in the first theme
        // ("login-light-da.png", "login-light-en.png"); they are not counted in `pictures`.
        shoot(fileName(u"/login"_s, themes.first(), language));
    }

    SignInController &signIn = client.signIn();
    // The properties are set by name, and success is judged by the router's signed-in state within
    // ten seconds, not by the submit call itself.
    signIn.setProperty("email", email);
    signIn.setProperty("password", password);
    co_await signIn.submitAsync();
    const std::function<bool()> isSignedIn = [&client] { return client.router().signedIn(); };
    const bool signedIn = co_await waitFor(isSignedIn, 10000);
    if (!alive)
        co_return 1;
    if (!signedIn) {
        qCCritical(lcTour).noquote() << u"Signing in failed: "_s + signIn.errorText();
        co_return 1;
    }
    co_await pause(1000); // the account's preferences arrive after signing in
    if (!alive)
        co_return 1;

    int pictures = 0;
    const QStringList tourRoutes = routes();
    for (const QString &language : languages) {
        // The language is set once and both themes run inside it, giving da-light, da-dark,
        // en-light, en-dark; the 27 routes give 108 pictures.
        co_await client.language().setLanguageAsync(language);
        for (const QString &theme : themes) {
            co_await client.theme().setThemeAsync(theme);
            if (!alive)
                co_return 1;
            for (const QString &route : tourRoutes) {
                client.router().navigate(route);
                co_await pause(250);
                if (!alive)
                    co_return 1;
                shoot(fileName(route, theme, language));
                ++pictures;
            }
        }
    }
    for (const QString &warning : std::as_const(*warnings))
        qCCritical(lcTour).noquote() << u"QML warning: "_s + warning;
    qCInfo(lcTour).noquote() << u"Tour: "_s + QString::number(pictures) + u" pictures, "_s
                                    + QString::number(failures) + u" not written, "_s
                                    + QString::number(warnings->size()) + u" QML warnings, in "_s + folder;
    // `pictures` counts attempts, not writes; the code is 0 only when no file failed and the
    // engine reported no warning.
    co_return failures == 0 && warnings->isEmpty() ? 0 : 1;
}

} // namespace velko
