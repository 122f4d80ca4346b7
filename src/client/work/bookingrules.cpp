/*
 * Pure helper functions for the bookings screen. They convert the service's JSON into link text,
 * slugs, booking records and the seven-day Week, and back again. A Week is indexed by dayOfWeek
 * from 0 (Sunday) to 6. weekFrom lays the service's entries over defaultWeek, and weekJson writes
 * all seven days back. Times are "HH:MM" strings checked by isClock. The only shared state is two
 * function-local constant lists: the start steps and the presets.
 */
#include "bookingrules.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace velko::bookings {

// Any value below 60, including zero and negatives, takes the "min" form. 90 gives 1 hour with 30
// left, so "1t 30m". 60 gives "1 time" and 120 gives "2 timer".
QString lengthText(int minutes)
{
    if (minutes < 60)
        return u"%1 min"_s.arg(minutes);
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest != 0)
        return u"%1t %2m"_s.arg(hours).arg(rest);
    return hours == 1 ? u"1 time"_s : u"%1 timer"_s.arg(hours);
}

// Works per UTF-16 unit after lowering, so uppercase A–Z survive as letters. Runs of dashes are
// not merged: "a  b" becomes "a--b".
QString slugFrom(const QString &typed)
{
    QString out = typed.toLower();
    for (QChar &c : out) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
        if (!plain)
            c = u'-';
    }
    return out;
}

// An empty slug, or one made only of dashes, is not usable.
bool slugUsable(const QString &slug)
{
    return std::any_of(slug.begin(), slug.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); });
}

// 6 is the length of "/book/". For the path "/book/team/intro", mid gives "team/intro" and section
// keeps "team". A path ending in "/book/" gives an empty handle and falls back.
QString handleFrom(const QString &bookingUrl)
{
    const QString path = QUrl(bookingUrl).path();
    const qsizetype at = path.indexOf("/book/"_L1);
    if (at >= 0) {
        const QString handle = path.mid(at + 6).section(u'/', 0, 0);
        if (!handle.isEmpty())
            return handle;
    }
    return u"dit-navn"_s;
}

// Anything that does not parse as a URL with a host is returned unchanged, so a bare path passes
// through. Percent escapes are decoded in the result.
QString pathOf(const QString &bookingUrl)
{
    const QUrl url(bookingUrl);
    if (!url.isValid() || url.host().isEmpty())
        return bookingUrl;
    return url.path(QUrl::FullyDecoded);
}

bool openable(const QString &address)
{
    // StrictMode makes malformed input invalid instead of being corrected. The scheme is compared
    // in lower case.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http"_L1 || scheme == "https"_L1) && !url.host().isEmpty();
}

// The index always equals dayOfWeek, and only 1–5 (Monday to Friday) are enabled.
Week defaultWeek()
{
    Week week;
    for (int d = 0; d < 7; ++d)
        week[std::size_t(d)] = {d, u"09:00"_s, u"17:00"_s, d >= 1 && d <= 5};
    return week;
}

namespace {

// Checks the shape only, not the range, so "25:99" passes.
bool isClock(const QString &text)
{
    if (text.size() != 5 || text.at(2) != u':')
        return false;
    for (int i : {0, 1, 3, 4})
        if (!text.at(i).isDigit())
            return false;
    return true;
}

// Expects the isClock shape: "09:30" gives 9*60+30 = 570.
int minutesOf(const QString &clock) { return clock.left(2).toInt() * 60 + clock.mid(3, 2).toInt(); }

} // namespace

// left(5) drops seconds, so "09:00:00" becomes "09:00". Entries with a day outside 0–6 or a bad
// time are skipped. A later entry for the same day replaces an earlier one, and a missing
// is_enabled counts as false.
Week weekFrom(const QJsonArray &settings)
{
    Week week = defaultWeek();
    for (const QJsonValue &value : settings) {
        const QJsonObject entry = value.toObject();
        const int d = entry.value("day_of_week"_L1).toInt(-1);
        const QString start = entry.value("start_time"_L1).toString().left(5);
        const QString end = entry.value("end_time"_L1).toString().left(5);
        if (d < 0 || d > 6 || !isClock(start) || !isClock(end))
            continue;
        week[std::size_t(d)] = {d, start, end, entry.value("is_enabled"_L1).toBool()};
    }
    return week;
}

