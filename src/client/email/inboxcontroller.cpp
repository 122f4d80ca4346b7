#include "inboxcontroller.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "clientevents.h"
#include "i18n/dictionaries.h"
#include "integrationlist.h"
#include "mailtext.h"
#include "router.h"
#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcInbox, "velko.inbox", QtInfoMsg)

namespace velko {

namespace {

QList<mail::ListEmail> readEmails(const QJsonValue &answer, bool withSource)
{
    QList<mail::ListEmail> out;
    if (!answer.isArray()) // an error object with status 200 is an empty page
        return out;
    const QJsonArray items = answer.toArray();
    out.reserve(items.size());
    for (const QJsonValue &item : items)
        out.append(mail::ListEmail::fromJson(item.toObject(), withSource));
    return out;
}

QList<mail::ListEmail> readResults(const QJsonValue &answer)
{
    QList<mail::ListEmail> out;
    for (const QJsonValue &item : answer.toObject().value("results"_L1).toArray())
        out.append(mail::ListEmail::fromSearchResult(item.toObject()));
    return out;
}

// Drops repeated ids, keeping the first.
QList<mail::ListEmail> unique(QList<mail::ListEmail> emails, QSet<QString> *seen)
{
    QList<mail::ListEmail> out;
    out.reserve(emails.size());
    for (mail::ListEmail &email : emails) {
        if (email.id.isEmpty() || seen->contains(email.id))
            continue;
        seen->insert(email.id);
        out.append(std::move(email));
    }
    return out;
}

qsizetype indexOfId(const QList<mail::ListEmail> &emails, const QString &id)
{
    for (qsizetype i = 0; i < emails.size(); ++i) {
        if (emails[i].id == id)
            return i;
    }
    return -1;
}

QString fixedQuery(int index)
{
    static const QStringList queries{u"adgangskode password login kode"_s, u"faktura regning betaling invoice"_s,
                                     u"møde mødeindkaldelse meeting invitation"_s, u"kontrakt aftale contract"_s,
                                     u"ubesvaret venter svar"_s};
    return queries.value(index);
}

} // namespace

InboxController::InboxController(InboxDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    m_pollTimer.setInterval(PollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &InboxController::poll);
    m_connectionTimer.setInterval(ConnectionIntervalMs);
    connect(&m_connectionTimer, &QTimer::timeout, this, [this] { QCoro::connect(checkConnection(), this, [] {}); });
    m_suggestTimer.setSingleShot(true);
    m_suggestTimer.setInterval(SuggestDelayMs);
    connect(&m_suggestTimer, &QTimer::timeout, this, [this] { QCoro::connect(suggestContacts(m_searchText), this, [] {}); });
    if (m_deps.events) {
        connect(m_deps.events, &ClientEvents::globalRefresh, this, [this] {
            if (m_active && !fullyBusy())
                reload();
        });
    }
    if (m_deps.router) {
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
    resetFilters();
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

QStringList InboxController::irrelevantLabels()
{
    return {u"Marketing"_s, u"Newsletter"_s, u"Spam"_s, u"Phishing"_s};
}

// ---- Lifecycle ------------------------------------------------------------------------

void InboxController::enter()
{
    if (m_active)
        return;
    m_active = true;
    Q_EMIT activeChanged();
    m_aiResults.reset();
    m_mailboxResults.reset();
    m_searchText.clear();
    m_folder.clear();
    m_mailbox.clear();
    m_ownership = u"all"_s;
    m_lastRouteId.clear();
    m_filtersWaiting = waitingView();
    m_excludeLabels = irrelevantLabels();
    m_includeTags.clear();
    m_sortBy = m_filtersWaiting ? u"priority"_s : u"date"_s;
    m_sortOrder = u"desc"_s;
    m_unreadFirst = false;
    m_hasDraftOnly = false;
    Q_EMIT filtersChanged();
    Q_EMIT searchChanged();
    QCoro::connect(loadLabels(), this, [] {});
    QCoro::connect(loadFolders(), this, [] {});
    QCoro::connect(loadMailboxes(), this, [] {});
    QCoro::connect(checkConnection(), this, [] {});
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
    m_suggestTimer.stop();
    ++m_listGeneration; // answers still out are dropped
    ++m_searchGeneration;
    m_loading = m_loadingMore = m_searching = false;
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
    return m_loading || m_loadingMore || m_aiResults.has_value() || m_panelOpen;
}

void InboxController::setBusy(bool *flag, bool value)
{
    if (*flag == value)
        return;
    *flag = value;
    Q_EMIT busyChanged();
}

void InboxController::setError(const QString &error)
{
    m_error = error;
}

void InboxController::setPanelOpen(bool open)
{
    if (open == m_panelOpen)
        return;
    m_panelOpen = open;
    Q_EMIT panelOpenChanged();
}

// ---- Loading ---------------------------------------------------------------------------

Api::EmailListOptions InboxController::listOptions(bool forPoll) const
{
    Api::EmailListOptions options;
    if (!forPoll)
        options.search = m_searchText.trimmed();
    options.excludeLabels = m_excludeLabels.join(u',');
    if (!m_includeTags.isEmpty())
        options.tags = m_includeTags.join(u',');
    const QString type = m_folder.value(u"type"_s).toString();
    if (m_folder.isEmpty())
        options.folder = u"inbox"_s;
    else
        options.folder = type == u"custom"_s ? m_folder.value(u"id"_s).toString() : type;
    const bool waiting = waitingView();
    options.sortBy = waiting ? u"priority"_s : m_sortBy;
    options.sortOrder = m_sortOrder;
    options.unreadFirst = m_unreadFirst;
    if (waiting)
        options.view = u"waiting"_s;
    if (!forPoll && !m_mailbox.isEmpty())
        options.sourceEmail = m_mailbox;
    return options;
}

QList<mail::ListEmail> InboxController::filtered(QList<mail::ListEmail> emails) const
{
    QList<mail::ListEmail> out;
    out.reserve(emails.size());
    for (mail::ListEmail &email : emails) {
        if (m_ownership == u"organisation"_s && email.organizationId.isEmpty())
            continue;
        if (m_hasDraftOnly && !email.hasDraft)
            continue;
        // A mail whose archive or delete is on its way stays away.
        if (m_pendingRemovals.contains(email.id))
            continue;
        out.append(std::move(email));
    }
    return out;
}

void InboxController::reload()
{
    QCoro::connect(fullLoad(), this, [] {});
}

QCoro::Task<> InboxController::fullLoad()
{
    if (m_aiResults)
        co_return;
    QPointer<InboxController> self(this);
    const quint64 generation = ++m_listGeneration;
    const QString previous = selectedId();
    setBusy(&m_loading, true);
    setBusy(&m_loadingMore, false);
    m_page = 1;
    m_hasMore = true;
    const Api::EmailListOptions options = listOptions(false);
    const ApiResult answer = co_await m_deps.api->getEmails(1, PageSize, options);
    if (!self || generation != m_listGeneration)
        co_return;
    if (!answer.ok) {
        m_emails.clear();
        m_fetchedMembers.clear();
        m_selected.reset();
        m_model.setSelectedId({});
        setError(answer.error);
        rebuildRows();
        m_model.setCurrentRow(-1);
        setBusy(&m_loading, false);
        Q_EMIT selectionChanged();
        Q_EMIT selectionCleared();
        Q_EMIT listChanged();
        Q_EMIT cursorChanged();
        if (m_deps.toasts)
            m_deps.toasts->handleApiError(answer, text(QLatin1String("loadFailed")));
        co_return;
    }
    QList<mail::ListEmail> emails = readEmails(answer.data, false);
    const qsizetype received = emails.size();
    const QString folderType = m_folder.value(QLatin1String("type")).toString();
    if (emails.isEmpty() && !m_folder.isEmpty() && folderType != QLatin1String("inbox")
        && folderType != QLatin1String("sent")) {
        const ApiResult fallback = co_await m_deps.api->getFolderEmails(
            m_folder.value(QLatin1String("id")).toString(), folderType,
            m_folder.value(QLatin1String("provider")).toString(), PageSize);
        if (!self || generation != m_listGeneration)
            co_return;
        if (fallback.ok) {
            const QDateTime now = m_deps.now ? m_deps.now() : QDateTime::currentDateTimeUtc();
            for (const QJsonValue &item : fallback.data.toObject().value(QLatin1String("results")).toArray())
                emails.append(mail::ListEmail::fromFolderResult(item.toObject(), text(QLatin1String("noSubject")),
                                                               text(QLatin1String("unknownSender")), now));
        } else {
            qCWarning(lcInbox).noquote() << "[Inbox] Folder fallback failed:" << fallback.error;
        }
    }
    QSet<QString> seen;
    m_emails = unique(filtered(std::move(emails)), &seen);
    m_hasMore = received == PageSize;
    setError({});
    setBusy(&m_loading, false);
    selectAfterLoad(previous);
    Q_EMIT listChanged();
    handlePendingRoute();
}

void InboxController::selectAfterLoad(const QString &previousId)
{
    const qsizetype at = previousId.isEmpty() ? -1 : indexOfId(m_emails, previousId);
    // An open reply or forward panel and what is typed in it outlive the reload, even when
    // the new list no longer holds its mail.
    if (at < 0 && m_panelOpen && m_selected) {
        rebuildRows();
        m_model.setCurrentRow(m_model.indexOfEmail(m_selected->id));
        Q_EMIT cursorChanged();
        return;
    }
    if (at >= 0 && m_selected) {
        // What the detail request completed stays.
        mail::ListEmail &email = m_emails[at];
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
    if (m_loading || m_loadingMore || !m_hasMore || m_aiResults || !m_active)
        co_return;
    QPointer<InboxController> self(this);
    const quint64 generation = ++m_listGeneration;
    setBusy(&m_loadingMore, true);
    const int page = m_page + 1;
    const Api::EmailListOptions options = listOptions(false);
    const ApiResult answer = co_await m_deps.api->getEmails(page, PageSize, options);
    if (!self || generation != m_listGeneration)
        co_return;
    setBusy(&m_loadingMore, false);
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Loading more failed:" << answer.error;
        co_return;
    }
    QList<mail::ListEmail> emails = readEmails(answer.data, false);
    m_hasMore = emails.size() == PageSize;
    QSet<QString> seen;
    for (const mail::ListEmail &email : std::as_const(m_emails))
        seen.insert(email.id);
    m_emails.append(unique(filtered(std::move(emails)), &seen));
    m_page = page;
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
    if (!m_active || fullyBusy())
        co_return;
    QPointer<InboxController> self(this);
    const quint64 generation = m_listGeneration;
    const Api::EmailListOptions options = listOptions(true);
    const ApiResult answer = co_await m_deps.api->getEmails(1, PageSize, options);
    if (!self || generation != m_listGeneration || !m_active)
        co_return;
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Silent poll failed:" << answer.error;
        co_return;
    }
    const QList<mail::ListEmail> polled = readEmails(answer.data, true);
    QHash<QString, qsizetype> known;
    for (qsizetype i = 0; i < m_emails.size(); ++i)
        known.insert(m_emails[i].id, i);
    QList<mail::ListEmail> fresh;
    QSet<QString> seen;
    for (const mail::ListEmail &email : polled) {
        if (email.id.isEmpty() || known.contains(email.id) || m_pendingRemovals.contains(email.id)
            || seen.contains(email.id))
            continue;
        seen.insert(email.id);
        fresh.append(email);
    }
    if (!fresh.isEmpty()) {
        m_emails = fresh + m_emails;
    } else {
        bool changed = false;
        for (const mail::ListEmail &email : polled) {
            const auto at = known.constFind(email.id);
            if (at == known.constEnd())
                continue;
            mail::ListEmail &mine = m_emails[*at];
            if (mine.isRead != email.isRead || mine.hasDraft != email.hasDraft || mine.isReplied != email.isReplied) {
                mine.isRead = email.isRead;
                mine.hasDraft = email.hasDraft;
                mine.isReplied = email.isReplied;
                changed = true;
            }
        }
        if (!changed)
            co_return;
    }
    rebuildRows();
    Q_EMIT listChanged();
    Q_EMIT cursorChanged();
}

// ---- Rows ------------------------------------------------------------------------------

const QList<mail::ListEmail> &InboxController::shown() const
{
    if (m_aiResults)
        return *m_aiResults;
    if (m_mailboxResults)
        return *m_mailboxResults;
    return m_emails;
}

void InboxController::rebuildRows()
{
    const QDateTime now = m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
    const QString lang = language();
    const QList<mail::ThreadRow> threads = mail::groupThreadRows(shown(), m_fetchedMembers, m_expanded);
    QList<InboxRow> rows;
    rows.reserve(threads.size());
    const auto make = [&](const mail::ListEmail &email, bool member) {
        InboxRow row;
        row.email = email;
        row.member = member;
        row.dateLabel = mail::dayLabel(email.receivedAt, now, lang);
        if (email.messageType == u"meetingRequest"_s) {
            const QString &status = email.meetingResponseStatus;
            if (status == u"accepted"_s) {
                row.meetingBadge = text(u"meetingAccepted"_s);
                row.meetingTone = u"success"_s;
            } else if (status == u"declined"_s) {
                row.meetingBadge = text(u"meetingDeclined"_s);
                row.meetingTone = u"danger"_s;
            } else if (status == u"tentativelyAccepted"_s) {
                row.meetingBadge = text(u"meetingTentative"_s);
                row.meetingTone = u"warning"_s;
            } else {
                row.meetingBadge = text(u"meetingInvitation"_s);
                row.meetingTone = u"info"_s;
            }
        } else if (email.messageType == u"meetingCancelled"_s) {
            row.meetingBadge = text(u"meetingCancelled"_s);
            row.meetingTone = u"danger"_s;
        }
        if (!row.meetingBadge.isEmpty() && email.meetingStart.isValid()) {
            const QLocale locale(lang);
            row.meetingTooltip = locale.toString(email.meetingStart.toLocalTime(), u"ddd d. MMM HH:mm"_s);
            if (email.meetingEnd.isValid())
                row.meetingTooltip += u" – "_s + locale.toString(email.meetingEnd.toLocalTime(), u"HH:mm"_s);
        }
        return row;
    };
    for (const mail::ThreadRow &thread : threads) {
        InboxRow row = make(thread.latest(), false);
        row.key = thread.threadId.isEmpty() ? u"e:"_s + thread.latest().id : u"t:"_s + thread.threadId;
        row.emailCount = thread.emailCount;
        row.expanded = thread.expanded;
        rows.append(std::move(row));
        if (!thread.expanded)
            continue;
        for (qsizetype i = 1; i < thread.emails.size(); ++i) {
            InboxRow member = make(thread.emails[i], true);
            member.key = u"m:"_s + thread.emails[i].id;
            rows.append(std::move(member));
        }
    }
    m_model.apply(std::move(rows));
}

void InboxController::toggleThread(const QString &threadId)
{
    if (threadId.isEmpty())
        return;
    if (m_expanded.contains(threadId)) {
        m_expanded.remove(threadId);
        rebuildRows();
        Q_EMIT cursorChanged();
        return;
    }
    m_expanded.insert(threadId);
    rebuildRows();
    Q_EMIT cursorChanged();
    if (!m_fetchedMembers.contains(threadId))
        QCoro::connect(expandThread(threadId), this, [] {});
}

QCoro::Task<> InboxController::expandThread(QString threadId)
{
    const QList<mail::ListEmail> &list = shown();
    const qsizetype at = [&] {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].threadId == threadId)
                return i;
        }
        return qsizetype(-1);
    }();
    if (at < 0)
        co_return;
    const mail::ListEmail row = list[at];
    QPointer<InboxController> self(this);
    const ApiResult answer = co_await m_deps.api->getEmailThread(row.id);
    if (!self)
        co_return;
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Thread failed:" << answer.error;
        co_return;
    }
    QList<mail::ListEmail> members = mail::ListEmail::threadMembers(answer.data, row, threadId, text(QLatin1String("you")));
    if (members.isEmpty())
        co_return;
    m_fetchedMembers.insert(threadId, std::move(members));
    rebuildRows();
    Q_EMIT cursorChanged();
}

