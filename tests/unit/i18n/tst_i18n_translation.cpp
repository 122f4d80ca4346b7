// Run-time translation of Danish texts: the stored cache, the one request for what it
// lacks, failures, and answers that arrive after the language changed.

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "i18n/translationservice.h"
#include "storage/localstore.h"
#include "storage/storagekeys.h"

#include <chrono>

using namespace velko;
using namespace velko::i18n;
using namespace std::chrono_literals;

namespace {

// A scripted service: records what is asked, answers from a glossary after a delay.
struct FakeService
{
    // One entry per backend call, in call order: the texts asked and the target language.
    QList<std::pair<QStringList, QString>> requests;
    // Used for every target except "de". Words not in it come back unchanged.
    QHash<QString, QString> glossary{{"Hej", "Hello"}, {"Tak", "Thanks"}, {"Møde", "Meeting"}};
    QHash<QString, QString> german{{"Hej", "Hallo"}, {"Tak", "Danke"}};
    std::chrono::milliseconds delay = 0ms;
    // A delay for a given target overrides `delay`, so answers for different languages can arrive
    // in a chosen order.
    QHash<QString, std::chrono::milliseconds> delayFor; // by target, else `delay`
    bool fail = false;

    // The returned backend holds `this`, so the FakeService must outlive every request made
    // through it.
    TranslateBackend backend()
    {
        return [this](QStringList texts, QString target) -> QCoro::Task<ApiResult> {
            // The call is recorded before any wait, so it counts in `requests` while its answer is
            // still pending.
            requests.append({texts, target});
            const auto wait = delayFor.value(target, delay);
            if (wait > 0ms)
                co_await QCoro::sleepFor(wait);
            // A failed result carries a raw error text instead of translations.
            if (fail) {
                ApiResult failed;
                failed.ok = false;
                failed.error = QStringLiteral("Network Error");
                co_return failed;
            }
            // Each text maps to its glossary entry, or to itself when there is none.
            const auto &words = target == u"de" ? german : glossary;
            QJsonObject pairs;
            for (const QString &text : texts)
                pairs.insert(text, words.value(text, text));
            co_return ApiResult::success(pairs);
        };
    }
};

// Blocks until the task is done, running an event loop meanwhile, so timers inside the backend
// still fire.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

QString cacheJson(const QByteArray &json)
{
    // Lets cache literals use single quotes. The copy is needed because replace() changes its
    // array in place.
    return QString::fromUtf8(QByteArray(json).replace('\'', '"'));
}

} // namespace

