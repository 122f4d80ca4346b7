#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace velko::mail {

// What the relationship panel shows of one address, worked out from the service's
// relationship record and the customer with that address (either may be empty): the
// title, the contact data and history, the customer's mails and deals, and the
// relationship itself. Texts come from the "inbox" dictionary in `language`.
[[nodiscard]] QVariantMap relationshipView(const QJsonObject &record, const QJsonObject &customer,
                                           const QString &address, const QString &givenName, const QString &language);

} // namespace velko::mail