// ---- Selection and keys ------------------------------------------------------------------

void InboxController::select(const mail::ListEmail &email, bool open)
{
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
    if (m_panelOpen)
        Q_EMIT panelCloseRequested();
    openFromRow(row);
}

void InboxController::openFromRow(int row)
{
    const mail::ListEmail &email = m_model.rows().at(row).email;
    const QString id = email.id;
    if (!email.isRead)
        setRead(id);
    select(findEmail(id).value_or(m_model.rows().at(row).email), true);
}

void InboxController::moveCursor(int delta)
{
    const int count = m_model.rowCount();
    if (count == 0)
        return;
    const int current = m_model.currentRow();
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

void InboxController::archive(const QString &id)
{
    QCoro::connect(removeEmail(id, Removal::Archive), this, [] {});
}

void InboxController::remove(const QString &id)
{
    QCoro::connect(removeEmail(id, Removal::Delete), this, [] {});
}

void InboxController::archiveSelected()
{
    if (m_selected)
        archive(m_selected->id);
}

void InboxController::deleteSelected()
{
    if (m_selected && !m_panelOpen)
        remove(m_selected->id);
}

bool InboxController::escape()
{
    if (m_panelOpen) {
        Q_EMIT panelCloseRequested();
        return true;
    }
    if (m_aiResults || m_mailboxResults) {
        leaveSearch();
        return true;
    }
    if (m_selected) {
        clearSelection();
        return true;
    }
    return false;
}

QCoro::Task<> InboxController::removeEmail(QString id, Removal kind)
{
    if (id.isEmpty() || m_pendingRemovals.contains(id))
        co_return;
    QPointer<InboxController> self(this);
    // Taken out everywhere at once; kept to be put back where it was.
    struct Taken
    {
        QList<mail::ListEmail> *list;
        qsizetype index;
        mail::ListEmail email;
    };
    std::vector<Taken> taken;
    for (QList<mail::ListEmail> *list : {&m_emails, m_aiResults ? &*m_aiResults : nullptr,
                                         m_mailboxResults ? &*m_mailboxResults : nullptr}) {
        if (!list)
            continue;
        const qsizetype at = indexOfId(*list, id);
        if (at >= 0)
            taken.push_back({list, at, list->takeAt(at)});
    }
    QHash<QString, QList<mail::ListEmail>> membersBefore = m_fetchedMembers;
    for (auto &members : m_fetchedMembers) {
        const qsizetype at = indexOfId(members, id);
        if (at >= 0)
            members.removeAt(at);
    }
    m_pendingRemovals.insert(id);
    const int cursorBefore = m_model.currentRow();
    if (selectedId() == id)
        clearSelection();
    rebuildRows();
    if (cursorBefore >= 0 && m_model.currentRow() < 0)
        m_model.setCurrentRow(std::min(cursorBefore, m_model.rowCount() - 1));
    Q_EMIT listChanged();
    Q_EMIT cursorChanged();

    const bool archived = kind == Removal::Archive;
    ApiResult answer;
    if (archived)
        answer = co_await m_deps.api->archiveEmail(id);
    else
        answer = co_await m_deps.api->deleteEmail(id);
    if (!self)
        co_return;
    m_pendingRemovals.remove(id);
    if (answer.ok) {
        if (m_deps.toasts)
            m_deps.toasts->success(text(archived ? QLatin1String("archived") : QLatin1String("deleted")));
        co_return;
    }
    qCWarning(lcInbox).noquote() << "[Inbox] Archive or delete failed:" << answer.error;
    // Back where it was, unless a load has brought it back already.
    for (const Taken &t : taken) {
        if (t.list == &m_emails || (m_aiResults && t.list == &*m_aiResults)
            || (m_mailboxResults && t.list == &*m_mailboxResults)) {
            if (indexOfId(*t.list, id) < 0)
                t.list->insert(std::min(t.index, t.list->size()), t.email);
        }
    }
    for (auto it = membersBefore.constBegin(); it != membersBefore.constEnd(); ++it) {
        if (m_fetchedMembers.contains(it.key()))
            m_fetchedMembers.insert(it.key(), it.value());
    }
    rebuildRows();
    Q_EMIT listChanged();
    Q_EMIT cursorChanged();
    if (m_deps.toasts)
        m_deps.toasts->error(text(archived ? QLatin1String("archiveFailed") : QLatin1String("deleteFailed")),
                             answer.error);
}

void InboxController::updateEmail(const mail::ListEmail &email)
{
    bool found = false;
    for (QList<mail::ListEmail> *list : {&m_emails, m_aiResults ? &*m_aiResults : nullptr,
                                         m_mailboxResults ? &*m_mailboxResults : nullptr}) {
        if (!list)
            continue;
        const qsizetype at = indexOfId(*list, email.id);
        if (at >= 0) {
            (*list)[at] = email;
            found = true;
        }
    }
    if (m_selected && m_selected->id == email.id)
        m_selected = email;
    if (found)
        rebuildRows();
}

void InboxController::setRead(const QString &id)
{
    bool changed = false;
    for (QList<mail::ListEmail> *list : {&m_emails, m_aiResults ? &*m_aiResults : nullptr,
                                         m_mailboxResults ? &*m_mailboxResults : nullptr}) {
        if (!list)
            continue;
        const qsizetype at = indexOfId(*list, id);
        if (at >= 0 && !(*list)[at].isRead) {
            (*list)[at].isRead = true;
            changed = true;
        }
    }
    for (auto &members : m_fetchedMembers) {
        const qsizetype at = indexOfId(members, id);
        if (at >= 0 && !members[at].isRead) {
            members[at].isRead = true;
            changed = true;
        }
    }
    if (m_selected && m_selected->id == id)
        m_selected->isRead = true;
    if (!changed)
        return;
    rebuildRows();
    QPointer<InboxController> self(this);
    QCoro::connect(m_deps.api->markEmailAsRead(id), this, [](const ApiResult &answer) {
        if (!answer.ok)
            qCWarning(lcInbox).noquote() << "[Inbox] Mark as read failed:" << answer.error;
    });
}

void InboxController::setMeetingStatus(const QString &id, const QString &status)
{
    for (QList<mail::ListEmail> *list : {&m_emails, m_aiResults ? &*m_aiResults : nullptr,
                                         m_mailboxResults ? &*m_mailboxResults : nullptr}) {
        if (!list)
            continue;
        const qsizetype at = indexOfId(*list, id);
        if (at >= 0)
            (*list)[at].meetingResponseStatus = status;
    }
    if (m_selected && m_selected->id == id)
        m_selected->meetingResponseStatus = status;
    rebuildRows();
}

std::optional<mail::ListEmail> InboxController::findEmail(const QString &id) const
{
    for (const QList<mail::ListEmail> *list : {&m_emails, m_aiResults ? &*m_aiResults : nullptr,
                                               m_mailboxResults ? &*m_mailboxResults : nullptr}) {
        if (!list)
            continue;
        const qsizetype at = indexOfId(*list, id);
        if (at >= 0)
            return (*list)[at];
    }
    for (const auto &members : m_fetchedMembers) {
        const qsizetype at = indexOfId(members, id);
        if (at >= 0)
            return members[at];
    }
    return std::nullopt;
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
    if (id.isEmpty() || id == m_lastRouteId || m_loading || !m_active)
        return;
    m_lastRouteId = id;
    if (selectedId() == id)
        return;
    const int row = m_model.indexOfEmail(id);
    if (row >= 0) {
        m_model.setCurrentRow(row);
        Q_EMIT cursorChanged();
        select(m_model.rows().at(row).email, true);
        return;
    }
    if (m_emails.isEmpty())
        return;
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
    if (value == m_searchText)
        return;
    m_searchText = value;
    const bool hadResults = m_aiResults || m_mailboxResults;
    if (hadResults) {
        // A changed text leaves a shown result set.
        m_aiResults.reset();
        m_mailboxResults.reset();
        rebuildRows();
        Q_EMIT listChanged();
    }
    m_contactSuggestions.clear();
    if (value.trimmed().size() >= 2)
        m_suggestTimer.start();
    else
        m_suggestTimer.stop();
    Q_EMIT searchChanged();
    Q_EMIT searchEntriesChanged();
    if (hadResults)
        reload();
}

QString InboxController::searchMode() const
{
    if (m_aiResults)
        return u"ai"_s;
    if (m_mailboxResults)
        return u"mailbox"_s;
    return {};
}

QString InboxController::searchBanner() const
{
    if (m_aiResults)
        return text(u"aiFound"_s).replace(u"{count}"_s, QString::number(m_aiResults->size()));
    if (m_mailboxResults)
        return text(u"mailboxFound"_s).replace(u"{count}"_s, QString::number(m_mailboxResults->size()));
    return {};
}

QVariantList InboxController::searchEntries() const
{
    QVariantList out;
    const QString trimmed = m_searchText.trimmed();
    if (trimmed.size() >= 2)
        out.append(QVariantMap{{u"kind"_s, u"ai"_s},
                               {u"label"_s, QString(text(u"aiSearchEntry"_s) + u": \""_s + trimmed + u'"')},
                               {u"query"_s, trimmed}});
    for (const QVariant &contact : m_contactSuggestions)
        out.append(contact);
    if (trimmed.isEmpty()) {
        for (const QString &recent : m_recent.mid(0, 3))
            out.append(QVariantMap{{u"kind"_s, u"recent"_s}, {u"label"_s, recent}, {u"query"_s, recent}});
    }
    for (int i = 0; i < 5; ++i) {
        const QString label = text(u"suggestion%1"_s.arg(i + 1));
        const QString query = fixedQuery(i);
        if (!trimmed.isEmpty() && !label.contains(trimmed, Qt::CaseInsensitive)
            && !query.contains(trimmed, Qt::CaseInsensitive))
            continue;
        out.append(QVariantMap{{u"kind"_s, u"suggestion"_s}, {u"label"_s, label}, {u"query"_s, query}});
    }
    return out;
}

void InboxController::rememberSearch(const QString &value)
{
    m_recent.removeAll(value);
    m_recent.prepend(value);
    while (m_recent.size() > 5)
        m_recent.removeLast();
}

void InboxController::runSearchEntry(int index, bool shift)
{
    const QString trimmed = m_searchText.trimmed();
    if (shift) {
        if (trimmed.size() >= 2)
            mailboxSearch(trimmed);
        return;
    }
    const QVariantList entries = searchEntries();
    if (index < 0 || index >= entries.size()) {
        if (trimmed.size() >= 2)
            aiSearch(trimmed);
        return;
    }
    const QVariantMap entry = entries.at(index).toMap();
    const QString kind = entry.value(u"kind"_s).toString();
    const QString query = entry.value(u"query"_s).toString();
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
    if (query.isEmpty()) {
        if (m_aiResults)
            leaveSearch();
        co_return;
    }
    QPointer<InboxController> self(this);
    ++m_listGeneration; // a list load still out would replace what the search shows
    setBusy(&m_loading, false);
    const quint64 generation = startSearch(query, m_mailboxResults);
    const ApiResult answer = co_await m_deps.api->smartSearchEmails(query, PageSize);
    if (!self || generation != m_searchGeneration)
        co_return;
    setBusy(&m_searching, false);
    if (!answer.ok) {
        if (m_deps.toasts) {
            const QString message = answer.error.isEmpty() ? text(QLatin1String("unknownError")) : answer.error;
            m_deps.toasts->error(text(QLatin1String("aiSearchFailed")).replace(QLatin1String("{message}"), message));
        }
        co_return;
    }
    showSearchResults(m_aiResults, readResults(answer.data));
}

void InboxController::mailboxSearch(const QString &value)
{
    QCoro::connect(runMailboxSearch(value.trimmed()), this, [] {});
}

QCoro::Task<> InboxController::runMailboxSearch(QString query)
{
    if (query.isEmpty()) {
        if (m_mailboxResults)
            leaveSearch();
        co_return;
    }
    QPointer<InboxController> self(this);
    const quint64 generation = startSearch(query, m_aiResults);
    Api::EmailListOptions options;
    options.search = query;
    options.excludeLabels = m_excludeLabels.join(QLatin1Char(','));
    options.folder = listOptions(false).folder;
    const ApiResult answer = co_await m_deps.api->getEmails(1, 100, options);
    if (!self || generation != m_searchGeneration)
        co_return;
    setBusy(&m_searching, false);
    if (!answer.ok) {
        if (m_deps.toasts)
            m_deps.toasts->error(text(QLatin1String("mailboxSearchFailed")));
        co_return;
    }
    showSearchResults(m_mailboxResults, readEmails(answer.data, false));
}

quint64 InboxController::startSearch(const QString &query, std::optional<QList<mail::ListEmail>> &otherResults)
{
    otherResults.reset();
    rememberSearch(query);
    setBusy(&m_searching, true);
    Q_EMIT searchChanged();
    return ++m_searchGeneration;
}

void InboxController::showSearchResults(std::optional<QList<mail::ListEmail>> &slot, QList<mail::ListEmail> found)
{
    QSet<QString> seen;
    slot = unique(std::move(found), &seen);
    rebuildRows();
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
    const bool wasAi = m_aiResults.has_value();
    if (!wasAi && !m_mailboxResults)
        return;
    ++m_searchGeneration;
    m_aiResults.reset();
    m_mailboxResults.reset();
    setBusy(&m_searching, false);
    rebuildRows();
    Q_EMIT searchChanged();
    Q_EMIT listChanged();
    Q_EMIT cursorChanged();
    if (wasAi)
        reload();
}

QCoro::Task<> InboxController::suggestContacts(QString query)
{
    QPointer<InboxController> self(this);
    const quint64 generation = ++m_suggestGeneration;
    const ApiResult answer = co_await m_deps.api->getCustomers(query.trimmed());
    if (!self || generation != m_suggestGeneration || query != m_searchText || !answer.ok)
        co_return;
    const QJsonArray records = answer.data.isArray() ? answer.data.toArray()
                                                     : answer.data.toObject().value(QLatin1String("customers")).toArray();
    QVariantList contacts;
    for (const QJsonValue &value : records) {
        if (contacts.size() >= 5)
            break;
        const QJsonObject record = value.toObject();
        const QString name = record.value(QLatin1String("name")).toString();
        const QString address = record.value(QLatin1String("email")).toString();
        const QString company = record.value(QLatin1String("company_name")).toString();
        QString label = name.isEmpty() ? address : name;
        if (!company.isEmpty())
            label += QLatin1String(" - ") + company;
        QVariantMap entry;
        entry.insert(QLatin1String("kind"), QLatin1String("contact"));
        entry.insert(QLatin1String("label"), label);
        entry.insert(QLatin1String("query"), address.isEmpty() ? name : address);
        contacts.append(entry);
    }
    m_contactSuggestions = contacts;
    Q_EMIT searchEntriesChanged();
}

// ---- Filters, folders, mailboxes -----------------------------------------------------------

bool InboxController::waitingView() const
{
    return m_deps.router && m_deps.router->queryValue(u"view"_s) == u"waiting"_s;
}

void InboxController::settingsChanged()
{
    Q_EMIT filtersChanged();
    if (m_active)
        reload();
}

void InboxController::setSortBy(const QString &value)
{
    if (value == m_sortBy)
        return;
    m_sortBy = value;
    settingsChanged();
}

void InboxController::setSortOrder(const QString &value)
{
    if (value == m_sortOrder)
        return;
    m_sortOrder = value;
    settingsChanged();
}

void InboxController::setUnreadFirst(bool value)
{
    if (value == m_unreadFirst)
        return;
    m_unreadFirst = value;
    settingsChanged();
}

void InboxController::setHasDraftOnly(bool value)
{
    if (value == m_hasDraftOnly)
        return;
    m_hasDraftOnly = value;
    settingsChanged();
}

void InboxController::setOwnership(const QString &value)
{
    if (value == m_ownership)
        return;
    m_ownership = value;
    settingsChanged();
}

int InboxController::filterCount() const
{
    return int(!m_excludeLabels.isEmpty()) + int(!m_includeTags.isEmpty()) + int(m_unreadFirst) + int(m_hasDraftOnly)
           + int(m_sortBy != u"date"_s);
}

bool InboxController::allIrrelevantHidden() const
{
    for (const QString &label : irrelevantLabels()) {
        if (!m_excludeLabels.contains(label))
            return false;
    }
    return true;
}

void InboxController::setLabelHidden(const QString &label, bool hidden)
{
    if (hidden == m_excludeLabels.contains(label))
        return;
    if (hidden)
        m_excludeLabels.append(label);
    else
        m_excludeLabels.removeAll(label);
    settingsChanged();
}

void InboxController::setAllIrrelevantHidden(bool hidden)
{
    for (const QString &label : irrelevantLabels())
        m_excludeLabels.removeAll(label);
    if (hidden)
        m_excludeLabels.append(irrelevantLabels());
    settingsChanged();
}

void InboxController::toggleTag(const QString &tag)
{
    if (m_includeTags.contains(tag))
        m_includeTags.removeAll(tag);
    else
        m_includeTags.append(tag);
    settingsChanged();
}

void InboxController::resetFilters()
{
    m_excludeLabels = irrelevantLabels();
    m_includeTags.clear();
    m_sortBy = u"date"_s;
    m_sortOrder = u"desc"_s;
    m_unreadFirst = false;
    m_hasDraftOnly = false;
    m_ownership = u"all"_s;
    settingsChanged();
}

void InboxController::closeWaitingView()
{
    m_excludeLabels = irrelevantLabels();
    m_includeTags.clear();
    m_sortBy = u"date"_s;
    m_sortOrder = u"desc"_s;
    m_unreadFirst = false;
    m_hasDraftOnly = false;
    if (m_deps.router)
        m_deps.router->navigate(u"/inbox"_s, true); // the route change reloads
}

void InboxController::chooseFolder(const QString &id)
{
    QVariantMap chosen;
    for (const QVariant &folder : std::as_const(m_folders)) {
        if (folder.toMap().value(u"id"_s).toString() == id)
            chosen = folder.toMap();
    }
    m_folder = chosen;
    m_page = 1;
    m_hasMore = true;
    m_emails.clear();
    if (!m_panelOpen)
        clearSelection();
    rebuildRows();
    m_model.setCurrentRow(-1);
    settingsChanged();
}

void InboxController::chooseMailbox(const QString &address)
{
    m_mailbox = address;
    m_page = 1;
    m_hasMore = true;
    m_emails.clear();
    if (!m_panelOpen)
        clearSelection();
    rebuildRows();
    m_model.setCurrentRow(-1);
    settingsChanged();
}

QString InboxController::emptyTitle() const
{
    return text(u"emptyTitle"_s);
}

QString InboxController::emptyHint() const
{
    if (m_aiResults || m_mailboxResults || !m_searchText.trimmed().isEmpty())
        return text(u"emptySearch"_s);
    if (!m_folder.isEmpty())
        return text(u"emptyFolder"_s).replace(u"{name}"_s, m_folder.value(u"label"_s).toString());
    return text(u"emptyInbox"_s);
}

QCoro::Task<> InboxController::loadLabels()
{
    QPointer<InboxController> self(this);
    const ApiResult answer = co_await m_deps.api->getEmailLabels();
    if (!self)
        co_return;
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Labels failed:" << answer.error;
        co_return;
    }
    const QJsonObject object = answer.data.toObject();
    m_labels = object.value(QLatin1String("labels")).toArray().toVariantList();
    m_tags.clear();
    for (const QJsonValue &tag : object.value(QLatin1String("tags")).toArray())
        m_tags.append(tag.toString());
    Q_EMIT labelsChanged();
}

