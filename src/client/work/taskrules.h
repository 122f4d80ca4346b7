#pragma once

// The tasks screen's rules as plain functions: turning service records into list entries,
// narrowing, grouping against the local date, ordering, badges, progress and the bodies
// sent when a task or an extraction rule is saved.

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace velko::tasks {

// One row of the merged list: a task or a deal activity in one shape.
struct TaskEntry
{
    // The screen's key. Tasks and deal activities are numbered apart by the service, so an
    // activity's key is "activity:" and its id; requests use `serviceId`.
    QString id;
    QString serviceId;
    QString title;
    QString description;
    QString dueDate; // as the service wrote it; only its first 10 characters count
    QString status;  // "pending", "completed" or "suggested"
    QString priority;
    QString category;
    bool activity = false;
    QString activityType;
    QString dealTitle;
    QString sourceEmailId; // source_email_id, else email_id
    QString sourceEmailSubject;
    QString sourceEmailFrom;
    QString haystack; // title, description and deal title in lower case, for the search

    [[nodiscard]] bool completed() const { return status == QLatin1String("completed"); }
    [[nodiscard]] bool open() const;
};

[[nodiscard]] TaskEntry entryFromTask(const QJsonObject &task);
[[nodiscard]] TaskEntry entryFromActivity(const QJsonObject &activity);
// Tasks first, in service order, then activities, in service order. Records without an id
// are left out: nothing could be saved for them.
[[nodiscard]] QList<TaskEntry> mergeEntries(const QJsonArray &tasks, const QJsonArray &activities);
// The entry back as a record, for the cache and the detail panel.
[[nodiscard]] QJsonObject toRecord(const TaskEntry &entry);
void refreshHaystack(TaskEntry &entry);

// The local calendar date as YYYY-MM-DD.
[[nodiscard]] QString dayKey(QDate date);

enum class Group { Overdue, Today, Upcoming, Completed };
[[nodiscard]] Group groupOf(const TaskEntry &entry, QStringView today);
// urgent 0, high 1, medium 2, low 3, anything else 4.
[[nodiscard]] int priorityRank(QStringView priority);

// The filters with a pill, and "action_required" which is reached only by address.
[[nodiscard]] bool isKnownFilter(QStringView filter);

struct Section
{
    QString id; // "overdue", "today", "upcoming", "completed" or "action_required"
    QList<int> rows; // indices into the entries
};

struct TaskView
{
    QList<Section> sections;
    int listed = 0;    // entries left after the search
    int completed = 0; // of those, completed
    int open = 0;      // of those, pending or suggested (what "complete all" would touch)
};

// Narrows `entries` by `search` (already in lower case and trimmed), groups the rest against
// `today` and lays out the sections of `filter`.
[[nodiscard]] TaskView buildView(const QList<TaskEntry> &entries, const QString &search, const QString &filter,
                                 QStringView today);

// round(completed / listed × 100), 0 for an empty list.
[[nodiscard]] int progressPercent(int completed, int listed);

struct DueBadge
{
    QString text; // empty: no badge
    bool overdue = false;
};
[[nodiscard]] DueBadge dueBadge(const QString &dueDate, QDate today, const QString &language);
// The detail panel's date: short weekday, day and short month.
[[nodiscard]] QString fullDueDate(const QString &dueDate, const QString &language);

// The label of a known priority, else empty (no badge).
[[nodiscard]] QString priorityLabel(const QString &priority, const QString &language);

// The detail panel's source button: "sender: subject", the subject alone, or `fallback`.
[[nodiscard]] QString sourceLabel(const TaskEntry &entry, const QString &fallback);

// Only a whole date: four-digit year, two-digit month and day, and a real day.
[[nodiscard]] bool isCompleteDate(const QString &text);

// POST /tasks: the text as description (the service derives the title), the date and
// category only when set, the priority "medium" unless chosen.
[[nodiscard]] QJsonObject createBody(const QString &text, const QString &dueDate, const QString &priority,
                                     const QString &category);

// ---- Task extraction rules ---------------------------------------------------------------

struct RuleForm
{
    QString name;
    QString type = QStringLiteral("sender");
    QString condition;
    QString keywords; // comma-separated as typed
    QString category;
    QString pattern;
    QString priorityOverride; // empty: none
    QString autoTag;
    bool enabled = true;
};

// Split at commas, trimmed, empty parts dropped.
[[nodiscard]] QStringList splitKeywords(const QString &text);
// `rule_config` with only the field of the chosen type.
[[nodiscard]] QJsonObject ruleConfig(const RuleForm &form);
[[nodiscard]] QJsonObject ruleBody(const RuleForm &form);
[[nodiscard]] RuleForm formFromRule(const QJsonObject &rule);
// The name of the field the type requires that is still empty, or empty when the form can
// be saved.
[[nodiscard]] QString missingField(const RuleForm &form);

inline constexpr int MaxPatternLength = 200;
// Why a subject pattern cannot be used (too long, or not a valid expression), or empty.
[[nodiscard]] QString patternProblem(const QString &pattern, const QString &language);

// The categories a category rule offers; their labels are English in every language.
[[nodiscard]] const QStringList &ruleCategories();
[[nodiscard]] QString ruleCategoryLabel(const QString &value);

// The card's line: "Afsender: "x"", "Nøgleord: a, b", "Kategori: c" or "Pattern: p".
[[nodiscard]] QString ruleDescription(const QJsonObject &rule, const QString &language);

// The text of a key of the "tasks" dictionary.
[[nodiscard]] QString text(const QString &key, const QString &language);

} // namespace velko::tasks
