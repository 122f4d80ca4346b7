/*
 * Holds the inbox's search state: the typed text, the drop-down entries built from it, and the
 * shown results from either the AI search or the mailbox search. Typing two or more trimmed
 * characters restarts a single-shot timer, and its timeout asks the server for matching contacts.
 * Each search clears the other kind's results and advances m_generation. stop() and leave()
 * advance it too, so a late answer finds a different number and is discarded. The searching flag
 * emits busyChanged only when it actually changes.
 */
#include "inboxsearch.h"

#include <QJsonArray>
#include <QPointer>

#include "toasts.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

namespace {

QString fixedQuery(int index)
{
    // Queries for the five fixed suggestions, paired by index with the texts suggestion1 to
    // suggestion5. An index outside the list yields an empty string.
    static const QStringList queries{u"adgangskode password login kode"_s, u"faktura regning betaling invoice"_s,
                                     u"møde mødeindkaldelse meeting invitation"_s, u"kontrakt aftale contract"_s,
                                     u"ubesvaret venter svar"_s};
    return queries.value(index);
}

} // namespace

InboxSearch::InboxSearch(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    m_suggestTimer.setSingleShot(true);
    m_suggestTimer.setInterval(SuggestDelayMs);
    // Fires once after a typing pause and starts the contact lookup for the current text as a
    // detached task.
    connect(&m_suggestTimer, &QTimer::timeout, this, [this] { QCoro::connect(suggestContacts(m_text), this, [] {}); });
}

bool InboxSearch::setText(const QString &value)
{
    // Results shown before the edit are discarded, and the return value tells whether there were
    // any.
    const bool hadResults = showsResults();
    m_text = value;
    if (hadResults) {
        m_aiResults.reset();
        m_mailboxResults.reset();
    }
    // Contacts found for the old text are dropped at once. A new lookup is scheduled only for two
    // or more trimmed characters; otherwise a pending one is cancelled.
    m_contacts.clear();
    if (value.trimmed().size() >= 2)
        m_suggestTimer.start();
    else
        m_suggestTimer.stop();
    return hadResults;
}

void InboxSearch::start()
{
    m_aiResults.reset();
    m_mailboxResults.reset();
    m_text.clear();
}

void InboxSearch::stop()
{
    m_suggestTimer.stop();
    // Advancing the number makes any search still waiting for its answer drop it.
    ++m_generation;
    m_searching = false;
}

const QList<mail::ListEmail> *InboxSearch::results() const
{
    if (m_aiResults)
        return &*m_aiResults;
    if (m_mailboxResults)
        return &*m_mailboxResults;
    return nullptr;
}

QList<QList<mail::ListEmail> *> InboxSearch::resultLists()
{
    QList<QList<mail::ListEmail> *> out;
    if (m_aiResults)
        out.append(&*m_aiResults);
    if (m_mailboxResults)
        out.append(&*m_mailboxResults);
    return out;
}

QString InboxSearch::mode() const
{
    if (m_aiResults)
        return u"ai"_s;
    if (m_mailboxResults)
        return u"mailbox"_s;
    return {};
}

QString InboxSearch::banner() const
{
    if (m_aiResults)
        return m_deps.text(u"aiFound"_s).replace(u"{count}"_s, QString::number(m_aiResults->size()));
    if (m_mailboxResults)
        return m_deps.text(u"mailboxFound"_s).replace(u"{count}"_s, QString::number(m_mailboxResults->size()));
    return {};
}

QVariantList InboxSearch::entries() const
{
    QVariantList out;
    const QString trimmed = m_text.trimmed();
    // Entries come in this order: the AI search for the trimmed text, then contacts, then up to
    // three recent queries when the text is empty, then the fixed suggestions.
    if (trimmed.size() >= 2)
        out.append(QVariantMap{{u"kind"_s, u"ai"_s},
                               {u"label"_s, QString(m_deps.text(u"aiSearchEntry"_s) + u": \""_s + trimmed + u'"')},
                               {u"query"_s, trimmed}});
    for (const QVariant &contact : m_contacts)
        out.append(contact);
    if (trimmed.isEmpty()) {
        for (const QString &recent : m_recent.mid(0, 3))
            out.append(QVariantMap{{u"kind"_s, u"recent"_s}, {u"label"_s, recent}, {u"query"_s, recent}});
    }
    for (int i = 0; i < 5; ++i) {
        const QString label = m_deps.text(u"suggestion%1"_s.arg(i + 1));
        const QString query = fixedQuery(i);
        // With text typed, a fixed suggestion stays only if its label or its query contains the
        // text, ignoring case. With no text, all five show.
        if (!trimmed.isEmpty() && !label.contains(trimmed, Qt::CaseInsensitive)
            && !query.contains(trimmed, Qt::CaseInsensitive))
            continue;
        out.append(QVariantMap{{u"kind"_s, u"suggestion"_s}, {u"label"_s, label}, {u"query"_s, query}});
    }
    return out;
}

