#pragma once

#include <QAbstractListModel>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

#include <functional>
#include <optional>

#include "apiresult.h"

class QTimer;

namespace velko {

class ClientEvents;
class LanguageManager;
enum class ReportedErrorForm;

struct ToastAction
{
    QString label;
    std::function<void()> run;
};

// What a caller asks for; the service fills in the id and the defaults.
struct Toast
{
    QString type = QStringLiteral("info"); // "success", "error", "warning" or "info"
    QString title;
    QString message;
    std::optional<ToastAction> action;
    std::optional<int> duration; // ms; unset: 8000 for errors, else 5000; 0 or less stays
    bool dismissible = true;
};

// The toasts on screen, oldest first.
class ToastModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TypeRole,
        TitleRole,
        MessageRole,
        ActionLabelRole,
        HasActionRole,
        DurationRole,
        DismissibleRole,
        ExitingRole, // playing the exit before removal
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    friend class Toasts;
    struct Entry
    {
        QString id;
        Toast toast;
        QJSValue callback; // the action of a toast added from QML
        bool exiting = false;
        QTimer *timer = nullptr; // expiry, then the exit's end
    };

    [[nodiscard]] int indexOf(const QString &id) const;
    void append(Entry entry);
    Entry takeAt(int row);
    void changed(int row, int role);

    QList<Entry> m_entries;
};

// The toast service: short notices in a corner, at most three at a time, each leaving by
// itself after its duration unless it is made to stay.
class Toasts : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velko::ToastModel *toasts READ toasts CONSTANT)

public:
    static constexpr int ErrorDurationMs = 8000;
    static constexpr int DefaultDurationMs = 5000;
    static constexpr int ExitMs = 200;
    static constexpr int MaxShown = 3;

    // `events` receives the retry of a lost connection; `language` (optional, else Danish)
    // chooses the texts of reported errors. Both must outlive the service.
    explicit Toasts(ClientEvents *events, LanguageManager *language = nullptr, QObject *parent = nullptr);
    ~Toasts() override;

    [[nodiscard]] ToastModel *toasts() { return &m_model; }
    [[nodiscard]] const ToastModel &model() const { return m_model; }

    // Each answers the id of the toast shown.
    QString addToast(Toast toast);
    // Takes away every toast of the same type and title first.
    QString replaceToast(Toast toast);
    QString error(const QString &title, const QString &message, ToastAction action);

    // QML: an object with type, title, message, duration, dismissible and an optional
    // action {label, onClick: function}.
    Q_INVOKABLE QString addToast(const QJSValue &toast);
    Q_INVOKABLE QString replaceToast(const QJSValue &toast);
    Q_INVOKABLE QString success(const QString &title, const QString &message = QString());
    Q_INVOKABLE QString error(const QString &title, const QString &message = QString(),
                              const QJSValue &action = QJSValue());
    Q_INVOKABLE QString warning(const QString &title, const QString &message = QString());
    Q_INVOKABLE QString info(const QString &title, const QString &message = QString());

    // Removes at once.
    Q_INVOKABLE void removeToast(const QString &id);
    // The close button: plays the exit, then removes.
    Q_INVOKABLE void dismissToast(const QString &id);
    // The action button: runs the action, then dismisses.
    Q_INVOKABLE void triggerAction(const QString &id);

    // Reports a failed operation: a lost connection (with a retry that asks every screen to
    // reload), an ended session, a server fault, the failure's own text or `fallback`. An
    // aborted request was the caller's own doing and is not reported.
    void handleApiError(const ApiResult &failure, const QString &fallback = QString());
    // The text of a failed operation, as screens hold it.
    Q_INVOKABLE void handleApiError(const QString &errorText, const QString &fallback = QString());
    // A bare text from a screen: only a lost connection is recognised in it.
    Q_INVOKABLE void handlePlainError(const QString &text, const QString &fallback = QString());

Q_SIGNALS:
    void actionTriggered(const QString &id);

private:
    QString show(Toast toast, QJSValue callback);
    void report(const QString &text, ReportedErrorForm form, const QString &fallback, ApiResult::Failure failure);
    [[nodiscard]] static Toast fromJs(const QJSValue &value, QJSValue *callback);
    [[nodiscard]] QString language() const;
    void discard(int row);
    // Every shown toast of the same type and title.
    void discardLike(const Toast &toast);

    QPointer<ClientEvents> m_events;
    QPointer<LanguageManager> m_language;
    ToastModel m_model;
    quint64 m_nextId = 1;
};

} // namespace velko
