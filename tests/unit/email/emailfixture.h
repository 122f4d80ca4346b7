/*
 * Shared setup for the email tests: an inbox and reading pane wired to a scripted service that
 * answers by "METHOD /path", with a host bridge whose save command records its arguments. The
 * constructor fills the stores, signs the router in at /inbox, registers the bridge command and
 * loads the mail list before creating the inbox controller and reading pane, then enters the inbox
 * and waits for the first load. A subclass's constructor body runs only after this one, so answers
 * it inserts apply to requests made later, not to the first mail list. `lines`, `body` and
 * `toastTitles` read back what was sent and shown.
 */
#pragma once

// The inbox and reading pane against a scripted service: answers by "METHOD /path", a host
// bridge that saves into a list, and a list of two mails loaded.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include "api.h"
#include "awaittask.h"
#include "bridge.h"
#include "clientevents.h"
#include "fakenetwork.h"
#include "inboxcontroller.h"
#include "readingpane.h"
#include "router.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "toasts.h"

namespace velko::test {

// Non-array values go through `toObject`, so a JSON value that is neither an array nor an object
// serialises as an empty object.
inline QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

struct Fixture
{
    LocalStore plain{QStringLiteral(":memory:")};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client{ApiClient::Config{QUrl("https://api.example.test/api"), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    Router router;
    ClientEvents events;
    Toasts toasts{&events};
    Bridge bridge;
    // Arguments of each `save_file_to_downloads` call, in call order.
    QList<QJsonObject> saved;
    QHash<QString, FakeAnswer> answers; // "METHOD /path"
    // Held by pointer so they are created in the constructor body, after everything they depend on
    // is ready. Declared last, they are destroyed first, with the pane before the inbox it holds.
    std::unique_ptr<InboxController> inbox;
    std::unique_ptr<ReadingPane> pane;

    Fixture()
    {
        client.setNetworkAccessManager(&network);
        test::await(secure.setItem(StorageKeys::TOKEN, QStringLiteral("access-1")));
        router.setSignedIn(true);
        router.navigate("/inbox");
        // Every window lookup succeeds.
        bridge.setWindowLookup([](const QString &) { return true; });
        bridge.registerCommand("save_file_to_downloads", {ArgSpec::text("filename"), ArgSpec::bytes("data")},
                               [this](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                                   saved.append(args);
                                   co_return BridgeResult::success(QString("/home/u/Downloads/x"));
                               });
        // Must be inserted before `inbox->enter()`, which asks for this list. Mail 1 (09:00) comes
        // before mail 2, the meeting request (08:00), so row 0 is mail 1.
        answers.insert("GET /emails", FakeAnswer{200, json(QJsonArray{
            QJsonObject{{"id", "1"}, {"subject", "Tilbud"}, {"from_email", "jens@holm.dk"}, {"from_name", "Jens Holm"},
                        {"received_at", "2024-03-14T09:00:00Z"}, {"snippet", "Kort"}, {"body", "Kort"}},
            QJsonObject{{"id", "2"}, {"subject", "Møde"}, {"from_email", "eva@x.dk"}, {"message_type", "meetingRequest"},
                        {"meeting_start", "2024-03-20T09:00:00Z"}, {"meeting_end", "2024-03-20T10:00:00Z"},
                        {"received_at", "2024-03-14T08:00:00Z"}}})});
        network.respond = [this](const RecordedRequest &request) {
            // `mid(4)` drops "/api", and the query is not part of the path. For example, GET
            // …/api/emails?page=1 looks up "GET /emails". Keys that are not found get 200 "{}".
            const QString key = QString::fromLatin1(request.method) + ' ' + request.url.path().mid(4);
            return answers.value(key, FakeAnswer{200, "{}"});
        };
        // The inbox's language is fixed to "da" and its clock to 2024-03-14 12:00 UTC.
        inbox = std::make_unique<InboxController>(InboxDeps{&api, &toasts, &router, &events, [] { return QStringLiteral("da"); },
                                                            [] { return QDateTime(QDate(2024, 3, 14), QTime(12, 0), QTimeZone::utc()); }});
        pane = std::make_unique<ReadingPane>(ReadingPaneDeps{&api, &toasts, &bridge, inbox.get(),
                                                             [] { return QStringLiteral("da"); }, [] { return true; }, {}});
        // The wait's result is discarded, so a slow first load does not fail the setup by itself.
        inbox->enter();
        (void)QTest::qWaitFor([this] { return !inbox->isLoading(); });
    }
    ~Fixture() { client.shutdown(); }

    // Matches by substring anywhere in the request line. For example, "create-draft" matches "POST
    // /api/emails/1/create-draft".
    QStringList lines(const QString &part) const
    {
        QStringList out;
        for (const RecordedRequest &r : network.requests) {
            if (r.line().contains(part))
                out.append(r.line());
        }
        return out;
    }
    // Parses the body of the first matching request. If nothing matches, or the body is not a JSON
    // object, the result is an empty object.
    QJsonObject body(const QString &part) const
    {
        for (const RecordedRequest &r : network.requests) {
            if (r.line().contains(part))
                return QJsonDocument::fromJson(r.body).object();
        }
        return {};
    }
    // Titles of the toasts currently in the model, in model order.
    QStringList toastTitles() const
    {
        QStringList out;
        for (int i = 0; i < toasts.model().rowCount(); ++i)
            out.append(toasts.model().data(toasts.model().index(i), ToastModel::TitleRole).toString());
        return out;
    }
    // Opens a mail through the inbox's row activation rather than through the pane directly.
    void openRow(int row)
    {
        inbox->activateRow(row);
    }
};

} // namespace velko::test
