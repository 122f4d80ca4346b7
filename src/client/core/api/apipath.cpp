/*
 * Builds request paths and query strings. path() walks the pattern's "{}" holes from left to right
 * and fills each one with the next segment through encode(). Query appends "name=value" pairs to a
 * single string, so the text follows the order of the add calls. The optional and blank-aware
 * overloads forward to the plain add only when a value is present.
 */
#include "apipath.h"

#include <QUrl>

namespace velko::api {

QString encode(QStringView value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value.toString()));
}

QString path(QStringView pattern, std::initializer_list<QStringView> segments)
{
    QString result;
    result.reserve(pattern.size() + 16);
    auto segment = segments.begin();
    qsizetype from = 0;
    for (;;) {
        // Stops at whichever runs out first: a hole with no segment stays as a literal "{}" and
        // extra segments are dropped. For example, "/a/{}/b/{}" with the one segment "x y" gives
        // "/a/x%20y/b/{}".
        const qsizetype hole = pattern.indexOf(u"{}", from);
        if (hole < 0 || segment == segments.end())
            break;
        result += pattern.sliced(from, hole - from);
        result += encode(*segment++);
        from = hole + 2;
    }
    result += pattern.sliced(from);
    return result;
}

Query &Query::add(QStringView name, QStringView value)
{
    // The first parameter opens with "?" and each later one is joined with "&"; with no parameters
    // m_text stays empty, so appendTo leaves the path unchanged.
    m_text += m_text.isEmpty() ? u'?' : u'&';
    m_text += name;
    m_text += u'=';
    m_text += encode(value);
    return *this;
}

Query &Query::add(QStringView name, qint64 value)
{
    return add(name, QString::number(value));
}

Query &Query::add(QStringView name, const std::optional<QString> &value)
{
    return value ? add(name, QStringView(*value)) : *this;
}

Query &Query::add(QStringView name, const std::optional<int> &value)
{
    return value ? add(name, qint64(*value)) : *this;
}

Query &Query::flag(QStringView name, bool value)
{
    return add(name, value ? QStringView(u"true") : QStringView(u"false"));
}

Query &Query::flag(QStringView name, const std::optional<bool> &value)
{
    return value ? flag(name, *value) : *this;
}

Query &Query::flagIfSet(QStringView name, bool set)
{
    return set ? flag(name, true) : *this;
}

Query &Query::addIfNotBlank(QStringView name, const QString &value)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() ? *this : add(name, QStringView(trimmed));
}

QString Query::text() const
{
    return m_text;
}

} // namespace velko::api
