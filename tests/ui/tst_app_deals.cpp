// The deals board against velko-service, offscreen: the seeded board in both views with
// its figures, painted from the cache when a reload fails; cards dragged across columns
// (stage and the stage table's probability saved), the simple view's "I proces" both
// ways, the probability left alone with automatic updates off, a refused stage putting
// the card back, a refused probability keeping the stage, a load asked before a move not
// undoing it, a focused card moved with the keys; suggestions accepted and rejected; the
// panel from the address, its fields (a refused save kept with a retry), stage menu, won,
// lost, archive, delete, merge and sharing; creating with a known and an unknown e-mail,
// an unreadable value refused, and "Mangler du deals?". Pictures in both themes.

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "api.h"
#include "appdriver.h"
#include "client.h"
#include "dealboardmodel.h"
#include "dealcreateform.h"
#include "dealpanel.h"
#include "dealrules.h"
#include "dealscontroller.h"
#include "dealstore.h"
#include "i18n/locales.h"
#include "preferences/language.h"
#include "router.h"
#include "storage/storagekeys.h"
#include "testclient.h"
#include "testservice.h"
#include "toasts.h"

Q_IMPORT_QML_PLUGIN(Velko_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velko_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velko_FramePlugin)
Q_IMPORT_QML_PLUGIN(Velko_SessionPlugin)

using namespace velko;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::App;
using test::click;
using test::item;
using test::shows;
using test::type;

QHash<QString, QJsonObject> serviceDeals(App &app)
{
    QHash<QString, QJsonObject> out;
    for (const QJsonValue &value : DealStore::listOf(test::await(app.client->api().getDeals()).data)) {
        const QJsonObject deal = value.toObject();
        const QJsonValue id = deal[u"id"_s];
        out.insert(id.isDouble() ? QString::number(id.toInteger()) : id.toString(), deal);
    }
    return out;
}

QString stageAtService(App &app, const QString &id)
{
    return serviceDeals(app).value(id)[u"stage"_s].toString();
}

// The first shown deal of a stage, not archived, that matches.
QString dealIn(DealsController &deals, const QString &stage, const std::function<bool(const QJsonObject &)> &also = {})
{
    for (const QJsonObject &deal : deals.store().deals()) {
        if (deal[u"stage"_s].toString() == stage && deal[u"archived_at"_s].toString().isEmpty() && (!also || also(deal)))
            return deal[u"id"_s].toString();
    }
    return {};
}

QString stageOf(DealsController &deals, const QString &id)
{
    const QJsonObject *deal = deals.store().find(id);
    return deal ? (*deal)[u"stage"_s].toString() : QString();
}

QPoint centre(QQuickItem *target)
{
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
}

// A card dragged by its body onto a column, in small steps as a hand would; `midway`
// runs while it hangs over the target.
void drag(App &app, const QString &id, const QString &column, const std::function<void()> &midway = {})
{
    QTRY_VERIFY2(shows(app, u"dealCard_"_s + id) && shows(app, u"dealColumn_"_s + column), qPrintable(id + u" → "_s + column));
    QQuickItem *card = item(app, u"dealCard_"_s + id);
    QQuickItem *target = item(app, u"dealColumn_"_s + column);
    const QPoint from = centre(card);
    const QPoint to = centre(target);
    QTest::mousePress(&app.view, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 12; ++step) {
        QTest::mouseMove(&app.view, from + (to - from) * step / 12);
        QVERIFY(test::waitForFrame(&app.view));
    }
    if (midway)
        midway();
    QTest::mouseRelease(&app.view, Qt::LeftButton, {}, to);
    QVERIFY(test::waitForFrame(&app.view));
}

QString lastToast(App &app, int role)
{
    const ToastModel &toasts = app.client->toasts().model();
    return toasts.rowCount() > 0 ? toasts.index(toasts.rowCount() - 1).data(role).toString() : QString();
}

void setAutoUpdate(DealsController &deals, bool on)
{
    deals.setAiAutomation(true);
    deals.setAiAutoUpdate(on);
}

} // namespace

