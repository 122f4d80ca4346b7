#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace velko {

struct PageHeader
{
    QString title;
    QString subtitle; // empty: none
};

// The title and subtitle of a screen's page header by its route key ("dashboard", "inbox",
// "assistants", "tasks", "deals", "customers", "calendar", "settings"). An unknown key is
// its own title, without subtitle; a subtitle that shows a count is left out without one.
[[nodiscard]] PageHeader pageHeader(const QString &routeKey, QStringView language,
                                    std::optional<int> count = std::nullopt);

// The same for QML. The language is an argument so that bindings follow its changes.
class PageTitles : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // {title, subtitle}; `count` undefined or null when the screen has none (yet).
    Q_INVOKABLE QVariantMap header(const QString &routeKey, const QString &language,
                                   const QVariant &count = QVariant()) const;
    Q_INVOKABLE QString title(const QString &routeKey, const QString &language) const;
    Q_INVOKABLE QString subtitle(const QString &routeKey, const QString &language,
                                 const QVariant &count = QVariant()) const;
};

} // namespace velko
