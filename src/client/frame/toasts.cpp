/*
 * Keeps the on-screen toasts in a list model and runs their lifetimes. show() fills in the default
 * duration, evicts the oldest beyond the limit, names each toast "toast-N" and gives it a one-shot
 * timer that removes it by id. dismissToast() reuses or creates that timer to hold the row through
 * the exit, and triggerAction() runs the C++ action or the QML callback before dismissing.
 * Failures go through report(), which classifies the text and, when a retry is offered, replaces
 * earlier toasts of the same type and title instead of stacking another.
 */
#include "toasts.h"

#include <QTimer>

#include "apierrornotice.h"
#include "clientevents.h"
#include "i18n/dictionaries.h"
#include "preferences/language.h"

namespace velko {

int ToastModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ToastModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, indexes of another model and rows out of range, so the at() below
    // stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_entries.at(index.row());
    const Toast &toast = entry.toast;
    switch (role) {
    case IdRole:
        return entry.id;
    case TypeRole:
        return toast.type;
    case TitleRole:
        return toast.title;
    case MessageRole:
        return toast.message;
    case ActionLabelRole:
        return toast.action ? toast.action->label : QString();
    case HasActionRole:
        return toast.action.has_value();
    case DurationRole:
        // show() always sets the duration; 0 or less means no expiry timer was started.
        return toast.duration.value_or(0);
    case DismissibleRole:
        return toast.dismissible;
    case ExitingRole:
        return entry.exiting;
    default:
        return {};
    }
}

QHash<int, QByteArray> ToastModel::roleNames() const
{
    return {
        {IdRole, "toastId"},
        {TypeRole, "type"},
        {TitleRole, "title"},
        {MessageRole, "message"},
        {ActionLabelRole, "actionLabel"},
        {HasActionRole, "hasAction"},
        {DurationRole, "duration"},
        {DismissibleRole, "dismissible"},
        {ExitingRole, "exiting"},
    };
}

int ToastModel::indexOf(const QString &id) const
{
    // A linear scan. Ids are unique because m_nextId only grows, so the first match is the only
    // one; -1 means the toast is already gone, which callers treat as nothing to do.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).id == id)
            return row;
    }
    return -1;
}

void ToastModel::append(Entry entry)
{
    const int row = int(m_entries.size());
    // Rows are only ever added at the end, which keeps the list oldest first.
    beginInsertRows({}, row, row);
    m_entries.append(std::move(entry));
    endInsertRows();
    Q_EMIT countChanged();
}

ToastModel::Entry ToastModel::takeAt(int row)
{
    // The row must be valid. The entry, timer included, is handed back for the caller to dispose
    // of.
    beginRemoveRows({}, row, row);
    Entry entry = m_entries.takeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
    return entry;
}

void ToastModel::changed(int row, int role)
{
    const QModelIndex at = index(row);
    // Only the given role is announced, so views refresh just that binding.
    Q_EMIT dataChanged(at, at, {role});
}

Toasts::Toasts(ClientEvents *events, LanguageManager *language, QObject *parent)
    : QObject(parent)
    , m_events(events)
    , m_language(language)
{
}

Toasts::~Toasts() = default;

QString Toasts::language() const
{
    return m_language ? m_language->language() : QStringLiteral("da");
}

QString Toasts::show(Toast toast, QJSValue callback)
{
    // Example: an "error" toast without a duration gets 8000 ms and any other type gets 5000 ms;
    // an explicit 0 or negative value is kept and starts no timer below.
    if (!toast.duration)
        toast.duration = toast.type == QLatin1String("error") ? ErrorDurationMs : DefaultDurationMs;

    // A fourth toast pushes out the oldest: the newest two stay beside the new one.
    while (m_model.m_entries.size() >= MaxShown)
        discard(0);

    ToastModel::Entry entry;
    // A post-increment, so the first toast is "toast-1" and no id repeats within this service.
    entry.id = QStringLiteral("toast-%1").arg(m_nextId++);
    entry.toast = std::move(toast);
    entry.callback = std::move(callback);
    // Copied before the entry is moved into the model, so the lambda and the return value still
    // have it.
    const QString id = entry.id;
    if (*entry.toast.duration > 0) {
        entry.timer = new QTimer(this);
        entry.timer->setSingleShot(true);
        // The lambda captures the id, not the row, because rows shift as older toasts leave.
        connect(entry.timer, &QTimer::timeout, this, [this, id] { removeToast(id); });
        entry.timer->start(*entry.toast.duration);
    }
    m_model.append(std::move(entry));
    return id;
}

