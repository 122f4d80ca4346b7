#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <functional>
#include <optional>

#include "api.h"
#include "inboxedits.h"
#include "inboxfilters.h"
#include "inboxlist.h"
#include "inboxmodel.h"
#include "inboxsearch.h"
#include "inboxsources.h"
#include "inboxthreads.h"
#include "listemail.h"

namespace velko {

class ClientEvents;
class Router;
class Toasts;

// What the inbox works with, built by the composition root (or a test).
struct InboxDeps
{
    Api *api = nullptr;
    Toasts *toasts = nullptr;
    Router *router = nullptr;
    ClientEvents *events = nullptr;
    std::function<QString()> language;   // the interface language
    std::function<QDateTime()> now;      // the clock
};

// The inbox screen as QML sees it. It composes the parts that each change for one reason:
//   InboxList     paging, the silent refresh and stale answers
//   InboxSearch   the search box, the AI and mailbox searches
//   InboxFilters  labels, tags, sorting, folder and mailbox chosen
//   InboxSources  labels, folders and mailboxes offered; the connection state
//   InboxThreads  open threads and their fetched members
//   InboxEdits    optimistic archive and delete, read marks, the pane's changes
// and keeps what ties them together: the rows (an InboxModel changed by differences only,
// built by buildInboxRows), the selection, the keyboard cursor and the route's mail.
class InboxController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velko::InboxModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY busyChanged)
    Q_PROPERTY(bool loadingMore READ isLoadingMore NOTIFY busyChanged)
    Q_PROPERTY(bool searching READ isSearching NOTIFY busyChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY listChanged)
    Q_PROPERTY(bool autoPaging READ autoPaging NOTIFY listChanged)
    Q_PROPERTY(int emailCount READ emailCount NOTIFY listChanged)
    Q_PROPERTY(QString error READ error NOTIFY listChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY listChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY listChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(int cursor READ cursor NOTIFY cursorChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
    Q_PROPERTY(QString searchMode READ searchMode NOTIFY searchChanged)
    Q_PROPERTY(QString searchBanner READ searchBanner NOTIFY searchChanged)
    Q_PROPERTY(QVariantList searchEntries READ searchEntries NOTIFY searchEntriesChanged)
    Q_PROPERTY(QStringList recentSearches READ recentSearches NOTIFY searchChanged)
    Q_PROPERTY(QVariantList folders READ folders NOTIFY foldersChanged)
    Q_PROPERTY(QVariantList mailboxes READ mailboxes NOTIFY foldersChanged)
    Q_PROPERTY(bool foldersLoading READ foldersLoading NOTIFY foldersChanged)
    Q_PROPERTY(QString folderId READ folderId NOTIFY filtersChanged)
    Q_PROPERTY(QString mailbox READ mailbox NOTIFY filtersChanged)
    Q_PROPERTY(QStringList excludeLabels READ excludeLabels NOTIFY filtersChanged)
    Q_PROPERTY(QStringList includeTags READ includeTags NOTIFY filtersChanged)
    Q_PROPERTY(QString sortBy READ sortBy WRITE setSortBy NOTIFY filtersChanged)
    Q_PROPERTY(QString sortOrder READ sortOrder WRITE setSortOrder NOTIFY filtersChanged)
    Q_PROPERTY(bool unreadFirst READ unreadFirst WRITE setUnreadFirst NOTIFY filtersChanged)
    Q_PROPERTY(bool hasDraftOnly READ hasDraftOnly WRITE setHasDraftOnly NOTIFY filtersChanged)
    Q_PROPERTY(QString ownership READ ownership WRITE setOwnership NOTIFY filtersChanged)
    Q_PROPERTY(int filterCount READ filterCount NOTIFY filtersChanged)
    Q_PROPERTY(bool allIrrelevantHidden READ allIrrelevantHidden NOTIFY filtersChanged)
    Q_PROPERTY(QVariantList labels READ labels NOTIFY labelsChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY labelsChanged)
    Q_PROPERTY(QString connection READ connection NOTIFY connectionChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY connectionChanged)
    Q_PROPERTY(bool waitingView READ waitingView NOTIFY filtersChanged)
    Q_PROPERTY(bool panelOpen READ panelOpen WRITE setPanelOpen NOTIFY panelOpenChanged)

public:
    static constexpr int PageSize = InboxList::PageSize;
    static constexpr int AutoPagingLimit = 300;
    static constexpr int PollIntervalMs = 300000;
    static constexpr int ConnectionIntervalMs = 60000;
    static constexpr int SuggestDelayMs = InboxSearch::SuggestDelayMs;

    explicit InboxController(InboxDeps deps, QObject *parent = nullptr);
    ~InboxController() override;

    [[nodiscard]] InboxModel *rows() { return &m_model; }
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] bool isLoading() const { return m_list.loading(); }
    [[nodiscard]] bool isLoadingMore() const { return m_list.loadingMore(); }
    [[nodiscard]] bool isSearching() const { return m_search.searching(); }
    [[nodiscard]] bool hasMore() const { return m_list.hasMore(); }
    [[nodiscard]] bool autoPaging() const { return m_list.emails().size() < AutoPagingLimit; }
    [[nodiscard]] int emailCount() const { return int(m_list.emails().size()); }
    [[nodiscard]] QString error() const { return m_list.error(); }
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptyHint() const;
    [[nodiscard]] QString selectedId() const { return m_selected ? m_selected->id : QString(); }
    [[nodiscard]] const std::optional<mail::ListEmail> &selected() const { return m_selected; }
    [[nodiscard]] int cursor() const { return m_model.currentRow(); }
    [[nodiscard]] QString searchText() const { return m_search.text(); }
    void setSearchText(const QString &text);
    [[nodiscard]] QString searchMode() const { return m_search.mode(); }
    [[nodiscard]] QString searchBanner() const { return m_search.banner(); }
    [[nodiscard]] QVariantList searchEntries() const { return m_search.entries(); }
    [[nodiscard]] QStringList recentSearches() const { return m_search.recent(); }
    [[nodiscard]] QVariantList folders() const { return m_sources.folders(); }
    [[nodiscard]] QVariantList mailboxes() const { return m_sources.mailboxes(); }
    [[nodiscard]] bool foldersLoading() const { return m_sources.foldersLoading(); }
    [[nodiscard]] QString folderId() const { return m_filters.folderId(); }
    [[nodiscard]] QString mailbox() const { return m_filters.mailbox(); }
    [[nodiscard]] QStringList excludeLabels() const { return m_filters.excludeLabels(); }
    [[nodiscard]] QStringList includeTags() const { return m_filters.includeTags(); }
    [[nodiscard]] QString sortBy() const { return m_filters.sortBy(); }
    void setSortBy(const QString &value) { m_filters.setSortBy(value); }
    [[nodiscard]] QString sortOrder() const { return m_filters.sortOrder(); }
    void setSortOrder(const QString &value) { m_filters.setSortOrder(value); }
    [[nodiscard]] bool unreadFirst() const { return m_filters.unreadFirst(); }
    void setUnreadFirst(bool value) { m_filters.setUnreadFirst(value); }
    [[nodiscard]] bool hasDraftOnly() const { return m_filters.hasDraftOnly(); }
    void setHasDraftOnly(bool value) { m_filters.setHasDraftOnly(value); }
    [[nodiscard]] QString ownership() const { return m_filters.ownership(); }
    void setOwnership(const QString &value) { m_filters.setOwnership(value); }
    [[nodiscard]] int filterCount() const { return m_filters.filterCount(); }
    [[nodiscard]] bool allIrrelevantHidden() const { return m_filters.allIrrelevantHidden(); }
    [[nodiscard]] QVariantList labels() const { return m_sources.labels(); }
    [[nodiscard]] QStringList tags() const { return m_sources.tags(); }
    [[nodiscard]] QString connection() const { return m_sources.connection(); }
    [[nodiscard]] bool syncing() const { return m_sources.syncing(); }
    [[nodiscard]] bool waitingView() const;
    [[nodiscard]] bool panelOpen() const { return m_panelOpen; }
    void setPanelOpen(bool open);
    [[nodiscard]] const QList<mail::ListEmail> &emails() const { return m_list.emails(); }

    // The screen opens: default settings, the side lists, the first load and the timers.
    Q_INVOKABLE void enter();
    // The screen closes: timers stop, answers still out are dropped.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void poll();
    Q_INVOKABLE void toggleThread(const QString &threadId);

    // A click on a row: the cursor moves there, the row's mail opens.
    Q_INVOKABLE void activateRow(int row);
    Q_INVOKABLE void moveCursor(int delta);
    Q_INVOKABLE void openCursor();
    Q_INVOKABLE void archive(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void archiveSelected();
    // D, Delete and Backspace: never while a reply or forward panel is open.
    Q_INVOKABLE void deleteSelected();
    // Escape: the innermost open thing only. Answers whether anything was closed.
    Q_INVOKABLE bool escape();
    Q_INVOKABLE void clearSelection();

    Q_INVOKABLE void aiSearch(const QString &text);
    Q_INVOKABLE void mailboxSearch(const QString &text);
    Q_INVOKABLE void leaveSearch();
    // Enter in the search box: the highlighted drop-down entry, else the AI search.
    Q_INVOKABLE void runSearchEntry(int index, bool shift);

    Q_INVOKABLE void chooseFolder(const QString &id);
    Q_INVOKABLE void chooseMailbox(const QString &address);
    Q_INVOKABLE void setLabelHidden(const QString &label, bool hidden) { m_filters.setLabelHidden(label, hidden); }
    Q_INVOKABLE void setAllIrrelevantHidden(bool hidden) { m_filters.setAllIrrelevantHidden(hidden); }
    Q_INVOKABLE void toggleTag(const QString &tag) { m_filters.toggleTag(tag); }
    Q_INVOKABLE void resetFilters() { m_filters.reset(); }
    Q_INVOKABLE void closeWaitingView();

    // The route's ":id".
    Q_INVOKABLE void openRouteId(const QString &id);

    Q_INVOKABLE void markRead(const QString &id) { setRead(id); }

    // From the reading pane: a mail completed or changed.
    void updateEmail(const mail::ListEmail &email);
    void setRead(const QString &id);
    void setMeetingStatus(const QString &id, const QString &status);
    [[nodiscard]] std::optional<mail::ListEmail> findEmail(const QString &id) const { return m_edits.find(id); }

    static QStringList irrelevantLabels() { return InboxFilters::irrelevantLabels(); }

Q_SIGNALS:
    void activeChanged();
    void busyChanged();
    void listChanged();
    void selectionChanged();
    void cursorChanged();
    void searchChanged();
    void searchEntriesChanged();
    void foldersChanged();
    void filtersChanged();
    void labelsChanged();
    void connectionChanged();
    void panelOpenChanged();
    // The selection shows a list mail in the pane without asking for its details.
    void emailShown(const velko::mail::ListEmail &email);
    // A mail opens: the pane asks for its details and its conversation.
    void emailOpened(const velko::mail::ListEmail &email, bool byIdOnly);
    void selectionCleared();
    // Escape or a click on a row closes the reply or forward panel.
    void panelCloseRequested();
    // The cursor moved by keys: the view scrolls its row into view.
    void cursorMovedByKeys(int row);

private:
    QCoro::Task<> fullLoad();
    QCoro::Task<> loadNextPage();
    QCoro::Task<> pollOnce();
    QCoro::Task<> expandThread(QString threadId);
    QCoro::Task<> runAiSearch(QString text);
    QCoro::Task<> runMailboxSearch(QString text);
    // Search results take the list's place; the first one is selected.
    void showSearchResults();

    [[nodiscard]] Api::EmailListOptions listOptions(bool forPoll) const;
    [[nodiscard]] InboxList::Keep keep() const;
    [[nodiscard]] QList<QList<mail::ListEmail> *> lists();
    [[nodiscard]] const QList<mail::ListEmail> &shown() const;
    [[nodiscard]] QString text(const QString &key) const;
    [[nodiscard]] QString language() const;
    void rebuildRows();
    void select(const mail::ListEmail &email, bool open);
    void selectAfterLoad(const QString &previousId);
    void settingsChanged();
    void handlePendingRoute();
    void openFromRow(int row);
    void afterTaken(const QString &id);
    [[nodiscard]] bool fullyBusy() const;

    InboxDeps m_deps;
    InboxModel m_model;
    InboxList m_list;
    InboxSearch m_search;
    InboxFilters m_filters;
    InboxSources m_sources;
    InboxThreads m_threads;
    InboxEdits m_edits;
    bool m_active = false;
    std::optional<mail::ListEmail> m_selected;
    bool m_panelOpen = false;
    bool m_filtersWaiting = false;

    QString m_routeId;       // the route's id still to handle
    QString m_lastRouteId;   // the last one handled

    QTimer m_pollTimer;
    QTimer m_connectionTimer;
};

} // namespace velko
