#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace velko {

// Where this user's deep-link socket lives. A socket in a folder that others can write to
// could be made by them first, and the addresses (with sign-in tokens) would go to them.
struct SocketPlace
{
    QString path;    // empty: no safe place
    QString problem; // why there is none
};

// "$XDG_RUNTIME_DIR/velko-deeplinks.sock" when that folder is the user's alone; else a
// folder of ours under the user's state folder, made 0700 and checked the same way.
[[nodiscard]] SocketPlace defaultSocketPlace();

// Empty when `folder` is a real folder (no link), owned by `owner`, that no one else may
// enter or change; else what is wrong with it.
[[nodiscard]] QString privateFolderProblem(const QString &folder, uid_t owner);

// Makes `folder` (and its parents) for `owner` alone; gives what is wrong when it cannot be
// made private (an existing folder of another user is never taken over).
[[nodiscard]] QString makePrivateFolder(const QString &folder, uid_t owner);

// The user id of the process at the other end of a connected local socket.
[[nodiscard]] std::optional<uid_t> peerUserId(qintptr socketDescriptor);

} // namespace velko
