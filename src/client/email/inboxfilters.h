#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "api.h"
#include "listemail.h"

namespace velko {

// What the inbox list asks for and keeps: hidden labels, chosen tags, sorting, the
// draft-only and ownership switches, the folder and the mailbox. Every change says so with
// changed(); the controller reloads.
class InboxFilters : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The labels hidden unless the user shows them.
    [[nodiscard]] static QStringList irrelevantLabels();

    [[nodiscard]] const QStringList &excludeLabels() const { return m_excludeLabels; }
    [[nodiscard]] const QStringList &includeTags() const { return m_includeTags; }
    [[nodiscard]] QString sortBy() const { return m_sortBy; }
    [[nodiscard]] QString sortOrder() const { return m_sortOrder; }
    [[nodiscard]] bool unreadFirst() const { return m_unreadFirst; }
    [[nodiscard]] bool hasDraftOnly() const { return m_hasDraftOnly; }
    [[nodiscard]] QString ownership() const { return m_ownership; }
    [[nodiscard]] const QVariantMap &folder() const { return m_folder; }
    [[nodiscard]] QString folderId() const { return m_folder.value(QStringLiteral("id")).toString(); }
    [[nodiscard]] QString mailbox() const { return m_mailbox; }
    [[nodiscard]] int filterCount() const;
    [[nodiscard]] bool allIrrelevantHidden() const;

    void setSortBy(const QString &value);
    void setSortOrder(const QString &value);
    void setUnreadFirst(bool value);
    void setHasDraftOnly(bool value);
    void setOwnership(const QString &value);
    void setLabelHidden(const QString &label, bool hidden);
    void setAllIrrelevantHidden(bool hidden);
    void toggleTag(const QString &tag);
    void setFolder(QVariantMap folder);
    void setMailbox(const QString &address);
    // Back to the defaults, the folder and mailbox kept.
    void reset();
    // The screen opens: defaults everywhere, sorted by priority in the waiting view. Quiet:
    // the controller loads anyway.
    void start(bool waiting);
    // Leaving the waiting view: the defaults but the ownership, quiet (the route reloads).
    void clearForInbox();

    // The list request: `search` is the typed text; the silent poll sends neither it nor
    // the mailbox.
    [[nodiscard]] Api::EmailListOptions listOptions(const QString &search, bool forPoll, bool waiting) const;
    // What the filters leave of a page; mails in `removing` stay away too.
    [[nodiscard]] QList<mail::ListEmail> keep(QList<mail::ListEmail> emails, const QSet<QString> &removing) const;

Q_SIGNALS:
    void changed();

private:
    void setDefaults();

    QStringList m_excludeLabels = irrelevantLabels();
    QStringList m_includeTags;
    QString m_sortBy = QStringLiteral("date");
    QString m_sortOrder = QStringLiteral("desc");
    bool m_unreadFirst = false;
    bool m_hasDraftOnly = false;
    QString m_ownership = QStringLiteral("all");
    QVariantMap m_folder;
    QString m_mailbox;
};

} // namespace velko
