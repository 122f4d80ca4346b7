/*
 * Holds the route table and the two steps that map a raw path onto it. parse tidies the path and
 * splits off the query, and match finds the table route whose segments fit. The table is built
 * once, on first call, and its order matters only for ties in match.
 */
#include "routes.h"

#include <QDir>
#include <QUrl>

namespace velko::routes {

const QList<Route> &table()
{
    static const QList<Route> routes = [] {
        const auto r = [](const char *key, bool lazy = false) { return Route{QString::fromLatin1(key), lazy}; };
        return QList<Route>{
            r("login"),
            r("dashboard"),
            r("dashboard/daily-overview"),
            r("inbox"),
            r("inbox/:id"),
            r("tasks"),
            r("deals"),
            r("customers"),
            r("customers/:id"),
            r("agents"),
            r("ai-control-center"),
            r("agents/research-jobs"),
            r("agents/create"),
            r("agents/:id/jobs/:jobId"),
            r("settings/ai", true),
            r("settings/task-extraction"),
            r("settings/llm-provider"),
            r("settings/email-instructions"),
            r("knowledge"),
            r("knowledge-activity"),
            r("faq-resolved"),
            r("bookings"),
            r("booking-activity"),
            r("calendar"),
            r("integrations"),
            r("settings"),
            r("profile"),
            r("organization"),
            r("tone-profiles"),
            r("tone-profiles/:id"),
            r("weekly-reports"),
            r("compose"),
            r("guides"),
            r("tools"),
            r("learning", true),
        };
    }();
    return routes;
}

QString loadingText()
{
    return QStringLiteral("Loading...");
}

std::optional<Match> match(QStringView pathname)
{
    // Empty parts are skipped here but not in the pattern, so "/inbox/" gives one segment, while
    // "/" gives none and matches no route.
    const QList<QStringView> segments = pathname.split(u'/', Qt::SkipEmptyParts);
    std::optional<Match> best;
    // Starts below zero so that a route made only of parameters could still win. A tie keeps the
    // earlier route, since only a strictly higher count replaces the best.
    int bestFixed = -1;
    for (const Route &route : table()) {
        const QList<QStringView> pattern = QStringView(route.key).split(u'/');
        if (pattern.size() != segments.size())
            continue;
        Match candidate{route.key, {}, route.lazy, {}};
        int fixed = 0;
        bool fits = true;
        for (qsizetype i = 0; i < pattern.size() && fits; ++i) {
            candidate.pathname += QLatin1Char('/');
            if (pattern[i].startsWith(u':')) {
                candidate.params.insert(pattern[i].mid(1).toString(),
                                        QUrl::fromPercentEncoding(segments[i].toUtf8()));
                candidate.pathname += segments[i];
            } else if (pattern[i].compare(segments[i], Qt::CaseInsensitive) == 0) {
                candidate.pathname += pattern[i];
                ++fixed;
            } else {
                fits = false;
            }
        }
        if (fits && fixed > bestFixed) {
            best = std::move(candidate);
            bestFixed = fixed;
        }
    }
    return best;
}

Location parse(const QString &path)
{
    QString text = path.trimmed();
    const qsizetype hash = text.indexOf(u'#');
    if (hash >= 0)
        text.truncate(hash);
    Location location;
    const qsizetype question = text.indexOf(u'?');
    if (question >= 0) {
        location.search = text.mid(question);
        text.truncate(question);
        // A bare "?" counts as no query, so "/inbox?" and "/inbox" give the same path.
        if (location.search == QLatin1String("?"))
            location.search.clear();
    }
    // cleanPath keeps ".." above the root; a route never starts with one.
    QString clean = QDir::cleanPath(QLatin1Char('/') + text);
    // Example: "/../inbox" becomes "/inbox", and "/.." alone becomes "/".
    while (clean.startsWith(QLatin1String("/..")))
        clean = clean.mid(3).isEmpty() ? QStringLiteral("/") : clean.mid(3);
    location.pathname = clean;
    return location;
}

} // namespace velko::routes
