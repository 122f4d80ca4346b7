/*
 * Keeps a Qt list model of a draft's attachments and runs their uploads. uploadFiles turns local
 * file URLs into UploadFile values and hands each to upload, which refuses oversized files,
 * appends a row under a temporary id and starts the run coroutine. run writes progress into that
 * row, then either swaps the temporary id for the service's attachment id or drops the row and
 * emits failed. If a row is removed mid-upload, or the list itself is destroyed, the attachment
 * the service created is deleted once its answer arrives. uploadingChanged fires only when "any
 * row uploading" flips.
 */
#include "uploadlist.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;

namespace velko::draft {

namespace {

QString tooLargeText(const QString &name)
{
    // The "25 MB" here is literal text, so changing MaxFileSize does not change the message.
    return name + u": File too large (max 25 MB)"_s;
}

QString failedText(const QString &name)
{
    return u"Failed to upload "_s + name;
}

QString idOf(const QJsonObject &answer)
{
    // The service may send the id as a JSON number or a string; a number 42 becomes "42". A
    // missing key gives an empty string, which run treats as a failed upload.
    const QJsonValue id = answer.value("attachment_id"_L1);
    return id.isDouble() ? QString::number(id.toInteger()) : id.toString();
}

void applyAnswer(UploadEntry &entry, const QString &attachmentId, const QJsonObject &answer)
{
    entry.id = attachmentId;
    // The fallbacks keep the locally known name and size when the answer lacks these keys or gives
    // them another type.
    entry.filename = answer.value("filename"_L1).toString(entry.filename);
    entry.size = answer.value("size"_L1).toInteger(entry.size);
    // Clearing uploading is what lets readyIds include the row; progress 1 shows a full bar.
    entry.uploading = false;
    entry.progress = 1;
}

} // namespace

UploadList::UploadList(Api &api, QObject *parent)
    : QAbstractListModel(parent)
    , m_api(api)
{
}

int UploadList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant UploadList::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, rows out of range and indexes that have a parent, so the at() below
    // stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UploadEntry &entry = m_entries.at(index.row());
    switch (role) {
    case IdRole: return entry.id;
    // DisplayRole shares the filename so plain views show the file's name.
    case Qt::DisplayRole:
    case FilenameRole: return entry.filename;
    case SizeRole: return entry.size;
    case UploadingRole: return entry.uploading;
    case ProgressRole: return entry.progress;
    default: return {};
    }
}

QHash<int, QByteArray> UploadList::roleNames() const
{
    return {{IdRole, "attachmentId"}, {FilenameRole, "filename"}, {SizeRole, "size"},
            {UploadingRole, "uploading"}, {ProgressRole, "progress"}};
}

bool UploadList::isUploading() const
{
    // An empty list gives false.
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const UploadEntry &e) { return e.uploading; });
}

bool UploadList::isTemporaryId(const QString &id)
{
    return id.startsWith("temp-"_L1);
}

// Shaped "temp-<ms since epoch>-<random below 1000000>-<sequence>". m_sequence is per list and is
// incremented before use, so the first id ends in "-1".
QString UploadList::temporaryId()
{
    // The sequence keeps ids apart when one drop brings several files in the same millisecond.
    return u"temp-"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'-'
           + QString::number(QRandomGenerator::global()->bounded(1000000)) + u'-' + QString::number(++m_sequence);
}

void UploadList::uploadFiles(const QList<QUrl> &files)
{
    for (const QUrl &url : files) {
        const QFileInfo info(url.toLocalFile());
        UploadFile file;
        file.name = info.fileName();
        file.filePath = info.absoluteFilePath();
        upload(std::move(file), info.size());
    }
}