void Toasts::discard(int row)
{
    ToastModel::Entry entry = m_model.takeAt(row);
    // This may run inside the timer's own timeout.
    if (entry.timer) {
        entry.timer->stop();
        entry.timer->deleteLater();
    }
}

QString Toasts::addToast(Toast toast)
{
    return show(std::move(toast), {});
}

void Toasts::discardLike(const Toast &toast)
{
    // Walks from the last row down, so taking a row does not shift the rows still to be checked.
    // Example: with matches at rows 0 and 2, row 2 goes first and row 0 is still row 0.
    for (int row = int(m_model.m_entries.size()) - 1; row >= 0; --row) {
        const Toast &shown = m_model.m_entries.at(row).toast;
        if (shown.type == toast.type && shown.title == toast.title)
            discard(row);
    }
}

QString Toasts::replaceToast(Toast toast)
{
    discardLike(toast);
    return show(std::move(toast), {});
}

QString Toasts::error(const QString &title, const QString &message, ToastAction action)
{
    // The duration is left unset, so show() applies the 8000 ms error default.
    Toast toast{QStringLiteral("error"), title, message, std::move(action), std::nullopt, true};
    return addToast(std::move(toast));
}

Toast Toasts::fromJs(const QJSValue &value, QJSValue *callback)
{
    Toast toast;
    const QJSValue type = value.property(QStringLiteral("type"));
    // Each field is taken only when it has the expected JS type; otherwise the Toast default stays
    // (type "info", dismissible true, duration left to show()).
    if (type.isString())
        toast.type = type.toString();
    toast.title = value.property(QStringLiteral("title")).toString();
    const QJSValue message = value.property(QStringLiteral("message"));
    if (message.isString())
        toast.message = message.toString();
    const QJSValue duration = value.property(QStringLiteral("duration"));
    if (duration.isNumber())
        toast.duration = duration.toInt();
    const QJSValue dismissible = value.property(QStringLiteral("dismissible"));
    if (dismissible.isBool())
        toast.dismissible = dismissible.toBool();
    const QJSValue action = value.property(QStringLiteral("action"));
    if (action.isObject()) {
        // The C++ run stays empty; onClick is kept as the entry's callback, and triggerAction()
        // calls it only if it is callable.
        toast.action = ToastAction{action.property(QStringLiteral("label")).toString(), {}};
        *callback = action.property(QStringLiteral("onClick"));
    }
    return toast;
}

QString Toasts::addToast(const QJSValue &toast)
{
    QJSValue callback;
    Toast parsed = fromJs(toast, &callback);
    return show(std::move(parsed), std::move(callback));
}

QString Toasts::replaceToast(const QJSValue &toast)
{
    QJSValue callback;
    Toast parsed = fromJs(toast, &callback);
    // Matching uses the parsed type, so an object without a type also removes the shown "info"
    // toasts that have its title.
    discardLike(parsed);
    return show(std::move(parsed), std::move(callback));
}

QString Toasts::success(const QString &title, const QString &message)
{
    return addToast(Toast{QStringLiteral("success"), title, message, std::nullopt, std::nullopt, true});
}

QString Toasts::error(const QString &title, const QString &message, const QJSValue &action)
{
    Toast toast{QStringLiteral("error"), title, message, std::nullopt, std::nullopt, true};
    QJSValue callback;
    if (action.isObject()) {
        toast.action = ToastAction{action.property(QStringLiteral("label")).toString(), {}};
        callback = action.property(QStringLiteral("onClick"));
    }
    return show(std::move(toast), std::move(callback));
}