QCoro::Task<> InboxController::loadFolders()
{
    QPointer<InboxController> self(this);
    m_foldersLoading = true;
    Q_EMIT foldersChanged();
    const ApiResult answer = co_await m_deps.api->getEmailFolders();
    if (!self)
        co_return;
    m_foldersLoading = false;
    m_folders.clear();
    if (!answer.ok)
        qCWarning(lcInbox).noquote() << "[Inbox] Folders failed:" << answer.error;
    for (const QJsonValue &value : answer.data.toObject().value(QLatin1String("folders")).toArray()) {
        const QJsonObject f = value.toObject();
        QVariantMap folder;
        const QString type = f.value(QLatin1String("type")).toString();
        const bool system = f.value(QLatin1String("isSystem")).toBool();
        folder.insert(QLatin1String("id"), mail::idOf(f.value(QLatin1String("id"))));
        folder.insert(QLatin1String("name"), f.value(QLatin1String("name")).toString());
        folder.insert(QLatin1String("type"), type);
        folder.insert(QLatin1String("provider"), f.value(QLatin1String("provider")).toString());
        folder.insert(QLatin1String("isSystem"), system);
        const int unread = f.value(QLatin1String("unreadCount")).toInt();
        folder.insert(QLatin1String("unread"), unread <= 0 ? QString() : unread > 99 ? QString(QLatin1String("99+")) : QString::number(unread));
        const QString systemName = system ? text(QLatin1String("folder.") + type) : QString();
        const bool known = system && systemName != QLatin1String("folder.") + type;
        folder.insert(QLatin1String("label"), known ? systemName : f.value(QLatin1String("name")).toString());
        m_folders.append(folder);
    }
    Q_EMIT foldersChanged();
}

