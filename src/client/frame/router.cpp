/*
 * Keeps the client's current location and its back/forward stacks, and turns each requested path
 * into an allowed one before showing it. navigate, back and forward all end in show, which parses
 * the path, matches it against the route table and emits routeChanged. navigate passes through
 * resolve first, so guards and redirects settle the target before any history entry is written.
 * Sign-in changes go through reset, which empties both stacks.
 */
#include "router.h"

#include <QUrlQuery>

#include "routes.h"

namespace velko {

namespace {

const QString loginPath = QStringLiteral("/login");
const QString homePath = QStringLiteral("/dashboard");

QUrlQuery queryOf(const QString &search)
{
    return QUrlQuery(search.mid(1));
}

} // namespace

Router::Router(QObject *parent)
    : QObject(parent)
{
    // Starts on the sign-in screen with empty history, because nobody is signed in yet.
    show(loginPath);
}

QString Router::loadingText()
{
    return routes::loadingText();
}

QVariantMap Router::query() const
{
    QVariantMap values;
    const auto items = queryOf(m_search).queryItems(QUrl::FullyDecoded);
    // A repeated name keeps its first value: "?tab=a&tab=b" gives tab "a".
    for (const auto &[name, value] : items) {
        if (!values.contains(name))
            values.insert(name, value);
    }
    return values;
}

QString Router::queryValue(const QString &name) const
{
    return queryOf(m_search).queryItemValue(name, QUrl::FullyDecoded);
}

QString Router::resolve(const QString &path) const
{
    const routes::Location location = routes::parse(path);
    // The checks run in order. "/login" passes in any state and keeps its query, the signed-out
    // guard comes next, and only then the redirects, which drop the query.
    if (location.pathname.compare(loginPath, Qt::CaseInsensitive) == 0)
        return loginPath + location.search;
    if (!m_signedIn)
        return loginPath;
    if (location.pathname == QLatin1String("/"))
        return homePath;
    if (location.pathname.compare(QLatin1String("/website"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("/knowledge");
    if (m_fullMode && !m_fullMode()) {
        const QString lower = location.pathname.toLower();
        for (const QLatin1String area : {QLatin1String("/deals"), QLatin1String("/customers")}) {
            if (lower == area || lower.startsWith(area + QLatin1Char('/')))
                return homePath;
        }
    }
    const std::optional<routes::Match> match = routes::match(location.pathname);
    if (!match)
        return homePath;
    // Fixed segments take the table's spelling, so "/Inbox/42?x=1" ends as "/inbox/42?x=1".
    return match->pathname + location.search;
}

void Router::setSignedIn(bool signedIn)
{
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT signedInChanged();
    reset(signedIn ? homePath : loginPath);
}

void Router::navigate(const QString &path, bool replace)
{
    const QString target = resolve(path);
    // m_path includes the query, so the same pathname with another query still counts as a
    // navigation.
    if (target == m_path)
        return;
    if (!replace) {
        m_back.append(m_path);
        // Past HistoryLimit the oldest entry is dropped, so at most 100 remain.
        if (m_back.size() > HistoryLimit)
            m_back.removeFirst();
        m_forward.clear();
        Q_EMIT historyChanged();
    }
    show(target);
}

void Router::back()
{
    if (m_back.isEmpty())
        return;
    m_forward.append(m_path);
    const QString target = m_back.takeLast();
    Q_EMIT historyChanged();
    show(target);
}

void Router::forward()
{
    if (m_forward.isEmpty())
        return;
    m_back.append(m_path);
    const QString target = m_forward.takeLast();
    Q_EMIT historyChanged();
    show(target);
}

void Router::show(const QString &path)
{
    const routes::Location location = routes::parse(path);
    const std::optional<routes::Match> match = routes::match(location.pathname);
    m_path = location.path();
    m_pathname = location.pathname;
    m_search = location.search;
    m_routeKey = match ? match->key : QString();
    m_params = match ? match->params : QVariantMap();
    m_lazy = match && match->lazy;
    Q_EMIT routeChanged();
}

void Router::reset(const QString &path)
{
    const bool hadHistory = !m_back.isEmpty() || !m_forward.isEmpty();
    m_back.clear();
    m_forward.clear();
    if (hadHistory)
        Q_EMIT historyChanged();
    if (path != m_path)
        show(path);
}

} // namespace velko
