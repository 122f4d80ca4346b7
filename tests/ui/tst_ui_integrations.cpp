// The integrations screen, its dialogs, the status banner and the summary card offscreen
// against the real controllers over a scripted service: screenshots in light and dark, and
// what a click does reaching the controller and the service.

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "themedscene.h"
#include "api.h"
#include "awaittask.h"
#include "bridge.h"
#include "clientevents.h"
#include "fakenetwork.h"
#include "i18n/dictionarytranslator.h"
#include "preferences/systemtheme.h"
#include "qmlsingletons.h"
#include "qmltestkit.h"
#include "settingssingletons.h"
#include "storage/localstore.h"
#include "storage/securestore.h"
#include "storage/storagekeys.h"
#include "toasts.h"

Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_SettingsPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;
using test::FakeAnswer;
using test::RecordedRequest;

namespace {

// The directory comes from a compile-time macro, and the trailing slash lets `shoot()` append a
// bare file name.
const QString kShots = QStringLiteral(VELKO_SCREENSHOT_DIR "/");

// Sends a press and a release for each character straight to the window, so the text goes to
// whichever item holds active focus. ASCII letters and digits map to the matching upper-case
// Qt::Key. Any other character is sent as Key_unknown and relies on its text alone. For example,
// 'h' goes out as Key_H with text "h", and '@' as Key_unknown with text "@".
void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text) {
        const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, window, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window, key, QString(c), Qt::NoModifier);
    }
}

// One connected account whose last sync completed, plus two providers still offered. This is every
// fixture's default answer for the integrations list.
const QByteArray kList = R"({"connected": [{"id": 11, "integration_type": "outlook", "email": "kontor@holm-toemrer.dk",
    "last_sync_at": "2026-03-14T09:30:00Z", "metadata": {"sync_status": "completed"}}],
    "available": [{"type": "gmail"}, {"type": "imap"}]})";
// The same while the service still analyses the mailbox.
const QByteArray kListAnalysing = R"({"connected": [{"id": 11, "integration_type": "outlook",
    "email": "kontor@holm-toemrer.dk", "last_sync_at": "2026-03-14T09:30:00Z",
    "metadata": {"sync_status": "processing", "emails_analyzed": 412, "customers_found": 23, "deals_found": 4}}],
    "available": [{"type": "gmail"}, {"type": "imap"}]})";
// A sync still in the processing phase. The progress dialog keeps being served this until a test
// swaps in kDone.
const QByteArray kRunning = R"({"phase": "processing", "progress_percent": 62, "days": 30,
    "current_step": "Finder kunder og deals", "emails_found": 1284, "customers_found": 37, "deals_found": 6,
    "tasks_extracted": 0})";
// The terminal completed state, with tasks extracted and the tone profile flag set, which the
// completed dialog's counts and tone line show.
const QByteArray kDone = R"({"phase": "completed", "progress_percent": 100, "emails_found": 1284,
    "customers_found": 37, "deals_found": 6, "tasks_extracted": 12, "tone_profile_created": true})";
// The latest sync-history record. Its id 31 is what the review test requests entities for, and it
// must come back as sync_history_id in the ignore request.
const QByteArray kLatest = R"({"id": 31, "sync_status": "completed", "sync_completed_at": "2026-03-14T09:30:00Z",
    "emails_analyzed": 1284, "emails_created_new": 1284, "customers_found": 37, "customers_created_new": 0,
    "deals_found": 6, "deals_created_new": 6, "tasks_extracted": 12, "tone_profile_created": true,
    "tone_profile_id": 5, "relationships_analyzed": 214, "industry_category_detected": "carpentry",
    "industry_category_previous": "construction", "industry_category_current": "construction",
    "integration_email": "kontor@holm-toemrer.dk"})";

