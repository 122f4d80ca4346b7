#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace velko::integrations {

// The connected accounts as every screen reads them. The service answers either a list
// (taken as it is) or an object with the lists `connected` and `available`; the entries of
// the latter gain `connected`, `type`, `name`, `description` and, for connected ones,
// `email`, `connected_at` and `last_sync` (ISO 8601, only when the service's value is a
// date). Connected entries come first. Any other answer is an empty list.
[[nodiscard]] QJsonArray normalize(const QJsonValue &answer);

// `type`, else `integration_type`.
[[nodiscard]] QString typeOf(const QJsonObject &entry);

// The account types that carry mail: "gmail", "outlook" and "imap".
[[nodiscard]] bool isMailType(const QString &type);

// Whether some mail account is connected. Every screen that asks "can this user see
// mail?" asks this, so an account connected by IMAP counts as much as the others.
[[nodiscard]] bool hasConnectedMailbox(const QJsonArray &integrations);
// The connected mail account types by the same test, each once, in the order "gmail",
// "outlook", "imap".
[[nodiscard]] QStringList connectedMailTypes(const QJsonArray &integrations);

// A date or time of the service as "2026-03-14T09:30:00.000Z"; empty when it is none.
[[nodiscard]] QString isoDateTime(const QJsonValue &value);

} // namespace velko::integrations
