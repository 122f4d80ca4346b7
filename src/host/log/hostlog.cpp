/*
 * Writes the host's log lines to a console stream and to one size-limited file, and can take over
 * Qt's message handler so that Qt's messages arrive here. install stores the object in a
 * process-wide atomic pointer that the static handler reads. The destructor clears that pointer
 * only if it still points at this object, then puts the previous handler back. write builds each
 * line (UTC time, level, target, escaped message) before taking the mutex, so only the output
 * itself is serialised.
 */
#include "hostlog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace velko {

Q_LOGGING_CATEGORY(lcHost, "velko_desktop_lib", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuthSession, "velko_desktop_lib::auth_session::macos", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAppleSignIn, "velko_desktop_lib::apple_signin::macos", QtInfoMsg)

namespace {
// Read by the static handler, which has no object of its own; while it is null, messages go to
// stderr as bare text.
std::atomic<HostLog *> s_active{nullptr};

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "DEBUG";
    case QtInfoMsg: return "INFO";
    case QtWarningMsg: return "WARN";
    case QtCriticalMsg: return "ERROR";
    case QtFatalMsg: return "FATAL";
    }
    // Reached only for a value outside the listed message types.
    return "INFO";
}
} // namespace

HostLog::HostLog(QString filePath, FILE *consoleStream)
    : m_path(std::move(filePath))
    , m_console(consoleStream)
{
    if (!m_path.isEmpty()) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        m_file.setFileName(m_path);
        // If opening fails, the file stays closed and write reaches only the console.
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
}

HostLog::~HostLog()
{
    if (m_installed) {
        HostLog *self = this;
        // Compare-exchange: a HostLog that installed itself later keeps its pointer.
        s_active.compare_exchange_strong(self, nullptr);
        qInstallMessageHandler(m_previous);
    }
}

void HostLog::install()
{
    // Set before the handler is installed, so the first message routed to the handler already
    // finds this log.
    s_active = this;
    m_previous = qInstallMessageHandler(&HostLog::handler);
    m_installed = true;
}

QString HostLog::defaultFilePath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/velko/Velko AI.log");
}

QString HostLog::redactAddress(const QString &address)
{
    qsizetype cut = address.size();
    for (QChar c : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = address.indexOf(c);
        if (at >= 0 && at < cut)
            cut = at;
    }
    return address.left(cut);
}

QString HostLog::escapeControls(const QString &text)
{
    const auto needsEscape = [](char16_t c) {
        // C0 controls, DEL, C1 controls, and the Unicode line and paragraph separators U+2028 and
        // U+2029.
        return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
    };
    // Text with nothing to escape is returned unchanged, without building a new string.
    if (std::none_of(text.cbegin(), text.cend(), [&](QChar c) { return needsEscape(c.unicode()); }))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!needsEscape(u)) {
            escaped.append(c);
            continue;
        }
        switch (u) {
        case u'\n': escaped.append(QLatin1String("\\n")); break;
        case u'\r': escaped.append(QLatin1String("\\r")); break;
        case u'\t': escaped.append(QLatin1String("\\t")); break;
        default:
            escaped.append(u < 0x100 ? QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'))
                                     : QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0')));
        }
    }
    return escaped;
}

void HostLog::write(QtMsgType type, const char *target, const QString &message)
{
    // Debug messages are dropped here, before any formatting, for every caller including the
    // handler.
    if (type == QtDebugMsg)
        return;
    const QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8()
                            + ' ' + levelName(type) + ' ' + (target && *target ? target : "velko_desktop_lib")
                            + ": " + escapeControls(message).toUtf8() + '\n';
    QMutexLocker lock(&m_mutex);
    if (m_console) {
        std::fwrite(line.constData(), 1, size_t(line.size()), m_console);
        std::fflush(m_console);
    }
    if (!m_file.isOpen())
        return;
    m_file.write(line);
    m_file.flush();
    // Checked after the write, so the file may pass maxFileSize by one line; that line is removed
    // along with the rest of the file.
    if (m_file.size() > maxFileSize) {
        // One file only: past the limit it is removed and started over.
        m_file.close();
        QFile::remove(m_path);
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }
}

void HostLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    HostLog *log = s_active.load();
    if (!log) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return;
    }
    const char *category = context.category ? context.category : "";
    // Qt's own categories ("default", "qt.*") keep their name; ours are already targets.
    const char *target = (std::strcmp(category, "default") == 0) ? "velko_desktop_lib" : category;
    log->write(type, target, message);
}

} // namespace velko
