/*
 * Runs sign-in in the user's browser. start checks the callback scheme and the receiver, binds the
 * page to a state, and records a Waiting entry before the browser opens. offer matches each
 * incoming address by scheme, callback path and state, then removes and completes the matching
 * entry. Sessions hold only a weak pointer to the shared list, so cancelling or destroying them
 * drops their entry while the sheet exists and is harmless after.
 */
#include "browserauthsheet.h"

#include <QUrlQuery>

#include "signinstate.h"

namespace velko {

namespace {
// "velko://oauth-callback" or "velko://oauth-callback/<provider>", letter case aside.
bool isCallbackPath(const QUrl &url)
{
    QString path = url.host() + url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    path = path.toLower();
    return path == QLatin1String("oauth-callback") || path.startsWith(QLatin1String("oauth-callback/"));
}
} // namespace

// A state already on the page is kept when it has at least signin::minimumStateLength characters.
// Otherwise every existing state item is removed, and a fresh one is added.
BrowserAuthSheet::BoundPage BrowserAuthSheet::bindState(const QUrl &url)
{
    QUrlQuery query(url);
    const QString given = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (given.size() >= signin::minimumStateLength)
        return {url, given.toUtf8()};
    const QByteArray state = signin::newState();
    query.removeAllQueryItems(QStringLiteral("state"));
    query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(state));
    QUrl bound = url;
    bound.setQuery(query);
    return {bound, state};
}

} // namespace velko

namespace velko {

// Cancelling drops the entry with this id, so its Completion is never called. The destructor does
// the same, so dropping the session stops the wait. If the entry was already answered, or the
// sheet is gone, nothing happens.
class BrowserAuthSheet::Session final : public AuthSheetSession
{
public:
    Session(std::weak_ptr<WaitingList> list, quint64 id)
        : m_list(std::move(list))
        , m_id(id)
    {
    }
    ~Session() override { cancel(); }
    void cancel() override
    {
        if (const auto list = m_list.lock())
            list->remove_if([this](const Waiting &w) { return w.id == m_id; });
    }

private:
    std::weak_ptr<WaitingList> m_list;
    quint64 m_id;
};

BrowserAuthSheet::BrowserAuthSheet(Opener *opener, ReceiverCheck ensureReceiving, QStringList receivedSchemes)
    : m_opener(opener)
    , m_ensureReceiving(std::move(ensureReceiving))
    , m_schemes(std::move(receivedSchemes))
{
}

AuthSheet::Started BrowserAuthSheet::start(const QUrl &url, const QString &callbackScheme, PresentationAnchor,
                                           Completion done)
{
    // Only the schemes this application is registered for ever come back from the browser.
    if (!m_schemes.contains(callbackScheme, Qt::CaseInsensitive))
        return {nullptr, StartFailure::Initialize};
    // When the check is set and reports false, no entry is recorded and the browser is not opened.
    if (m_ensureReceiving && !m_ensureReceiving())
        return {nullptr, StartFailure::Start};
    // Ids start at 1 and grow per sheet, so a session removes only its own entry, even when
    // entries share a state.
    const quint64 id = ++m_lastId;
    const BoundPage page = bindState(url);
    // Waiting before the browser opens: a quick browser must not beat us to it.
    m_waiting->push_back(Waiting{id, callbackScheme, page.state, std::move(done)});
    m_opener->openUrl(page.url);
    return {std::make_unique<Session>(m_waiting, id), StartFailure::Start};
}

// Returns false when there is no colon or the scheme before it is empty, when the address is not a
// valid callback, or when it has no state. The Completion receives the address exactly as given.
bool BrowserAuthSheet::offer(const QString &address)
{
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString scheme = address.left(colon);
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !isCallbackPath(url))
        return false;
    const QByteArray state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8();
    if (state.isEmpty())
        return false;
    // The first entry matching both scheme and state takes the address. Returning right after
    // erase avoids using the invalidated iterator.
    for (auto it = m_waiting->begin(); it != m_waiting->end(); ++it) {
        if (it->scheme.compare(scheme, Qt::CaseInsensitive) != 0 || !signin::sameState(it->state, state))
            continue;
        // Out of the list before answering: the answer may end the session at once.
        Completion done = std::move(it->done);
        m_waiting->erase(it);
        done(address, std::nullopt);
        return true;
    }
    return false;
}

} // namespace velko