// The scene: the banner above the screen, as the frame places them.
const QByteArray kScene = R"(
import QtQuick
import QtQuick.Layouts
import Velko.Ui
import Velko.Settings
Rectangle {
    color: Tokens.colors.bg
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        SyncStatusBanner {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: Tokens.layout.pageHeader
            color: Tokens.colors.surface
            Label {
                x: Tokens.space.xl
                anchors.verticalCenter: parent.verticalCenter
                variant: "title"
                text: qsTranslate("screens", "integrations") + "   "
            }
            Label {
                x: 180
                anchors.verticalCenter: parent.verticalCenter
                tone: "muted"
                text: Integrations.headerSubtitle
            }
            Divider { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom }
        }
        IntegrationsPage {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
)";

// The summary card alone, inset by the xl spacing on the left and top and narrowed by twice that,
// so the margins match on both sides.
const QByteArray kDashboard = R"(
import QtQuick
import Velko.Ui
import Velko.Settings
Rectangle {
    color: Tokens.colors.bg
    SyncSummaryCard {
        x: Tokens.space.xl
        y: Tokens.space.xl
        width: parent.width - 2 * Tokens.space.xl
    }
}
)";

// A whole stack per test: in-memory storage, a client over a fake network, the three controllers
// and a view. Declaration order matters, because the client's config takes the addresses of the
// two stores declared above it.
struct Fixture
{
    // Nothing written here outlives the fixture, so tests cannot leak state into each other.
    LocalStore plain{u":memory:"_s};
    SecureStore secure{std::make_unique<MemorySecretBackend>()};
    ApiClient client{ApiClient::Config{QUrl(u"https://api.example.test/api"_s), &plain, &secure, {}, {}}};
    test::FakeNetwork network;
    Api api{client};
    Bridge bridge;
    ClientEvents events;
    Toasts toasts{&events};
    // Answers keyed by "METHOD path". Tests overwrite entries before or during a run to change
    // what the service says on its next request.
    QHash<QString, QList<FakeAnswer>> script;
    bool holdList = false;
    std::unique_ptr<SyncStatusManager> status;
    std::unique_ptr<IntegrationsController> integrations;
    std::unique_ptr<SyncReviewController> review;
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<test::QmlWarningGate> gate;
    std::unique_ptr<QQuickItem> root; // goes before the engine that made it

