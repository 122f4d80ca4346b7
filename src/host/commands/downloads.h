#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace velko {

// Saving bytes into the user's Downloads folder under a free name.
namespace downloads {

// The name the file gets before numbering: the final path component of the requested name,
// or "file" when it has none.
[[nodiscard]] QString baseName(const QString &requested);

// The n-th candidate name (n >= 2) for a name that is taken: "report (2).pdf", "notes (2)",
// ".env (2)", "archive.tar (2).gz".
[[nodiscard]] QString numberedName(const QString &name, int n);

// True for files the desktop would run rather than show: scripts, launchers, installers and
// executables, known by their extension or by their first bytes.
[[nodiscard]] bool wouldRun(const QString &fileName, const QByteArray &head);

struct SaveResult
{
    bool ok = false;
    QString path;  // the saved file
    QString error; // the full error text when !ok
};

// Creates the file exclusively (never truncating or following a link that appeared in
// between) at the first free name in `folder`, and writes all bytes.
[[nodiscard]] SaveResult saveInto(const QString &folder, const QString &requested, const QByteArray &bytes);

} // namespace downloads
} // namespace velko
