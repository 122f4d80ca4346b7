#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <functional>

#include "apiresult.h"
#include "taskrules.h"

namespace velko {

class Api;
class Toasts;

// The task extraction settings: the switch for automatic extraction and the rules that set
// priority and tags of extracted tasks, with the form that creates and edits them.
class TaskExtractionController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool autoExtract READ autoExtract NOTIFY changed)
    Q_PROPERTY(bool savingSwitch READ savingSwitch NOTIFY changed)
    Q_PROPERTY(QVariantList rules READ rules NOTIFY changed)
    Q_PROPERTY(QString bannerError READ bannerError NOTIFY changed)
    Q_PROPERTY(bool formOpen READ formOpen NOTIFY formChanged)
    Q_PROPERTY(QString editingId READ editingId NOTIFY formChanged)
    // name, type, condition, keywords, category, pattern, priorityOverride, autoTag, enabled
    Q_PROPERTY(QVariantMap form READ form NOTIFY formChanged)
    Q_PROPERTY(QString formError READ formError NOTIFY formChanged)
    Q_PROPERTY(bool savingRule READ savingRule NOTIFY formChanged)
    Q_PROPERTY(QString pendingDelete READ pendingDelete NOTIFY deleteAsked)

public:
    struct Deps
    {
        Api *api = nullptr;
        Toasts *toasts = nullptr;
        std::function<QString()> language;
    };
    explicit TaskExtractionController(Deps deps, QObject *parent = nullptr);

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool autoExtract() const { return m_autoExtract; }
    [[nodiscard]] bool savingSwitch() const { return m_savingSwitch; }
    [[nodiscard]] QVariantList rules() const;
    [[nodiscard]] QString bannerError() const { return m_bannerError; }
    [[nodiscard]] bool formOpen() const { return m_formOpen; }
    [[nodiscard]] QString editingId() const { return m_editingId; }
    [[nodiscard]] QVariantMap form() const;
    [[nodiscard]] QString formError() const { return m_formError; }
    [[nodiscard]] bool savingRule() const { return m_savingRule; }
    [[nodiscard]] QString pendingDelete() const { return m_pendingDelete; }
    // The category select's entries: the placeholder first, then the English labels.
    Q_INVOKABLE QStringList categoryChoices(const QString &placeholder) const;
    // The entry of the select that shows value (0, the placeholder, when none).
    Q_INVOKABLE int categoryChoice(const QString &value) const;
    Q_INVOKABLE QString categoryAtChoice(int choice) const;

    Q_INVOKABLE void enter();
    Q_INVOKABLE void toggleAutoExtract();
    // "Opret ny regel" / "Annuller".
    Q_INVOKABLE void toggleForm();
    Q_INVOKABLE void editRule(const QString &id);
    Q_INVOKABLE void setFormField(const QString &name, const QVariant &value);
    Q_INVOKABLE void saveRule();
    // Remembers the rule the confirmation is about; deleteRule acts on it.
    Q_INVOKABLE void askDelete(const QString &id);
    Q_INVOKABLE void deleteRule(const QString &id);
    Q_INVOKABLE void dismissError();

Q_SIGNALS:
    void changed();
    void formChanged();
    void saved();
    void deleteAsked();

private:
    QCoro::Task<> load();
    QCoro::Task<> loadRules();
    QCoro::Task<> runToggle();
    QCoro::Task<> runSave();
    QCoro::Task<> runDelete(QString id);
    void closeForm();
    void fail(const ApiResult &result, const QString &fallback);
    [[nodiscard]] QString text(const QString &key) const;
    [[nodiscard]] QString language() const;

    Deps m_deps;
    bool m_loading = false;
    bool m_autoExtract = false;
    bool m_savingSwitch = false;
    QJsonArray m_rules;
    QString m_bannerError;
    bool m_formOpen = false;
    QString m_editingId;
    QString m_pendingDelete;
    tasks::RuleForm m_form;
    QString m_formError;
    bool m_savingRule = false;
};

} // namespace velko
