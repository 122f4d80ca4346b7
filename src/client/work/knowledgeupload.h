#pragma once

#include <QtQml/qqml.h>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <memory>

#include "api.h"
#include "poller.h"

namespace velko {

// One upload of files into the knowledge base at a time, with its progress dialog's state.
// The job path: the files go up, the service answers a job, and its status is asked until
// it ends (2 s apart, 1 s longer per failed ask in a row, eight failed asks end it). When
// the service has no job route (404/405) the direct path sends the files in one request and
// paces its stages on timers. Files are streamed from disk, never read whole.
class KnowledgeUpload : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the knowledge screen")
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString fileNames READ fileNames NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int faqCount READ faqCount NOTIFY changed)
    Q_PROPERTY(int documentCount READ documentCount NOTIFY changed)
    Q_PROPERTY(int chunkCount READ chunkCount NOTIFY changed)
    Q_PROPERTY(QVariantList fileErrors READ fileErrors NOTIFY changed)
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogChanged)
    Q_PROPERTY(bool directPath READ directPath NOTIFY changed)

public:
    struct Timing {
        int pollMs = 2000;
        int backoffMs = 1000;
        int failureLimit = 8;
        int successDelayMs = 500;      // from the stage by what was made to "success"
        int directAnalyseMs = 800;
        int directRouteMs = 600;
        int directFinishMs = 800;
        int directTickMs = 2000;
        qint64 directLimitMs = 10 * 60 * 1000;
    };
    explicit KnowledgeUpload(Api *api, QObject *parent = nullptr);
    ~KnowledgeUpload() override;

    void setTiming(const Timing &timing);
    [[nodiscard]] const Timing &timing() const { return m_timing; }

    [[nodiscard]] QString stage() const { return m_stage; }
    [[nodiscard]] int progress() const { return m_progress; }
    [[nodiscard]] QString fileNames() const { return m_names.join(u", "); }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] int faqCount() const { return m_faqCount; }
    [[nodiscard]] int documentCount() const { return m_documentCount; }
    [[nodiscard]] int chunkCount() const { return m_chunkCount; }
    [[nodiscard]] QVariantList fileErrors() const { return m_fileErrors; }
    [[nodiscard]] QVariantList steps() const;
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] bool dialogOpen() const { return m_dialogOpen; }
    [[nodiscard]] bool directPath() const { return m_direct; }
    [[nodiscard]] QString jobId() const { return m_jobId; }
    [[nodiscard]] const Poller &poller() const { return *m_poller; }

    // Local files and folders (folders are skipped); answers whether an upload started.
    // While one runs, its dialog opens again instead.
    Q_INVOKABLE bool start(const QList<QUrl> &urls);
    bool startFiles(const QList<UploadFile> &files);
    Q_INVOKABLE void closeDialog();
    // Leaving the screen stops asking; coming back asks again for a job still out.
    void pause();
    void resume();
    void forget();

Q_SIGNALS:
    void changed();
    void dialogChanged();
    // The upload ended with something new: the lists are to be loaded again.
    void finished();

private:
    QCoro::Task<> run(QList<UploadFile> files, quint64 number);
    QCoro::Task<> runDirect(QList<UploadFile> files, quint64 number);
    bool take(const QJsonValue &status);
    void takeResult(const QJsonObject &result);
    void succeedLater(int delayMs);
    void fail(const QString &message);
    void set(const QString &stage, int progress);

    Api *m_api = nullptr;
    Timing m_timing;
    std::unique_ptr<Poller> m_poller;
    QTimer m_later;
    QString m_stage = QStringLiteral("idle");
    int m_progress = 0;
    QStringList m_names;
    QString m_error;
    int m_faqCount = 0;
    int m_documentCount = 0;
    int m_chunkCount = 0;
    bool m_countsKnown = false;
    QVariantList m_fileErrors;
    QString m_jobId;
    bool m_running = false;
    bool m_dialogOpen = false;
    bool m_direct = false;
    quint64 m_number = 0;
};

} // namespace velko
