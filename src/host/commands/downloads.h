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

// True only for the inert kinds the desktop may open after a save (PDF, pictures, plain text,
// office documents) whose first bytes agree with their extension; everything else is shown
// in its folder. A deny list of what would run cannot hold: "launcher.desktop." and an
// ".html" with a script are opened by the desktop all the same.
[[nodiscard]] bool isInertDocument(const QString &fileName, const QByteArray &head);
// How many leading bytes isInertDocument reads.
inline constexpr qsizetype InertCheckBytes = 4096;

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
