/*
 * Declares the review dialog's service calls, its list model and its controller; the controller
 * owns the model and hands QML a pointer to it through a constant property. Its properties change
 * through three signals: openChanged for whether the dialog is open and for its kind, stateChanged
 * for loading, busy, error and total, and selectionChanged for the counts. allSelected compares
 * the selected count with the selectable count. ignoreDeselected starts ignoreAsync and discards
 * its result.
 */
#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

#include <functional>

#include "apiresult.h"

namespace velko {

class LanguageManager;
class SyncStatusManager;

// The service calls of the review, held as function objects so the controller can be built with
// any implementation; each call returns a task that yields an ApiResult.
struct SyncReviewApi
{
    // Lists what one synchronisation found of one kind; includeIgnored asks for the entries
    // already ignored as well.
    std::function<QCoro::Task<ApiResult>(QString historyId, QString kind, bool includeIgnored)> getSyncEntities;
    // Ignores the given ids of one kind; the history id goes as a JSON value, not as text.
    std::function<QCoro::Task<ApiResult>(QString kind, QJsonArray ids, QJsonValue historyId)> ignoreSyncEntities;
};

// The entries one synchronisation found of a kind, each with the user's choice.
class SyncEntityModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    // EntityIdRole starts at Qt::UserRole + 1 so no role collides with Qt's built-in roles; each
    // later role counts up by one.
    enum Role { EntityIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, SelectedRole, IgnoredRole };

    // One row of the model; the id stays a QJsonValue, so an id sent as text and one sent as a
    // number both pass through unchanged.
    struct Entity
    {
        QJsonValue id;
        QString title;
        QString subtitle;
        bool selected = true;
        bool ignored = false;
    };

    using QAbstractListModel::QAbstractListModel;
    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<Entity> &entities() const { return m_entities; }
    void replace(QList<Entity> entities);
    void setSelected(int row, bool selected);

private:
    QList<Entity> m_entities;
};

// The review dialog of the summary card: what a synchronisation found of one kind
// ("customers", "deals" or "tasks"); every entry not yet ignored starts selected, and the
// ones the user deselects are ignored from then on.
class SyncReviewController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velko::SyncEntityModel *entities READ entities CONSTANT)
    Q_PROPERTY(QString kind READ kind NOTIFY openChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(int selectableCount READ selectableCount NOTIFY selectionChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)
    Q_PROPERTY(int total READ total NOTIFY stateChanged)

public:
    // The status and language managers are held through QPointer, so they read as null once they
    // are destroyed.
    SyncReviewController(SyncReviewApi api, SyncStatusManager *status, LanguageManager *language,
                         QObject *parent = nullptr);
    ~SyncReviewController() override;

    [[nodiscard]] SyncEntityModel *entities() { return &m_model; }
    [[nodiscard]] QString kind() const { return m_kind; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] int selectedCount() const;
    [[nodiscard]] int selectableCount() const;
    // When nothing is selectable, 0 == 0 makes this true; with 3 of 5 selectable rows selected it
    // is false.
    [[nodiscard]] bool allSelected() const { return selectedCount() == selectableCount(); }
    [[nodiscard]] int total() const { return m_total; }

    // The ids that ignoring would send: neither selected nor ignored already.
    [[nodiscard]] QJsonArray idsToIgnore() const;

    Q_INVOKABLE void openFor(const QString &historyId, const QString &kind);
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggle(int row);
    // "Vælg alle" / "Fravælg alle".
    Q_INVOKABLE void selectAll(bool selected);
    // QCoro::connect ties the task to this object; the empty continuation only keeps the call from
    // being awaited, and its ApiResult-free task has no value to use.
    Q_INVOKABLE void ignoreDeselected() { QCoro::connect(ignoreAsync(), this, [] {}); }

    // Public coroutines, so a caller can co_await loading or ignoring instead of starting them and
    // forgetting them.
    QCoro::Task<> loadAsync();
    QCoro::Task<> ignoreAsync();

Q_SIGNALS:
    void openChanged();
    void stateChanged();
    void selectionChanged();

private:
    SyncReviewApi m_api;
    QPointer<SyncStatusManager> m_status;
    QPointer<LanguageManager> m_language;
    SyncEntityModel m_model;
    QString m_historyId;
    QString m_kind;
    bool m_open = false;
    bool m_loading = false;
    bool m_busy = false;
    QString m_error;
    int m_total = 0;
    quint64 m_generation = 0;
};

} // namespace velko
