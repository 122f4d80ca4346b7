/*
 * Turns the service's integration answer into one flat array of entry objects and answers mail
 * questions about it. normalize() passes a plain array through unchanged. For an object answer it
 * merges the "connected" list and then the "available" list, filling each entry's common fields
 * from fallbacks through firstGiven() and its dates through isoDateTime(). The mail helpers read
 * only each entry's "connected" flag and its type through typeOf(), so they work on either shape
 * of list.
 */
#include "integrationlist.h"

#include <QDateTime>
#include <QTimeZone>

#include "jsontext.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::integrations {

namespace {

// The first of the values that counts as given, as text; empty when none does.
QString firstGiven(std::initializer_list<QJsonValue> values)
{
    // Takes the first value that jsontext::isTruthy accepts; a value that is not a string, such as
    // a numeric id, is turned into text by jsontext::toText.
    for (const QJsonValue &value : values) {
        if (jsontext::isTruthy(value))
            return value.isString() ? value.toString() : jsontext::toText(value);
    }
    return {};
}

void setDate(QJsonObject &entry, QLatin1StringView field, const QJsonValue &first, const QJsonValue &second)
{
    // Only the first given value counts; when it is no date the field stays out.
    const QJsonValue chosen = jsontext::isTruthy(first) ? first : second;
    const QString iso = isoDateTime(chosen);
    // The entry is edited in place, so a date the service sent that cannot be read is removed
    // rather than kept in its raw form.
    if (iso.isEmpty())
        entry.remove(field);
    else
        entry.insert(field, iso);
}

QJsonObject connectedEntry(QJsonObject entry)
{
    const QJsonObject info = entry.value("integration_info"_L1).toObject();
    const QJsonObject metadata = entry.value("metadata"_L1).toObject();
    // Read before "type" is overwritten below; here integration_type wins over type, the reverse
    // of the order typeOf uses.
    const QString type = firstGiven({entry.value("integration_type"_L1), entry.value("type"_L1)});
    entry.insert("connected"_L1, true);
    entry.insert("type"_L1, type);
    const QString name = firstGiven({entry.value("name"_L1), info.value("name"_L1)});
    // An entry without a name shows its type instead, for example "imap".
    entry.insert("name"_L1, name.isEmpty() ? type : name);
    entry.insert("description"_L1, firstGiven({entry.value("description"_L1), info.value("description"_L1)}));
    // When there is no email, the external account id or name takes its place, in that order.
    entry.insert("email"_L1, firstGiven({entry.value("email"_L1), entry.value("external_account_id"_L1),
                                         entry.value("external_account_name"_L1)}));
    setDate(entry, "connected_at"_L1, entry.value("connected_at"_L1), entry.value("created_at"_L1));
    // last_sync comes from last_sync_at, else from metadata.sync_completed_at; any last_sync the
    // service sent is replaced, or removed when neither source is a date.
    setDate(entry, "last_sync"_L1, entry.value("last_sync_at"_L1), metadata.value("sync_completed_at"_L1));
    return entry;
}

QJsonObject availableEntry(QJsonObject entry)
{
    const QString type = firstGiven({entry.value("integration_type"_L1), entry.value("type"_L1)});
    entry.insert("connected"_L1, false);
    entry.insert("type"_L1, type);
    // Available entries have no integration_info fallback and get no email or dates.
    const QString name = firstGiven({entry.value("name"_L1)});
    entry.insert("name"_L1, name.isEmpty() ? type : name);
    entry.insert("description"_L1, firstGiven({entry.value("description"_L1)}));
    return entry;
}

} // namespace

QJsonArray normalize(const QJsonValue &answer)
{
    if (answer.isArray())
        return answer.toArray();
    const QJsonObject object = answer.toObject();
    const QJsonValue connected = object.value("connected"_L1);
    const QJsonValue available = object.value("available"_L1);
    // A non-object answer becomes an empty object here, so it also ends up as an empty list; when
    // only one key holds an array, toArray() gives an empty array for the other and its loop adds
    // nothing.
    if (!connected.isArray() && !available.isArray())
        return {};
    QJsonArray list;
    for (const QJsonValue &entry : connected.toArray())
        list.append(connectedEntry(entry.toObject()));
    for (const QJsonValue &entry : available.toArray())
        list.append(availableEntry(entry.toObject()));
    return list;
}

QString typeOf(const QJsonObject &entry)
{
    return firstGiven({entry.value("type"_L1), entry.value("integration_type"_L1)});
}

bool isMailType(const QString &type)
{
    return type == "gmail"_L1 || type == "outlook"_L1 || type == "imap"_L1;
}

bool hasConnectedMailbox(const QJsonArray &integrations)
{
    for (const QJsonValue &value : integrations) {
        const QJsonObject entry = value.toObject();
        if (entry.value("connected"_L1).toBool() && isMailType(typeOf(entry)))
            return true;
    }
    return false;
}

QStringList connectedMailTypes(const QJsonArray &integrations)
{
    QStringList out;
    // The outer loop runs over the fixed types, so the output order does not depend on the
    // entries. The break makes duplicate accounts of one type count once.
    for (const QString &type : {u"gmail"_s, u"outlook"_s, u"imap"_s}) {
        for (const QJsonValue &value : integrations) {
            const QJsonObject entry = value.toObject();
            if (entry.value("connected"_L1).toBool() && typeOf(entry) == type) {
                out.append(type);
                break;
            }
        }
    }
    return out;
}

QString isoDateTime(const QJsonValue &value)
{
    QDateTime time;
    if (value.isDouble()) {
        // A number is read as milliseconds since the epoch in UTC; the cast drops any fraction.
        time = QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC);
    } else if (value.isString()) {
        const QString text = value.toString().trimmed();
        // ISO 8601 with milliseconds is tried first, then RFC 2822; a string that matches neither
        // yields an invalid time and therefore an empty result.
        time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid())
            time = QDateTime::fromString(text, Qt::RFC2822Date);
    }
    if (!time.isValid())
        return {};
    // Always converted to UTC, so an input with a +02:00 offset comes out two hours earlier, with
    // milliseconds and a literal Z.
    return time.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"_s);
}

} // namespace velko::integrations
