/*
 * Finds where this user's deep-link socket may live, and checks that the folder holding it is a
 * real folder owned by that user and closed to everyone else. defaultSocketPlace tries the runtime
 * folder first. If that fails, it falls back to a folder under the state folder, made by
 * makePrivateFolder, which ends with the same check as privateFolderProblem. Either path must also
 * fit a Unix socket address. peerUserId asks the kernel which user is at the other end of an
 * accepted connection.
 */
#include "socketplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velko {

namespace {
const QString socketFile = QStringLiteral("velko-deeplinks.sock");

// A relative XDG_STATE_HOME is ignored like an unset one: with it unset and home /home/a, the
// result is /home/a/.local/state/velko/run.
QString stateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/velko/run");
}

// sun_path must also hold the closing zero byte, hence strictly less than its size: an array of N
// bytes takes encoded paths of at most N-1 bytes.
bool fitsSocketAddress(const QString &path)
{
    return size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}
} // namespace

QString privateFolderProblem(const QString &folder, uid_t owner)
{
    struct stat info = {};
    // lstat does not follow links, so a symbolic link to a folder fails the S_ISDIR test below
    // instead of being trusted.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("%1 does not exist").arg(folder);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (info.st_uid != owner)
        return QStringLiteral("%1 belongs to user %2").arg(folder).arg(info.st_uid);
    // Any group or other bit counts, even read or execute alone; the mode is reported as four
    // octal digits, e.g. 0755.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("%1 is open to others (mode %2)").arg(folder).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

QString makePrivateFolder(const QString &folder, uid_t owner)
{
    // Parents get default permissions and a failure here is ignored; only the last folder is made
    // 0700, and a failure shows up at the mkdir below.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray name = QFile::encodeName(folder);
    // An existing folder passes this step; whether it may be used is left to the final
    // privateFolderProblem check.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("%1 cannot be made").arg(folder);
    struct stat info = {};
    // Our own folder that a umask or an older version left open is closed again; anyone
    // else's is left alone and refused.
    if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == owner
        && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::chmod(name.constData(), 0700);
    return privateFolderProblem(folder, owner);
}

SocketPlace defaultSocketPlace()
{
    const uid_t me = ::getuid();
    QString problem;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder's problem is kept, so that if the fallback fails too the reason names
    // both folders.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        problem = privateFolderProblem(runtime, me);
        const QString path = QDir(runtime).filePath(socketFile);
        if (problem.isEmpty() && fitsSocketAddress(path))
            return {path, {}};
    }
    const QString own = stateFolder();
    if (const QString ownProblem = makePrivateFolder(own, me); !ownProblem.isEmpty())
        return {{}, problem.isEmpty() ? ownProblem : problem + QStringLiteral("; ") + ownProblem};
    const QString path = QDir(own).filePath(socketFile);
    if (!fitsSocketAddress(path))
        return {{}, QStringLiteral("%1 is too long for a socket address").arg(path)};
    return {path, {}};
}

std::optional<uid_t> peerUserId(qintptr socketDescriptor)
{
    // A negative descriptor means no connection, so no user is returned and the kernel is not
    // asked.
    if (socketDescriptor < 0)
        return std::nullopt;
    struct ucred credentials = {};
    socklen_t size = sizeof(credentials);
    // An answer of the wrong size is treated like a failed call.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

} // namespace velko
