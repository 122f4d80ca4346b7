/*
 * Holds the inbox's filter state and turns it into a list request and a filter for each page. Most
 * setters return early on an unchanged value and otherwise emit changed(). setFolder, setMailbox,
 * toggleTag, setAllIrrelevantHidden and reset emit every time, while start and clearForInbox reset
 * without a signal. listOptions maps the state to Api::EmailListOptions. keep applies the
 * ownership and draft-only switches, which listOptions never sends, and leaves out mails being
 * removed.
 */
#include "inboxfilters.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

QStringList InboxFilters::irrelevantLabels()
{
    return {u"Marketing"_s, u"Newsletter"_s, u"Spam"_s, u"Phishing"_s};
}

int InboxFilters::filterCount() const
{
    // Each active group counts once, so the default four hidden labels already give 1. Hiding any
    // labels, sorting by sender and putting unread first gives 3, and neither sort order nor
    // folder ever counts.
    return int(!m_excludeLabels.isEmpty()) + int(!m_includeTags.isEmpty()) + int(m_unreadFirst) + int(m_hasDraftOnly)
           + int(m_sortBy != u"date"_s);
}

bool InboxFilters::allIrrelevantHidden() const
{
    // True only when all four are hidden, so showing any one of them makes it false.
    for (const QString &label : irrelevantLabels()) {
        if (!m_excludeLabels.contains(label))
            return false;
    }
    return true;
}

void InboxFilters::setSortBy(const QString &value)
{
    if (value == m_sortBy)
        return;
    m_sortBy = value;
    Q_EMIT changed();
}

void InboxFilters::setSortOrder(const QString &value)
{
    if (value == m_sortOrder)
        return;
    m_sortOrder = value;
    Q_EMIT changed();
}

void InboxFilters::setUnreadFirst(bool value)
{
    if (value == m_unreadFirst)
        return;
    m_unreadFirst = value;
    Q_EMIT changed();
}

void InboxFilters::setHasDraftOnly(bool value)
{
    if (value == m_hasDraftOnly)
        return;
    m_hasDraftOnly = value;
    Q_EMIT changed();
}

void InboxFilters::setOwnership(const QString &value)
{
    if (value == m_ownership)
        return;
    m_ownership = value;
    Q_EMIT changed();
}

void InboxFilters::setLabelHidden(const QString &label, bool hidden)
{
    // The change is skipped when the label's state already matches, so a label is never appended
    // twice.
    if (hidden == m_excludeLabels.contains(label))
        return;
    if (hidden)
        m_excludeLabels.append(label);
    else
        m_excludeLabels.removeAll(label);
    Q_EMIT changed();
}

void InboxFilters::setAllIrrelevantHidden(bool hidden)
{
    // Removing the labels first keeps each one listed once after hiding, but the signal fires even
    // when nothing changed.
    for (const QString &label : irrelevantLabels())
        m_excludeLabels.removeAll(label);
    if (hidden)
        m_excludeLabels.append(irrelevantLabels());
    Q_EMIT changed();
}

void InboxFilters::toggleTag(const QString &tag)
{
    if (m_includeTags.contains(tag))
        m_includeTags.removeAll(tag);
    else
        m_includeTags.append(tag);
    Q_EMIT changed();
}

void InboxFilters::setFolder(QVariantMap folder)
{
    m_folder = std::move(folder);
    Q_EMIT changed();
}

void InboxFilters::setMailbox(const QString &address)
{
    m_mailbox = address;
    Q_EMIT changed();
}

void InboxFilters::setDefaults()
{
    // Ownership, folder and mailbox are left alone, so each caller decides about them itself.
    m_excludeLabels = irrelevantLabels();
    m_includeTags.clear();
    m_sortBy = u"date"_s;
    m_sortOrder = u"desc"_s;
    m_unreadFirst = false;
    m_hasDraftOnly = false;
}

void InboxFilters::reset()
{
    setDefaults();
    m_ownership = u"all"_s;
    Q_EMIT changed();
}

void InboxFilters::start(bool waiting)
{
    setDefaults();
    m_folder.clear();
    m_mailbox.clear();
    m_ownership = u"all"_s;
    // Only the stored sort changes here, because listOptions forces priority in the waiting view
    // anyway.
    if (waiting)
        m_sortBy = u"priority"_s;
}

void InboxFilters::clearForInbox()
{
    setDefaults();
}

Api::EmailListOptions InboxFilters::listOptions(const QString &search, bool forPoll, bool waiting) const
{
    Api::EmailListOptions options;
    if (!forPoll)
        options.search = search.trimmed();
    options.excludeLabels = m_excludeLabels.join(u',');
    if (!m_includeTags.isEmpty())
        options.tags = m_includeTags.join(u',');
    const QString type = m_folder.value(u"type"_s).toString();
    // With no folder the request goes to the inbox. A custom folder is asked for by its id and any
    // other by its type, so a folder of type "sent" sends "sent".
    if (m_folder.isEmpty())
        options.folder = u"inbox"_s;
    else
        options.folder = type == u"custom"_s ? m_folder.value(u"id"_s).toString() : type;
    // The waiting view ignores the chosen sort field but keeps the chosen order.
    options.sortBy = waiting ? u"priority"_s : m_sortBy;
    options.sortOrder = m_sortOrder;
    options.unreadFirst = m_unreadFirst;
    if (waiting)
        options.view = u"waiting"_s;
    if (!forPoll && !m_mailbox.isEmpty())
        options.sourceEmail = m_mailbox;
    return options;
}

QList<mail::ListEmail> InboxFilters::keep(QList<mail::ListEmail> emails, const QSet<QString> &removing) const
{
    QList<mail::ListEmail> out;
    out.reserve(emails.size());
    for (mail::ListEmail &email : emails) {
        // Only the "organisation" ownership filters here, so any other value keeps mails with or
        // without an organization.
        if (m_ownership == u"organisation"_s && email.organizationId.isEmpty())
            continue;
        if (m_hasDraftOnly && !email.hasDraft)
            continue;
        // A mail whose archive or delete is on its way stays away.
        if (removing.contains(email.id))
            continue;
        // emails was taken by value, so its rows are moved rather than copied.
        out.append(std::move(email));
    }
    return out;
}

} // namespace velko