    Fixture()
    {
        // The fake network must be in place before any controller issues a request.
        client.setNetworkAccessManager(&network);
        // await blocks until the asynchronous secure write has finished, so the token is stored
        // before anything is built on top of the client.
        test::await(secure.setItem(StorageKeys::TOKEN, u"access-1"_s));
        plain.setItemSync(StorageKeys::TENANT_ID, u"7"_s);
        plain.setItemSync(StorageKeys::USER_ID, u"9"_s);
        // The bridge's window lookup answers true for any name it is asked about.
        bridge.setWindowLookup([](const QString &) { return true; });
        // Default answers for the three reads the status manager makes. Tests replace only the
        // entries they care about.
        script[u"GET /api/integrations"_s] = {FakeAnswer{200, kList}};
        script[u"GET /api/integrations/sync-widget-state"_s] = {FakeAnswer{200, R"({"is_hidden": false})"}};
        script[u"GET /api/integrations/sync-history/latest"_s] = {FakeAnswer{200, kLatest}};
        // Builds the key from the method and the URL path only, so any query string is ignored. A
        // key with no script, or an empty queue, gets a 404 with a JSON body. A queue of several
        // answers is consumed one per request, and the last one then repeats: {A, B} serves A,
        // then B, B, B.
        network.respond = [this](const RecordedRequest &request) {
            const QString key = QString::fromLatin1(request.method) + u' ' + request.url.path();
            auto found = script.find(key);
            if (found == script.end() || found->isEmpty())
                return FakeAnswer{404, R"({"detail": "Not found"})", "application/json", "Not Found"};
            return found->size() > 1 ? found->takeFirst() : found->first();
        };

        // Each status call is a lambda over the shared Api. Capturing this ties their use to the
        // fixture's lifetime.
        SyncStatusApi statusApi;
        statusApi.getIntegrations = [this] { return api.getIntegrations(); };
        statusApi.getSyncWidgetState = [this] { return api.getSyncWidgetState(); };
        statusApi.getLatestSync = [this] { return api.getLatestSync(); };
        statusApi.updateSyncWidgetState = [this](bool hidden) { return api.updateSyncWidgetState(hidden); };
        status = std::make_unique<SyncStatusManager>(std::move(statusApi), nullptr, nullptr,
                                                     SyncStatusManager::Timing{60, 120});
        IntegrationsController::Dependencies deps;
        deps.api = &api;
        deps.bridge = &bridge;
        deps.plain = &plain;
        deps.toasts = &toasts;
        deps.status = status.get();
        deps.serviceBase = QUrl(u"https://api.example.test/api"_s);
        // Short millisecond timings let the QTRY_ waits observe polled changes, such as the kDone
        // swap, well within their timeout. A zero reload delay follows a finished sync
        // immediately.
        IntegrationsController::Timing timing;
        timing.followIntervalMs = 60;
        timing.syncBusyMs = 60;
        timing.reloadAfterSyncMs = 0;
        integrations = std::make_unique<IntegrationsController>(std::move(deps), timing);
        SyncReviewApi reviewApi;
        reviewApi.getSyncEntities = [this](QString id, QString kind, bool ignored) {
            return api.getSyncEntities(std::move(id), std::move(kind), ignored);
        };
        reviewApi.ignoreSyncEntities = [this](QString kind, QJsonArray ids, QJsonValue id) {
            // The controller's three arguments are passed through, with an empty QJsonValue as the
            // fourth.
            return api.ignoreSyncEntities(std::move(kind), std::move(ids), std::move(id), QJsonValue());
        };
        review = std::make_unique<SyncReviewController>(std::move(reviewApi), status.get(), nullptr);
        // Points the static instance hooks at this fixture's controllers. This happens before
        // `show()`, so the scene built there finds them, and each new fixture replaces the
        // previous pointers.
        SyncStatusForeign::instance = status.get();
        IntegrationsForeign::instance = integrations.get();
        SyncReviewForeign::instance = review.get();
    }
    // Tears down the QML root and the view before the controllers they bind to.
    // `client.shutdown()` runs in the destructor body, before any member is destroyed, so the fake
    // network is still alive at that point.
    ~Fixture()
    {
        root.reset();
        view.reset();
        integrations.reset();
        client.shutdown();
    }

    // Builds a fresh view and warning gate for each call. It returns false after logging the
    // component errors if creation fails; otherwise it waits until the window is exposed.
    bool show(const QByteArray &qml, QSize size = {1200, 860})
    {
        view = std::make_unique<QQuickView>();
        gate = std::make_unique<test::QmlWarningGate>(view->engine());
        view->engine()->addImportPath(u"qrc:/"_s);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        QQmlComponent component(view->engine());
        component.setData(qml, QUrl(u"qrc:/integrationsscene.qml"_s));
        // The created item is owned by root. `setParentItem` below sets only its visual parent.
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qWarning() << component.errors();
            return false;
        }
        root->setParentItem(view->contentItem());
        // Because root is not the view's root object, SizeRootObjectToView does not resize it, so
        // it is sized by hand.
        root->setSize(size);
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }
    // Looks an item up by name under the content item. `within` narrows the search to one named
    // scope, so a shared child name such as connectButton can be told apart per provider card, and
    // it returns nullptr if the scope is missing.
    QQuickItem *item(const char *name) const { return test::findItem(view->contentItem(), QString::fromLatin1(name)); }
    QQuickItem *within(const char *parent, const char *name) const
    {
        QQuickItem *scope = item(parent);
        return scope ? test::findItem(scope, QString::fromLatin1(name)) : nullptr;
    }
    // Waits for a frame so layout and visibility are current, then clicks the target's centre
    // mapped to scene coordinates. A null or hidden target fails the verification, and the helper
    // returns without clicking.
    void click(QQuickItem *target)
    {
        QVERIFY(test::waitForFrame(view.get()));
        QVERIFY(target && target->isVisible());
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    void shoot(const QString &file)
    {
        QTest::qWait(350); // dialogs ease in, colours settle
        QVERIFY(test::waitForFrame(view.get()));
        QVERIFY(test::renderToPng(view.get(), kShots + file));
    }
    // Counts requests by exact path, whatever their method.
    int requestsTo(const QString &path) const
    {
        int count = 0;
        for (const RecordedRequest &request : network.requests)
            count += request.url.path() == path ? 1 : 0;
        return count;
    }
};

} // namespace

