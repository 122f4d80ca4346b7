/*
 * Builds a page header's title and subtitle from the "navigation" dictionary for a route key. A
 * subtitle that needs one gets a count filled in. A small table of known keys decides whether a
 * page has a subtitle and whether that subtitle needs a count. pageHeader does the lookup, and the
 * PageTitles methods wrap it for QML, turning a QVariant count into an optional first.
 */
#include "pagetitles.h"

#include "i18n/dictionaries.h"

namespace velko {

namespace {

struct KnownPage
{
    const char *key;
    bool countedSubtitle;
    bool hasSubtitle;
};

constexpr KnownPage knownPages[] = {
    {"dashboard", false, true}, {"inbox", false, true}, {"assistants", true, true}, {"tasks", true, true},
    {"deals", true, true},      {"customers", true, true}, {"calendar", false, false}, {"settings", false, true},
};

// An invalid, null or non-numeric value gives no count, so pageHeader drops a counted subtitle
// instead of showing it with an invented number.
std::optional<int> countOf(const QVariant &value)
{
    bool ok = false;
    const int count = value.toInt(&ok);
    if (!value.isValid() || value.isNull() || !ok)
        return std::nullopt;
    return count;
}

} // namespace

PageHeader pageHeader(const QString &routeKey, QStringView language, std::optional<int> count)
{
    const KnownPage *page = nullptr;
    for (const KnownPage &known : knownPages) {
        if (routeKey == QLatin1String(known.key))
            page = &known;
    }
    if (!page)
        return {routeKey, {}};

    const QString dictionary = QStringLiteral("navigation");
    PageHeader header{i18n::text(dictionary, routeKey + QStringLiteral(".title"), language), {}};
    // Example: "tasks" with count 7 fetches "tasks.subtitle" and replaces its "count" placeholder
    // with "7". "tasks" without a count keeps the empty subtitle.
    if (!page->hasSubtitle || (page->countedSubtitle && !count))
        return header;
    header.subtitle = i18n::text(dictionary, routeKey + QStringLiteral(".subtitle"), language);
    if (page->countedSubtitle)
        header.subtitle = i18n::fillPlaceholders(
            header.subtitle, QHash<QString, QString>{{QStringLiteral("count"), QString::number(*count)}});
    return header;
}

QVariantMap PageTitles::header(const QString &routeKey, const QString &language, const QVariant &count) const
{
    const PageHeader found = pageHeader(routeKey, language, countOf(count));
    return {{QStringLiteral("title"), found.title}, {QStringLiteral("subtitle"), found.subtitle}};
}

QString PageTitles::title(const QString &routeKey, const QString &language) const
{
    return pageHeader(routeKey, language).title;
}

QString PageTitles::subtitle(const QString &routeKey, const QString &language, const QVariant &count) const
{
    return pageHeader(routeKey, language, countOf(count)).subtitle;
}

} // namespace velko
