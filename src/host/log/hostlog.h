#pragma once

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>

#include <cstdio>

namespace velko {

Q_DECLARE_LOGGING_CATEGORY(lcHost)
Q_DECLARE_LOGGING_CATEGORY(lcAuthSession)
Q_DECLARE_LOGGING_CATEGORY(lcAppleSignIn)

// The host's log: info and above, to the console and one file that starts over once it
// grows past its limit. Lines carry a UTC timestamp, the level and the target.
class HostLog
{
public:
    static constexpr qint64 maxFileSize = 40000;

    // consoleStream: stdout normally; the diagnostic mode keeps stdout for its answer.
    HostLog(QString filePath, FILE *consoleStream = stdout);
    ~HostLog();
    HostLog(const HostLog &) = delete;
    HostLog &operator=(const HostLog &) = delete;

    // Routes Qt's messages through this log until the object dies.
    void install();

    void write(QtMsgType type, const char *target, const QString &message);

    [[nodiscard]] QString filePath() const { return m_path; }

    // The log file for this application: "<state folder>/velko/Velko AI.log".
    [[nodiscard]] static QString defaultFilePath();

    // Cuts an address at its first "?" or "#", so queries and fragments never reach a log.
    [[nodiscard]] static QString redactAddress(const QString &address);

    // One log entry is one line: control characters and line separators (which text from
    // outside, such as a launch argument, may carry) are written as escapes.
    [[nodiscard]] static QString escapeControls(const QString &text);

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QString m_path;
    FILE *m_console;
    QFile m_file;
    QMutex m_mutex;
    QtMessageHandler m_previous = nullptr;
    bool m_installed = false;
};

} // namespace velko