class TestUiIntegrations : public QObject
{
    Q_OBJECT

    test::ThemedScene m_scene;

private Q_SLOTS:
    // Installed once for all tests. Each test then picks its theme through `m_scene.theme`.
    void initTestCase()
    {
        m_scene.install();
    }

    // Each test fed by these rows runs twice, once per theme.
    void screenDialogsAndProgress_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    // The screen loading and loaded, the IMAP dialog's two steps with a test, and a
    // synchronisation from its confirmation through the running dialog to completion.
    void screenDialogsAndProgress()
    {
        QFETCH(QString, theme);
        m_scene.theme->setTheme(theme);
        // The fixture is built after the theme is set, so the scene is created already themed.
        Fixture f;
        // Scripted before `show()`, so the very first list load sees the analysing state.
        f.script[u"POST /api/oauth/imap/test"_s] = {FakeAnswer{200, R"({"success": true})"}};
        f.script[u"POST /api/integrations/11/full-sync"_s] = {FakeAnswer{200, R"({"status": "queued"})"}};
        f.script[u"GET /api/integrations/11/sync-progress"_s] = {FakeAnswer{200, kRunning}};
        f.script[u"GET /api/integrations"_s] = {FakeAnswer{200, kListAnalysing}};
        QVERIFY(f.show(kScene));

        // Placeholders until the list is in, then the cards.
        QVERIFY(f.item("integrationPlaceholders")->isVisible() || f.integrations->loaded());
        QTRY_VERIFY(f.integrations->loaded());
        QVERIFY(!f.item("integrationPlaceholders")->isVisible());
        QTRY_VERIFY(f.within("providerCard_outlook", "connectedEmail")->isVisible());
        QVERIFY(f.item("syncStatusBanner")->isVisible());
        QCOMPARE(f.item("syncBannerTitle")->property("text").toString(), u"Opretter din skrivestil..."_s);
        QVERIFY(!f.within("providerCard_gmail", "connectButton")->isEnabled());
        // The service is still analysing the mailbox: no second synchronisation meanwhile.
        QVERIFY(!f.within("providerCard_outlook", "syncButton")->isEnabled());
        f.shoot(u"integrations-%1.png"_s.arg(theme));
        // Serving the completed list and refreshing both controllers directly clears the syncing
        // state, which enables the sync button again.
        f.script[u"GET /api/integrations"_s] = {FakeAnswer{200, kList}};
        test::await(f.integrations->loadAsync());
        test::await(f.status->refresh());
        QVERIFY(!f.status->isSyncing());
        QVERIFY(f.within("providerCard_outlook", "syncButton")->isEnabled());

        // IMAP: the providers, then Apple with its guide, the servers open, a passing test.
        f.click(f.within("providerCard_imap", "connectButton"));
        // The null check sits inside the wait, because the providers view may not exist until the
        // dialog has opened.
        QTRY_VERIFY(f.item("imapProviders") && f.item("imapProviders")->isVisible());
        f.shoot(u"integrations-imap-providers-%1.png"_s.arg(theme));
        f.click(f.item("imapProvider_apple"));
        QTRY_VERIFY(f.item("imapAccount")->isVisible());
        QVERIFY(f.item("imapGuide")->isVisible());
        f.click(f.item("imapEmail"));
        // Typed through key events into the focused field. The comparison below shows the text
        // reached the controller's IMAP model.
        typeText(f.view.get(), u"holm@icloud.com"_s);
        f.click(f.item("imapPassword"));
        typeText(f.view.get(), u"abcdefghijklmnop"_s);
        QCOMPARE(f.integrations->imap()->email(), u"holm@icloud.com"_s);
        f.click(f.item("imapAdvancedToggle"));
        QTRY_VERIFY(f.item("imapServers")->isVisible());
        f.click(f.item("imapTestButton"));
        QTRY_COMPARE(f.item("imapTestResult")->property("text").toString(), u"Forbindelsen virker!"_s);
        // Clears focus so that no caret is drawn in the screenshot.
        f.view->activeFocusItem()->setFocus(false); // no caret in the picture
        f.shoot(u"integrations-imap-%1.png"_s.arg(theme));
        // Escape closes the dialog, and the password is expected to be cleared by the time it is
        // closed.
        QTest::keyClick(f.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!f.integrations->imapDialogOpen());
        QVERIFY(f.integrations->imap()->password().isEmpty());

        // Synchronising: confirm, watch it run, see it complete.
        f.click(f.within("providerCard_outlook", "syncButton"));
        QTRY_VERIFY(f.item("syncConfirmButton") && f.item("syncConfirmButton")->isVisible());
        // Confirming sends the full-sync request and opens the progress dialog. Until the swap
        // below, every progress poll is served kRunning.
        f.click(f.item("syncConfirmButton"));
        QTRY_VERIFY(f.integrations->progressDialogOpen());
        QTRY_COMPARE(f.item("syncPhaseBadge")->property("text").toString(), u"Behandler data..."_s);
        QTRY_VERIFY(f.item("syncLiveCounts")->isVisible());
        QVERIFY(!f.within("providerCard_outlook", "syncButton")->isEnabled());
        f.shoot(u"integrations-progress-%1.png"_s.arg(theme));
        // The next poll receives kDone, so the badge moves on to the completed text.
        f.script[u"GET /api/integrations/11/sync-progress"_s] = {FakeAnswer{200, kDone}};
        QTRY_COMPARE(f.item("syncPhaseBadge")->property("text").toString(), u"Synkronisering fuldført"_s);
        QVERIFY(f.item("syncCompletedCounts")->isVisible());
        QVERIFY(f.item("syncToneLine")->isVisible());
        QVERIFY(!f.item("syncBackgroundHint")->isVisible());
        f.shoot(u"integrations-progress-completed-%1.png"_s.arg(theme));
        f.click(f.item("syncCloseButton"));
        QTRY_VERIFY(!f.integrations->progressDialogOpen());
        QTRY_VERIFY(f.within("providerCard_outlook", "syncButton")->isEnabled());
        // However many polls ran, the confirmation sent exactly one full-sync request.
        QCOMPARE(f.requestsTo(u"/api/integrations/11/full-sync"_s), 1);
        VELKO_VERIFY_NO_QML_WARNINGS(*f.gate);
    }

