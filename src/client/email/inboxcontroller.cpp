/*
 * Drives the inbox screen by wiring its parts together: list paging, search, filters, sources,
 * threads and edits. Their signals are relayed as the controller's own QML change signals. Each
 * change to the data ends in rebuildRows, which regroups the mails currently shown (search results
 * if any, else the list) into thread rows for the model. Loads, polls, thread fetches and searches
 * run as QCoro tasks that recheck a QPointer after each await. The selection is a copy of a mail
 * kept in m_selected, apart from the model's cursor. enter must come before any loading; leave
 * stops the timers and drops pending list answers.
 */
#include "inboxcontroller.h"

#include <QLoggingCategory>

#include "clientevents.h"
#include "i18n/dictionaries.h"
#include "inboxrows.h"
#include "router.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcInbox, "velko.inbox", QtInfoMsg)

namespace velko {

// m_edits receives a pointer to m_threads' members and a callback reading m_list and m_search.
// This relies on m_threads being declared before m_edits so that it is already constructed.
InboxController::InboxController(InboxDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_list({m_deps.api, [this](const QString &key) { return text(key); }, m_deps.now})
    , m_search({m_deps.api, m_deps.toasts, [this](const QString &key) { return text(key); }})
    , m_sources(m_deps.api, [this](const QString &key) { return text(key); })
    , m_threads(m_deps.api, [this](const QString &key) { return text(key); })
    , m_edits({m_deps.api, m_deps.toasts, [this](const QString &key) { return text(key); }, [this] { return lists(); },
               &m_threads.members()})
{
    // A poll runs every 300000 ms, which is five minutes, and a connection check runs every 60000
    // ms.
    m_pollTimer.setInterval(PollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &InboxController::poll);
    m_connectionTimer.setInterval(ConnectionIntervalMs);
    connect(&m_connectionTimer, &QTimer::timeout, &m_sources, &InboxSources::checkConnection);
    // Busy changes from both the list and the search feed the same busyChanged, which covers the
    // loading and searching properties.
    connect(&m_list, &InboxList::busyChanged, this, &InboxController::busyChanged);
    connect(&m_search, &InboxSearch::busyChanged, this, &InboxController::busyChanged);
    connect(&m_search, &InboxSearch::changed, this, &InboxController::searchChanged);
    connect(&m_search, &InboxSearch::entriesChanged, this, &InboxController::searchEntriesChanged);
    connect(&m_filters, &InboxFilters::changed, this, &InboxController::settingsChanged);
    connect(&m_sources, &InboxSources::labelsChanged, this, &InboxController::labelsChanged);
    connect(&m_sources, &InboxSources::foldersChanged, this, &InboxController::foldersChanged);
    connect(&m_sources, &InboxSources::connectionChanged, this, &InboxController::connectionChanged);
    connect(&m_edits, &InboxEdits::taken, this, &InboxController::afterTaken);
    connect(&m_edits, &InboxEdits::restored, this, [this] {
        rebuildRows();
        Q_EMIT listChanged();
        Q_EMIT cursorChanged();
    });
    if (m_deps.events) {
        // A global refresh is ignored while the screen is inactive or fullyBusy, so it cannot cut
        // into a load, an AI search or an open reply panel.
        connect(m_deps.events, &ClientEvents::globalRefresh, this, [this] {
            if (m_active && !fullyBusy())
                reload();
        });
    }
    if (m_deps.router) {
        // Only a flip of the waiting view reloads. The route's id is handled on every route change
        // while active.
        connect(m_deps.router, &Router::routeChanged, this, [this] {
            if (!m_active)
                return;
            const bool wasWaiting = m_filtersWaiting;
            m_filtersWaiting = waitingView();
            if (wasWaiting != m_filtersWaiting) {
                Q_EMIT filtersChanged();
                reload();
            }
            openRouteId(m_deps.router->param(u"id"_s));
        });
    }
}

InboxController::~InboxController() = default;

QString InboxController::language() const
{
    return m_deps.language ? m_deps.language() : u"da"_s;
}

QString InboxController::text(const QString &key) const
{
    return i18n::DictionarySet::builtIn().text(u"inbox"_s, key, language());
}

// ---- Lifecycle ------------------------------------------------------------------------

void InboxController::enter()
{
    // A second enter is a no-op, so the timers and the first load start once.
    if (m_active)
        return;
    m_active = true;
    Q_EMIT activeChanged();
    m_search.start();
    // Cleared so that re-entering the screen on the same route id opens that mail again.
    m_lastRouteId.clear();
    m_filtersWaiting = waitingView();
    m_filters.start(m_filtersWaiting);
    Q_EMIT filtersChanged();
    Q_EMIT searchChanged();
    m_sources.load();
    m_pollTimer.start();
    m_connectionTimer.start();
    if (m_deps.router)
        m_routeId = m_deps.router->param(u"id"_s);
    reload();
}

void InboxController::leave()
{
    if (!m_active)
        return;
    m_active = false;
    m_pollTimer.stop();
    m_connectionTimer.stop();
    m_list.dropAnswers(); // answers still out are dropped
    m_search.stop();
    // The reading pane empties when the screen goes; a selection kept without it would come
    // back as a highlighted row beside an empty pane.
    if (m_selected) {
        m_selected.reset();
        m_model.setSelectedId({});
        Q_EMIT selectionChanged();
    }
    Q_EMIT busyChanged();
    Q_EMIT activeChanged();
}

bool InboxController::fullyBusy() const
{
    // Covers the first page or a next page loading, an AI search being shown, or a reply panel
    // being open. Polls and global refreshes skip in each of these cases.
    return m_list.loading() || m_list.loadingMore() || m_search.showsAi() || m_panelOpen;
}

void InboxController::setPanelOpen(bool open)
{
    if (open == m_panelOpen)
        return;
    m_panelOpen = open;
    Q_EMIT panelOpenChanged();
}

bool InboxController::waitingView() const
{
    // The waiting view is read live from the route's view=waiting query.
    return m_deps.router && m_deps.router->queryValue(u"view"_s) == u"waiting"_s;
}

void InboxController::settingsChanged()
{
    // Filters report through this slot. Inactive, only the signal fires and the next enter loads.
    Q_EMIT filtersChanged();
    if (m_active)
        reload();
}

// ---- Loading ---------------------------------------------------------------------------

Api::EmailListOptions InboxController::listOptions(bool forPoll) const
{
    return m_filters.listOptions(m_search.text(), forPoll, waitingView());
}

InboxList::Keep InboxController::keep() const
{
    // The lambda captures this, so each loaded batch is filtered with the filters and the removal
    // set current when the batch arrives.
    return [this](QList<mail::ListEmail> emails) { return m_filters.keep(std::move(emails), m_edits.removing()); };
}

QList<QList<mail::ListEmail> *> InboxController::lists()
{
    // Every list an edit must reach: the main list first, then each search result list. It is read
    // anew on each call.
    return QList<QList<mail::ListEmail> *>{&m_list.emails()} + m_search.resultLists();
}

void InboxController::reload()
{
    QCoro::connect(fullLoad(), this, [] {});
}

QCoro::Task<> InboxController::fullLoad()
{
    // While AI results are shown, a list load would replace them, so none starts.
    if (m_search.showsAi())
        co_return;
    QPointer<InboxController> self(this);
    // Taken before the await, because the selection may change while the page loads.
    const QString previous = selectedId();
    ApiResult failure;
    const InboxList::Outcome outcome = co_await m_list.loadFirst(listOptions(false), m_filters.folder(), keep(), &failure);
    // Stale means a newer load took over. This one changes nothing.
    if (!self || outcome == InboxList::Outcome::Stale)
        co_return;
    // On failure the thread members, selection and cursor are all dropped, and a toast reports the
    // error with the loadFailed text.
    if (outcome == InboxList::Outcome::Failed) {
        m_threads.forget();
        m_selected.reset();
        m_model.setSelectedId({});
        rebuildRows();
        m_model.setCurrentRow(-1);
        Q_EMIT selectionChanged();
        Q_EMIT selectionCleared();
        Q_EMIT listChanged();
        Q_EMIT cursorChanged();
        if (m_deps.toasts)
            m_deps.toasts->handleApiError(failure, text(QLatin1String("loadFailed")));
        co_return;
    }
    selectAfterLoad(previous);
    Q_EMIT listChanged();
    handlePendingRoute();
}

void InboxController::selectAfterLoad(const QString &previousId)
{
    QList<mail::ListEmail> &emails = m_list.emails();
    // -1 when there was no selection or the new list no longer holds it.
    const qsizetype at = previousId.isEmpty() ? -1 : mail::indexOfId(emails, previousId);
    // An open reply or forward panel and what is typed in it outlive the reload, even when
    // the new list no longer holds its mail.
    if (at < 0 && m_panelOpen && m_selected) {
        rebuildRows();
        m_model.setCurrentRow(m_model.indexOfEmail(m_selected->id));
        Q_EMIT cursorChanged();
        return;
    }
    // The list copy replaces the selection, but details fetched for it win. body and sourceEmail
    // are kept only if non-empty, to and cc always come from the selection, and sender and subject
    // fall back to the list's values when the selection's are empty.
    if (at >= 0 && m_selected) {
        // What the detail request completed stays.
        mail::ListEmail &email = emails[at];
        const mail::ListEmail &had = *m_selected;
        if (!had.body.isEmpty())
            email.body = had.body;
        email.to = had.to;
        email.cc = had.cc;
        if (!had.sourceEmail.isEmpty())
            email.sourceEmail = had.sourceEmail;
        email.fromEmail = had.fromEmail.isEmpty() ? email.fromEmail : had.fromEmail;
        email.fromName = had.fromName.isEmpty() ? email.fromName : had.fromName;
        email.subject = had.subject.isEmpty() ? email.subject : had.subject;
        m_selected = email;
        // Set before rebuildRows so that the new rows already carry the selection mark.
        m_model.setSelectedId(email.id);
        rebuildRows();
        m_model.setCurrentRow(m_model.indexOfEmail(email.id));
        Q_EMIT cursorChanged();
        return;
    }
    rebuildRows();
    const QList<mail::ListEmail> &list = shown();
    if (list.isEmpty()) {
        if (m_selected) {
            m_selected.reset();
            m_model.setSelectedId({});
            Q_EMIT selectionChanged();
            Q_EMIT selectionCleared();
        }
        m_model.setCurrentRow(-1);
        Q_EMIT cursorChanged();
        return;
    }
    // The first row's mail, shown without its details.
    const mail::ListEmail first = m_model.rows().isEmpty() ? list.first() : m_model.rows().first().email;
    // Not opened: the pane shows the list mail through emailShown and fetches no details.
    select(first, false);
    m_model.setCurrentRow(0);
    Q_EMIT cursorChanged();
}

void InboxController::loadMore()
{
    QCoro::connect(loadNextPage(), this, [] {});
}

QCoro::Task<> InboxController::loadNextPage()
{
    if (m_search.showsAi() || !m_active)
        co_return;
    QPointer<InboxController> self(this);
    const bool added = co_await m_list.loadNext(listOptions(false), keep());
    // Nothing new arrived, so rows and signals stay as they are.
    if (!self || !added)
        co_return;
    rebuildRows();
    Q_EMIT listChanged();
    Q_EMIT cursorChanged();
}

void InboxController::poll()
{
    QCoro::connect(pollOnce(), this, [] {});
}

QCoro::Task<> InboxController::pollOnce()
{
    // m_active is checked again after the await, because leave may run while the refresh is out.
    if (!m_active || fullyBusy())
        co_return;
    QPointer<InboxController> self(this);
    const bool changed = co_await m_list.refresh(listOptions(true), m_edits.removing());
    if (!self || !changed || !m_active)
        co_return;
    rebuildRows();
    Q_EMIT listChanged();
    Q_EMIT cursorChanged();
}

// ---- Rows ------------------------------------------------------------------------------

const QList<mail::ListEmail> &InboxController::shown() const
{
    // Search results, when present, take the list's place for rows, selection and thread fetches.
    const QList<mail::ListEmail> *results = m_search.results();
    return results ? *results : m_list.emails();
}

void InboxController::rebuildRows()
{
    const QDateTime now = m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
    // Rows are regrouped from scratch each time. The model then applies only the differences.
    const QList<mail::ThreadRow> threads = mail::groupThreadRows(shown(), m_threads.members(), m_threads.expanded());
    m_model.apply(buildInboxRows(threads, now, language(), [this](const QString &key) { return text(key); }));
}

void InboxController::toggleThread(const QString &threadId)
{
    if (threadId.isEmpty())
        return;
    // The rows rebuild at once so the thread opens or closes immediately. Members that still need
    // fetching follow in expandThread.
    const bool fetch = m_threads.toggle(threadId);
    rebuildRows();
    Q_EMIT cursorChanged();
    if (fetch)
        QCoro::connect(expandThread(threadId), this, [] {});
}

QCoro::Task<> InboxController::expandThread(QString threadId)
{
    QPointer<InboxController> self(this);
    const bool fetched = co_await m_threads.fetch(threadId, shown());
    if (!self || !fetched)
        co_return;
    rebuildRows();
    Q_EMIT cursorChanged();
}

// ---- Selection and keys ------------------------------------------------------------------

void InboxController::select(const mail::ListEmail &email, bool open)
{
    // Compared before m_selected is overwritten. The mail is replaced and opened or shown even
    // when the id is unchanged, but selectionChanged fires only on a new id.
    const bool changed = selectedId() != email.id;
    m_selected = email;
    m_model.setSelectedId(email.id);
    if (changed)
        Q_EMIT selectionChanged();
    if (open)
        Q_EMIT emailOpened(email, false);
    else
        Q_EMIT emailShown(email);
}

void InboxController::clearSelection()
{
    if (!m_selected)
        return;
    m_selected.reset();
    m_model.setSelectedId({});
    Q_EMIT selectionChanged();
    Q_EMIT selectionCleared();
}

void InboxController::activateRow(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    m_model.setCurrentRow(row);
    Q_EMIT cursorChanged();
    // Any reply panel is asked to close before another mail opens.
    if (m_panelOpen)
        Q_EMIT panelCloseRequested();
    openFromRow(row);
}

void InboxController::openFromRow(int row)
{
    const mail::ListEmail &email = m_model.rows().at(row).email;
    // The id is copied first, because setRead may rebuild the rows.
    const QString id = email.id;
    if (!email.isRead)
        setRead(id);
    // findEmail's copy is preferred, as it carries edits such as the read mark. The row's mail is
    // the fallback.
    select(findEmail(id).value_or(m_model.rows().at(row).email), true);
}

void InboxController::moveCursor(int delta)
{
    const int count = m_model.rowCount();
    if (count == 0)
        return;
    const int current = m_model.currentRow();
    // With 5 rows and no cursor, +1 goes to row 0 and -1 goes to row 4. From row 3, +5 clamps to
    // 4. At row 4, another +1 gives next == current and emits nothing.
    const int next = current < 0 ? (delta > 0 ? 0 : count - 1) : std::clamp(current + delta, 0, count - 1);
    if (next == current)
        return;
    m_model.setCurrentRow(next);
    Q_EMIT cursorChanged();
    Q_EMIT cursorMovedByKeys(next);
}

void InboxController::openCursor()
{
    const int row = m_model.currentRow();
    if (row >= 0)
        openFromRow(row);
}

bool InboxController::escape()
{
    // Closes only the innermost layer per press: first the panel, then search results, then the
    // selection.
    if (m_panelOpen) {
        Q_EMIT panelCloseRequested();
        return true;
    }
    if (m_search.showsResults()) {
        leaveSearch();
        return true;
    }
    if (m_selected) {
        clearSelection();
        return true;
    }
    return false;
}

// ---- Changes to mails ---------------------------------------------------------------------

void InboxController::archive(const QString &id)
{
    // The rows change through m_edits' taken signal, which reaches afterTaken.
    QCoro::connect(m_edits.remove(id, InboxEdits::Removal::Archive), this, [] {});
}

void InboxController::remove(const QString &id)
{
    QCoro::connect(m_edits.remove(id, InboxEdits::Removal::Delete), this, [] {});
}

void InboxController::archiveSelected()
{
    if (m_selected)
        archive(m_selected->id);
}

void InboxController::deleteSelected()
{
    // Archive is allowed with a panel open; delete is not.
    if (m_selected && !m_panelOpen)
        remove(m_selected->id);
}

void InboxController::afterTaken(const QString &id)
{
    const int cursorBefore = m_model.currentRow();
    if (selectedId() == id)
        clearSelection();
    rebuildRows();
    // If the cursor fell off, it returns to the same index clamped to the last row. With 8 rows
    // and the cursor on 7, removing a row gives min(7, 6) = 6. With no rows left it gives -1.
    if (cursorBefore >= 0 && m_model.currentRow() < 0)
        m_model.setCurrentRow(std::min(cursorBefore, m_model.rowCount() - 1));
    Q_EMIT listChanged();
    Q_EMIT cursorChanged();
}

void InboxController::updateEmail(const mail::ListEmail &email)
{
    const bool found = m_edits.replace(email);
    // The selection copy follows even when no list holds the mail, and the rows rebuild only when
    // one did.
    if (m_selected && m_selected->id == email.id)
        m_selected = email;
    if (found)
        rebuildRows();
}

void InboxController::setRead(const QString &id)
{
    // The selection copy is marked read even when no list holds the mail.
    if (m_selected && m_selected->id == id)
        m_selected->isRead = true;
    if (m_edits.markRead(id))
        rebuildRows();
}

void InboxController::setMeetingStatus(const QString &id, const QString &status)
{
    m_edits.setMeetingStatus(id, status);
    if (m_selected && m_selected->id == id)
        m_selected->meetingResponseStatus = status;
    rebuildRows();
}

// ---- Route ------------------------------------------------------------------------------

void InboxController::openRouteId(const QString &id)
{
    m_routeId = id;
    handlePendingRoute();
}

void InboxController::handlePendingRoute()
{
    const QString id = m_routeId;
    // Each id is handled once. Until the list finishes loading it waits, and fullLoad calls this
    // again at its end.
    if (id.isEmpty() || id == m_lastRouteId || m_list.loading() || !m_active)
        return;
    m_lastRouteId = id;
    // Already selected: recorded as handled, and nothing reopens.
    if (selectedId() == id)
        return;
    const int row = m_model.indexOfEmail(id);
    if (row >= 0) {
        m_model.setCurrentRow(row);
        Q_EMIT cursorChanged();
        select(m_model.rows().at(row).email, true);
        return;
    }
    // With no mails loaded, nothing opens.
    if (m_list.emails().isEmpty())
        return;
    // A mail with only its id set. byIdOnly tells the pane to fetch everything by that id.
    mail::ListEmail byId;
    byId.id = id;
    m_selected = byId;
    m_model.setSelectedId(id);
    Q_EMIT selectionChanged();
    Q_EMIT emailOpened(byId, true);
}

// ---- Searches ---------------------------------------------------------------------------

void InboxController::setSearchText(const QString &value)
{
    if (value == m_search.text())
        return;
    // True when results were on screen. The rows then fall back to the list, and the list reloads
    // after the search signals.
    const bool hadResults = m_search.setText(value);
    if (hadResults) {
        rebuildRows();
        Q_EMIT listChanged();
    }
    Q_EMIT searchChanged();
    Q_EMIT searchEntriesChanged();
    if (hadResults)
        reload();
}

void InboxController::runSearchEntry(int index, bool shift)
{
    const QString trimmed = m_search.text().trimmed();
    if (shift) {
        // Shift runs the mailbox search, and only for at least 2 characters after trimming. For
        // example, "a" does nothing.
        if (trimmed.size() >= 2)
            mailboxSearch(trimmed);
        return;
    }
    const QVariantList entries = searchEntries();
    // No highlighted entry: the typed text goes to the AI search, with the same 2-character
    // minimum.
    if (index < 0 || index >= entries.size()) {
        if (trimmed.size() >= 2)
            aiSearch(trimmed);
        return;
    }
    const QVariantMap entry = entries.at(index).toMap();
    const QString kind = entry.value(u"kind"_s).toString();
    const QString query = entry.value(u"query"_s).toString();
    // A contact entry first puts its query in the box, then searches it with the AI. Any other
    // kind only sets the text.
    if (kind == u"ai"_s || kind == u"contact"_s) {
        if (kind == u"contact"_s)
            setSearchText(query);
        aiSearch(query);
    } else {
        setSearchText(query);
    }
}

void InboxController::aiSearch(const QString &value)
{
    QCoro::connect(runAiSearch(value.trimmed()), this, [] {});
}

QCoro::Task<> InboxController::runAiSearch(QString query)
{
    // An empty query only leaves the search if AI results are showing.
    if (query.isEmpty()) {
        if (m_search.showsAi())
            leaveSearch();
        co_return;
    }
    QPointer<InboxController> self(this);
    m_list.dropAnswers(); // a list load still out would replace what the search shows
    // showSearchResults runs only if runAi reports success and the controller still exists.
    if (co_await m_search.runAi(query) && self)
        showSearchResults();
}

void InboxController::mailboxSearch(const QString &value)
{
    QCoro::connect(runMailboxSearch(value.trimmed()), this, [] {});
}

QCoro::Task<> InboxController::runMailboxSearch(QString query)
{
    if (query.isEmpty()) {
        // An empty query leaves only mailbox results, never AI ones.
        if (m_search.showsResults() && !m_search.showsAi())
            leaveSearch();
        co_return;
    }
    QPointer<InboxController> self(this);
    // Built fresh: only the query, the excluded labels joined by commas and the current folder
    // carry over from the filters.
    Api::EmailListOptions options;
    options.search = query;
    options.excludeLabels = m_filters.excludeLabels().join(QLatin1Char(','));
    options.folder = listOptions(false).folder;
    if (co_await m_search.runMailbox(query, options) && self)
        showSearchResults();
}

void InboxController::showSearchResults()
{
    rebuildRows();
    // The first row is selected without being opened, so the pane shows it without details.
    if (!m_model.rows().isEmpty()) {
        select(m_model.rows().first().email, false);
        m_model.setCurrentRow(0);
    }
    Q_EMIT searchChanged();
    Q_EMIT listChanged();
    Q_EMIT cursorChanged();
}

void InboxController::leaveSearch()
{
    if (!m_search.showsResults())
        return;
    const bool wasAi = m_search.leave();
    rebuildRows();
    Q_EMIT searchChanged();
    Q_EMIT listChanged();
    Q_EMIT cursorChanged();
    // Only an AI search dropped list answers, so only it needs a reload.
    if (wasAi)
        reload();
}

// ---- Filters, folders, mailboxes -----------------------------------------------------------

void InboxController::closeWaitingView()
{
    // Navigating to /inbox flips the waiting view, and the routeChanged handler reloads.
    m_filters.clearForInbox();
    if (m_deps.router)
        m_deps.router->navigate(u"/inbox"_s, true); // the route change reloads
}

void InboxController::chooseFolder(const QString &id)
{
    // The old folder's mails and cursor go before the reload. The reload itself comes through
    // m_filters' changed signal, which is connected to settingsChanged.
    m_list.clear();
    if (!m_panelOpen)
        clearSelection();
    rebuildRows();
    m_model.setCurrentRow(-1);
    m_filters.setFolder(m_sources.folder(id)); // reloads
}

void InboxController::chooseMailbox(const QString &address)
{
    m_list.clear();
    if (!m_panelOpen)
        clearSelection();
    rebuildRows();
    m_model.setCurrentRow(-1);
    m_filters.setMailbox(address); // reloads
}

QString InboxController::emptyTitle() const
{
    return text(u"emptyTitle"_s);
}

QString InboxController::emptyHint() const
{
    // Checked in order: a search, then a folder with {name} replaced by its label, then the plain
    // inbox text.
    if (m_search.showsResults() || !m_search.text().trimmed().isEmpty())
        return text(u"emptySearch"_s);
    if (!m_filters.folder().isEmpty())
        return text(u"emptyFolder"_s).replace(u"{name}"_s, m_filters.folder().value(u"label"_s).toString());
    return text(u"emptyInbox"_s);
}

} // namespace velko