QCoro::Task<> InboxController::loadMailboxes()
{
    QPointer<InboxController> self(this);
    const ApiResult answer = co_await m_deps.api->getMailboxes();
    if (!self)
        co_return;
    if (!answer.ok) {
        qCWarning(lcInbox).noquote() << "[Inbox] Mailboxes failed:" << answer.error;
        co_return;
    }
    m_mailboxes.clear();
    const QJsonArray items = answer.data.isArray() ? answer.data.toArray()
                                                   : answer.data.toObject().value(QLatin1String("mailboxes")).toArray();
    for (const QJsonValue &value : items) {
        const QJsonObject m = value.toObject();
        QVariantMap mailbox;
        mailbox.insert(QLatin1String("id"), mail::idOf(m.value(QLatin1String("id"))));
        mailbox.insert(QLatin1String("email"), m.value(QLatin1String("email")).toString());
        m_mailboxes.append(mailbox);
    }
    Q_EMIT foldersChanged();
}

QCoro::Task<> InboxController::checkConnection()
{
    QPointer<InboxController> self(this);
    const ApiResult answer = co_await m_deps.api->getIntegrations();
    if (!self)
        co_return;
    // One failed check is no news: the inbox, the pane and an open reply stay as they are.
    if (!answer.ok)
        co_return;
    const QJsonArray items = answer.data.isArray() ? answer.data.toArray()
                                                   : answer.data.toObject().value(QLatin1String("integrations")).toArray();
    // The one test every screen asks: an IMAP mailbox counts as much as the others.
    const bool connected = integrations::hasConnectedMailbox(items);
    bool syncing = false;
    for (const QJsonValue &value : items) {
        const QJsonObject record = value.toObject();
        if (!integrations::isMailType(integrations::typeOf(record)))
            continue;
        const QString status = record.value(QLatin1String("metadata")).toObject().value(QLatin1String("sync_status")).toString();
        syncing = syncing || status == QLatin1String("syncing") || status == QLatin1String("pending")
                  || status == QLatin1String("processing");
    }
    const QString state = QLatin1String(connected ? "connected" : "disconnected");
    if (state != m_connection || syncing != m_syncing) {
        m_connection = state;
        m_syncing = syncing;
        Q_EMIT connectionChanged();
    }
}

} // namespace velko
