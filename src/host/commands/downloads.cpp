/*
 * Turns a requested file name into a free path inside a folder and writes bytes there. It also
 * judges whether a saved file may be opened directly. saveInto first reduces the name with
 * baseName. It then tries the plain name and the numberedName candidates 2, 3, … in that order,
 * each created exclusively so an existing entry is never reused. writeAll pushes every byte
 * through partial writes and syncs. isInertDocument is independent of saving: callers pass a file
 * name and its first bytes, and it answers from the extension plus the leading signature.
 */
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
    // lastIndexOf gives -1 without a slash, so mid(0) keeps the whole text; "a/b/" leaves an empty
    // name, which becomes "file". Only '/' separates components.
    const QString name = requested.mid(requested.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("file");
    return name;
}

QString numberedName(const QString &name, int n)
{
    // Example: "archive.tar.gz" splits at the last dot into stem "archive.tar" and extension "gz",
    // giving "archive.tar (2).gz"; "report." leaves the extension empty and gives "report (2)".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = name;
    QString ext;
    // A name that starts with its only "." (".env") has no extension.
    if (dot > 0) {
        stem = name.left(dot);
        ext = name.mid(dot + 1);
    }
    // Only an empty name reaches this, since a dot above index zero always leaves a non-empty
    // stem.
    if (stem.isEmpty())
        stem = QStringLiteral("file");
    if (ext.isEmpty())
        return QStringLiteral("%1 (%2)").arg(stem).arg(n);
    return QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(ext);
}

namespace {

bool isPlainText(const QByteArray &head)
{
    // A script marker or a NUL anywhere in the bytes passed disqualifies the text.
    if (head.startsWith("#!") || head.contains('\0'))
        return false;
    // Text the desktop might take for markup or a launcher is not plain text.
    const QByteArray start = head.left(256).trimmed().toLower();
    // Only the first 256 bytes are looked at, trimmed and lowercased, so "  <HTML" and "[Desktop
    // Entry]" both fail.
    return !start.startsWith('<') && !start.startsWith("[desktop entry]");
}

} // namespace

bool isInertDocument(const QString &fileName, const QByteArray &head)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // dot <= 0 covers names without a dot and names like ".pdf" whose only dot leads; neither has
    // an extension to go by.
    if (dot <= 0)
        return false;
    const QString ext = fileName.mid(dot + 1);
    // An extension with surrounding whitespace, such as "pdf ", is rejected rather than trimmed,
    // so the extension compared is exactly the one the name carries.
    if (ext.isEmpty() || ext != ext.trimmed())
        return false;
    // Kinds compare case-insensitively: "Report.PDF" is checked as pdf.
    const QString kind = ext.toLower();
    const QByteArray zip("PK\x03\x04", 4);
    const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (kind == QLatin1String("pdf"))
        return head.startsWith("%PDF-");
    if (kind == QLatin1String("png"))
        return head.startsWith("\x89PNG\r\n\x1a\n");
    if (kind == QLatin1String("jpg") || kind == QLatin1String("jpeg"))
        return head.startsWith("\xFF\xD8\xFF");
    if (kind == QLatin1String("gif"))
        return head.startsWith("GIF87a") || head.startsWith("GIF89a");
    // The container tag must lead and the form tag must sit at bytes 8 to 11.
    if (kind == QLatin1String("webp"))
        return head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
    if (kind == QLatin1String("txt") || kind == QLatin1String("csv"))
        return isPlainText(head);
    if (kind == QLatin1String("rtf"))
        return head.startsWith("{\\rtf");
    static const QSet<QString> openXml = {QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("pptx"),
                                          QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("odp")};
    // These six kinds are all checked only for the zip header, not for what the archive holds.
    if (openXml.contains(kind))
        return head.startsWith(zip);
    if (kind == QLatin1String("doc") || kind == QLatin1String("xls") || kind == QLatin1String("ppt"))
        return head.startsWith(ole);
    // Any extension not listed is never inert, whatever its bytes.
    return false;
}

namespace {

// Opens `path` for writing only if nothing (not even a dangling link) is there.
int createExclusive(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT with O_EXCL fails with EEXIST when anything exists at the path, and O_NOFOLLOW makes
    // a final symbolic link fail; the mode is narrowed by the umask, and -1 comes back with errno
    // set.
    return ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool writeAll(int fd, const QByteArray &bytes, QString *error)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may store fewer bytes than asked, so the pointer and count advance by n and the
        // loop goes on; EINTR retries without advancing.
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
    // EINVAL from fsync, given for files that cannot be synced, does not count as a failure.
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
    // Candidates run from the plain name (n = 1) to "name (99999)"; for "a.pdf" the order is
    // a.pdf, a (2).pdf, a (3).pdf.
    for (int n = 1; n < 100000; ++n) {
        path = dir.filePath(n == 1 ? name : numberedName(name, n));
        fd = createExclusive(path);
        if (fd >= 0)
            break;
        // Only a taken name (EEXIST) or a link in the way (ELOOP) moves on to the next candidate;
        // any other error, such as a missing or read-only folder, ends the save at once.
        if (errno != EEXIST && errno != ELOOP)
            return {false, {}, QStringLiteral("Failed to write file: ") + QString::fromLocal8Bit(std::strerror(errno))};
    }
    // fd is still -1 here only when every candidate was taken.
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
    // The path returned is the full one, number suffix included.
    return {true, path, {}};
}

} // namespace velko::downloads