    // A failure the follower gives up on shows in the dialog with the failed steps hidden.
    void progressFailure()
    {
        m_scene.theme->setTheme(u"light"_s);
        Fixture f;
        f.script[u"POST /api/integrations/11/full-sync"_s] = {FakeAnswer{200, "{}"}};
        f.script[u"GET /api/integrations/11/sync-progress"_s] = {
            FakeAnswer{200, R"({"phase": "failed", "error": "IMAP-serveren afviste login"})"}};
        QVERIFY(f.show(kScene));
        QTRY_VERIFY(f.integrations->loaded());
        // Starts the sync directly on the controller, skipping the confirmation dialog.
        test::await(f.integrations->syncAsync(u"outlook"_s));
        QTRY_COMPARE(f.item("syncPhaseBadge")->property("text").toString(), u"Synkronisering fejlede"_s);
        QVERIFY(f.item("syncError")->isVisible());
        QVERIFY(f.item("syncSteps")->isVisible());
        f.shoot(u"integrations-progress-failed-light.png"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*f.gate);
    }

    // The summary card of a completed synchronisation, its review dialog, and its dismissal.
    void summaryCardAndReview_data() { screenDialogsAndProgress_data(); }
    void summaryCardAndReview()
    {
        QFETCH(QString, theme);
        m_scene.theme->setTheme(theme);
        Fixture f;
        // Only the connected account with id 11 is scripted here.
        f.script[u"GET /api/integrations"_s] = {FakeAnswer{200, R"({"connected": [{"id": 11, "type": "outlook"}]})"}};
        f.script[u"GET /api/integrations/sync-history/31/entities"_s] = {FakeAnswer{200, R"({"entities": [
            {"id": 1, "name": "Jens Hansen", "email": "jens@hansen-byg.dk"},
            {"id": 2, "name": "Nordlys ApS", "email": "info@nordlys.dk"},
            {"id": 3, "name": "Mette Lund", "email": "mette@lund.dk", "is_ignored": true}],
            "total": 3, "ignored_count": 1})"}};
        f.script[u"POST /api/integrations/sync-entities/ignore"_s] = {FakeAnswer{200, R"({"ignored": 1})"}};
        f.script[u"PUT /api/integrations/sync-widget-state"_s] = {FakeAnswer{200, R"({"is_hidden": true})"}};
        // Refreshing before `show()` means the summary state, built from kLatest with the widget
        // not hidden, exists as the card is first created.
        test::await(f.status->refresh());
        QVERIFY(f.status->showSummary());
        QVERIFY(f.show(kDashboard, {1100, 640}));
        // Waits for the card's fade-in to reach full opacity, so the screenshot is not taken
        // mid-animation.
        QTRY_COMPARE(f.item("syncSummaryCard")->property("opacity").toReal(), 1.0);
        f.shoot(u"sync-summary-%1.png"_s.arg(theme));