// Covers TranslationService on top of a SessionStore and a scripted backend: what is asked for,
// what is stored and what is dropped.
class TestTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only texts without a stored translation (one that differs from the text) are asked
    // for, once each, in one request.
    void requestHoldsOnlyWhatTheCacheLacks_data()
    {
        // A null string means nothing is stored. This differs from an empty but non-null value.
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("requested"); // empty: no request

        const QStringList both{"Hej", "Tak"};
        // The cache holds a "version" and, under "translations", one group per "da_<target>". Here
        // only "Tak" is missing from da_en.
        QTest::newRow("one of two cached") << cacheJson("{'version':'2','translations':{'da_en':{'Hej':'Hello'}}}")
                                           << both << QStringList{"Tak"};
        // Everything is cached, so no request is made and the cached "Hi" and "Ta" are returned.
        QTest::newRow("all cached") << cacheJson("{'version':'2','translations':{'da_en':{'Hej':'Hi','Tak':'Ta'}}}")
                                    << both << QStringList{};
        QTest::newRow("nothing stored") << QString() << both << both;
        // A cache with any other version is ignored as a whole.
        QTest::newRow("other version") << cacheJson("{'version':'1','translations':{'da_en':{'Hej':'Hello'}}}") << both
                                       << both;
        QTest::newRow("unreadable") << QStringLiteral("{not json") << both << both;
        QTest::newRow("other language only") << cacheJson("{'version':'2','translations':{'da_sv':{'Hej':'Hej'}}}")
                                             << both << both;
        // A stored translation equal to its text counts as missing and is asked for again.
        QTest::newRow("translation equal to text") << cacheJson("{'version':'2','translations':{'da_en':{'Hej':'Hej'}}}")
                                                   << both << both;
        // "Tak", "Tak", "Hej" becomes one request for "Tak", "Hej", in the order each text first
        // appears.
        QTest::newRow("duplicates asked once") << QString() << QStringList{"Tak", "Tak", "Hej"} << both.mid(1) + both.mid(0, 1);
    }
    void requestHoldsOnlyWhatTheCacheLacks()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, requested);

        SessionStore store;
        if (!stored.isNull())
            await(store.setItem(QString(StorageKeys::TRANSLATION_CACHE), stored));
        FakeService service;
        TranslationService translation(&store, service.backend());
        // translate() uses this language.
        translation.setLanguage(QStringLiteral("en"));

        const QStringList result = await(translation.translate(texts));
        if (requested.isEmpty()) {
            QCOMPARE(service.requests.size(), 0);
        } else {
            QCOMPARE(service.requests.size(), 1);
            QCOMPARE(service.requests.first().first, requested);
            QCOMPARE(service.requests.first().second, "en");
        }
        QCOMPARE(result.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            // Every expected result differs from its text, whether it comes from the cache or the
            // glossary.
            QVERIFY(result.at(i) != texts.at(i));
            // Once translate() is done, t() returns the same translation at once.
            QCOMPARE(translation.t(texts.at(i)), result.at(i));
        }
    }

    // New translations are stored for the next launch, next to what was there.
    void answersAreStored()
    {
        SessionStore store;
        await(store.setItem(QString(StorageKeys::TRANSLATION_CACHE),
                            cacheJson("{'version':'2','translations':{'da_sv':{'Hej':'Hallå'},'da_en':{'Hej':'Hello'}}}")));
        FakeService service;
        // The service returns "Ukendt" unchanged, so it is not stored and will be asked for again.
        service.glossary.insert("Ukendt", "Ukendt"); // the service could not translate it
        TranslationService first(&store, service.backend());
        // translateList takes its language as an argument and returns a map from text to
        // translation.
        QCOMPARE(await(first.translateList({"Hej", "Møde", "Ukendt"}, "en")).value("Møde"), "Meeting");

        const QJsonObject saved = QJsonDocument::fromJson(store.getItemSync(QString(StorageKeys::TRANSLATION_CACHE))->toUtf8()).object();
        QCOMPARE(saved.value("version").toString(), "2");
        const QJsonObject groups = saved.value("translations").toObject();
        // Only real translations are added to da_en, and the da_sv group is kept as it was.
        QCOMPARE(groups.value("da_en").toObject(), (QJsonObject{{"Hej", "Hello"}, {"Møde", "Meeting"}}));
        QCOMPARE(groups.value("da_sv").toObject(), (QJsonObject{{"Hej", "Hallå"}}));

        // A second service on the same store asks only for what was never translated.
        TranslationService second(&store, service.backend());
        const auto again = await(second.translateList({"Hej", "Møde", "Ukendt"}, "en"));
        QCOMPARE(again.value("Møde"), "Meeting");
        // The first service asked for "Møde" and "Ukendt", since "Hej" was cached. The second asks
        // only for "Ukendt".
        QCOMPARE(service.requests.size(), 2);
        QCOMPARE(service.requests.last().first, QStringList{"Ukendt"});
    }

    void failedRequestMapsTextsToThemselves()
    {
        SessionStore store;
        FakeService service;
        service.fail = true;
        TranslationService translation(&store, service.backend());
        translation.setLanguage(QStringLiteral("de"));
        // isTranslatingChanged fires when a request starts and again when it ends, even when the
        // request fails.
        QSignalSpy busy(&translation, &TranslationService::isTranslatingChanged);

        // On failure each text maps to itself, and nothing is written to the store.
        QCOMPARE(await(translation.translate(QStringList{"Hej", "Tak"})), (QStringList{"Hej", "Tak"}));
        QCOMPARE(service.requests.size(), 1);
        QCOMPARE(busy.size(), 2);
        QVERIFY(!translation.isTranslating());
        QCOMPARE(translation.t("Hej"), "Hej");
        QVERIFY(!store.getItemSync(QString(StorageKeys::TRANSLATION_CACHE)).has_value());
    }

    // The service starts in Danish. Danish texts are their own translation, so no call of any kind
    // reaches the backend.
    void danishNeedsNoRequest()
    {
        SessionStore store;
        FakeService service;
        TranslationService translation(&store, service.backend());
        QCOMPARE(await(translation.translate(QStringLiteral("Hej"))), "Hej");
        QCOMPARE(await(translation.translateList({"Hej"}, "da")).value("Hej"), "Hej");
        translation.preload({"Hej"});
        // Gives a preload request, if one were started, time to reach the backend.
        QTest::qWait(10);
        QCOMPARE(service.requests.size(), 0);
    }

    // An answer for the old language neither reaches t() nor the caller.
    void languageChangeDropsTheAnswer()
    {
        SessionStore store;
        FakeService service;
        service.delay = 50ms;
        TranslationService translation(&store, service.backend());
        translation.setLanguage(QStringLiteral("en"));

        std::optional<QStringList> result;
        // QCoro::connect does not block. It calls the lambda when the task ends, with
        // `translation` as the context object.
        QCoro::connect(translation.translate(QStringList{"Hej", "Tak"}), &translation,
                       [&](const QStringList &r) { result = r; });
        QVERIFY(translation.isTranslating());
        // The language changes while the English request is still pending.
        translation.setLanguage(QStringLiteral("sv"));
        QTRY_VERIFY(result.has_value());

        // The answer given for "en" is dropped, and the caller gets the texts unchanged.
        QCOMPARE(*result, (QStringList{"Hej", "Tak"}));
        QVERIFY(!translation.isTranslating());
        QCOMPARE(translation.t("Hej"), "Hej");
        translation.setLanguage(QStringLiteral("en"));
        // The dropped answer was not stored for "en" either.
        QCOMPARE(translation.t("Hej"), "Hej");
    }

    void preloadFillsTheMapOnce()
    {
        SessionStore store;
        FakeService service;
        service.delay = 20ms;
        TranslationService translation(&store, service.backend());
        translation.setLanguage(QStringLiteral("en"));
        // Records each time new translations become visible through t().
        QSignalSpy changed(&translation, &TranslationService::translationsChanged);

        translation.preload({"Hej", "Tak"});
        // "Hej" is already pending from the first preload, so only "Møde" goes into the second
        // request.
        translation.preload({"Hej", "Møde"}); // "Hej" is already on its way
        QTRY_COMPARE(translation.t("Møde"), "Meeting");
        QTRY_COMPARE(translation.t("Hej"), "Hello");
        QCOMPARE(service.requests.size(), 2);
        QCOMPARE(service.requests.at(0).first, (QStringList{"Hej", "Tak"}));
        QCOMPARE(service.requests.at(1).first, QStringList{"Møde"});
        // The two answers may be announced in one emission or in two, so only "at least one" is
        // checked.
        QVERIFY(changed.size() >= 1);

        translation.preload({"Hej", "Tak", "Møde"}); // all known
        // The wait is twice the backend delay, so a request, had one been made, would already
        // show.
        QTest::qWait(40);
        QCOMPARE(service.requests.size(), 2);
    }

    void preloadAfterLanguageChangeIsDropped()
    {
        SessionStore store;
        FakeService service;
        // The English answer comes last, after the German one it must not replace.
        service.delayFor = {{"en", 80ms}, {"de", 10ms}};
        TranslationService translation(&store, service.backend());
        translation.setLanguage(QStringLiteral("en"));
        translation.preload({"Hej"});
        translation.setLanguage(QStringLiteral("de"));
        // The same text may be asked for again in the new language at once.
        translation.preload({"Hej"});
        // Both requests are recorded at once, before either answer arrives.
        QCOMPARE(service.requests.size(), 2);
        QTRY_COMPARE(translation.t("Hej"), "Hallo");
        // Waits past the English delay, so the late English answer has arrived. It must not
        // replace "Hallo".
        QTest::qWait(120);
        QCOMPARE(translation.t("Hej"), "Hallo");
    }

    // What the backend hands over: the service's `translations` (as the catalogue gives
    // it), the whole answer, or a list in the order of the texts asked.
    void answerShapes_data()
    {
        // In each shape "Hej" maps to itself and "Tak" to "Thanks".
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("translations") << QByteArray("{'Tak':'Thanks','Hej':'Hej'}");
        QTest::newRow("whole answer") << QByteArray("{'translations':{'Tak':'Thanks','Hej':'Hej'},'source_lang':'da','target_lang':'en'}");
        // A list is matched by position with the texts asked: "Hej", then "Tak".
        QTest::newRow("list") << QByteArray("{'translations':['Hej','Thanks']}");
    }
    void answerShapes()
    {
        QFETCH(QByteArray, answer);
        // QFETCH gives a local copy, so the quotes are replaced in place without touching the
        // row's data.
        const QJsonObject data = QJsonDocument::fromJson(answer.replace('\'', '"')).object();
        QVERIFY(!data.isEmpty());
        SessionStore store;
        // This backend ignores what is asked and always returns the given data.
        TranslationService translation(&store, [data](QStringList, QString) -> QCoro::Task<ApiResult> {
            co_return ApiResult::success(data);
        });
        const auto result = await(translation.translateList({"Hej", "Tak"}, "en"));
        QCOMPARE(result.value("Tak"), "Thanks");
        QCOMPARE(result.value("Hej"), "Hej");
    }
};

// A GUI-less application supplies the event loop that timers and waitFor rely on.
QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_i18n_translation.moc"
