/*
 * Plain helpers behind the tasks screen. Service task and deal activity records become TaskEntry
 * values, each with a lower-case search haystack. buildView narrows the entries by search, groups
 * them by due day against today's YYYY-MM-DD key and orders each open group by priority. Due dates
 * are compared as text over their first ten characters, which keeps calendar order because the key
 * is zero-padded year, month and day. Badges and labels come from the built-in "tasks" dictionary.
 * The rule half converts between the extraction-rule form and the service's rule JSON, and checks
 * a form before it is saved.
 */
#include "taskrules.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "i18n/dictionaries.h"
#include "i18n/locales.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::tasks {

namespace {

QString textOf(const QJsonObject &record, QLatin1StringView field)
{
    // Numeric fields become decimal text; null, booleans, arrays, objects and a missing field all
    // give an empty string.
    const QJsonValue value = record.value(field);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

// A date as the badge compares it: the first 10 characters.
QStringView dayOf(const QString &dueDate)
{
    // A string shorter than ten characters is taken whole.
    return QStringView(dueDate).left(10);
}

} // namespace

bool TaskEntry::open() const
{
    return status == QLatin1String("pending") || status == QLatin1String("suggested");
}

void refreshHaystack(TaskEntry &entry)
{
    // The haystack is matched against a search already in lower case, so it must be rebuilt after
    // any change to the title, description or deal title.
    entry.haystack = entry.title.toLower();
    if (!entry.description.isEmpty())
        entry.haystack += u'\n' + entry.description.toLower();
    if (!entry.dealTitle.isEmpty())
        entry.haystack += u'\n' + entry.dealTitle.toLower();
}

TaskEntry entryFromTask(const QJsonObject &task)
{
    TaskEntry entry;
    entry.id = textOf(task, "id"_L1);
    // A task's screen key and service id are the same string.
    entry.serviceId = entry.id;
    entry.title = textOf(task, "title"_L1);
    entry.description = textOf(task, "description"_L1);
    entry.dueDate = textOf(task, "due_date"_L1);
    entry.status = textOf(task, "status"_L1);
    entry.priority = textOf(task, "priority"_L1);
    entry.category = textOf(task, "category"_L1);
    entry.sourceEmailId = textOf(task, "source_email_id"_L1);
    if (entry.sourceEmailId.isEmpty())
        entry.sourceEmailId = textOf(task, "email_id"_L1);
    entry.sourceEmailSubject = textOf(task, "source_email_subject"_L1);
    entry.sourceEmailFrom = textOf(task, "source_email_from"_L1);
    refreshHaystack(entry);
    return entry;
}

TaskEntry entryFromActivity(const QJsonObject &activity)
{
    TaskEntry entry;
    entry.activity = true;
    entry.serviceId = textOf(activity, "id"_L1);
    // The prefix keeps activity ids apart from task ids, e.g. service id 7 becomes "activity:7". A
    // missing id leaves the key empty, so mergeEntries drops the record.
    entry.id = entry.serviceId.isEmpty() ? QString() : u"activity:"_s + entry.serviceId;
    entry.title = textOf(activity, "title"_L1);
    entry.dealTitle = textOf(activity, "deal_title"_L1);
    entry.description = textOf(activity, "description"_L1);
    // Without a description, the deal title fills it, e.g. "Deal: Renewal", and so it also becomes
    // searchable through the haystack.
    if (entry.description.isEmpty() && !entry.dealTitle.isEmpty())
        entry.description = u"Deal: "_s + entry.dealTitle;
    entry.dueDate = textOf(activity, "due_date"_L1);
    // Every status but "completed" becomes "pending", so an activity is never "suggested".
    entry.status = textOf(activity, "status"_L1) == "completed"_L1 ? u"completed"_s : u"pending"_s;
    entry.activityType = textOf(activity, "activity_type"_L1);
    // Deadline activities rank high; all other activities rank medium.
    entry.priority = entry.activityType == "deadline"_L1 ? u"high"_s : u"medium"_s;
    entry.category = entry.activityType;
    refreshHaystack(entry);
    return entry;
}

QList<TaskEntry> mergeEntries(const QJsonArray &tasks, const QJsonArray &activities)
{
    QList<TaskEntry> entries;
    entries.reserve(tasks.size() + activities.size());
    for (const QJsonValue &task : tasks) {
        // A non-object array element reads as an empty object, gets an empty id and is skipped.
        TaskEntry entry = entryFromTask(task.toObject());
        if (!entry.id.isEmpty())
            entries.append(std::move(entry));
    }
    for (const QJsonValue &activity : activities) {
        TaskEntry entry = entryFromActivity(activity.toObject());
        if (!entry.id.isEmpty())
            entries.append(std::move(entry));
    }
    return entries;
}

QJsonObject toRecord(const TaskEntry &entry)
{
    QJsonObject record{{u"id"_s, entry.id},
                       {u"title"_s, entry.title},
                       {u"description"_s, entry.description},
                       {u"due_date"_s, entry.dueDate},
                       {u"status"_s, entry.status},
                       {u"priority"_s, entry.priority},
                       {u"category"_s, entry.category},
                       {u"_source"_s, entry.activity ? u"activity"_s : u"task"_s}};
    if (entry.activity) {
        record.insert(u"_activityType"_s, entry.activityType);
        record.insert(u"_dealTitle"_s, entry.dealTitle);
    }
    // The source email fields are written only when set, so the record carries no empty source
    // keys.
    if (!entry.sourceEmailId.isEmpty())
        record.insert(u"source_email_id"_s, entry.sourceEmailId);
    if (!entry.sourceEmailSubject.isEmpty())
        record.insert(u"source_email_subject"_s, entry.sourceEmailSubject);
    if (!entry.sourceEmailFrom.isEmpty())
        record.insert(u"source_email_from"_s, entry.sourceEmailFrom);
    return record;
}

QString dayKey(QDate date)
{
    return date.toString(u"yyyy-MM-dd"_s);
}

Group groupOf(const TaskEntry &entry, QStringView today)
{
    if (entry.completed())
        return Group::Completed;
    if (entry.dueDate.isEmpty())
        return Group::Upcoming;
    // A due day earlier than today's key compares lower and is Overdue; an equal one is Today. A
    // later day, or text that is not a date but sorts after the key, is Upcoming.
    const int order = dayOf(entry.dueDate).compare(today);
    return order < 0 ? Group::Overdue : order == 0 ? Group::Today : Group::Upcoming;
}

int priorityRank(QStringView priority)
{
    if (priority == u"urgent")
        return 0;
    if (priority == u"high")
        return 1;
    if (priority == u"medium")
        return 2;
    if (priority == u"low")
        return 3;
    return 4;
}

bool isKnownFilter(QStringView filter)
{
    return filter == u"all" || filter == u"today" || filter == u"upcoming" || filter == u"completed"
           || filter == u"action_required";
}

TaskView buildView(const QList<TaskEntry> &entries, const QString &search, const QString &filter, QStringView today)
{
    TaskView view;
    QList<int> overdue, dueToday, upcoming, completed;
    for (int i = 0; i < entries.size(); ++i) {
        const TaskEntry &entry = entries.at(i);
        // Plain substring match on the haystack. Entries left out here count toward none of
        // listed, open or completed.
        if (!search.isEmpty() && !entry.haystack.contains(search))
            continue;
        ++view.listed;
        // Open is counted apart from the group, so open entries from every group count, while
        // completed ones never do.
        if (entry.open())
            ++view.open;
        switch (groupOf(entry, today)) {
        case Group::Completed:
            ++view.completed;
            completed.append(i);
            break;
        case Group::Overdue:
            overdue.append(i);
            break;
        case Group::Today:
            dueToday.append(i);
            break;
        case Group::Upcoming:
            upcoming.append(i);
            break;
        }
    }
    // The sort is stable, so entries of equal rank keep the merged order, with tasks ahead of
    // activities.
    const auto byPriority = [&entries](QList<int> &rows) {
        std::stable_sort(rows.begin(), rows.end(), [&entries](int a, int b) {
            return priorityRank(entries.at(a).priority) < priorityRank(entries.at(b).priority);
        });
    };
    byPriority(overdue);
    byPriority(dueToday);
    byPriority(upcoming);

    // Action required is one section, overdue entries then today's. Upcoming and completed entries
    // are left out, though they still count in listed.
    if (filter == "action_required"_L1) {
        view.sections.append(Section{u"action_required"_s, overdue + dueToday});
        return view;
    }
    // Any filter other than today, upcoming or completed, including "all", an empty string or an
    // unknown value, lays out every section.
    const bool all = filter != "today"_L1 && filter != "upcoming"_L1 && filter != "completed"_L1;
    // Overdue appears only when it has entries. The other sections are added even when empty, so
    // the model shows their empty line.
    if ((all || filter == "today"_L1) && !overdue.isEmpty())
        view.sections.append(Section{u"overdue"_s, overdue});
    if (all || filter == "today"_L1)
        view.sections.append(Section{u"today"_s, dueToday});
    if (all || filter == "upcoming"_L1)
        view.sections.append(Section{u"upcoming"_s, upcoming});
    if (all || filter == "completed"_L1)
        view.sections.append(Section{u"completed"_s, completed});
    return view;
}

int progressPercent(int completed, int listed)
{
    if (listed <= 0)
        return 0;
    // Rounded to the nearest whole percent, e.g. 1 of 3 gives 33 and 2 of 3 gives 67.
    return int(std::lround(double(completed) * 100.0 / double(listed)));
}

QString text(const QString &key, const QString &language)
{
    return i18n::DictionarySet::builtIn().text(u"tasks"_s, key, language);
}

DueBadge dueBadge(const QString &dueDate, QDate today, const QString &language)
{
    if (dueDate.isEmpty())
        return {};
    const QStringView day = dayOf(dueDate);
    const QString todayKey = dayKey(today);
    // Same text comparison as groupOf, so the badge and the group agree on overdue and today.
    const int order = day.compare(todayKey);
    if (order < 0)
        return {text(u"due.overdue"_s, language), true};
    if (order == 0)
        return {text(u"due.today"_s, language), false};
    // Tomorrow is recognised by comparing with the key of today plus one day, which also handles
    // month and year ends.
    if (day == dayKey(today.addDays(1)))
        return {text(u"due.tomorrow"_s, language), false};
    const QDate date = QDate::fromString(day.toString(), u"yyyy-MM-dd"_s);
    // A day that does not parse, such as free text, is shown as its first ten characters.
    if (!date.isValid())
        return {day.toString(), false};
    // A language is used only when resolveLanguage answers it unchanged; otherwise English. A
    // resolved language without a pattern here falls back to "MMM d".
    const QString code = i18n::resolveLanguage(language) == language ? language : u"en"_s;
    static const QHash<QString, QString> patterns{{u"da"_s, u"d. MMM"_s}, {u"no"_s, u"d. MMM"_s},
                                                  {u"sv"_s, u"d MMM"_s},   {u"de"_s, u"d. MMM"_s},
                                                  {u"en"_s, u"MMM d"_s}};
    return {i18n::formatDate(date, code, patterns.value(code, u"MMM d"_s)), false};
}

QString fullDueDate(const QString &dueDate, const QString &language)
{
    const QDate date = QDate::fromString(dayOf(dueDate).toString(), u"yyyy-MM-dd"_s);
    // Unlike dueBadge, an unparsable date comes back as the whole original string, and an empty
    // one comes back empty.
    if (!date.isValid())
        return dueDate;
    const QString code = i18n::resolveLanguage(language) == language ? language : u"en"_s;
    static const QHash<QString, QString> patterns{{u"da"_s, u"ddd d. MMM"_s}, {u"no"_s, u"ddd d. MMM"_s},
                                                  {u"sv"_s, u"ddd d MMM"_s},   {u"de"_s, u"ddd, d. MMM"_s},
                                                  {u"en"_s, u"ddd, MMM d"_s}};
    return i18n::formatDate(date, code, patterns.value(code, u"ddd, MMM d"_s));
}

QString priorityLabel(const QString &priority, const QString &language)
{
    // Only urgent, high, medium and low have labels; any other value gives no badge.
    if (priorityRank(priority) > 3)
        return {};
    return text(u"priority."_s + priority, language);
}

QString sourceLabel(const TaskEntry &entry, const QString &fallback)
{
    if (entry.sourceEmailSubject.isEmpty())
        return fallback;
    if (entry.sourceEmailFrom.isEmpty())
        return entry.sourceEmailSubject;
    return entry.sourceEmailFrom + u": "_s + entry.sourceEmailSubject;
}

bool isCompleteDate(const QString &text)
{
    static const QRegularExpression shape(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    // The expression checks the shape, and fromString rejects impossible days such as month 13 or
    // the thirtieth of February.
    return shape.match(text).hasMatch() && QDate::fromString(text, u"yyyy-MM-dd"_s).isValid();
}

QJsonObject createBody(const QString &text, const QString &dueDate, const QString &priority, const QString &category)
{
    // Only the text and the category are trimmed. The due date is passed on as given, so callers
    // can check it with isCompleteDate first.
    QJsonObject body{{u"description"_s, text.trimmed()},
                     {u"priority"_s, priority.isEmpty() ? u"medium"_s : priority}};
    if (!dueDate.isEmpty())
        body.insert(u"due_date"_s, dueDate);
    const QString trimmedCategory = category.trimmed();
    if (!trimmedCategory.isEmpty())
        body.insert(u"category"_s, trimmedCategory);
    return body;
}

// ---- Task extraction rules ---------------------------------------------------------------

QStringList splitKeywords(const QString &text)
{
    QStringList out;
    // E.g. "a, ,b," gives ["a", "b"].
    for (const QString &part : text.split(u',')) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

QJsonObject ruleConfig(const RuleForm &form)
{
    if (form.type == "keyword"_L1)
        return {{u"keywords"_s, QJsonArray::fromStringList(splitKeywords(form.keywords))}};
    if (form.type == "category"_L1)
        return {{u"category"_s, form.category}};
    if (form.type == "subject_pattern"_L1)
        return {{u"pattern"_s, form.pattern}};
    // Every type other than keyword, category and subject_pattern, the default "sender" included,
    // sends its condition.
    return {{u"condition"_s, form.condition.trimmed()}};
}

QJsonObject ruleBody(const RuleForm &form)
{
    const QString tag = form.autoTag.trimmed();
    // An empty priority override or auto tag is sent as JSON null rather than an empty string.
    return {{u"rule_name"_s, form.name.trimmed()},
            {u"rule_type"_s, form.type},
            {u"rule_config"_s, ruleConfig(form)},
            {u"priority_override"_s, form.priorityOverride.isEmpty() ? QJsonValue() : QJsonValue(form.priorityOverride)},
            {u"auto_tag"_s, tag.isEmpty() ? QJsonValue() : QJsonValue(tag)},
            {u"enabled"_s, form.enabled}};
}

RuleForm formFromRule(const QJsonObject &rule)
{
    RuleForm form;
    const QJsonObject config = rule.value("rule_config"_L1).toObject();
    form.name = rule.value("rule_name"_L1).toString();
    // A missing type reads as "sender", and a missing "enabled" as true, matching RuleForm's
    // defaults.
    form.type = rule.value("rule_type"_L1).toString(u"sender"_s);
    form.condition = config.value("condition"_L1).toString();
    QStringList keywords;
    for (const QJsonValue &keyword : config.value("keywords"_L1).toArray())
        keywords.append(keyword.toString());
    // Joined with ", " so that splitKeywords gives back the same list.
    form.keywords = keywords.join(u", "_s);
    form.category = config.value("category"_L1).toString();
    form.pattern = config.value("pattern"_L1).toString();
    form.priorityOverride = rule.value("priority_override"_L1).toString();
    form.autoTag = rule.value("auto_tag"_L1).toString();
    form.enabled = rule.value("enabled"_L1).toBool(true);
    return form;
}

QString missingField(const RuleForm &form)
{
    if (form.name.trimmed().isEmpty())
        return u"name"_s;
    if (form.type == "keyword"_L1)
        return splitKeywords(form.keywords).isEmpty() ? u"keywords"_s : QString();
    if (form.type == "category"_L1)
        return form.category.isEmpty() ? u"category"_s : QString();
    if (form.type == "subject_pattern"_L1)
        return form.pattern.isEmpty() ? u"pattern"_s : QString();
    // Category and pattern are checked untrimmed, but the condition is trimmed, so a condition of
    // spaces alone still counts as missing.
    return form.condition.trimmed().isEmpty() ? u"condition"_s : QString();
}

QString patternProblem(const QString &pattern, const QString &language)
{
    // Length is checked before compiling, so an overlong pattern is never compiled. The {max} and
    // {error} placeholders in the dictionary texts are filled here.
    if (pattern.size() > MaxPatternLength)
        return text(u"rules.patternTooLong"_s, language).replace(u"{max}"_s, QString::number(MaxPatternLength));
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return text(u"rules.patternInvalid"_s, language).replace(u"{error}"_s, expression.errorString());
    return {};
}

const QStringList &ruleCategories()
{
    static const QStringList values{u"follow-up"_s, u"reply"_s,   u"schedule"_s, u"review"_s,  u"approve"_s,
                                    u"meeting"_s,   u"payment"_s, u"document"_s, u"support"_s, u"other"_s};
    return values;
}

QString ruleCategoryLabel(const QString &value)
{
    if (value == "follow-up"_L1)
        return u"Follow-up"_s;
    // Known categories get a capital first letter, e.g. "payment" becomes "Payment"; unknown
    // values are returned as given.
    if (value.isEmpty() || !ruleCategories().contains(value))
        return value;
    return value.left(1).toUpper() + value.mid(1);
}

QString ruleDescription(const QJsonObject &rule, const QString &language)
{
    const QString type = rule.value("rule_type"_L1).toString();
    const QJsonObject config = rule.value("rule_config"_L1).toObject();
    // The subject pattern line uses a fixed English prefix rather than a dictionary label.
    if (type == "subject_pattern"_L1)
        return u"Pattern: "_s + config.value("pattern"_L1).toString();
    const QString label = text(u"rules.type."_s + type, language);
    if (type == "keyword"_L1) {
        QStringList keywords;
        for (const QJsonValue &keyword : config.value("keywords"_L1).toArray())
            keywords.append(keyword.toString());
        return label + u": "_s + keywords.join(u", "_s);
    }
    if (type == "category"_L1)
        return label + u": "_s + config.value("category"_L1).toString();
    // The condition is shown in double quotes; every type not handled above lands here.
    return label + u": \""_s + config.value("condition"_L1).toString() + u'"';
}

} // namespace velko::tasks
