// The clarifying questions: malformed questions left out, the first answer locks, all
// answers reported 400 ms after the last, skipping only while some are open, and the
// default texts in the interface language.

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "clarifyingquestions.h"

using namespace velko::draft;

namespace {

QJsonArray questions()
{
    return QJsonDocument::fromJson(R"([
        {"id": "q1", "question": "Hvilken dag?", "options": [{"value": "mon", "label": "Mandag"}, {"value": "tue", "label": "Tirsdag"}]},
        {"id": 2, "question": "Tone?", "options": [{"value": "formal", "label": "Formel"}, {"value": "warm"}]},
        {"id": "q3", "question": "Uden svar", "options": []},
        {"question": "Uden id", "options": [{"value": "x", "label": "X"}]}
    ])").array();
}

} // namespace

class TestDraftClarifying : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsQuestions()
    {
        ClarifyingQuestions model;
        model.setQuestions(questions());
        // The second question keeps its numeric id as the string "2" and is kept; the third, with
        // no options, and the fourth, with no id, give no rows.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.questions().at(1).id, "2");
        // An option without a label is expected to show its value, so "warm" is also its label.
        QCOMPARE(model.questions().at(1).options.at(1).label, "warm");
        // The options role hands each option to the view as a map, so a delegate reads the text
        // under the "label" key.
        const QVariantList options = model.data(model.index(0), ClarifyingQuestions::OptionsRole).toList();
        QCOMPARE(options.at(1).toMap().value("label").toString(), "Tirsdag");
    }

    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("customTitle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("skip");
        // An empty custom title falls back to the default for the language, while the skip label
        // follows the language alone.
        QTest::newRow("Danish defaults") << "da" << "" << "Lad os afklare et par ting" << "Spring over og generer";
        QTest::newRow("English defaults") << "en" << "" << "Let's clarify a few things" << "Skip and generate";
        QTest::newRow("caller's title") << "da" << "Et spørgsmål" << "Et spørgsmål" << "Spring over og generer";
    }
    void texts()
    {
        QFETCH(QString, language);
        QFETCH(QString, customTitle);
        QFETCH(QString, title);
        QFETCH(QString, skip);
        ClarifyingQuestions model;
        model.setLanguage(language);
        model.setTitle(customTitle);
        QCOMPARE(model.title(), title);
        QCOMPARE(model.skipLabel(), skip);
    }

    // Traces one full answer: the first answer to q1 wins, a value not among the question's
    // options is ignored, and only accepted answers emit answered, which gives two.
    void answersLockAndReportAfterThePause()
    {
        ClarifyingQuestions model;
        model.setQuestions(questions());
        QSignalSpy answered(&model, &ClarifyingQuestions::answered);
        QSignalSpy completed(&model, &ClarifyingQuestions::completed);
        model.answer("q1", "tue");
        model.answer("q1", "mon");      // locked
        model.answer("2", "sarcastic"); // not offered
        QCOMPARE(model.questions().at(0).answer, "tue");
        // Skipping stays possible while question "2" is still open.
        QVERIFY(model.canSkip());
        model.answer("2", "warm");
        QCOMPARE(answered.count(), 2);
        // Once every kept question has an answer, skipping is no longer offered.
        QVERIFY(!model.canSkip());
        QCOMPARE(completed.count(), 0);
        // Halfway through the report delay, completed must still be silent, so the report cannot
        // fire at once.
        QTest::qWait(ClarifyingQuestions::ReportDelayMs / 2);
        QCOMPARE(completed.count(), 0);
        QTRY_COMPARE(completed.count(), 1);
        // The report carries one map from question id to chosen value, with the numeric id as the
        // string "2".
        const QVariantMap answers = completed.at(0).at(0).toMap();
        QCOMPARE(answers, (QVariantMap{{"q1", "tue"}, {"2", "warm"}}));
        // A skip after the report has gone out must not trigger a second completed.
        model.skip();
        QTest::qWait(ClarifyingQuestions::ReportDelayMs + 50);
        QCOMPARE(completed.count(), 1);
    }

    // Skipping while a question is open emits skipped once, however often it is called, and
    // cancels any later report.
    void skipWhileOpen()
    {
        ClarifyingQuestions model;
        model.setQuestions(questions());
        QSignalSpy skipped(&model, &ClarifyingQuestions::skipped);
        QSignalSpy completed(&model, &ClarifyingQuestions::completed);
        model.answer("q1", "mon");
        model.skip();
        model.skip();
        model.answer("2", "formal"); // after a skip nothing more is reported
        QCOMPARE(skipped.count(), 1);
        QTest::qWait(ClarifyingQuestions::ReportDelayMs + 50);
        QCOMPARE(completed.count(), 0);
    }
};

QTEST_MAIN(TestDraftClarifying)
#include "tst_draft_clarifying.moc"