void InboxSearch::remember(const QString &value)
{
    // Keeps the most recent query first, without duplicates, and at most five.
    m_recent.removeAll(value);
    m_recent.prepend(value);
    while (m_recent.size() > 5)
        m_recent.removeLast();
}

void InboxSearch::setSearching(bool value)
{
    if (value == m_searching)
        return;
    m_searching = value;
    Q_EMIT busyChanged();
}

quint64 InboxSearch::begin(const QString &query, std::optional<QList<mail::ListEmail>> &other)
{
    // Starting one kind of search clears the other kind's results. The returned number identifies
    // this search for the check after its answer.
    other.reset();
    remember(query);
    setSearching(true);
    Q_EMIT changed();
    return ++m_generation;
}

QCoro::Task<bool> InboxSearch::runAi(QString query)
{
    QPointer<InboxSearch> self(this);
    const quint64 generation = begin(query, m_mailboxResults);
    const ApiResult answer = co_await m_deps.api->smartSearchEmails(query, 50);
    // Changes nothing when the object is gone or a newer search, stop() or leave() has moved the
    // number on. The searching flag is then left to whoever advanced it.
    if (!self || generation != m_generation)
        co_return false;
    setSearching(false);
    if (!answer.ok) {
        if (m_deps.toasts) {
            // An empty server error falls back to the generic error text.
            const QString message = answer.error.isEmpty() ? m_deps.text(QLatin1String("unknownError")) : answer.error;
            m_deps.toasts->error(m_deps.text(QLatin1String("aiSearchFailed")).replace(QLatin1String("{message}"), message));
        }
        co_return false;
    }
    QSet<QString> seen;
    m_aiResults = mail::uniqueEmails(mail::readSearchResults(answer.data), &seen);
    co_return true;
}

QCoro::Task<bool> InboxSearch::runMailbox(QString query, Api::EmailListOptions options)
{
    QPointer<InboxSearch> self(this);
    const quint64 generation = begin(query, m_aiResults);
    const ApiResult answer = co_await m_deps.api->getEmails(1, 100, options);
    if (!self || generation != m_generation)
        co_return false;
    setSearching(false);
    if (!answer.ok) {
        if (m_deps.toasts)
            m_deps.toasts->error(m_deps.text(QLatin1String("mailboxSearchFailed")));
        co_return false;
    }
    QSet<QString> seen;
    m_mailboxResults = mail::uniqueEmails(mail::readEmails(answer.data, false), &seen);
    co_return true;
}

bool InboxSearch::leave()
{
    // Records whether AI results were shown before clearing both lists; advancing the number drops
    // any answer still in flight.
    const bool wasAi = m_aiResults.has_value();
    ++m_generation;
    m_aiResults.reset();
    m_mailboxResults.reset();
    setSearching(false);
    return wasAi;
}

QCoro::Task<> InboxSearch::suggestContacts(QString query)
{
    QPointer<InboxSearch> self(this);
    // Uses a separate counter from the searches, so a contact lookup and a search never invalidate
    // each other.
    const quint64 generation = ++m_suggestGeneration;
    const ApiResult answer = co_await m_deps.api->getCustomers(query.trimmed());
    // The text must still equal the query this lookup was made for. A failed lookup leaves the
    // contacts as they are.
    if (!self || generation != m_suggestGeneration || query != m_text || !answer.ok)
        co_return;
    // Accepts either a bare array or an object holding a customers array.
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
        // The label falls back to the address when there is no name, and gets the company
        // appended; the query prefers the address. Example: name N with company C gives "N - C".
        QString label = name.isEmpty() ? address : name;
        if (!company.isEmpty())
            label += QLatin1String(" - ") + company;
        QVariantMap entry;
        entry.insert(QLatin1String("kind"), QLatin1String("contact"));
        entry.insert(QLatin1String("label"), label);
        entry.insert(QLatin1String("query"), address.isEmpty() ? name : address);
        contacts.append(entry);
    }
    m_contacts = contacts;
    Q_EMIT entriesChanged();
}

} // namespace velko
