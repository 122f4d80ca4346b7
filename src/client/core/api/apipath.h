#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace velko::api {

// A path with "{}" holes filled by identifiers, each percent-encoded so that an id holding
// "/", "../", "?", "&" or "#" stays one path segment and cannot reach another endpoint.
[[nodiscard]] QString path(QStringView pattern, std::initializer_list<QStringView> segments);

// Encodes one query value or path segment: everything but letters, digits and "-._~"
// ("+" becomes %2B, a blank %20).
[[nodiscard]] QString encode(QStringView value);

// A query string built in the order the parameters are added. Absent values are left out,
// and so is the "?" when nothing remains.
class Query
{
public:
    Query &add(QStringView name, QStringView value);
    Query &add(QStringView name, const QString &value) { return add(name, QStringView(value)); }
    template<size_t N>
    Query &add(QStringView name, const char16_t (&value)[N])
    {
        return add(name, QStringView(value, qsizetype(N - 1)));
    }
    Query &add(QStringView name, int value) { return add(name, qint64(value)); }
    Query &add(QStringView name, qint64 value);
    Query &add(QStringView name, bool value) = delete; // use flag(): spell out true/false
    Query &add(QStringView name, const std::optional<QString> &value);
    Query &add(QStringView name, const std::optional<int> &value);
    // "true"/"false".
    Query &flag(QStringView name, bool value);
    Query &flag(QStringView name, const std::optional<bool> &value);
    // The parameter with "true" only when set, else left out.
    Query &flagIfSet(QStringView name, bool set);
    // The text when it has something other than blanks.
    Query &addIfNotBlank(QStringView name, const QString &value);

    // "?a=1&b=2", or empty.
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString appendTo(const QString &path) const { return path + text(); }

private:
    QString m_text;
};

} // namespace velko::api