class TestAppDeals : public QObject
{
    Q_OBJECT

    // The board opened in Danish on the demo account.
    void openBoard(App &app, const QString &path = u"/deals"_s, bool signIn = true)
    {
        if (signIn)
            QVERIFY(app.signInAsDemo());
        QTRY_VERIFY_WITH_TIMEOUT(app.splashGone(), 5000);
        QTRY_VERIFY(!app.client->language().isLoading());
        app.client->language().setLanguage(u"da"_s);
        app.client->router().navigate(path);
        QTRY_VERIFY_WITH_TIMEOUT(app.client->deals().store().loaded() && !app.client->deals().loading(), 5000);
        QTRY_VERIFY(shows(app, u"dealsBoard"_s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_service.start(QStringLiteral(VELKO_SERVICE), {u"--fault-injection"_s}), m_service.log().constData());
    }

    void init()
    {
        m_service.admin("DELETE", u"faults"_s);
    }

    // The seeded board: columns, figures and cards as the service has them; the simple
    // view; the cached copy when a reload fails.
    void boardShowsTheServiceDeals()
    {
        App app(m_service.apiBase());
        openBoard(app);
        if (QTest::currentTestFailed())
            return;
        DealsController &deals = app.client->deals();
        deals.setSimpleView(false);
        const QHash<QString, QJsonObject> service = serviceDeals(app);

        // Advanced view: the first five stages; won and lost are hidden at first.
        QCOMPARE(deals.board()->columnKeys(), deals::defaultVisibleStages());
        for (const QString &stage : deals::defaultVisibleStages()) {
            QJsonArray expected;
            for (const QJsonObject &deal : service) {
                if (deal[u"stage"_s].toString() == stage && deal[u"archived_at"_s].toString().isEmpty())
                    expected.append(deal);
            }
            QVERIFY(!expected.isEmpty());
            QCOMPARE(deals.board()->cards(stage)->rowCount(), expected.size());
            QTRY_VERIFY(shows(app, u"dealColumnSum_"_s + stage));
            QCOMPARE(item(app, u"dealColumnSum_"_s + stage)->property("text").toString(),
                     i18n::formatCurrency(deals::columnSum(expected), u"DKK", u"da"));
            QCOMPARE(item(app, u"dealColumnCount_"_s + stage)->property("text").toString(), QString::number(expected.size()));
        }
        // A fresh analysis wins over the stage probability: 73.6 three days old shows 74%.
        const QString fresh = dealIn(deals, u"kontakt"_s, [](const QJsonObject &d) {
            return d[u"win_score"_s].toDouble() == 73.6;
        });
        if (!fresh.isEmpty()) {
            QTRY_VERIFY(shows(app, u"dealCard_"_s + fresh));
            QCOMPARE(deals.board()->cards(u"kontakt"_s)->cards().at(size_t(deals.board()->cards(u"kontakt"_s)->indexOf(fresh))).probability, 74);
        }
        test::snapshotBoth(app, u"deals-advanced"_s);
        const QStringList unnamed = test::unnamedControls(item(app, u"dealsPage"_s));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));

        // The view menu: "kontakt" stays, "tabt" comes and is stored.
        deals.setStageVisible(u"tabt"_s, true);
        deals.setStageVisible(u"kontakt"_s, false);
        QCOMPARE(deals.board()->columnKeys().first(), u"kontakt"_s);
        QCOMPARE(deals.board()->columnKeys().last(), u"tabt"_s);
        QCOMPARE(deals::readVisibleStages(app.plain.getItemSync(StorageKeys::VISIBLE_STAGES).value_or(QString())),
                 deals.board()->columnKeys());
        deals.setStageVisible(u"tabt"_s, false);

        // Simple view: three columns, lost deals nowhere.
        click(app, u"dealsViewSimple"_s);
        QCOMPARE(deals.board()->columnKeys(), (QStringList{u"kontakt"_s, u"i_proces"_s, u"afsluttet"_s}));
        QCOMPARE(app.plain.getItemSync(StorageKeys::DEALS_VIEW_MODE).value_or(QString()), u"simple"_s);
        int open = 0;
        for (const QJsonObject &deal : service)
            open += deal[u"archived_at"_s].toString().isEmpty() && deal[u"stage"_s].toString() != "tabt"_L1;
        QCOMPARE(deals.shown(), open);
        test::snapshotBoth(app, u"deals-simple"_s);

