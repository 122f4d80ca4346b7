#pragma once

#include <QObject>
#include <QString>

#include "replyrules.h"

namespace velko {

// Who a reply goes to: the recipients worked out from the message answered, and whether it
// goes to the sender alone or to everyone. The mode starts over whenever the message
// answered changes.
class ReplyAddressees : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] const QList<draft::ReplyRecipient> &list() const { return m_recipients; }
    [[nodiscard]] QString mode() const { return m_mode; }
    [[nodiscard]] bool canReplyAll() const { return m_recipients.size() > 1; }
    // `fallback`: who the reply goes to when the list names nobody.
    [[nodiscard]] QString label(const QString &fallback) const
    {
        return draft::recipientsLabel(m_recipients, m_mode, fallback);
    }

    // `key` names the message answered.
    void refresh(const draft::ReplyMessage &message, const QString &ownAddress, const QString &key);
    void setMode(const QString &mode);
    // Another mail: its own default.
    void resetMode();

Q_SIGNALS:
    void changed();

private:
    QList<draft::ReplyRecipient> m_recipients;
    QString m_mode = QStringLiteral("reply");
    QString m_key; // the message the recipients were worked out for
};

} // namespace velko