// Sunday first, in index order, with times exactly as stored.
QJsonArray weekJson(const Week &week)
{
    QJsonArray out;
    for (const Day &d : week)
        out.append(QJsonObject{{u"day_of_week"_s, d.dayOfWeek},
                               {u"start_time"_s, d.start},
                               {u"end_time"_s, d.end},
                               {u"is_enabled"_s, d.enabled}});
    return out;
}

// The modulo wraps "10:00" to "07:00". A value not in the list, such as "06:45", gives the first
// step.
QString nextStart(const QString &current)
{
    static const QStringList steps{u"07:00"_s, u"07:30"_s, u"08:00"_s, u"08:30"_s,
                                   u"09:00"_s, u"09:30"_s, u"10:00"_s};
    const qsizetype at = steps.indexOf(current);
    return at < 0 ? steps.first() : steps.at((at + 1) % steps.size());
}

// Only whole hours from 12 to 19 advance: "19:00" becomes "20:00". "20:00", "11:00" and "13:30"
// all give "12:00".
QString nextEnd(const QString &current)
{
    if (!isClock(current) || current.mid(3) != "00"_L1)
        return u"12:00"_s;
    const int hour = current.left(2).toInt();
    if (hour < 12 || hour >= 20)
        return u"12:00"_s;
    return QString::number(hour + 1).rightJustified(2, u'0') + ":00"_L1;
}

// 09:00–17:00 is 480 minutes, giving "8t". 09:00–16:30 is 450 minutes, giving "7.5t". The 'g'
// format keeps 4 significant digits, so 20 minutes gives "0.3333t". An end at or before the start
// gives an empty string.
QString hoursText(const QString &start, const QString &end)
{
    if (!isClock(start) || !isClock(end))
        return {};
    const int minutes = minutesOf(end) - minutesOf(start);
    if (minutes <= 0)
        return {};
    return QString::number(minutes / 60.0, 'g', 4) + u't';
}

// A static list, so the returned reference stays valid.
const QList<Preset> &presets()
{
    static const QList<Preset> list{{u"9–17"_s, u"09:00"_s, u"17:00"_s},
                                    {u"8–18"_s, u"08:00"_s, u"18:00"_s},
                                    {u"9–12"_s, u"09:00"_s, u"12:00"_s}};
    return list;
}

// Unlike defaultWeek, Saturday and Sunday also get the preset's hours, but stay disabled.
Week applied(const Preset &preset)
{
    Week week;
    for (int d = 0; d < 7; ++d)
        week[std::size_t(d)] = {d, preset.start, preset.end, d >= 1 && d <= 5};
    return week;
}

// Disabled days are ignored. A week with no enabled day therefore counts as matching every preset.
bool presetActive(const Week &week, const Preset &preset)
{
    return std::all_of(week.begin(), week.end(),
                       [&](const Day &d) { return !d.enabled || (d.start == preset.start && d.end == preset.end); });
}

// A numeric id becomes its integer text, so 42 becomes "42". An unparsable start gives an invalid
// time, which upcoming drops.
Booking bookingFrom(const QJsonObject &record, const QString &linkName, const QString &linkId)
{
    Booking b;
    const QJsonValue id = record.value("id"_L1);
    b.id = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
    b.start = QDateTime::fromString(record.value("scheduled_start"_L1).toString(), Qt::ISODateWithMs).toLocalTime();
    b.guestName = record.value("guest_name"_L1).toString();
    b.guestEmail = record.value("guest_email"_L1).toString();
    b.status = record.value("status"_L1).toString();
    b.linkName = linkName;
    b.linkId = linkId;
    return b;
}

// Drops invalid starts and anything at or before now. stable_sort keeps the input order for equal
// starts. A limit of 0 leaves the list empty.
QList<Booking> upcoming(QList<Booking> all, const QDateTime &now, int limit)
{
    all.removeIf([&](const Booking &b) { return !b.start.isValid() || b.start <= now; });
    std::stable_sort(all.begin(), all.end(), [](const Booking &a, const Booking &b) { return a.start < b.start; });
    if (all.size() > limit)
        all.resize(limit);
    return all;
}

} // namespace velko::bookings