void UploadList::upload(UploadFile file, qint64 size)
{
    // Exactly 26214400 bytes is accepted; one byte more emits failed and adds no row.
    if (size > MaxFileSize) {
        Q_EMIT failed(tooLargeText(file.name));
        return;
    }
    // Read before the append, so uploadingChanged fires only for the first upload to start.
    const bool wasUploading = isUploading();
    const QString id = temporaryId();
    beginInsertRows({}, count(), count());
    m_entries.append(UploadEntry{id, file.name, size, true, 0});
    endInsertRows();
    Q_EMIT countChanged();
    if (!wasUploading)
        Q_EMIT uploadingChanged();
    // Starts the coroutine. The empty continuation ignores its end, because run handles every
    // outcome itself.
    QCoro::connect(run(id, std::move(file)), this, [] {});
}

QCoro::Task<> UploadList::run(QString temporaryId, UploadFile file)
{
    // After co_await, this may be destroyed. Every later access goes through self, or through the
    // copies taken here.
    const QPointer<UploadList> self(this);
    const QString name = file.name;
    Api &api = m_api;
    // The row is looked up by temporary id on each call because removing earlier rows shifts
    // indexes. A total of 0 is skipped to avoid a division by zero. For example, 5 MB sent of 20
    // MB gives 0.25.
    const Api::ProgressHandler onProgress = [self, temporaryId](qint64 sent, qint64 total) {
        if (!self || total <= 0)
            return;
        const int row = self->rowOf(temporaryId);
        if (row < 0)
            return;
        self->m_entries[row].progress = double(sent) / double(total);
        self->changed(row);
    };
    const ApiResult result = co_await api.uploadAttachment(std::move(file), onProgress);
    const QString attachmentId = result.ok ? idOf(result.data.toObject()) : QString();
    // The deletion is tied to the API client, because this list no longer exists to own it.
    if (!self) {
        // The screen went away: its upload must not stay behind at the service.
        if (!attachmentId.isEmpty())
            QCoro::connect(api.removeUploadedAttachment(attachmentId), &api.client(), [](const ApiResult &) {});
        co_return;
    }
    // A missing row means remove() or clear() ran during the upload. The attachment the service
    // just made is deleted.
    const int row = self->rowOf(temporaryId);
    if (row < 0) {
        // Removed while in flight.
        if (!attachmentId.isEmpty())
            self->forget(attachmentId);
        co_return;
    }
    // A successful answer without an id counts as a failure too.
    if (!result.ok || attachmentId.isEmpty()) {
        self->removeRow(row);
        Q_EMIT self->failed(failedText(name));
        co_return;
    }
    applyAnswer(self->m_entries[row], attachmentId, result.data.toObject());
    self->changed(row);
    // This row was uploading, so if none is now, the flag has just turned false.
    if (!self->isUploading())
        Q_EMIT self->uploadingChanged();
}

void UploadList::remove(const QString &id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    removeRow(row);
    // A temporary id has no attachment at the service yet; run finds its row gone and deletes the
    // attachment when the answer comes.
    if (!isTemporaryId(id))
        forget(id);
}

QStringList UploadList::readyIds() const
{
    QStringList ids;
    for (const UploadEntry &entry : m_entries) {
        if (!entry.uploading && !isTemporaryId(entry.id))
            ids.append(entry.id);
    }
    return ids;
}

void UploadList::clear()
{
    // An empty list emits no reset and no signals.
    if (m_entries.isEmpty())
        return;
    const bool wasUploading = isUploading();
    beginResetModel();
    m_entries.clear();
    endResetModel();
    Q_EMIT countChanged();
    if (wasUploading)
        Q_EMIT uploadingChanged();
}

int UploadList::rowOf(const QString &id) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).id == id)
            return row;
    }
    return -1;
}

void UploadList::changed(int row)
{
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

void UploadList::removeRow(int row)
{
    // Compared before and after, because the removed row may have been the last one still
    // uploading.
    const bool wasUploading = isUploading();
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
    if (wasUploading != isUploading())
        Q_EMIT uploadingChanged();
}

void UploadList::forget(const QString &attachmentId)
{
    // The deletion's answer is ignored. Tying it to this drops the continuation if the list is
    // destroyed first.
    QCoro::connect(m_api.removeUploadedAttachment(attachmentId), this, [](const ApiResult &) {});
}

} // namespace velko::draft