        // The deals tile opens the review with kind "deals". `openFor` then switches it to the
        // customers of history 31.
        f.click(f.item("syncSummaryTile_deals"));
        QTRY_VERIFY(f.review->isOpen());
        QCOMPARE(f.review->kind(), u"deals"_s);
        f.review->openFor(u"31"_s, u"customers"_s);
        // The three scripted entities include one already ignored, which leaves two selectable.
        QTRY_COMPARE(f.review->selectableCount(), 2);
        f.review->toggle(1);
        f.shoot(u"sync-review-%1.png"_s.arg(theme));
        f.click(f.item("reviewIgnoreButton"));
        QTRY_VERIFY(!f.review->isOpen());
        QTest::qWait(300); // the dialog eases out
        // The last request whose path ends in /ignore is kept.
        const RecordedRequest *ignore = nullptr;
        for (const RecordedRequest &request : f.network.requests)
            if (request.url.path().endsWith("/ignore"_L1))
                ignore = &request;
        QVERIFY(ignore);
        const QJsonObject body = QJsonDocument::fromJson(ignore->body).object();
        // The dialog's kind "customers" goes out as the singular entity_type "customer", and after
        // the toggle above only id 2 is sent.
        QCOMPARE(body.value("entity_type"_L1).toString(), u"customer"_s);
        QCOMPARE(body.value("entity_ids"_L1).toArray(), QJsonArray{2});
        QCOMPARE(body.value("sync_history_id"_L1).toInt(), 31);

        // From here on the service reports the widget as hidden, so any refresh after the PUT
        // keeps the card hidden.
        f.script[u"GET /api/integrations/sync-widget-state"_s] = {FakeAnswer{200, R"({"is_hidden": true})"}};
        f.click(f.item("syncSummaryUnderstood"));
        QTRY_VERIFY(!f.item("syncSummaryCard")->isVisible());
        QCOMPARE(f.requestsTo(u"/api/integrations/sync-widget-state"_s) > 0, true);
        QVERIFY(!f.status->showSummary());
        VELKO_VERIFY_NO_QML_WARNINGS(*f.gate);
    }
};

QTEST_MAIN(TestUiIntegrations)
#include "tst_ui_integrations.moc"
