// Generation statuses: progress values, labels in the five languages, the sub-step tools,
// the steps shown while waiting, and the tool-usage flags.

#include <QJsonObject>
#include <QTest>

#include "generationprogress.h"
#include "generationstatus.h"

using namespace velko::draft;

class TestDraftStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void progressAndTool_data()
    {
        // value_or(-1) lets a status without progress compare against -1. Only tool statuses name
        // a sub-step tool.
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("progress"); // -1: unknown
        QTest::addColumn<QString>("tool");
        QTest::newRow("reading") << "reading_email" << 10 << "";
        QTest::newRow("gathering") << "gathering_context" << 15 << "";
        QTest::newRow("analyzing") << "analyzing_context" << 30 << "";
        QTest::newRow("faq") << "checking_faq" << 45 << "faq";
        QTest::newRow("knowledge") << "searching_knowledge" << 45 << "knowledge";
        QTest::newRow("calendar") << "checking_calendar" << 40 << "calendar";
        QTest::newRow("customer") << "fetching_customer" << 35 << "customer";
        // The deals status maps to the tool name "deal", not "deals".
        QTest::newRow("deals") << "checking_deals" << 35 << "deal";
        QTest::newRow("relationship") << "checking_relationship" << 40 << "relationship";
        QTest::newRow("website") << "searching_website" << 50 << "website";
        QTest::newRow("applying") << "applying_knowledge" << 55 << "";
        QTest::newRow("writing") << "writing_draft" << 75 << "";
        QTest::newRow("unknown") << "thinking_hard" << -1 << "";
    }
    void progressAndTool()
    {
        QFETCH(QString, status);
        QFETCH(int, progress);
        QFETCH(QString, tool);
        QCOMPARE(statusProgress(status).value_or(-1), progress);
        QCOMPARE(subStepTool(status), tool);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::newRow("da reading") << "reading_email" << "da" << "Læser e-mail";
        QTest::newRow("en applying") << "applying_knowledge" << "en" << "Applying AI assistants";
        QTest::newRow("da website") << "searching_website" << "da" << "Søger på hjemmeside";
        QTest::newRow("en customer") << "fetching_customer" << "en" << "Fetching customer info";
        QTest::newRow("no writing") << "writing_draft" << "no" << "Skriver svar";
        QTest::newRow("sv knowledge") << "searching_knowledge" << "sv" << "Söker i kunskapsbasen";
        QTest::newRow("de calendar") << "checking_calendar" << "de" << "Kalender wird geprüft";
        // An unknown status falls back to its own code as the label.
        QTest::newRow("unknown shows its code") << "thinking_hard" << "en" << "thinking_hard";
        // A language outside the five shown falls back to the Danish label.
        QTest::newRow("unknown language reads Danish") << "checking_deals" << "fr" << "Tjekker aftaler";
    }
    void labels()
    {
        QFETCH(QString, status);
        QFETCH(QString, language);
        QFETCH(QString, label);
        QCOMPARE(statusLabel(status, language), label);
    }

    // Steps written "status:state", sub-steps as "+status:tool[*]" after their step (* active).
    void steps_data()
    {
        // Tool statuses become sub-steps of a step named applying_knowledge, which is never
        // received itself. Progress is the largest value among the received statuses, and with
        // none known it is 5 with writing_draft active. In the sub-step row, reading 10, analyzing
        // 30, faq 45 and calendar 40 give 45. Calendar is marked active because it is the current
        // status.
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("active");
        QTest::addColumn<int>("progress");
        QTest::newRow("nothing yet") << QStringList() << "" << QStringList() << "writing_draft" << 5;
        QTest::newRow("reading") << QStringList{"reading_email"} << "reading_email"
                                 << QStringList{"reading_email:active"} << "reading_email" << 10;
        QTest::newRow("sub-step counts for its step")
            << QStringList{"reading_email", "analyzing_context", "checking_faq", "checking_calendar"}
            << "checking_calendar"
            << QStringList{"reading_email:done", "analyzing_context:done", "applying_knowledge:active",
                           "+checking_faq:faq", "+checking_calendar:calendar*"}
            << "applying_knowledge" << 45;
        // Once writing_draft arrives, applying_knowledge is done and its website sub-step is no
        // longer active.
        QTest::newRow("writing marks sub-steps done")
            << QStringList{"reading_email", "searching_website", "writing_draft"} << "writing_draft"
            << QStringList{"reading_email:done", "applying_knowledge:done", "+searching_website:website",
                           "writing_draft:active"}
            << "writing_draft" << 75;
        // Only gathering_context is shown, even though reading_email is the current status.
        // Progress is max(15, 10) = 15.
        QTest::newRow("gathering list")
            << QStringList{"gathering_context", "reading_email"} << "reading_email"
            << QStringList{"gathering_context:active"} << "gathering_context" << 15;
        // Steps keep their fixed order whatever the arrival order. writing_draft's 75 stays the
        // progress after reading_email's 10 arrives.
        QTest::newRow("out of order keeps the largest progress")
            << QStringList{"writing_draft", "reading_email"} << "reading_email"
            << QStringList{"reading_email:done", "writing_draft:active"} << "writing_draft" << 75;
        // A status with no known step shows nothing and leaves the defaults.
        QTest::newRow("unknown status only") << QStringList{"warming_up"} << "warming_up" << QStringList()
                                             << "writing_draft" << 5;
    }
    void steps()
    {
        QFETCH(QStringList, received);
        QFETCH(QString, current);
        QFETCH(QStringList, shown);
        QFETCH(QString, active);
        QFETCH(int, progress);
        const StatusSteps steps = statusSteps(received, current);
        QStringList actual;
        // Flattens each step and its sub-steps into the strings described above, for a single list
        // comparison.
        for (const StatusSteps::Step &step : steps.steps) {
            const char *state = step.state == StatusSteps::State::Done     ? "done"
                                : step.state == StatusSteps::State::Active ? "active"
                                                                           : "upcoming";
            actual << step.status + ":" + state;
            for (const StatusSteps::SubStep &sub : step.subSteps)
                actual << "+" + sub.status + ":" + sub.tool + (sub.active ? "*" : "");
        }
        QCOMPARE(actual, shown);
        QCOMPARE(steps.activeStep, active);
        QCOMPARE(steps.progress, progress);
    }

    // What QML binds to while a stream reports its statuses.
    void progressFollowsTheStream()
    {
        // With no status yet, progress is 5 and there are no steps.
        GenerationProgress progress;
        progress.setLanguage("en");
        QCOMPARE(progress.progress(), 5);
        QCOMPARE(progress.steps(), QVariantList());
        for (const char *status : {"reading_email", "analyzing_context", "checking_faq", "searching_website"})
            progress.addStatus(status);
        // Reading 10, analyzing 30, faq 45 and website 50 give progress 50. The repeated faq adds
        // no third sub-step; it only becomes the active one, and currentLabel follows it.
        progress.addStatus("checking_faq"); // repeated: still one sub-step, now the active one
        QCOMPARE(progress.currentLabel(), "Checking FAQ");
        QCOMPARE(progress.progress(), 50);
        const QVariantList steps = progress.steps();
        QCOMPARE(steps.size(), 3);
        const QVariantMap applying = steps.at(2).toMap();
        QCOMPARE(applying.value("label").toString(), "Applying AI assistants");
        QCOMPARE(applying.value("state").toString(), "active");
        const QVariantList subSteps = applying.value("subSteps").toList();
        QCOMPARE(subSteps.size(), 2);
        QCOMPARE(subSteps.at(0).toMap().value("active").toBool(), true);
        QCOMPARE(subSteps.at(1).toMap().value("tool").toString(), "website");
        QCOMPARE(steps.at(0).toMap().value("state").toString(), "done");
        // Changing the language relabels steps already built, without new statuses.
        progress.setLanguage("de");
        QCOMPARE(progress.steps().at(0).toMap().value("label").toString(), "E-Mail wird gelesen");
        // reset returns to the initial state: progress 5 and an empty current status.
        progress.reset();
        QCOMPARE(progress.progress(), 5);
        QCOMPARE(progress.currentStatus(), "");
    }

    void toolUsage()
    {
        // Only a JSON true counts as used. The string "yes" and an explicit false are both
        // ignored, which leaves faq and deal.
        const ToolUsage usage = ToolUsage::fromJson(
            QJsonObject{{"faq_tool_used", true}, {"deal_tool_used", true}, {"website_tool_used", false},
                        {"calendar_tool_used", "yes"}});
        QCOMPARE(usage.used(), (QStringList{"faq", "deal"}));
        const QJsonObject flags = usage.toJson();
        // toJson writes all seven flags, including false ones. Passing true as the default to
        // toBool proves the relationship flag is present and false, not missing.
        QCOMPARE(flags.size(), 7);
        QCOMPARE(flags.value("faq_tool_used").toBool(), true);
        QCOMPARE(flags.value("relationship_tool_used").toBool(true), false);
        QCOMPARE(ToolUsage::toolLabel("knowledge", u"da"), "Vidensbase");
        QCOMPARE(ToolUsage::toolLabel("customer", u"da"), "Kundedata");
        QCOMPARE(ToolUsage::toolLabel("relationship", u"en"), "Relationship");
        // An empty object yields no used tools.
        QCOMPARE(ToolUsage::fromJson({}).used(), QStringList());
    }
};

QTEST_APPLESS_MAIN(TestDraftStatus)
#include "tst_draft_status.moc"
