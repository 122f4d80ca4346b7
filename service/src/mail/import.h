#pragma once

// Adding a folder of .eml files to the demo account's connected mailbox at start
// (--import-mail), so people can look at their own mail in the client. Imported mail
// is stored like the demo mailbox's own: the routes cannot tell them apart.

#include "mail/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velko {
class Database;
}

namespace velko::mail {

// Files larger than this are left out before they are read.
inline constexpr std::uintmax_t kImportMaxFileBytes = 50ull * 1024 * 1024;

struct ImportReport {
    struct Skipped {
        std::string file;
        std::string reason;
    };
    int imported = 0;
    std::vector<Skipped> skipped;
};

// Imports every *.eml file of `folder` (not its subfolders), in name order, into the
// first connected mailbox of the account with `accountEmail`. A file that cannot be
// imported is logged ("skipped <file>: <reason>") and left out, and a summary line
// ends the run. A mail the mailbox has already (same Message-ID) is left out too, so
// a restart with the same database adds nothing twice. Throws when the folder cannot
// be listed or the account has no mailbox.
// One mail file read the way the import reads it (attachments included); none, with
// `reason`, when the bytes are not a readable mail.
std::optional<NewEmail> parseMailFile(const std::string &bytes, std::int64_t fallbackTime, std::string &reason);

ImportReport importMailFolder(Database &database, const std::string &folder, const std::string &accountEmail,
                              std::int64_t now);

} // namespace velko::mail
