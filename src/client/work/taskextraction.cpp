/*
 * Drives the task extraction settings screen: a switch for automatic extraction, the list of rules
 * from the service, and one form used both to create and to edit a rule. Each service call runs as
 * a detached coroutine that sets a busy flag, awaits the Api and, if the object still exists,
 * updates state and emits changed or formChanged. Service errors go to bannerError through fail,
 * while problems found before sending go to formError. After each successful save or delete, the
 * rule list is fetched again rather than edited in place.
 */
#include "taskextraction.h"

#include <QJsonArray>

#include "api.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

namespace {

// Rule ids may be numbers or strings. Both become strings so they compare with ids passed from
// QML; for example, 7 becomes "7".
QString idOf(const QJsonObject &rule)
{
    const QJsonValue id = rule.value("id"_L1);
    return id.isString() ? id.toString() : QString::number(id.toInteger());
}

} // namespace

TaskExtractionController::TaskExtractionController(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

QString TaskExtractionController::language() const
{
    return m_deps.language ? m_deps.language() : u"da"_s;
}

QString TaskExtractionController::text(const QString &key) const
{
    return tasks::text(key, language());
}

QVariantList TaskExtractionController::rules() const
{
    // Unknown rule types get the "sliders" icon.
    static const QHash<QString, QString> icons{{u"sender"_s, u"envelope"_s},
                                               {u"keyword"_s, u"tag"_s},
                                               {u"category"_s, u"folder"_s},
                                               {u"subject_pattern"_s, u"funnel"_s}};
    QVariantList out;
    const QString lang = language();
    for (const QJsonValue &value : m_rules) {
        const QJsonObject rule = value.toObject();
        const QString type = rule.value("rule_type"_L1).toString();
        const QString priority = rule.value("priority_override"_L1).toString();
        const QString tag = rule.value("auto_tag"_L1).toString();
        // A rule without "enabled" counts as enabled. A non-empty auto_tag gets a leading "#", and
        // an empty priority gets no label.
        out.append(QVariantMap{{u"id"_s, idOf(rule)},
                               {u"name"_s, rule.value("rule_name"_L1).toString()},
                               {u"type"_s, type},
                               {u"typeLabel"_s, text(u"rules.type."_s + type)},
                               {u"icon"_s, icons.value(type, u"sliders"_s)},
                               {u"enabled"_s, rule.value("enabled"_L1).toBool(true)},
                               {u"description"_s, tasks::ruleDescription(rule, lang)},
                               {u"priority"_s, priority},
                               {u"priorityLabel"_s, priority.isEmpty() ? QString() : tasks::priorityLabel(priority, lang)},
                               {u"tag"_s, tag.isEmpty() ? QString() : u"#"_s + tag}});
    }
    return out;
}

QVariantMap TaskExtractionController::form() const
{
    return {{u"name"_s, m_form.name},
            {u"type"_s, m_form.type},
            {u"condition"_s, m_form.condition},
            {u"keywords"_s, m_form.keywords},
            {u"category"_s, m_form.category},
            {u"pattern"_s, m_form.pattern},
            {u"priorityOverride"_s, m_form.priorityOverride},
            {u"autoTag"_s, m_form.autoTag},
            {u"enabled"_s, m_form.enabled}};
}

QStringList TaskExtractionController::categoryChoices(const QString &placeholder) const
{
    // The placeholder sits at index 0, so each category's index here is its position in
    // tasks::ruleCategories plus one.
    QStringList out{placeholder};
    for (const QString &value : tasks::ruleCategories())
        out.append(tasks::ruleCategoryLabel(value));
    return out;
}

int TaskExtractionController::categoryChoice(const QString &value) const
{
    // An unknown value makes indexOf return -1, so the result is 0, the placeholder. The second
    // category gives 2.
    return int(tasks::ruleCategories().indexOf(value)) + 1;
}

QString TaskExtractionController::categoryAtChoice(int choice) const
{
    const QStringList values = tasks::ruleCategories();
    // Inverse of categoryChoice: 0 or any number beyond the list gives an empty category.
    return choice >= 1 && choice <= values.size() ? values.at(choice - 1) : QString();
}

void TaskExtractionController::askDelete(const QString &id)
{
    // The id is only remembered and announced; nothing is deleted until deleteRule is called.
    m_pendingDelete = id;
    Q_EMIT deleteAsked();
}

void TaskExtractionController::enter()
{
    // Entering the screen always starts with a closed, empty form and no banner before reloading.
    closeForm();
    m_bannerError.clear();
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<> TaskExtractionController::load()
{
    const QPointer<TaskExtractionController> self(this);
    m_loading = true;
    Q_EMIT changed();
    const ApiResult settings = co_await m_deps.api->getTaskExtractionSettings();
    if (!self)
        co_return;
    // A failed settings request shows the switch as off and sets the banner, but the rules are
    // still loaded.
    m_autoExtract = settings.ok && settings.data.toObject().value("auto_extract_tasks"_L1).toBool();
    if (!settings.ok)
        fail(settings, text(u"rules.error.load"_s));
    // loading stays true until both requests have answered.
    co_await loadRules();
    if (!self)
        co_return;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> TaskExtractionController::loadRules()
{
    const QPointer<TaskExtractionController> self(this);
    const ApiResult result = co_await m_deps.api->getTaskExtractionRules();
    if (!self)
        co_return;
    // A failed list counts as none.
    m_rules = result.ok ? (result.data.isArray() ? result.data.toArray() : result.data.toObject().value("rules"_L1).toArray())
                        : QJsonArray();
    Q_EMIT changed();
}

void TaskExtractionController::toggleAutoExtract()
{
    // Ignored while a switch save runs or the screen is loading, so the value flipped in runToggle
    // is a settled one.
    if (m_savingSwitch || m_loading)
        return;
    QCoro::connect(runToggle(), this, [] {});
}

QCoro::Task<> TaskExtractionController::runToggle()
{
    const QPointer<TaskExtractionController> self(this);
    // next is computed from the value before the request and stored only on success, so a refused
    // change leaves the switch as it was.
    const bool next = !m_autoExtract;
    m_savingSwitch = true;
    Q_EMIT changed();
    QJsonObject body;
    body.insert(u"auto_extract_tasks"_s, next);
    const ApiResult result = co_await m_deps.api->updateTaskExtractionSettings(body);
    if (!self)
        co_return;
    m_savingSwitch = false;
    if (result.ok) {
        m_autoExtract = next;
        if (m_deps.toasts)
            m_deps.toasts->success(text(u"rules.saved"_s));
    } else {
        fail(result, text(u"rules.error.setting"_s));
    }
    Q_EMIT changed();
}

void TaskExtractionController::closeForm()
{
    m_formOpen = false;
    m_editingId.clear();
    m_form = tasks::RuleForm();
    m_formError.clear();
    Q_EMIT formChanged();
}

void TaskExtractionController::toggleForm()
{
    // Opening goes through closeForm first, so the form always opens blank and not in edit mode,
    // even after an edit was abandoned.
    if (m_formOpen) {
        closeForm();
        return;
    }
    closeForm();
    m_formOpen = true;
    Q_EMIT formChanged();
}

void TaskExtractionController::editRule(const QString &id)
{
    // An id that is not among the loaded rules leaves the form as it is.
    for (const QJsonValue &value : std::as_const(m_rules)) {
        const QJsonObject rule = value.toObject();
        if (idOf(rule) != id)
            continue;
        m_form = tasks::formFromRule(rule);
        m_editingId = id;
        m_formOpen = true;
        m_formError.clear();
        Q_EMIT formChanged();
        return;
    }
}

void TaskExtractionController::setFormField(const QString &name, const QVariant &value)
{
    if (name == "name"_L1)
        m_form.name = value.toString();
    else if (name == "type"_L1)
        m_form.type = value.toString();
    else if (name == "condition"_L1)
        m_form.condition = value.toString();
    else if (name == "keywords"_L1)
        m_form.keywords = value.toString();
    else if (name == "category"_L1)
        m_form.category = value.toString();
    else if (name == "pattern"_L1)
        m_form.pattern = value.toString();
    else if (name == "priorityOverride"_L1)
        m_form.priorityOverride = value.toString();
    else if (name == "autoTag"_L1)
        m_form.autoTag = value.toString();
    else if (name == "enabled"_L1)
        m_form.enabled = value.toBool();
    else
        return;
    m_formError.clear();
    Q_EMIT formChanged();
}

void TaskExtractionController::saveRule()
{
    // A save that is already running makes further calls do nothing.
    if (m_savingRule)
        return;
    // Required fields are checked before the pattern, and only the generic required text is shown,
    // not which field is missing.
    const QString missing = tasks::missingField(m_form);
    if (!missing.isEmpty()) {
        m_formError = text(u"rules.required"_s);
        Q_EMIT formChanged();
        return;
    }
    // A pattern the service could not use is refused here, with the reason.
    if (m_form.type == "subject_pattern"_L1) {
        // This assignment also clears an earlier error when the pattern is acceptable.
        m_formError = tasks::patternProblem(m_form.pattern, language());
        if (!m_formError.isEmpty()) {
            Q_EMIT formChanged();
            return;
        }
    }
    QCoro::connect(runSave(), this, [] {});
}

QCoro::Task<> TaskExtractionController::runSave()
{
    const QPointer<TaskExtractionController> self(this);
    m_savingRule = true;
    Q_EMIT formChanged();
    const QJsonObject body = tasks::ruleBody(m_form);
    // An empty m_editingId means a new rule; otherwise the rule being edited is updated. The
    // choice is made before awaiting, so closing the form meanwhile does not change it.
    auto request = m_editingId.isEmpty() ? m_deps.api->createTaskExtractionRule(body)
                                         : m_deps.api->updateTaskExtractionRule(m_editingId, body);
    const ApiResult result = co_await std::move(request);
    if (!self)
        co_return;
    m_savingRule = false;
    // On failure the form stays open with its values, and the reason goes to the banner.
    if (!result.ok) {
        Q_EMIT formChanged();
        fail(result, text(u"rules.error.save"_s));
        co_return;
    }
    // The form closes before the list reloads; the toast and the saved signal come only after the
    // reload has answered.
    closeForm();
    co_await loadRules();
    if (!self)
        co_return;
    if (m_deps.toasts)
        m_deps.toasts->success(text(u"rules.saved"_s));
    Q_EMIT saved();
}

void TaskExtractionController::deleteRule(const QString &id)
{
    QCoro::connect(runDelete(id), this, [] {});
}

QCoro::Task<> TaskExtractionController::runDelete(QString id)
{
    const QPointer<TaskExtractionController> self(this);
    const ApiResult result = co_await m_deps.api->deleteTaskExtractionRule(id);
    if (!self)
        co_return;
    if (!result.ok) {
        fail(result, text(u"rules.error.delete"_s));
        co_return;
    }
    // Deleting the rule being edited also closes the form, so it does not stay open for a deleted
    // rule.
    if (m_editingId == id)
        closeForm();
    co_await loadRules();
}

void TaskExtractionController::fail(const ApiResult &result, const QString &fallback)
{
    // The service's own error text wins; the fallback is used only when that text is empty.
    m_bannerError = result.error.isEmpty() ? fallback : result.error;
    Q_EMIT changed();
}

void TaskExtractionController::dismissError()
{
    if (m_bannerError.isEmpty())
        return;
    m_bannerError.clear();
    Q_EMIT changed();
}

} // namespace velko