QString Toasts::warning(const QString &title, const QString &message)
{
    return addToast(Toast{QStringLiteral("warning"), title, message, std::nullopt, std::nullopt, true});
}

QString Toasts::info(const QString &title, const QString &message)
{
    return addToast(Toast{QStringLiteral("info"), title, message, std::nullopt, std::nullopt, true});
}

void Toasts::removeToast(const QString &id)
{
    const int row = m_model.indexOf(id);
    if (row >= 0)
        discard(row);
}

void Toasts::dismissToast(const QString &id)
{
    const int row = m_model.indexOf(id);
    if (row < 0)
        return;
    ToastModel::Entry &entry = m_model.m_entries[row];
    // A second dismiss during the exit is ignored, so the exit timer is not restarted.
    if (entry.exiting)
        return;
    entry.exiting = true;
    // A toast without expiry had no timer; one is created so the exit still ends in removal.
    if (!entry.timer) {
        entry.timer = new QTimer(this);
        entry.timer->setSingleShot(true);
        connect(entry.timer, &QTimer::timeout, this, [this, id] { removeToast(id); });
    }
    // Restarting an expiry timer replaces its remaining time with the 200 ms exit; its timeout
    // already calls removeToast().
    entry.timer->start(ExitMs);
    m_model.changed(row, ToastModel::ExitingRole);
}

void Toasts::triggerAction(const QString &id)
{
    const int row = m_model.indexOf(id);
    if (row < 0)
        return;
    // The action may add or remove toasts: work on copies, then look the toast up again.
    const std::optional<ToastAction> action = m_model.m_entries.at(row).toast.action;
    QJSValue callback = m_model.m_entries.at(row).callback;
    QPointer<Toasts> self(this);
    // A C++ run takes precedence; the QML callback is used only when there is no run.
    if (action && action->run)
        action->run();
    else if (callback.isCallable())
        callback.call();
    // Stops here if the action destroyed this service.
    if (!self)
        return;
    Q_EMIT actionTriggered(id);
    // When the action already removed this toast, dismissToast() finds no row and returns.
    dismissToast(id);
}

void Toasts::handleApiError(const ApiResult &failure, const QString &fallback)
{
    // Aborted requests return before any classification.
    if (failure.failure == ApiResult::Failure::Aborted)
        return;
    report(failure.error, ReportedErrorForm::ErrorObject, fallback, failure.failure);
}

void Toasts::handleApiError(const QString &errorText, const QString &fallback)
{
    // A text from a screen carries no failure kind, so the classification rests on the text alone.
    report(errorText, ReportedErrorForm::ErrorObject, fallback, ApiResult::Failure::None);
}

void Toasts::handlePlainError(const QString &text, const QString &fallback)
{
    report(text, ReportedErrorForm::PlainText, fallback, ApiResult::Failure::None);
}

void Toasts::report(const QString &text, ReportedErrorForm form, const QString &fallback, ApiResult::Failure failure)
{
    const QString lang = language();
    const ApiErrorNotice notice = classifyApiError(text, form, fallback, failure, lang);
    Toast toast{QStringLiteral("error"), notice.title, notice.text, std::nullopt, std::nullopt, true};
    // Without a retry the toast simply stacks. With one, replaceToast() removes earlier toasts of
    // the same type and title, so repeated connection failures show a single toast.
    if (!notice.offersRetry) {
        addToast(std::move(toast));
        return;
    }
    // Captured as a QPointer, so a retry clicked after the event hub is gone does nothing.
    QPointer<ClientEvents> events = m_events;
    toast.action = ToastAction{i18n::text(QStringLiteral("errors"), QStringLiteral("retry"), lang), [events] {
                                   if (events)
                                       events->dispatchGlobalRefresh(QStringLiteral("network-error-retry"));
                               }};
    replaceToast(std::move(toast));
}

} // namespace velko