        // Search over title and customer, in any case.
        deals.setSearchText(u"SKOLE"_s);
        QVERIFY(deals.shown() > 0 && deals.shown() < open);
        deals.setSearchText(QString());
        click(app, u"dealsViewAdvanced"_s);

        // Painted from the cache when the next load fails; the failure says so.
        app.client->router().navigate(u"/tasks"_s);
        QTRY_VERIFY(!shows(app, u"dealsPage"_s));
        const int shownBefore = deals.shown();
        deals.forget();
        // Refused more often than the transport tries again.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"GET"_s}, {u"path"_s, u"/deals"_s}, {u"status"_s, 503}, {u"count"_s, 6}});
        app.client->router().navigate(u"/deals"_s);
        QTRY_VERIFY(shows(app, u"dealsBoard"_s));
        QCOMPARE(deals.shown(), shownBefore);
        QTRY_VERIFY_WITH_TIMEOUT(shows(app, u"dealsLoadFailed"_s), 20000);
        m_service.admin("DELETE", u"faults"_s);
        deals.retry();
        QTRY_VERIFY(!deals.failed());
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // Moving cards by dragging and by keys, and what a refusal or a late load does.
    void movingCards()
    {
        App app(m_service.apiBase());
        openBoard(app);
        if (QTest::currentTestFailed())
            return;
        DealsController &deals = app.client->deals();
        deals.setSimpleView(false);
        setAutoUpdate(deals, true);

        // Dragged from "kontakt" to "aftale": the stage and the stage table's 80 are saved.
        const QString lead = dealIn(deals, u"kontakt"_s);
        QVERIFY(!lead.isEmpty());
        QTRY_VERIFY(shows(app, u"dealCard_"_s + lead));
        const QString title = deals.store().find(lead)->value("title"_L1).toString();
        drag(app, lead, u"aftale"_s, [&] {
            QVERIFY(item(app, u"dealDrop_aftale"_s)->property("containsDrag").toBool());
            test::snapshotBoth(app, u"deals-dragging"_s);
        });
        QCOMPARE(stageOf(deals, lead), u"aftale"_s);
        QTRY_COMPARE(lastToast(app, ToastModel::TitleRole), u"Deal flyttet"_s);
        QCOMPARE(lastToast(app, ToastModel::MessageRole), u"\u201C"_s + title + u"\u201D \u2192 Aftale"_s);
        QJsonObject saved = serviceDeals(app).value(lead);
        QCOMPARE(saved[u"stage"_s].toString(), u"aftale"_s);
        QCOMPARE(saved[u"probability"_s].toInt(), 80);
        QCOMPARE(deals.board()->cards(u"aftale"_s)->cards().at(size_t(deals.board()->cards(u"aftale"_s)->indexOf(lead))).probability, 80);

        // With automatic updates off only the stage goes.
        setAutoUpdate(deals, false);
        QVERIFY(deals.moveTo(lead, u"betaling"_s));
        QTRY_COMPARE(stageAtService(app, lead), u"betaling"_s);
        QCOMPARE(serviceDeals(app).value(lead)[u"probability"_s].toInt(), 80);
        setAutoUpdate(deals, true);

        // The simple view's "I proces": an in-process deal keeps its stage, a contact moves on.
        deals.setSimpleView(true);
        QVERIFY(!deals.moveTo(lead, u"i_proces"_s));
        const QString contact = dealIn(deals, u"kontakt"_s);
        QTRY_VERIFY(shows(app, u"dealCard_"_s + contact));
        drag(app, contact, u"i_proces"_s);
        QCOMPARE(stageOf(deals, contact), u"forhandling"_s);
        QTRY_COMPARE(stageAtService(app, contact), u"forhandling"_s);
        QCOMPARE(lastToast(app, ToastModel::MessageRole).section(u" \u2192 "_s, 1), u"I proces"_s);
        deals.setSimpleView(false);

        // A refused stage puts the card back and says so.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"PATCH"_s}, {u"path"_s, QString(u"/deals/"_s + contact + u"/stage"_s)}, {u"status"_s, 503}});
        QVERIFY(deals.moveTo(contact, u"aftale"_s));
        QCOMPARE(stageOf(deals, contact), u"aftale"_s); // at once
        QTRY_COMPARE(stageOf(deals, contact), u"forhandling"_s);
        QCOMPARE(lastToast(app, ToastModel::TitleRole), u"Kunne ikke flytte deal"_s);
        QCOMPARE(stageAtService(app, contact), u"forhandling"_s);

        // A refused probability keeps the saved stage and says the probability stayed.
        const double before = serviceDeals(app).value(contact)[u"probability"_s].toDouble();
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"PATCH"_s}, {u"path"_s, QString(u"/deals/"_s + contact)}, {u"status"_s, 503}});
        QVERIFY(deals.moveTo(contact, u"aftale"_s));
        QTRY_COMPARE(lastToast(app, ToastModel::TitleRole), u"Deal flyttet, men sandsynligheden blev ikke opdateret"_s);
        QCOMPARE(stageOf(deals, contact), u"aftale"_s);
        QCOMPARE(stageAtService(app, contact), u"aftale"_s);
        QCOMPARE(serviceDeals(app).value(contact)[u"probability"_s].toDouble(), before);
        QCOMPARE(deals.store().find(contact)->value("probability"_L1).toDouble(), before);

        // A load asked before a move answers the old stage: the card stays where it went.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"GET"_s}, {u"path"_s, u"/deals"_s}, {u"stall_ms"_s, 400}});
        deals.reload();
        QVERIFY(deals.moveTo(contact, u"betaling"_s));
        QTRY_COMPARE(stageAtService(app, contact), u"betaling"_s);
        QTRY_VERIFY(!deals.loading());
        QTest::qWait(500); // past the stalled answer
        QCOMPARE(stageOf(deals, contact), u"betaling"_s);

        // A focused card moves with Ctrl+Right and keeps the focus in its new column.
        QTRY_VERIFY(shows(app, u"dealCard_"_s + contact));
        item(app, u"dealCard_"_s + contact)->forceActiveFocus();
        QTest::keyClick(&app.view, Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(stageOf(deals, contact), u"aktiv"_s);
        QTRY_COMPARE(stageAtService(app, contact), u"aktiv"_s);
        QTRY_VERIFY(item(app, u"dealCard_"_s + contact) && item(app, u"dealCard_"_s + contact)->hasActiveFocus());
        QTest::keyClick(&app.view, Qt::Key_Left, Qt::ControlModifier);
        QTRY_COMPARE(stageAtService(app, contact), u"betaling"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // The service's stage suggestions: rejected, then accepted.
    void suggestions()
    {
        App app(m_service.apiBase());
        openBoard(app);
        if (QTest::currentTestFailed())
            return;
        DealsController &deals = app.client->deals();
        deals.setSimpleView(false);
        for (QStringView stage : deals::kStages)
            deals.setStageVisible(stage.toString(), true);
        // A deal with one pending suggestion is rejected (another pending one of the same
        // deal would show after a reload), any other accepted.
        QHash<QString, int> pending;
        for (const QJsonValue &value : test::await(app.client->api().getPendingSuggestions(50)).data.toArray()) {
            const QJsonValue deal = value[u"deal_id"_s];
            ++pending[deal.isDouble() ? QString::number(deal.toInteger()) : deal.toString()];
        }
        QVERIFY(deals.store().suggestions().size() >= 2);
        QString rejected, accepted;
        for (const QString &id : deals.store().suggestions().keys())
            (pending.value(id) == 1 && rejected.isEmpty() ? rejected : accepted) = id;
        QVERIFY(!rejected.isEmpty() && !accepted.isEmpty());
        QTRY_VERIFY(shows(app, u"dealSuggestion_"_s + rejected));
        QVERIFY(item(app, u"dealSuggestion_"_s + rejected)->property("text").toString().startsWith(u"AI: "_s));

        click(app, u"dealReject_"_s + rejected);
        QVERIFY(deals.store().suggestion(rejected).isEmpty());
        const QString stageBefore = stageOf(deals, rejected);
        QTRY_VERIFY(!DealStore::suggestionMap(test::await(app.client->api().getPendingSuggestions(50)).data.toArray()).contains(rejected));
        QCOMPARE(stageAtService(app, rejected), stageBefore);

        const QString suggested = deals.store().suggestion(accepted)[u"suggested_stage"_s].toString();
        QTRY_VERIFY(shows(app, u"dealAccept_"_s + accepted));
        click(app, u"dealAccept_"_s + accepted);
        QTRY_COMPARE(lastToast(app, ToastModel::TitleRole), u"Stage opdateret"_s);
        QTRY_COMPARE(stageAtService(app, accepted), suggested);
        QTRY_COMPARE(stageOf(deals, accepted), suggested);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // The panel from the address; fields, a refused save, the stage menu, sharing, merging,
    // won, lost, archive and delete.
    void panel()
    {
        App app(m_service.apiBase());
        QVERIFY(app.signInAsDemo());
        DealsController &deals = app.client->deals();
        const QHash<QString, QJsonObject> before = serviceDeals(app);
        QString id;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it->value("stage"_L1).toString() == "forhandling"_L1 && it->value("archived_at"_L1).toString().isEmpty()
                && it->value("organization_id"_L1).isNull())
                id = it.key();
        }
        QVERIFY(!id.isEmpty());
        app.client->router().navigate(u"/dashboard"_s);
        openBoard(app, u"/deals?id="_s + id, false);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(deals.panel()->dealId(), id);
        QCOMPARE(app.client->router().path(), u"/deals"_s); // the id left the address
        QVERIFY(!app.client->router().backHistory().contains(u"/deals?id="_s + id));
        QTRY_VERIFY(shows(app, u"dealPanelTitle"_s));
        test::snapshotBoth(app, u"deals-panel"_s);
        const QStringList unnamed = test::unnamedControls(item(app, u"dealPanelBody"_s));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));

        // Fields are saved when they lose focus, and only when changed.
        const auto edit = [&](const QString &name, const QString &text) {
            click(app, name);
            QQuickItem *field = item(app, name);
            QTRY_VERIFY(field->hasActiveFocus());
            QTest::keySequence(&app.view, QKeySequence::SelectAll);
            type(app, text);
            item(app, u"dealPanelDescription"_s == name ? u"dealPanelTitle"_s : u"dealPanelDescription"_s)->forceActiveFocus();
        };
        edit(u"dealPanelTitle"_s, u"Nyt tag, Kolt"_s);
        QTRY_COMPARE(serviceDeals(app).value(id)[u"title"_s].toString(), u"Nyt tag, Kolt"_s);
        edit(u"dealPanelValue"_s, u"12a3.400"_s); // digits only
        QCOMPARE(item(app, u"dealPanelValue"_s)->property("text").toString(), u"123400"_s);
        QTRY_COMPARE(serviceDeals(app).value(id)[u"value"_s].toDouble(), 123400.0);
        edit(u"dealPanelProbability"_s, u"140"_s);
        QTRY_COMPARE(serviceDeals(app).value(id)[u"probability"_s].toInt(), 100);
        QVERIFY(serviceDeals(app).value(id)[u"probability_manually_set"_s].toBool());
        QCOMPARE(deals.board()->cards(u"forhandling"_s)->cards().at(size_t(deals.board()->cards(u"forhandling"_s)->indexOf(id))).probability, 100);

        // A refused save: the text stays, marked unsaved, and the retry saves it.
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"PATCH"_s}, {u"path"_s, QString(u"/deals/"_s + id)}, {u"status"_s, 503}});
        edit(u"dealPanelTitle"_s, u"Nyt tag og kviste, Kolt"_s);
        QTRY_VERIFY(shows(app, u"dealPanelUnsaved_title"_s));
        QCOMPARE(item(app, u"dealPanelTitle"_s)->property("text").toString(), u"Nyt tag og kviste, Kolt"_s);
        QCOMPARE(serviceDeals(app).value(id)[u"title"_s].toString(), u"Nyt tag, Kolt"_s);
        QCOMPARE(deals.store().find(id)->value("title"_L1).toString(), u"Nyt tag, Kolt"_s);
        test::snapshotBoth(app, u"deals-panel-unsaved"_s);
        click(app, u"dealPanelRetry_title"_s);
        QTRY_VERIFY(!shows(app, u"dealPanelUnsaved_title"_s));
        QCOMPARE(serviceDeals(app).value(id)[u"title"_s].toString(), u"Nyt tag og kviste, Kolt"_s);

        // The stage menu saves the stage alone.
        deals.panel()->setStage(u"aftale"_s);
        QTRY_COMPARE(stageAtService(app, id), u"aftale"_s);
        QCOMPARE(serviceDeals(app).value(id)[u"probability"_s].toInt(), 100);

        // Sharing with the organization and back.
        QTRY_VERIFY(!deals.organizationId().isEmpty());
        QTRY_VERIFY(shows(app, u"dealPanelShare"_s));
        click(app, u"dealPanelShare"_s);
        QTRY_COMPARE(serviceDeals(app).value(id)[u"organization_id"_s].toString(), deals.organizationId());
        QTRY_VERIFY(shows(app, u"dealPanelShared"_s));
        click(app, u"dealPanelShare"_s);
        QTRY_VERIFY(serviceDeals(app).value(id)[u"organization_id"_s].isNull());

        // Merging another deal into this one: chosen, confirmed, gone.
        click(app, u"dealPanelMerge"_s);
        QTRY_VERIFY(deals.panel()->candidatesLoaded());
        const QString duplicate = deals.panel()->mergeCandidates().first().toMap().value(u"id"_s).toString();
        QTRY_VERIFY(shows(app, u"dealMergeCandidate_"_s + duplicate));
        for (const QVariant &candidate : deals.panel()->mergeCandidates()) {
            const QString other = candidate.toMap().value(u"id"_s).toString();
            QVERIFY(other != id && serviceDeals(app).value(other)[u"archived_at"_s].toString().isEmpty());
        }
        click(app, u"dealMergeCandidate_"_s + duplicate);
        QTRY_VERIFY(shows(app, u"dealMergeConfirm"_s));
        test::snapshotBoth(app, u"deals-merge-confirm"_s);
        click(app, u"dealMergeConfirm"_s);
        QTRY_COMPARE(lastToast(app, ToastModel::TitleRole), u"Deals blev flettet"_s);
        QTRY_VERIFY(!deals.panel()->isOpen());
        QTRY_VERIFY(!shows(app, u"dealMergeConfirm"_s));
        QVERIFY(!serviceDeals(app).contains(duplicate));
        QTRY_VERIFY(!deals.store().find(duplicate));

        // Won and lost (after its question) close the panel.
        deals.openDeal(id);
        QTRY_VERIFY(shows(app, u"dealPanelWon"_s));
        click(app, u"dealPanelWon"_s);
        QTRY_COMPARE(stageAtService(app, id), u"afsluttet"_s);
        QTRY_VERIFY(!deals.panel()->isOpen());
        QCOMPARE(lastToast(app, ToastModel::TitleRole), u"Deal markeret som vundet"_s);
        const QString losing = dealIn(deals, u"kontakt"_s);
        deals.openDeal(losing);
        QTRY_VERIFY(shows(app, u"dealPanelLost"_s));
        click(app, u"dealPanelLost"_s);
        QTRY_VERIFY(shows(app, u"dealLostConfirm"_s));
        click(app, u"dealLostConfirm"_s);
        QTRY_COMPARE(stageAtService(app, losing), u"tabt"_s);
        QTRY_VERIFY(!deals.panel()->isOpen());

        // Archive: off the board, and the other screens are told.
        const QString archived = dealIn(deals, u"aktiv"_s);
        deals.openDeal(archived);
        QTRY_VERIFY(shows(app, u"dealPanelArchive"_s));
        click(app, u"dealPanelArchive"_s);
        QTRY_VERIFY(!serviceDeals(app).value(archived)[u"archived_at"_s].toString().isEmpty());
        QTRY_COMPARE(lastToast(app, ToastModel::TitleRole), u"Deal arkiveret"_s);
        QCOMPARE(deals.board()->cards(u"aktiv"_s)->indexOf(archived), -1);

        // Delete: asked inline, refused once (the deal stays), then gone.
        const QString removed = dealIn(deals, u"betaling"_s);
        deals.openDeal(removed);
        QTRY_VERIFY(shows(app, u"dealPanelDelete"_s));
        click(app, u"dealPanelDelete"_s);
        QTRY_VERIFY(shows(app, u"dealPanelDeleteConfirm"_s));
        m_service.admin("POST", u"faults"_s, {{u"method"_s, u"DELETE"_s}, {u"path"_s, QString(u"/deals/"_s + removed)}, {u"status"_s, 503}});
        click(app, u"dealPanelDeleteConfirm"_s);
        QTRY_COMPARE(lastToast(app, ToastModel::TitleRole), u"Kunne ikke slette deal"_s);
        QVERIFY(deals.panel()->isOpen() && deals.store().find(removed));
        click(app, u"dealPanelDeleteConfirm"_s);
        QTRY_COMPARE(lastToast(app, ToastModel::TitleRole), u"Deal slettet"_s);
        QTRY_VERIFY(!deals.panel()->isOpen());
        QVERIFY(!serviceDeals(app).contains(removed));
        QVERIFY(!deals.store().find(removed));

        // Escape closes the panel.
        deals.openDeal(id);
        QTRY_VERIFY(shows(app, u"dealPanelTitle"_s));
        QTest::keyClick(&app.view, Qt::Key_Escape);
        QTRY_VERIFY(!deals.panel()->isOpen());
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

    // "Ny deal" with a known and an unknown e-mail, an unreadable value, and "Mangler du deals?".
    void creating()
    {
        App app(m_service.apiBase());
        openBoard(app);
        if (QTest::currentTestFailed())
            return;
        DealsController &deals = app.client->deals();
        DealCreateForm &form = *deals.form();
        const QHash<QString, QJsonObject> before = serviceDeals(app);
        QJsonObject known;
        for (const QJsonObject &deal : before) {
            const QJsonObject customer = deal[u"customer"_s].toObject();
            if (!customer[u"email"_s].toString().isEmpty() && !customer[u"id"_s].isNull())
                known = customer;
        }
        QVERIFY(!known.isEmpty());

        click(app, u"dealsCreate"_s);
        QTRY_VERIFY(shows(app, u"dealCreateSubmit"_s));
        click(app, u"dealCreateSubmit"_s);
        QTRY_COMPARE(form.error(), u"Titel og kunde email er påkrævet"_s);
        QVERIFY(shows(app, u"dealCreateError"_s));

        // The placeholder's own way of writing a value is read as a hundred thousand; a
        // value that cannot be read is refused before anything is sent.
        form.setProperty("title", u"Tagterrasse"_s);
        form.setProperty("email", known[u"email"_s].toString().toUpper());
        form.setProperty("valueText", u"100.5"_s);
        click(app, u"dealCreateSubmit"_s);
        QTRY_COMPARE(form.error(), u"Værdien kan ikke læses. Skriv et tal, f.eks. 100.000"_s);
        QCOMPARE(serviceDeals(app).size(), before.size());
        form.setProperty("valueText", u"100.000"_s);
        test::snapshotBoth(app, u"deals-create"_s);
        QSignalSpy createdSpy(&form, &DealCreateForm::created);
        click(app, u"dealCreateSubmit"_s);
        QTRY_COMPARE(createdSpy.count(), 1);
        QTRY_VERIFY(!shows(app, u"dealCreateSubmit"_s));
        QCOMPARE(lastToast(app, ToastModel::MessageRole), u"Tagterrasse"_s);
        QJsonObject created;
        for (const QJsonObject &deal : serviceDeals(app)) {
            if (deal[u"title"_s].toString() == "Tagterrasse"_L1)
                created = deal;
        }
        QCOMPARE(created[u"value"_s].toDouble(), 100000.0);
        QCOMPARE(created[u"customer"_s].toObject()[u"id"_s], known[u"id"_s]); // the contact, not a new one
        QTRY_VERIFY(deals.store().find(created[u"id"_s].isDouble() ? QString::number(created[u"id"_s].toInteger())
                                                                     : created[u"id"_s].toString()));

        // An unknown address becomes a contact named as typed.
        click(app, u"dealsCreate"_s);
        QTRY_VERIFY(shows(app, u"dealCreateSubmit"_s));
        form.setProperty("title", u"Shelter til cykler"_s);
        form.setProperty("email", u"ny.kunde@eksempel.dk"_s);
        form.setProperty("name", u"Nina Kunde"_s);
        click(app, u"dealCreateSubmit"_s);
        QTRY_COMPARE(createdSpy.count(), 2);
        QTRY_VERIFY(!shows(app, u"dealCreateSubmit"_s));
        QJsonObject fresh;
        for (const QJsonObject &deal : serviceDeals(app)) {
            if (deal[u"title"_s].toString() == "Shelter til cykler"_L1)
                fresh = deal;
        }
        QCOMPARE(fresh[u"customer"_s].toObject()[u"name"_s].toString(), u"Nina Kunde"_s);
        QCOMPARE(fresh[u"customer"_s].toObject()[u"email"_s].toString(), u"ny.kunde@eksempel.dk"_s);

        // "Mangler du deals?": nothing under two characters, then customers with "Opret deal".
        click(app, u"dealsMissing"_s);
        QTRY_VERIFY(shows(app, u"missingDealsSearch"_s));
        form.setMissingQuery(u"n"_s);
        QTest::qWait(400);
        QVERIFY(!form.missingSearched());
        form.setMissingQuery(u"Nina"_s);
        QTRY_VERIFY(form.missingSearched());
        QVERIFY(!form.missingResults().isEmpty());
        const QString customerId = form.missingResults().first().toMap().value(u"id"_s).toString();
        test::snapshotBoth(app, u"deals-missing"_s);
        const int count = serviceDeals(app).size();
        QSignalSpy fromContact(&form, &DealCreateForm::missingCreated);
        click(app, u"missingDealsCreate_"_s + customerId);
        QTRY_COMPARE(fromContact.count(), 1);
        QTRY_VERIFY(!shows(app, u"missingDealsSearch"_s));
        QTRY_COMPARE(serviceDeals(app).size(), count + 1);
        QCOMPARE(lastToast(app, ToastModel::MessageRole), u"Nina Kunde"_s);
        form.setMissingQuery(u"zzqq"_s);
        QTRY_VERIFY(form.missingSearched());
        QVERIFY(form.missingResults().isEmpty());
        form.resetMissing();

        // The board settings are stored as they change; the probability is clamped.
        click(app, u"dealsSettings"_s);
        QTRY_VERIFY(shows(app, u"dealSettingsAutoUpdate"_s));
        deals.setStageProbability(u"aftale"_s, u"130"_s);
        QCOMPARE(deals.boardSettings().value(u"stageProbabilities"_s).toMap().value(u"aftale"_s).toInt(), 100);
        QVERIFY(app.plain.getItemSync(StorageKeys::DEALS_BOARD_SETTINGS).value_or(QString()).contains(u"\"aftale\":100"_s));
        test::snapshotBoth(app, u"deals-settings"_s);
        deals.setStageProbability(u"aftale"_s, u"80"_s);
        VELKO_VERIFY_NO_QML_WARNINGS(*app.gate);
    }

private:
    test::TestService m_service;
};

QTEST_MAIN(TestAppDeals)
#include "tst_app_deals.moc"
