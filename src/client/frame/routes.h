#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace velko::routes {

// One screen of the route table. The key is the pattern without the leading slash, with
// ":name" for a parameter segment ("inbox/:id"); QML picks the screen by it.
struct Route
{
    QString key;
    bool lazy = false; // loaded on first use; the frame shows loadingText meanwhile
};

[[nodiscard]] const QList<Route> &table();

// The text shown while a lazily loaded screen is on its way.
[[nodiscard]] QString loadingText();

struct Match
{
    QString key;
    QVariantMap params; // parameter name -> decoded segment
    bool lazy = false;
    QString pathname; // fixed segments spelled as in the table, parameters as given
};

// The route a path (without query) shows, or nothing. Letter case of fixed segments is
// ignored; a route with more fixed segments wins over one with parameters.
[[nodiscard]] std::optional<Match> match(QStringView pathname);

// A path split and tidied: leading slash, no duplicate or trailing slashes, "." and ".."
// resolved, fragment dropped. The query is kept as written, with its "?".
struct Location
{
    QString pathname;
    QString search;

    [[nodiscard]] QString path() const { return pathname + search; }
};

[[nodiscard]] Location parse(const QString &path);

} // namespace velko::routes
