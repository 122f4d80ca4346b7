#pragma once

#include <QtQml/qqml.h>
#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace velko {

class Api;

// "Synkroniser fra Mailbox": FAQ entries from the answers in the user's sent mail, the
// mailbox made searchable, or both, from one connected mail account (Gmail, Outlook or
// IMAP: every account the shared mailbox test counts). It cannot be closed while it runs;
// its errors read as the shared error table has them.
class MailboxSync : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the knowledge screen")
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QStringList providers READ providers NOTIFY changed)
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY changed)
    Q_PROPERTY(QString output READ output WRITE setOutput NOTIFY changed)
    Q_PROPERTY(int emailCount READ emailCount WRITE setEmailCount NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)

public:
    struct Deps {
        Api *api = nullptr;
        std::function<QString()> language;
        int closeDelayMs = 2000;
    };
    explicit MailboxSync(Deps deps, QObject *parent = nullptr);
    ~MailboxSync() override;

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] bool checking() const { return m_checking; }
    [[nodiscard]] QStringList providers() const { return m_providers; }
    [[nodiscard]] QString provider() const { return m_provider; }
    void setProvider(const QString &provider);
    [[nodiscard]] QString output() const { return m_output; }
    void setOutput(const QString &output);
    [[nodiscard]] int emailCount() const { return m_emailCount; }
    void setEmailCount(int count);
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] int progress() const { return m_progress; }
    [[nodiscard]] QString status() const { return m_status; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString summary() const { return m_summary; }

    Q_INVOKABLE void show();
    // Refused while a sync runs.
    Q_INVOKABLE bool close();
    Q_INVOKABLE void start();

Q_SIGNALS:
    void openChanged();
    void changed();
    // A sync ended well; `message` is its summary. The lists are to be loaded again.
    void finished(const QString &message);

private:
    QCoro::Task<> readProviders(quint64 number);
    QCoro::Task<> run(quint64 number);
    void stopWith(const QString &error);
    void succeed(const QString &summary);
    [[nodiscard]] QString text(const QString &key) const;
    [[nodiscard]] QString mapped(const QString &error) const;

    Deps m_deps;
    QTimer m_closeLater;
    bool m_open = false;
    bool m_checking = false;
    QStringList m_providers;
    QString m_provider;
    QString m_output = QStringLiteral("faq");
    int m_emailCount = 100;
    bool m_running = false;
    int m_progress = 0;
    QString m_status;
    QString m_error;
    QString m_summary;
    quint64 m_number = 0;
};

} // namespace velko
