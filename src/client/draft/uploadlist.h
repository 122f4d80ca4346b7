#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

#include "api.h"

namespace velko::draft {

struct UploadEntry
{
    QString id; // the service's attachment id, or a temporary "temp-…" id while uploading
    QString filename;
    qint64 size = 0;
    bool uploading = false;
    double progress = 0; // 0 to 1 while uploading
};

// The attachments of a draft or a new e-mail. Files over 25 MB are refused before any
// request; each accepted file shows at once under a temporary id and gets the service's id
// when its upload answers. Only finished uploads are sent along (`readyIds`); `uploading`
// tells the screen to hold "send" so that no file is silently left out.
class UploadList final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool uploading READ isUploading NOTIFY uploadingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr qint64 MaxFileSize = qint64(25) * 1024 * 1024;
    enum Role { IdRole = Qt::UserRole + 1, FilenameRole, SizeRole, UploadingRole, ProgressRole };

    explicit UploadList(Api &api, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<UploadEntry> &entries() const { return m_entries; }
    [[nodiscard]] bool isUploading() const;
    [[nodiscard]] int count() const { return int(m_entries.size()); }
    [[nodiscard]] static bool isTemporaryId(const QString &id);

    // Files from the picker or a drop.
    Q_INVOKABLE void uploadFiles(const QList<QUrl> &files);
    // One file whose size the caller knows (a drop of data, a test).
    void upload(UploadFile file, qint64 size);
    Q_INVOKABLE void remove(const QString &id);
    [[nodiscard]] Q_INVOKABLE QStringList readyIds() const;
    Q_INVOKABLE void clear();

Q_SIGNALS:
    // "{name}: File too large (max 25 MB)" or "Failed to upload {name}".
    void failed(const QString &message);
    void uploadingChanged();
    void countChanged();

private:
    QCoro::Task<> run(QString temporaryId, UploadFile file);
    [[nodiscard]] int rowOf(const QString &id) const;
    void changed(int row);
    void removeRow(int row);
    void forget(const QString &attachmentId);
    [[nodiscard]] QString temporaryId();

    Api &m_api;
    QList<UploadEntry> m_entries;
    quint32 m_sequence = 0;
};

} // namespace velko::draft
