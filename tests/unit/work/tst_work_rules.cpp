// The tasks screen's rules as tables: merging tasks and activities, grouping against the
// local date, the priority order, the due badge in each language, progress, the create
// body, and the bodies of task extraction rules. The knowledge base's rules: upload stages,
// the progress steps with skipped paths, sizes, keywords, the filter and Resolved's rows.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "dealrules.h"
#include "knowledgerules.h"
#include "taskrules.h"

using namespace velko::tasks;
using namespace Qt::Literals::StringLiterals;

namespace {

QJsonArray parse(const char *json)
{
    // Anything that is not a JSON array, including invalid JSON, gives an empty array, because
    // QJsonDocument::array() returns one for any other document.
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// The rows are indexes into the same entries list that was given to buildView.
QStringList idsOf(const QList<TaskEntry> &entries, const QList<int> &rows)
{
    QStringList out;
    for (int row : rows)
        out.append(entries.at(row).id);
    return out;
}

// "section:id,id|section:..." for a compact expectation.
QString layout(const QList<TaskEntry> &entries, const TaskView &view)
{
    // Each section becomes "id:ids", joined by "|". An empty section still appears, as for example
    // "today:".
    QStringList sections;
    for (const Section &section : view.sections)
        sections.append(section.id + u':' + idsOf(entries, section.rows).join(u','));
    return sections.join(u'|');
}

} // namespace

class TestWorkRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Four inputs give three entries, because the task without an id is dropped.
    void merge()
    {
        const QList<TaskEntry> entries = mergeEntries(
            parse(R"([{"id": 7, "title": "Ring", "status": "suggested", "priority": "high", "email_id": "m1",
                       "source_email_subject": "Tilbud", "source_email_from": "Jens"},
                      {"title": "no id"}])"),
            parse(R"([{"id": "a1", "title": "Møde", "activity_type": "deadline", "status": "open", "deal_title": "Holm"},
                      {"id": "a2", "title": "Opkald", "activity_type": "call", "status": "completed",
                       "description": "Eget"}])"));
        QCOMPARE(entries.size(), 3);
        // Tasks first, ids as text, the mail id as fallback of the source.
        QCOMPARE(entries[0].id, u"7"_s);
        QVERIFY(!entries[0].activity);
        QCOMPARE(entries[0].sourceEmailId, u"m1"_s);
        // The label joins sender and subject as "Jens: Tilbud"; the given text is not used because
        // both are present.
        QCOMPARE(sourceLabel(entries[0], u"Fra email"_s), u"Jens: Tilbud"_s);
        QVERIFY(entries[0].open());
        // A deadline is high, anything else medium; a status other than completed is pending.
        // Activities are keyed apart from tasks; requests use the service's id.
        QCOMPARE(entries[1].id, u"activity:a1"_s);
        QCOMPARE(entries[1].serviceId, u"a1"_s);
        QCOMPARE(entries[1].priority, u"high"_s);
        QCOMPARE(entries[1].status, u"pending"_s);
        // An activity without its own description gets "Deal: " plus its deal title, while a2
        // keeps its own description.
        QCOMPARE(entries[1].description, u"Deal: Holm"_s);
        QCOMPARE(entries[1].category, u"deadline"_s);
        QCOMPARE(entries[2].priority, u"medium"_s);
        QCOMPARE(entries[2].status, u"completed"_s);
        QCOMPARE(entries[2].description, u"Eget"_s);
        // The deal title is searched.
        QVERIFY(entries[1].haystack.contains(u"holm"_s));
    }

    void grouping_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        // Today is 2026-12-15. Dates with a time or an offset count by their first 10
        // characters only; equal priorities keep service order; unknown priority sorts last.
        QTest::newRow("all") << u"all"_s << QString()
                             << u"overdue:o1|today:t3,t1,t2,t4|upcoming:u2,u1,n1|completed:c1"_s;
        QTest::newRow("today") << u"today"_s << QString() << u"overdue:o1|today:t3,t1,t2,t4"_s;
        QTest::newRow("upcoming") << u"upcoming"_s << QString() << u"upcoming:u2,u1,n1"_s;
        QTest::newRow("completed") << u"completed"_s << QString() << u"completed:c1"_s;
        // Action required joins overdue and today into one section and leaves out n1, which has no
        // date.
        QTest::newRow("action required: overdue then today, undated left out")
            << u"action_required"_s << QString() << u"action_required:o1,t3,t1,t2,t4"_s;
        // The search matches nothing. The overdue section is then left out, while today stays as
        // an empty section.
        QTest::newRow("today without overdue shows only today") << u"today"_s << u"rapport"_s << u"today:"_s;
        // An unknown filter acts like all. With no overdue match, the overdue section is omitted,
        // while today, upcoming and completed stay even when empty.
        QTest::newRow("unknown filter reads all") << u"nonsense"_s << u"faktura"_s
                                                  << u"today:|upcoming:u1|completed:"_s;
    }
    void grouping()
    {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QString, expected);
        const QList<TaskEntry> entries = mergeEntries(parse(R"([
            {"id": "t1", "title": "A", "due_date": "2026-12-15T23:30:00+05:00", "status": "pending", "priority": "medium"},
            {"id": "o1", "title": "B", "due_date": "2026-12-14", "status": "pending", "priority": "low"},
            {"id": "t2", "title": "C", "due_date": "2026-12-15T00:10:00Z", "status": "suggested", "priority": "medium"},
            {"id": "u1", "title": "Faktura", "due_date": "2026-12-16", "status": "pending", "priority": "whatever"},
            {"id": "n1", "title": "D", "status": "pending", "priority": "whatever"},
            {"id": "c1", "title": "E", "due_date": "2026-12-01", "status": "completed", "priority": "urgent"},
            {"id": "t3", "title": "F", "due_date": "2026-12-15", "status": "pending", "priority": "urgent"},
            {"id": "u2", "title": "G", "due_date": "2027-01-02", "status": "pending", "priority": "low"},
            {"id": "t4", "title": "H", "due_date": "2026-12-15", "status": "pending"}
        ])"), {});
        // Today is passed as text, so grouping never reads the clock.
        const TaskView view = buildView(entries, search, filter, u"2026-12-15");
        QCOMPARE(layout(entries, view), expected);
    }

    void counts()
    {
        const QList<TaskEntry> entries = mergeEntries(
            parse(R"([{"id": "1", "title": "Skriv", "status": "pending"}, {"id": "2", "title": "Send", "status": "completed"},
                      {"id": "3", "title": "Skriv igen", "status": "suggested"}])"),
            parse(R"([{"id": "a", "title": "Skriv til kunde", "status": "open"}])"));
        const TaskView all = buildView(entries, QString(), u"all"_s, u"2026-12-15");
        // Listed counts all four entries from both tasks and activities. Open is listed minus
        // completed: 4 − 1 = 3.
        QCOMPARE(all.listed, 4);
        QCOMPARE(all.completed, 1);
        QCOMPARE(all.open, 3);
        // Search narrows what progress and "complete all" count.
        const TaskView narrowed = buildView(entries, u"skriv"_s, u"all"_s, u"2026-12-15");
        QCOMPARE(narrowed.listed, 3);
        QCOMPARE(narrowed.completed, 0);
        // A search with no match gives zeros, not the unfiltered counts.
        const TaskView none = buildView(entries, u"zzz"_s, u"all"_s, u"2026-12-15");
        QCOMPARE(none.listed, 0);
        QCOMPARE(none.open, 0);
    }

    void progress_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("percent");
        // 0 of 0 gives 0 instead of dividing by zero.
        QTest::newRow("empty list") << 0 << 0 << 0;
        // 1/3 is 33.3% and 2/3 is 66.7%, so each is rounded to the nearest whole number.
        QTest::newRow("one of three rounds down") << 1 << 3 << 33;
        QTest::newRow("two of three rounds up") << 2 << 3 << 67;
        // 1/8 is 12.5%, and the half rounds up to 13.
        QTest::newRow("half rounds up") << 1 << 8 << 13;
        QTest::newRow("all") << 5 << 5 << 100;
    }
    void progress()
    {
        QFETCH(int, completed);
        QFETCH(int, listed);
        QFETCH(int, percent);
        QCOMPARE(progressPercent(completed, listed), percent);
    }

    void dueBadges_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("overdue");
        QTest::newRow("none") << QString() << u"da"_s << QString() << false;
        // Only the date part 2026-12-14 counts, a day before 2026-12-15, so the badge is overdue.
        QTest::newRow("overdue da") << u"2026-12-14T23:59:00Z"_s << u"da"_s << u"Forfalden"_s << true;
        QTest::newRow("overdue en") << u"2026-11-01"_s << u"en"_s << u"Overdue"_s << true;
        // 01:00−08:00 would be 09:00Z the same day, but only the date part is read either way,
        // giving "Heute".
        QTest::newRow("today with an offset") << u"2026-12-15T01:00:00-08:00"_s << u"de"_s << u"Heute"_s << false;
        QTest::newRow("tomorrow sv") << u"2026-12-16"_s << u"sv"_s << u"I morgon"_s << false;
        QTest::newRow("tomorrow no") << u"2026-12-16T10:00:00"_s << u"no"_s << u"I morgen"_s << false;
        // Dates past tomorrow are shown as a short date in each language's own form.
        QTest::newRow("later da") << u"2026-12-24"_s << u"da"_s << u"24. dec."_s << false;
        QTest::newRow("later en") << u"2026-12-24"_s << u"en"_s << u"Dec 24"_s << false;
        QTest::newRow("later de") << u"2027-01-03"_s << u"de"_s << u"3. Jan."_s << false;
        QTest::newRow("later sv") << u"2027-01-03"_s << u"sv"_s << u"3 jan."_s << false;
        // A language the badge does not know uses the English month-first form.
        QTest::newRow("unknown language reads en-US dates") << u"2026-12-24"_s << u"fr"_s << u"Dec 24"_s << false;
    }
    void dueBadges()
    {
        QFETCH(QString, due);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(bool, overdue);
        const DueBadge badge = dueBadge(due, QDate(2026, 12, 15), language);
        QCOMPARE(badge.text, text);
        QCOMPARE(badge.overdue, overdue);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        // Only a full yyyy-MM-dd that names a real day counts, so a date being typed, a one-digit
        // month, 30 February and a trailing time are all refused.
        QTest::newRow("whole") << u"2026-12-24"_s << true;
        QTest::newRow("year being typed") << u"202"_s << false;
        QTest::newRow("one-digit month") << u"2026-1-05"_s << false;
        QTest::newRow("no such day") << u"2026-02-30"_s << false;
        QTest::newRow("with time") << u"2026-12-24T10:00"_s << false;
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(bool, complete);
        QCOMPARE(isCompleteDate(text), complete);
    }

    void createBodies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QByteArray>("body");
        // The text is trimmed. With no priority given it becomes "medium", and an empty due date
        // or category is left out rather than sent as empty.
        QTest::newRow("text only: medium, nothing else")
            << u"  Ring til Jens  "_s << QString() << QString() << QString()
            << QByteArray(R"({"description":"Ring til Jens","priority":"medium"})");
        // The category is trimmed as well. Keys appear sorted in the compact output because
        // QJsonObject keeps its keys in order.
        QTest::newRow("all options")
            << u"Send faktura"_s << u"2026-12-20"_s << u"urgent"_s << u" økonomi "_s
            << QByteArray(R"({"category":"økonomi","description":"Send faktura","due_date":"2026-12-20","priority":"urgent"})");
    }
    void createBodies()
    {
        QFETCH(QString, text);
        QFETCH(QString, due);
        QFETCH(QString, priority);
        QFETCH(QString, category);
        QFETCH(QByteArray, body);
        QCOMPARE(QJsonDocument(createBody(text, due, priority, category)).toJson(QJsonDocument::Compact), body);
    }

    void ruleBodies_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("rest");
        // The form keeps every field as typed; only the chosen type's field is sent.
        QTest::newRow("keywords split, trimmed, empty parts dropped")
            << u"keyword"_s << u"high"_s << u" vigtigt "_s << QByteArray(R"({"keywords":["urgent","asap"]})")
            << QByteArray(R"("high","vigtigt")");
        // An empty priority and a blank tag are both sent as JSON null, not as empty strings.
        QTest::newRow("sender, no override or tag: both null")
            << u"sender"_s << QString() << u"  "_s << QByteArray(R"({"condition":"kp@lystrup-bolig.dk"})")
            << QByteArray("null,null");
        QTest::newRow("category") << u"category"_s << u"low"_s << QString() << QByteArray(R"({"category":"payment"})")
                                  << QByteArray(R"("low",null)");
        QTest::newRow("subject pattern") << u"subject_pattern"_s << QString() << u"økonomi"_s
                                         << QByteArray(R"({"pattern":"^Faktura"})") << QByteArray(R"(null,"økonomi")");
    }
    void ruleBodies()
    {
        QFETCH(QString, type);
        QFETCH(QString, priority);
        QFETCH(QString, tag);
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, rest);
        RuleForm form;
        form.name = u"Regel"_s;
        form.condition = u"kp@lystrup-bolig.dk"_s;
        form.keywords = u"urgent, , asap,"_s;
        form.category = u"payment"_s;
        form.pattern = u"^Faktura"_s;
        form.type = type;
        form.priorityOverride = priority;
        form.autoTag = tag;
        const QJsonObject body = ruleBody(form);
        QCOMPARE(QJsonDocument(body.value("rule_config"_L1).toObject()).toJson(QJsonDocument::Compact), config);
        const QByteArray overrideAndTag = QJsonDocument(QJsonArray{body.value("priority_override"_L1), body.value("auto_tag"_L1)})
                                              .toJson(QJsonDocument::Compact);
        // The two values are wrapped in an array so that nulls compare as text.
        QCOMPARE(overrideAndTag, '[' + rest + ']');
        // Editing reads the rule back into the same form.
        const RuleForm back = formFromRule(body);
        // Reading the body back and building it again must give the same JSON, so an edit that
        // changes nothing sends what was stored.
        QCOMPARE(QJsonDocument(ruleBody(back)).toJson(), QJsonDocument(body).toJson());
    }

    void rulesChecked_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << u"^Faktura \\d+"_s << true;
        QTest::newRow("unbalanced") << u"^(Faktura"_s << false;
        QTest::newRow("bad class") << u"[z-a]"_s << false;
        // MaxPatternLength characters are accepted and one more is refused.
        QTest::newRow("too long") << QString(MaxPatternLength + 1, u'a') << false;
        QTest::newRow("at the limit") << QString(MaxPatternLength, u'a') << true;
    }
    void rulesChecked()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, accepted);
        // An empty problem text means the pattern was accepted.
        QCOMPARE(patternProblem(pattern, u"da"_s).isEmpty(), accepted);
        RuleForm form;
        form.name = u"Mønster"_s;
        form.type = u"subject_pattern"_s;
        // The name is set, so the first missing field is the chosen type's own: the pattern.
        QCOMPARE(missingField(form), u"pattern"_s);
        form.type = u"keyword"_s;
        // Keywords made only of commas and spaces split into nothing and count as missing.
        form.keywords = u" , ,"_s;
        QCOMPARE(missingField(form), u"keywords"_s);
    }

    void ruleDescriptions()
    {
        const auto rule = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
        // The sender condition is quoted, and the label follows the language.
        QCOMPARE(ruleDescription(rule(R"({"rule_type":"sender","rule_config":{"condition":"kp@x.dk"}})"), u"da"_s),
                 u"Afsender: \"kp@x.dk\""_s);
        QCOMPARE(ruleDescription(rule(R"({"rule_type":"keyword","rule_config":{"keywords":["haster","asap"]}})"), u"en"_s),
                 u"Keyword: haster, asap"_s);
        // German reads "Pattern:" here, the same word as English.
        QCOMPARE(ruleDescription(rule(R"({"rule_type":"subject_pattern","rule_config":{"pattern":"^Faktura"}})"), u"de"_s),
                 u"Pattern: ^Faktura"_s);
        // The first letter is capitalised and the hyphen is kept.
        QCOMPARE(ruleCategoryLabel(u"follow-up"_s), u"Follow-up"_s);
        QCOMPARE(ruleCategoryLabel(u"payment"_s), u"Payment"_s);
    }

    // ---- Deals board ----

    void shownProbability_data()
    {
        // "now" is 2026-03-14T12:00:00Z. A manual probability wins; otherwise an analysis less
        // than 7 days old shows its rounded win_score; otherwise the stored probability is used,
        // and 50 where none is stored.
        QTest::addColumn<QString>("deal");
        QTest::addColumn<int>("expected");
        // now is 2026-03-14T12:00:00Z
        QTest::newRow("manual wins over a fresh analysis")
            << R"({"probability": 30, "probability_manually_set": true, "win_score": 80,
                  "last_analyzed_at": "2026-03-13T12:00:00Z"})" << 30;
        QTest::newRow("manual without probability") << R"({"probability_manually_set": true, "win_score": 80})" << 50;
        QTest::newRow("fresh analysis rounded") << R"({"probability": 20, "win_score": 73.6,
                                                     "last_analyzed_at": "2026-03-11T12:00:00Z"})" << 74;
        // 12:00:01 on 7 March is one second under 7 days, so 61.2 is shown rounded to 61.
        QTest::newRow("just under 7 days") << R"({"probability": 20, "win_score": 61.2,
                                                 "last_analyzed_at": "2026-03-07T12:00:01Z"})" << 61;
        // Exactly 7 days counts as old, so the stored 20 is used.
        QTest::newRow("7 days is old") << R"({"probability": 20, "win_score": 61.2,
                                             "last_analyzed_at": "2026-03-07T12:00:00Z"})" << 20;
        QTest::newRow("eight days old") << R"({"probability": 35, "win_score": 73.6,
                                              "last_analyzed_at": "2026-03-06T12:00:00Z"})" << 35;
        QTest::newRow("old without probability") << R"({"win_score": 73.6, "last_analyzed_at": "2026-03-06T12:00:00Z"})"
                                                 << 50;
        // A date that cannot be parsed, or no date, falls back to the stored probability even with
        // a high score.
        QTest::newRow("unparsable date") << R"({"probability": 40, "win_score": 90, "last_analyzed_at": "i går"})" << 40;
        QTest::newRow("score without date") << R"({"probability": 40, "win_score": 90})" << 40;
        QTest::newRow("nothing") << "{}" << 50;
    }
    void shownProbability()
    {
        QFETCH(QString, deal);
        QFETCH(int, expected);
        const QDateTime now = QDateTime::fromString(u"2026-03-14T12:00:00Z"_s, Qt::ISODate);
        QCOMPARE(velko::deals::shownProbability(QJsonDocument::fromJson(deal.toUtf8()).object(), now), expected);
    }

    void dropRules_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        // A stage column sets its own stage, and the deal's current stage does not matter.
        QTest::newRow("stage column") << "aftale" << "kontakt" << "aftale";
        // Dropping on i_proces keeps betaling and aktiv, which already belong to that column. Any
        // other stage, a won deal included, becomes forhandling.
        QTest::newRow("i_proces keeps betaling") << "i_proces" << "betaling" << "betaling";
        QTest::newRow("i_proces keeps aktiv") << "i_proces" << "aktiv" << "aktiv";
        QTest::newRow("i_proces takes kontakt to forhandling") << "i_proces" << "kontakt" << "forhandling";
        QTest::newRow("i_proces takes a won deal to forhandling") << "i_proces" << "afsluttet" << "forhandling";
        // An empty result means the drop changes nothing.
        QTest::newRow("unknown column moves nothing") << "won" << "kontakt" << "";
    }
    void dropRules()
    {
        QFETCH(QString, column);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        QCOMPARE(velko::deals::dropStage(column, current), expected);
    }

    void simpleColumns()
    {
        using velko::deals::simpleColumn;
        QStringList columns;
        // Each of the seven stages maps to a column in kStages order; the last maps to an empty
        // string, meaning no simple column.
        for (QStringView stage : velko::deals::kStages)
            columns.append(simpleColumn(stage));
        QCOMPARE(columns, (QStringList{u"kontakt"_s, u"i_proces"_s, u"i_proces"_s, u"i_proces"_s, u"i_proces"_s,
                                       u"afsluttet"_s, QString()}));
    }

    void visibleStages_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        const QStringList fallback{u"kontakt"_s, u"forhandling"_s, u"aftale"_s, u"betaling"_s, u"aktiv"_s};
        // Stored stages are put back into board order, so tabt moves to the end.
        QTest::newRow("kept in board order") << R"(["tabt","kontakt","afsluttet"])"
                                             << QStringList{u"kontakt"_s, u"afsluttet"_s, u"tabt"_s};
        // A stored list without kontakt, or with any unknown stage, is replaced by the five-stage
        // fallback.
        QTest::newRow("without kontakt") << R"(["forhandling","aftale"])" << fallback;
        QTest::newRow("unknown stage") << R"(["kontakt","won"])" << fallback;
        // Any text that is not a JSON array of stages, an empty one included, also gives the
        // fallback.
        QTest::newRow("not a list") << R"({"kontakt":true})" << fallback;
        QTest::newRow("not JSON") << "kontakt" << fallback;
        QTest::newRow("nothing stored") << "" << fallback;
    }
    void visibleStages()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        QCOMPARE(velko::deals::readVisibleStages(stored), expected);
    }

    void probabilityClampingAndColumnSums()
    {
        using velko::deals::clampProbability;
        QCOMPARE(clampProbability(u"55"_s), 55);
        // Spaces are trimmed and the value is rounded: 72.6 becomes 73.
        QCOMPARE(clampProbability(u" 72.6 "_s), 73);
        // The result is clamped to 0–100, and text that is not a number gives 0.
        QCOMPARE(clampProbability(u"140"_s), 100);
        QCOMPARE(clampProbability(u"-3"_s), 0);
        QCOMPARE(clampProbability(u"abc"_s), 0);
        QCOMPARE(clampProbability(QString()), 0);
        QCOMPARE(velko::deals::defaultProbability(u"aktiv"), 90);
        QCOMPARE(velko::deals::defaultProbability(u"betaling"), 95);

        // Only JSON numbers are summed: 148500 + 25000.5 = 173500.5. The null, the missing value
        // and the string "100" are skipped.
        const QJsonArray column = QJsonDocument::fromJson(
            R"([{"value": 148500}, {"value": 25000.5}, {"value": null}, {"value": "100"}, {}])").array();
        QCOMPARE(velko::deals::columnSum(column), 173500.5);
        // An empty column sums to 0.
        QCOMPARE(velko::deals::columnSum({}), 0.0);
    }
    // ---- Knowledge -----------------------------------------------------------------------

    void uploadStages_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("stage");
        // "pending" is still shown as uploading.
        QTest::newRow("pending") << "pending" << "uploading";
        QTest::newRow("uploading") << "uploading" << "uploading";
        QTest::newRow("analyzing") << "analyzing" << "analyzing";
        QTest::newRow("routing") << "routing" << "routing";
        // "processing" maps to the FAQ path; stageOfCounts picks the path once counts are known.
        QTest::newRow("processing") << "processing" << "processing-faq";
        QTest::newRow("completed") << "completed" << "success";
        QTest::newRow("failed") << "failed" << "error";
        // An empty result tells the caller to keep its current stage.
        QTest::newRow("unknown keeps the stage") << "thinking" << "";
    }
    void uploadStages()
    {
        QFETCH(QString, status);
        QFETCH(QString, stage);
        QCOMPARE(velko::knowledge::stageOfStatus(status), stage);
    }

    void uploadStepStates_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("countsKnown");
        QTest::addColumn<int>("faqs");
        QTest::addColumn<int>("chunks");
        // The five steps in order are received, analysis, routing, FAQ path and knowledge path.
        QTest::addColumn<QString>("states"); // received, analysis, routing, FAQ path, knowledge path
        QTest::newRow("uploading") << "uploading" << false << 0 << 0 << "active pending pending pending pending";
        QTest::newRow("analyzing") << "analyzing" << false << 0 << 0 << "complete active pending pending pending";
        QTest::newRow("routing") << "routing" << false << 0 << 0 << "complete complete active pending pending";
        QTest::newRow("FAQ path") << "processing-faq" << true << 3 << 0 << "complete complete complete active pending";
        QTest::newRow("knowledge path") << "processing-knowledge" << true << 0 << 5
                                        << "complete complete complete pending active";
        // When both paths run, both path steps are active together.
        QTest::newRow("both paths") << "processing-both" << true << 2 << 5 << "complete complete complete active active";
        // With counts known at success, a path whose count is zero is skipped rather than shown
        // complete.
        QTest::newRow("3 FAQs, no chunks") << "success" << true << 3 << 0
                                           << "complete complete complete complete skipped";
        QTest::newRow("chunks only") << "success" << true << 0 << 4 << "complete complete complete skipped complete";
        // With unknown counts, success marks every step complete.
        QTest::newRow("counts unknown") << "success" << false << 0 << 0 << "complete complete complete complete complete";
        // An error leaves every step pending, whatever the counts.
        QTest::newRow("error") << "error" << true << 3 << 4 << "pending pending pending pending pending";
    }
    void uploadStepStates()
    {
        QFETCH(QString, stage);
        QFETCH(bool, countsKnown);
        QFETCH(int, faqs);
        QFETCH(int, chunks);
        QFETCH(QString, states);
        QStringList got;
        for (const velko::knowledge::Step &step : velko::knowledge::uploadSteps())
            got.append(velko::knowledge::stepState(step, stage, countsKnown, faqs, chunks));
        QCOMPARE(got.join(u' '), states);
    }

    void uploadCountsAndDirectProgress()
    {
        using namespace velko::knowledge;
        // The arguments are FAQ count then chunk count. Zero of both goes straight to success.
        QCOMPARE(stageOfCounts(3, 0), u"processing-faq"_s);
        QCOMPARE(stageOfCounts(0, 7), u"processing-knowledge"_s);
        QCOMPARE(stageOfCounts(2, 7), u"processing-both"_s);
        QCOMPARE(stageOfCounts(0, 0), u"success"_s);
        // Analysis progress runs from 25 to 60. Halfway, 25 + 35 × 0.5 = 42.5 gives 42, so the
        // fraction is dropped rather than rounded.
        QCOMPARE(analysingProgress(0), 25);
        QCOMPARE(analysingProgress(50), 42);
        QCOMPARE(analysingProgress(100), 60);
        // Waiting progress starts at 10 and grows with elapsed over total time: 300000 of 600000
        // gives 30. It stops at 50, so 900000 still gives 50.
        QCOMPARE(waitingProgress(0, 600000), 10);
        QCOMPARE(waitingProgress(300000, 600000), 30);
        QCOMPARE(waitingProgress(900000, 600000), 50);
    }

    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        // Below 1024, sizes are whole bytes; KB and MB use one decimal.
        QTest::newRow("below a KB") << qint64(1023) << "1023 B";
        QTest::newRow("one KB") << qint64(1024) << "1.0 KB";
        QTest::newRow("KB with a decimal") << qint64(1536) << "1.5 KB";
        // 1048575 bytes is 1023.999 KB. It stays in KB because it is under a MB, and is shown
        // rounded as "1024.0 KB".
        QTest::newRow("just under a MB") << qint64(1024 * 1024 - 1) << "1024.0 KB";
        // 5 × 1024 × 1024 + 300 × 1024 bytes is 5.29 MB, shown as 5.3.
        QTest::newRow("MB") << qint64(5 * 1024 * 1024 + 300 * 1024) << "5.3 MB";
    }
    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(velko::knowledge::sizeText(bytes), text);
    }

    void keywords_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("keywords");
        QTest::newRow("empty") << "" << QStringList();
        // Text is split on commas, each part is trimmed, and empty parts are dropped, so
        // separators alone give an empty list.
        QTest::newRow("only commas and blanks") << " , ,, " << QStringList();
        QTest::newRow("trimmed") << " levering, fragt ,tid " << QStringList{u"levering"_s, u"fragt"_s, u"tid"_s};
        QTest::newRow("inner spaces kept") << "hurtig levering,,pris" << QStringList{u"hurtig levering"_s, u"pris"_s};
    }
    void keywords()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, keywords);
        QCOMPARE(velko::knowledge::splitKeywords(typed), keywords);
    }

    void faqRecordsAndFilter()
    {
        using namespace velko::knowledge;
        // The numeric id and organization_id are read as text. A blank keyword is dropped, and a
        // null category is allowed.
        const Faq f = faqFrom(QJsonDocument::fromJson(R"({"id": 12, "question": "Hvad koster LEVERING?",
            "answer_template": "Fragt er gratis over 500 kr.", "category": null, "keywords": ["a", " ", "b"],
            "organization_id": 3, "usage_count": 4})").object());
        QCOMPARE(f.id, u"12"_s);
        QCOMPARE(f.keywords, (QStringList{u"a"_s, u"b"_s}));
        QVERIFY(f.enabled); // absent is on
        QCOMPARE(f.organizationId, u"3"_s);
        // Matching ignores case and looks in both question and answer. An empty filter matches
        // everything.
        QVERIFY(faqMatches(f, u"levering"_s));
        QVERIFY(faqMatches(f, u"gratis"_s));
        QVERIFY(faqMatches(f, QString()));
        QVERIFY(!faqMatches(f, u"retur"_s));
        // Only an explicit false disables a document.
        QVERIFY(documentFrom(QJsonObject{{u"id"_s, 1}}).enabled);
        // A null enabled counts as on, just like an absent one.
        QVERIFY(documentFrom(QJsonObject{{u"id"_s, 1}, {u"enabled"_s, QJsonValue()}}).enabled);
        QVERIFY(!documentFrom(QJsonObject{{u"id"_s, 1}, {u"enabled"_s, false}}).enabled);
        // A record survives the cache.
        QCOMPARE(faqFrom(faqRecord(f)).haystack, f.haystack);
    }

    void resolvedRows_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("emails");
        // Only the first row for each draft id is kept: rows 1 and 2 share d1, so row 2 is
        // dropped.
        QTest::newRow("repeated draft once") << QByteArray(R"([{"email_id": 1, "draft_id": "d1"}, {"email_id": 2, "draft_id": "d1"},
            {"email_id": 3, "draft_id": "d2"}])") << "1,3";
        // Rows with a missing, null, empty or blank draft id are never merged with one another.
        QTest::newRow("rows without a draft all stay")
            << QByteArray(R"([{"email_id": 1, "draft_id": ""}, {"email_id": 2}, {"email_id": 3, "draft_id": null},
                             {"email_id": 4, "draft_id": " "}])") << "1,2,3,4";
        // Ids are compared as text, so the number 7 and the string "7" are the same draft.
        QTest::newRow("numbers and texts are the same id") << QByteArray(R"([{"email_id": 1, "draft_id": 7},
            {"email_id": 2, "draft_id": "7"}])") << "1";
    }
    void resolvedRows()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, emails);
        QStringList got;
        for (const QJsonObject &row : velko::knowledge::withoutRepeatedDrafts(QJsonDocument::fromJson(rows).array()))
            got.append(velko::knowledge::idOf(row.value("email_id"_L1)));
        QCOMPARE(got.join(u','), emails);
        // A known filter is kept as is, and "tasks" falls back to "all".
        QCOMPARE(velko::knowledge::resolvedFilter(u"website"_s), u"website"_s);
        QCOMPARE(velko::knowledge::resolvedFilter(u"tasks"_s), u"all"_s);
    }

    void activityOrders()
    {
        using namespace velko::knowledge;
        // c has no usage count set, and a has no last use, only an update time.
        QList<Document> documents(3);
        documents[0].id = u"a"_s;
        documents[0].usageCount = 2;
        documents[0].updatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        documents[1].id = u"b"_s;
        documents[1].usageCount = 9;
        documents[1].lastUsedAt = QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);
        documents[2].id = u"c"_s;
        documents[2].lastUsedAt = QDateTime(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC);
        const auto ids = [](const QList<Document> &list) {
            QStringList out;
            for (const Document &d : list)
                out.append(d.id);
            return out.join(u',');
        };
        // "most" sorts by usage count, highest first: b has 9, a has 2, and c has the default.
        QCOMPARE(ids(sortedForActivity(documents, u"most"_s)), u"b,a,c"_s);
        // Last used, else updated.
        QCOMPARE(ids(sortedForActivity(documents, u"recent"_s)), u"c,a,b"_s);
    }
};

// Runs the rules tests with no GUI application.
QTEST_GUILESS_MAIN(TestWorkRules)
#include "tst_work_rules.moc"
