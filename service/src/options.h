#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velko {

enum class LogLevel { Debug, Info, Warn, Error };

// How expensive password hashing is. "interactive" is libsodium's recommendation for
// on-line sign-in and the default; "moderate" is stronger; "fast" is the minimum the
// library accepts and exists for tests and load runs only.
enum class PasswordCost { Fast, Interactive, Moderate };

struct Options {
    std::string host = "127.0.0.1";
    int port = 8000;
    std::string dbPath;
    std::optional<std::string> seed;            // "demo"
    std::string demoEmail = "demo@velko.example";
    std::string demoPassword = "velko-demo-2026";
    int seedSize = 0;                            // extra generated records for large data sets
    bool faultInjection = false;
    std::int64_t tokenLifetime = 3600;           // seconds of access-token life
    std::int64_t refreshLifetime = 30 * 24 * 3600;
    int threads = 64;
    std::size_t maxBodyBytes = 1024 * 1024;
    PasswordCost passwordCost = PasswordCost::Interactive;
    LogLevel logLevel = LogLevel::Info;

    // Mailboxes and synchronisation.
    int syncStepMs = 600;                        // pause between the phases of a synchronisation
    std::string integrationsShape = "object";    // GET /integrations answers "object" or "list"
    std::string secretKeyFile;                   // key that seals stored IMAP passwords; default <db>.key
    bool imapAllowLocal = false;                 // tests: IMAP/SMTP servers on loopback/private addresses
    std::string imapCaFile;                      // tests: extra CA certificate for IMAP/SMTP servers
    int imapTimeoutMs = 10000;                   // connect and answer timeout for IMAP/SMTP checks
    std::string importMailDir;                   // .eml files added to the demo mailbox at start

    // Reply drafts.
    int draftTokenMs = 20;                       // pause between streamed pieces of a draft; 0: at once
    std::size_t maxUploadBytes = 25 * 1024 * 1024;  // largest file uploaded for a reply or a new mail
    std::string toneProfilesShape = "object";    // GET /tone-profiles answers "object" or "list"

    // Background jobs (knowledge uploads, crawls, research).
    int jobStepMs = 700;                         // pause between the phases of a job; 0: at once
    std::size_t maxKnowledgeUploadBytes = 100 * 1024 * 1024;  // one knowledge upload, all files together
};

struct ParseResult {
    std::optional<Options> options;  // empty: print `message` and exit
    std::string message;
    int exitCode = 0;
};

ParseResult parseOptions(const std::vector<std::string> &args);
std::string usage();

} // namespace velko
