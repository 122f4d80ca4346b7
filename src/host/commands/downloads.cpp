#include "downloads.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velko::downloads {

QString baseName(const QString &requested)
{
    const QString name = requested.mid(requested.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("file");
    return name;
}

QString numberedName(const QString &name, int n)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = name;
    QString ext;
    // A name that starts with its only "." (".env") has no extension.
    if (dot > 0) {
        stem = name.left(dot);
        ext = name.mid(dot + 1);
    }
    if (stem.isEmpty())
        stem = QStringLiteral("file");
    if (ext.isEmpty())
        return QStringLiteral("%1 (%2)").arg(stem).arg(n);
    return QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(ext);
}

bool wouldRun(const QString &fileName, const QByteArray &head)
{
    static const QSet<QString> runnable = {
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish"),
        QStringLiteral("csh"), QStringLiteral("ksh"), QStringLiteral("command"), QStringLiteral("tool"),
        QStringLiteral("desktop"), QStringLiteral("app"), QStringLiteral("exe"), QStringLiteral("msi"),
        QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("com"), QStringLiteral("scr"),
        QStringLiteral("ps1"), QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),
        QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("hta"),
        QStringLiteral("lnk"), QStringLiteral("py"), QStringLiteral("pyw"), QStringLiteral("pl"),
        QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("jar"), QStringLiteral("appimage"),
        QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("elf"), QStringLiteral("out"),
        QStringLiteral("deb"), QStringLiteral("rpm"), QStringLiteral("pkg"), QStringLiteral("mpkg"),
        QStringLiteral("dmg"), QStringLiteral("apk"), QStringLiteral("flatpakref"), QStringLiteral("snap"),
        QStringLiteral("workflow"), QStringLiteral("scpt"), QStringLiteral("applescript"),
        QStringLiteral("terminal"), QStringLiteral("url"), QStringLiteral("webloc"), QStringLiteral("inetloc"),
        QStringLiteral("reg"), QStringLiteral("cpl"), QStringLiteral("msc"), QStringLiteral("gadget"),
    };
    // "run.sh." and "run.sh " are still scripts to a desktop that trims the name.
    QString name = fileName;
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()))
        name.chop(1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && runnable.contains(name.mid(dot + 1).toLower()))
        return true;
    return head.startsWith("#!") || head.startsWith("\x7f" "ELF") || head.startsWith("MZ")
           || head.startsWith("\xcf\xfa\xed\xfe") || head.startsWith("\xca\xfe\xba\xbe");
}

namespace {

// Opens `path` for writing only if nothing (not even a dangling link) is there.
int createExclusive(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    return ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool writeAll(int fd, const QByteArray &bytes, QString *error)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0 && errno != EINVAL) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

SaveResult saveInto(const QString &folder, const QString &requested, const QByteArray &bytes)
{
    const QString name = baseName(requested);
    const QDir dir(folder);
    int fd = -1;
    QString path;
    for (int n = 1; n < 100000; ++n) {
        path = dir.filePath(n == 1 ? name : numberedName(name, n));
        fd = createExclusive(path);
        if (fd >= 0)
            break;
        if (errno != EEXIST && errno != ELOOP)
            return {false, {}, QStringLiteral("Failed to write file: ") + QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (fd < 0)
        return {false, {}, QStringLiteral("Failed to write file: no free file name")};

    QString error;
    const bool written = writeAll(fd, bytes, &error);
    ::close(fd);
    if (!written) {
        // Leave no half-written file behind under a name the user might trust.
        ::unlink(QFile::encodeName(path).constData());
        return {false, {}, QStringLiteral("Failed to write file: ") + error};
    }
    return {true, path, {}};
}

} // namespace velko::downloads
