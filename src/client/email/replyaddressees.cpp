/*
 * Keeps a reply's recipients and its mode in step with the message answered. refresh() recomputes
 * the list on every call but resets the mode only when the key changes. A list of one or fewer
 * recipients always forces plain "reply".
 */
#include "replyaddressees.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

void ReplyAddressees::refresh(const draft::ReplyMessage &message, const QString &ownAddress, const QString &key)
{
    m_recipients = draft::replyRecipients(message, ownAddress);
    if (key != m_key) {
        m_key = key;
        m_mode = draft::defaultReplyMode(m_recipients);
    }
    if (m_recipients.size() <= 1)
        m_mode = u"reply"_s;
    Q_EMIT changed();
}

void ReplyAddressees::setMode(const QString &mode)
{
    // Any value other than "reply_all" means "reply". "reply_all" also falls back to "reply" when
    // fewer than two recipients exist.
    const QString wanted = mode == u"reply_all"_s && canReplyAll() ? u"reply_all"_s : u"reply"_s;
    if (wanted == m_mode)
        return;
    m_mode = wanted;
    Q_EMIT changed();
}

void ReplyAddressees::resetMode()
{
    m_mode = draft::defaultReplyMode(m_recipients);
}

} // namespace velko
