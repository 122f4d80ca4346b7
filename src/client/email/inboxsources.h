#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace velko {

class Api;

// What the inbox's menus and banner offer beside the list: the labels and tags to filter
// by, the folders and mailboxes to choose, and whether a mailbox is connected and syncing.
// Each is read when the screen opens; the connection also every minute.
class InboxSources : public QObject
{
    Q_OBJECT

public:
    // `text` gives the inbox's texts by key (for the system folders' names).
    InboxSources(Api *api, std::function<QString(const QString &)> text, QObject *parent = nullptr);

    [[nodiscard]] QVariantList labels() const { return m_labels; }
    [[nodiscard]] QStringList tags() const { return m_tags; }
    [[nodiscard]] QVariantList folders() const { return m_folders; }
    [[nodiscard]] QVariantList mailboxes() const { return m_mailboxes; }
    [[nodiscard]] bool foldersLoading() const { return m_foldersLoading; }
    [[nodiscard]] QString connection() const { return m_connection; }
    [[nodiscard]] bool syncing() const { return m_syncing; }
    // The folder with this id as the menus list it; empty when there is none.
    [[nodiscard]] QVariantMap folder(const QString &id) const;

    // Reads all four.
    void load();
    void checkConnection();

Q_SIGNALS:
    void labelsChanged();
    void foldersChanged();
    void connectionChanged();

private:
    QCoro::Task<> loadLabels();
    QCoro::Task<> loadFolders();
    QCoro::Task<> loadMailboxes();
    QCoro::Task<> readConnection();

    Api *m_api;
    std::function<QString(const QString &)> m_text;
    QVariantList m_labels;
    QStringList m_tags;
    QVariantList m_folders;
    QVariantList m_mailboxes;
    bool m_foldersLoading = false;
    QString m_connection = QStringLiteral("unknown");
    bool m_syncing = false;
};

} // namespace velko
