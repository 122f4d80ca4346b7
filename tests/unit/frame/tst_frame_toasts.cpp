// The toast service: defaults, the limit of three, expiry and exit, replacing, actions
// from C++ and QML, and how failed operations are reported.

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include "clientevents.h"
#include "preferences/language.h"
#include "toasts.h"

using namespace velko;

namespace {

// Reads the titles in model order, oldest first, as the limit checks below show.
QStringList titles(const Toasts &toasts)
{
    QStringList out;
    const ToastModel &model = toasts.model();
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.index(row).data(ToastModel::TitleRole).toString());
    return out;
}

QVariant role(const Toasts &toasts, int row, int role)
{
    return toasts.model().index(row).data(role);
}

// Fills only type, title and duration; a duration of nullopt means the type's default applies.
Toast toast(const QString &title, std::optional<int> duration = std::nullopt, const QString &type = QStringLiteral("info"))
{
    Toast t;
    t.type = type;
    t.title = title;
    t.duration = duration;
    return t;
}

} // namespace

class TestToasts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // -1 stands for no duration given, so -1 itself cannot be tested as a given value. Errors
    // default to 8000 ms and the other types to 5000 ms. A given value is kept as it is, including
    // 0 and negatives, with no clamping.
    void defaults_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("given"); // -1: none given
        QTest::addColumn<int>("duration");

        QTest::newRow("error") << "error" << -1 << 8000;
        QTest::newRow("success") << "success" << -1 << 5000;
        QTest::newRow("warning") << "warning" << -1 << 5000;
        QTest::newRow("info") << "info" << -1 << 5000;
        QTest::newRow("given wins") << "error" << 3000 << 3000;
        QTest::newRow("zero stays") << "info" << 0 << 0;
        QTest::newRow("negative stays") << "info" << -5 << -5;
    }
    // addToast returns the id stored in the row. A toast built with only type, title and duration
    // is dismissible and has no action.
    void defaults()
    {
        QFETCH(QString, type);
        QFETCH(int, given);
        QFETCH(int, duration);
        ClientEvents events;
        Toasts toasts(&events);
        Toast t = toast(QStringLiteral("T"), given == -1 ? std::nullopt : std::optional<int>(given), type);
        const QString id = toasts.addToast(t);
        QCOMPARE(role(toasts, 0, ToastModel::IdRole).toString(), id);
        QCOMPARE(role(toasts, 0, ToastModel::DurationRole).toInt(), duration);
        QCOMPARE(role(toasts, 0, ToastModel::DismissibleRole).toBool(), true);
        QCOMPARE(role(toasts, 0, ToastModel::TypeRole).toString(), type);
        QCOMPARE(role(toasts, 0, ToastModel::HasActionRole).toBool(), false);
    }

    // The model keeps three toasts; a fourth drops the oldest whatever its type, as the error "5"
    // shows.
    void atMostThreeNewestStay()
    {
        ClientEvents events;
        Toasts toasts(&events);
        QStringList ids;
        for (const char *title : {"1", "2", "3"})
            ids.append(toasts.info(QString::fromLatin1(title)));
        // removeDuplicates returns how many it removed, so 0 means the three ids are distinct.
        QCOMPARE(ids.removeDuplicates(), 0);
        toasts.info(QStringLiteral("4"));
        QCOMPARE(titles(toasts), (QStringList{"2", "3", "4"}));
        toasts.error(QStringLiteral("5"));
        QCOMPARE(titles(toasts), (QStringList{"3", "4", "5"}));
        // A toast pushed out takes its timer with it: removing by its id is harmless.
        toasts.removeToast(ids.at(0));
        // The id of a toast already pushed out matches no row, so removing it changes nothing.
        QCOMPARE(toasts.model().rowCount(), 3);
    }

    // A 30 ms toast expires by itself, while duration 0 keeps "stays"; the 60 ms wait shows it
    // really never expires.
    void expiryAndExit()
    {
        ClientEvents events;
        Toasts toasts(&events);
        toasts.addToast(toast(QStringLiteral("short"), 30));
        const QString staying = toasts.addToast(toast(QStringLiteral("stays"), 0));
        QTRY_COMPARE(titles(toasts), QStringList{"stays"});
        QTest::qWait(60);
        QCOMPARE(titles(toasts), QStringList{"stays"});

        // Dismissing plays the exit first, then removes.
        toasts.dismissToast(staying);
        // The row is marked exiting at once but stays in the model; a quarter of ExitMs later it
        // is still there, and QTRY waits for its removal.
        QCOMPARE(role(toasts, 0, ToastModel::ExitingRole).toBool(), true);
        QTest::qWait(Toasts::ExitMs / 4);
        QCOMPARE(toasts.model().rowCount(), 1);
        QTRY_COMPARE(toasts.model().rowCount(), 0);
    }

    // Replacing matches type and title together: the info "A" is untouched, while the error "A" is
    // removed and its replacement is appended as the newest row, giving A, B, A.
    void replaceTakesSameTypeAndTitle()
    {
        ClientEvents events;
        Toasts toasts(&events);
        toasts.addToast(toast(QStringLiteral("A"), 0, QStringLiteral("error")));
        toasts.addToast(toast(QStringLiteral("A"), 0, QStringLiteral("info")));
        toasts.addToast(toast(QStringLiteral("B"), 0, QStringLiteral("error")));
        Toast again = toast(QStringLiteral("A"), 0, QStringLiteral("error"));
        again.message = QStringLiteral("new");
        toasts.replaceToast(again);
        QCOMPARE(titles(toasts), (QStringList{"A", "B", "A"}));
        QCOMPARE(role(toasts, 0, ToastModel::TypeRole).toString(), QStringLiteral("info"));
        QCOMPARE(role(toasts, 2, ToastModel::MessageRole).toString(), QStringLiteral("new"));
    }

    // triggerAction runs the callback, emits actionTriggered with the id, then starts the exit, so
    // the row is removed only after the animation.
    void actionRunsThenDismisses()
    {
        ClientEvents events;
        Toasts toasts(&events);
        int runs = 0;
        const QString id = toasts.error(QStringLiteral("Fejl"), QStringLiteral("Noget gik galt"),
                                        ToastAction{QStringLiteral("Fortryd"), [&] { ++runs; }});
        QCOMPARE(role(toasts, 0, ToastModel::ActionLabelRole).toString(), QStringLiteral("Fortryd"));
        QSignalSpy triggered(&toasts, &Toasts::actionTriggered);
        toasts.triggerAction(id);
        QCOMPARE(runs, 1);
        QCOMPARE(triggered.value(0).value(0).toString(), id);
        QVERIFY(role(toasts, 0, ToastModel::ExitingRole).toBool());
        QTRY_COMPARE(toasts.model().rowCount(), 0);

        // An action that removes its own toast leaves nothing behind to dismiss.
        QString self;
        // self is captured by reference and assigned when error returns, so the callback already
        // holds the id by the time triggerAction runs it.
        self = toasts.error(QStringLiteral("X"), QString(), ToastAction{QStringLiteral("Go"), [&] { toasts.removeToast(self); }});
        toasts.triggerAction(self);
        // The callback removed the row itself, so nothing is left to play an exit and the count is
        // 0 immediately.
        QCOMPARE(toasts.model().rowCount(), 0);
    }

    // A QML object supplies every field, including dismissible false and an onClick function;
    // triggering the action calls that function inside the engine, which raises the global
    // "clicked".
    void qmlToastWithCallback()
    {
        ClientEvents events;
        Toasts toasts(&events);
        QJSEngine engine;
        engine.globalObject().setProperty(QStringLiteral("clicked"), 0);
        const QJSValue fromQml = engine.evaluate(QStringLiteral(
            "({type: 'warning', title: 'Husk', message: 'm', duration: 0, dismissible: false,"
            "  action: {label: 'Åbn', onClick: function() { clicked++; }}})"));
        // On a script error, QVERIFY2 prints the engine's message.
        QVERIFY2(!fromQml.isError(), qPrintable(fromQml.toString()));
        const QString id = toasts.addToast(fromQml);
        QCOMPARE(role(toasts, 0, ToastModel::TypeRole).toString(), QStringLiteral("warning"));
        QCOMPARE(role(toasts, 0, ToastModel::DismissibleRole).toBool(), false);
        QCOMPARE(role(toasts, 0, ToastModel::DurationRole).toInt(), 0);
        QCOMPARE(role(toasts, 0, ToastModel::ActionLabelRole).toString(), QStringLiteral("Åbn"));
        toasts.triggerAction(id);
        QCOMPARE(engine.globalObject().property(QStringLiteral("clicked")).toInt(), 1);
    }

    // plain picks handlePlainError with text and fallback; otherwise text and failure kind form a
    // failed ApiResult. A network kind means connection lost even when the text never names the
    // network. Plain text that is not about the connection shows the fallback as its message. An
    // own short text is shown even when a fallback is given, but JSON text is replaced with the
    // generic message.
    void handleApiError_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retry");

        const int none = int(ApiResult::Failure::None);
        const QString lost = QStringLiteral("Forbindelse mistet");
        const QString lostText = QStringLiteral("Kunne ikke oprette forbindelse til serveren. Tjek din internetforbindelse.");
        // A Danish network text names no network: the kind decides.
        QTest::newRow("network kind") << "da" << "Der er et problem med netværksforbindelsen." << int(ApiResult::Failure::Network)
                                      << false << "" << lost << lostText << true;
        QTest::newRow("connection words") << "da" << "502 Bad Gateway" << none << false << "" << lost << lostText << true;
        QTest::newRow("plain text, connection") << "da" << "You are offline" << none << true << "" << lost << lostText << true;
        QTest::newRow("plain text, anything else") << "da" << "Unauthorized" << none << true << "Kunne ikke gemme"
                                                   << "Ukendt fejl" << "Kunne ikke gemme" << false;
        QTest::newRow("session ended") << "da" << "Invalid token" << none << false << "" << "Godkendelsesfejl"
                                       << "Din session er udløbet. Log ind igen." << false;
        QTest::newRow("server fault") << "da" << "Internal Server Error" << none << false << "" << "Serverfejl"
                                      << "Der opstod en fejl på serveren. Prøv igen senere." << false;
        QTest::newRow("own short text") << "da" << "Navnet er optaget" << none << false << "Fallback" << "Ukendt fejl"
                                        << "Navnet er optaget" << false;
        QTest::newRow("JSON is no message") << "da" << "{\"detail\": 1}" << none << false << "" << "Ukendt fejl"
                                            << "Der opstod en uventet fejl. Prøv igen." << false;
        QTest::newRow("English") << "en" << "" << int(ApiResult::Failure::Network) << false << "" << "Connection lost"
                                 << "Could not connect to the server. Check your internet connection." << true;
    }
    // Every report is one error toast with ErrorDurationMs; only the connection rows carry a retry
    // action, labelled in the manager's language.
    void handleApiError()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(int, failure);
        QFETCH(bool, plain);
        QFETCH(QString, fallback);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, retry);

        LanguageManager languages(PreferencesContext{}, {language});
        ClientEvents events;
        Toasts toasts(&events, &languages);
        if (plain)
            toasts.handlePlainError(text, fallback);
        else
            toasts.handleApiError(ApiResult::fail(text, ApiResult::Failure(failure)), fallback);
        QCOMPARE(toasts.model().rowCount(), 1);
        QCOMPARE(role(toasts, 0, ToastModel::TypeRole).toString(), QStringLiteral("error"));
        QCOMPARE(role(toasts, 0, ToastModel::TitleRole).toString(), title);
        QCOMPARE(role(toasts, 0, ToastModel::MessageRole).toString(), message);
        QCOMPARE(role(toasts, 0, ToastModel::DurationRole).toInt(), Toasts::ErrorDurationMs);
        QCOMPARE(role(toasts, 0, ToastModel::HasActionRole).toBool(), retry);
        if (retry) {
            QCOMPARE(role(toasts, 0, ToastModel::ActionLabelRole).toString(),
                     language == QLatin1String("en") ? QStringLiteral("Retry") : QStringLiteral("Prøv igen"));
        }
    }

    // A lost connection is reported once however often it happens, and its retry asks every
    // screen to reload.
    void retryRefreshesEverything()
    {
        ClientEvents events;
        Toasts toasts(&events);
        QSignalSpy refresh(&events, &ClientEvents::globalRefresh);
        toasts.handleApiError(ApiResult::fail(QStringLiteral("x"), ApiResult::Failure::Network));
        toasts.handleApiError(QStringLiteral("Failed to fetch"));
        // The second report, given only as the text "Failed to fetch", is also taken as a lost
        // connection and still leaves one row.
        QCOMPARE(toasts.model().rowCount(), 1);

        // The retry goes through ClientEvents, which logs this line at info level; ignoreMessage
        // also requires that it is printed.
        QTest::ignoreMessage(QtInfoMsg, "[RefreshEvents] Dispatched global refresh event network-error-retry");
        toasts.triggerAction(role(toasts, 0, ToastModel::IdRole).toString());
        QCOMPARE(refresh.count(), 1);
        QCOMPARE(refresh.at(0).at(0).toString(), QStringLiteral("network-error-retry"));

        // Other errors add up rather than replace.
        toasts.handleApiError(QStringLiteral("Navnet er optaget"));
        toasts.handleApiError(QStringLiteral("Navnet er optaget"));
        // Three rows: the retry toast is still exiting after its action, and the two identical
        // errors are not merged.
        QCOMPARE(toasts.model().rowCount(), 3);
    }

    void abortedIsNotReported()
    {
        ClientEvents events;
        Toasts toasts(&events);
        // A failure of kind Aborted produces no toast at all.
        toasts.handleApiError(ApiResult::fail(QStringLiteral("aborted"), ApiResult::Failure::Aborted));
        QCOMPARE(toasts.model().rowCount(), 0);
    }
};

// QTEST_MAIN supplies main; the .moc include is needed for the Q_OBJECT class declared in this
// file.
QTEST_MAIN(TestToasts)
#include "tst_frame_toasts.moc"
