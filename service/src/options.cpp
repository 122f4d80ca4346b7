/*
 * Turns the command-line words into an Options value. An option that takes a value is looked up in
 * a table of setters. Each setter writes straight into a local Options and reports whether the
 * text was acceptable, while the two value-less flags are handled before the table. A value comes
 * either after an equals sign in the same word or from the next word. The first problem stops
 * parsing and yields an empty result whose message carries the usage text and exit code 2.
 */
#include "options.h"

#include <charconv>
#include <functional>
#include <map>

namespace velko {

namespace {

// Accepts only text that from_chars consumes completely and whose value lies within [min, max],
// both ends included; on any failure out keeps its old value. For example "12a" stops at 'a' and
// is rejected, "-1" against a minimum of 0 is out of range, and from_chars itself refuses a
// leading '+' or spaces.
template<typename T>
bool parseNumber(const std::string &text, T &out, T min, T max)
{
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return false;
    out = value;
    return true;
}

} // namespace

std::string usage()
{
    return "usage: velko-service --port N --db FILE [options]\n"
           "\n"
           "  --port N                  port to listen on; 0 picks a free one\n"
           "  --db FILE                 SQLite database file (created when missing)\n"
           "  --host ADDR               address to bind (default 127.0.0.1)\n"
           "  --seed demo               load the demo account when it is not there yet\n"
           "  --demo-email E            demo account address (default demo@velko.example)\n"
           "  --demo-password P         demo account password (default velko-demo-2026)\n"
           "  --seed-size N             extra generated demo records for large data sets\n"
           "  --fault-injection         enable the test routes under /api/__admin\n"
           "  --token-lifetime SECONDS  access-token life (default 3600)\n"
           "  --refresh-lifetime SECONDS refresh-token life (default 2592000)\n"
           "  --threads N               worker threads (default 64)\n"
           "  --max-body-bytes N        largest accepted request body (default 1048576)\n"
           "  --password-hash-cost C    interactive (default), moderate, or fast (tests only)\n"
           "  --log-level L             debug, info (default), warn, error\n"
           "  --sync-step-ms N          pause between synchronisation phases (default 600; 0: instant)\n"
           "  --integrations-shape S    GET /integrations answers an object (default) or a list\n"
           "  --secret-key-file FILE    32-byte key (64 hex digits) sealing stored IMAP passwords;\n"
           "                            default: FILE.key beside the database, made on first use\n"
           "  --imap-allow-local        allow IMAP/SMTP servers on loopback and private addresses (tests)\n"
           "  --imap-ca-file FILE       also trust this CA certificate for IMAP/SMTP (tests)\n"
           "  --imap-timeout-ms N       IMAP/SMTP connect and answer timeout (default 10000)\n"
           "  --import-mail DIR         add the folder's .eml files to the demo account's mailbox at start\n"
           "  --draft-token-ms N        pause between streamed pieces of a draft (default 20; 0: at once)\n"
           "  --max-upload-bytes N      largest attachment upload (default 26214400, 25 MiB)\n"
           "  --tone-profiles-shape S   GET /tone-profiles answers an object (default) or a list\n"
           "  --job-step-ms N           pause between the phases of a background job (default 700; 0: instant)\n"
           "  --max-knowledge-upload-bytes N  largest knowledge upload in all (default 104857600, 100 MiB)\n";
}

// Each setter simply assigns, so a later occurrence of an option overwrites an earlier one. Help
// returns at its position with exit code 0 and no options, so words after it are never examined.
ParseResult parseOptions(const std::vector<std::string> &args)
{
    Options options;
    bool havePort = false;
    ParseResult result;

    // Clears any options, appends the usage text to the message and returns a copy of result, so
    // each caller can write return fail(...).
    auto fail = [&](std::string message) {
        result.options.reset();
        result.message = std::move(message) + "\n\n" + usage();
        result.exitCode = 2;
        return result;
    };

    using Setter = std::function<bool(const std::string &)>;
    // Setters that store text assign before validating, and --port records that it was seen even
    // when its number is rejected; both are harmless because a false return ends parsing and the
    // whole Options is discarded. Port 0 lies inside the accepted range and asks for a free port.
    const std::map<std::string, Setter> withValue = {
        {"--port", [&](const std::string &v) { havePort = true; return parseNumber(v, options.port, 0, 65535); }},
        {"--db", [&](const std::string &v) { options.dbPath = v; return !v.empty(); }},
        {"--host", [&](const std::string &v) { options.host = v; return !v.empty(); }},
        {"--seed", [&](const std::string &v) { options.seed = v; return v == "demo"; }},
        {"--demo-email", [&](const std::string &v) { options.demoEmail = v; return v.find('@') != std::string::npos; }},
        {"--demo-password", [&](const std::string &v) { options.demoPassword = v; return v.size() >= 8; }},
        {"--seed-size", [&](const std::string &v) { return parseNumber(v, options.seedSize, 0, 10'000'000); }},
        {"--token-lifetime", [&](const std::string &v) { return parseNumber<std::int64_t>(v, options.tokenLifetime, 1, 365LL * 24 * 3600); }},
        {"--refresh-lifetime", [&](const std::string &v) { return parseNumber<std::int64_t>(v, options.refreshLifetime, 1, 5LL * 365 * 24 * 3600); }},
        {"--threads", [&](const std::string &v) { return parseNumber(v, options.threads, 2, 1024); }},
        {"--max-body-bytes", [&](const std::string &v) { return parseNumber<std::size_t>(v, options.maxBodyBytes, 1024, 1ULL << 32); }},
        {"--password-hash-cost", [&](const std::string &v) {
             // Only these three exact lowercase words are accepted; anything else is reported as
             // an invalid value.
             if (v == "fast") options.passwordCost = PasswordCost::Fast;
             else if (v == "interactive") options.passwordCost = PasswordCost::Interactive;
             else if (v == "moderate") options.passwordCost = PasswordCost::Moderate;
             else return false;
             return true;
         }},
        {"--sync-step-ms", [&](const std::string &v) { return parseNumber(v, options.syncStepMs, 0, 60'000); }},
        {"--integrations-shape", [&](const std::string &v) { options.integrationsShape = v; return v == "object" || v == "list"; }},
        {"--secret-key-file", [&](const std::string &v) { options.secretKeyFile = v; return !v.empty(); }},
        {"--imap-ca-file", [&](const std::string &v) { options.imapCaFile = v; return !v.empty(); }},
        {"--import-mail", [&](const std::string &v) { options.importMailDir = v; return !v.empty(); }},
        {"--draft-token-ms", [&](const std::string &v) { return parseNumber(v, options.draftTokenMs, 0, 10'000); }},
        {"--max-upload-bytes", [&](const std::string &v) { return parseNumber<std::size_t>(v, options.maxUploadBytes, 1024, 1ULL << 31); }},
        {"--job-step-ms", [&](const std::string &v) { return parseNumber(v, options.jobStepMs, 0, 60'000); }},
        {"--max-knowledge-upload-bytes", [&](const std::string &v) { return parseNumber<std::size_t>(v, options.maxKnowledgeUploadBytes, 1024, 1ULL << 32); }},
        {"--tone-profiles-shape", [&](const std::string &v) { options.toneProfilesShape = v; return v == "object" || v == "list"; }},
        {"--imap-timeout-ms", [&](const std::string &v) { return parseNumber(v, options.imapTimeoutMs, 100, 120'000); }},
        {"--log-level", [&](const std::string &v) {
             if (v == "debug") options.logLevel = LogLevel::Debug;
             else if (v == "info") options.logLevel = LogLevel::Info;
             else if (v == "warn") options.logLevel = LogLevel::Warn;
             else if (v == "error") options.logLevel = LogLevel::Error;
             else return false;
             return true;
         }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only words beginning with "--" are split, at the first '=': "--db=a=b" gives name "--db"
        // and value "a=b", while "-h=x" stays whole and is reported as unknown.
        if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "--help" || name == "-h") {
            result.message = usage();
            return result;
        }
        // Flags are matched after splitting, so "--fault-injection=no" still sets the flag and its
        // value is ignored.
        if (name == "--fault-injection") {
            options.faultInjection = true;
            continue;
        }
        if (name == "--imap-allow-local") {
            options.imapAllowLocal = true;
            continue;
        }
        auto it = withValue.find(name);
        if (it == withValue.end())
            return fail("unknown option " + name);
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            // Without an inline value the next word is taken as the value even when it starts with
            // "--", so "--db --port" makes "--port" the database path.
            if (i + 1 >= args.size())
                return fail("missing value for " + name);
            value = args[++i];
        }
        // The password is a secret: never echo it back.
        if (!it->second(value))
            return fail(name == "--demo-password" ? "--demo-password needs at least 8 characters"
                                                  : "invalid value for " + name + ": " + value);
    }
    // The required options are checked only after all words, so their position on the command line
    // does not matter; an explicit "--db=" has already failed in its own setter.
    if (!havePort)
        return fail("--port is required");
    if (options.dbPath.empty())
        return fail("--db is required");
    // On success the message stays empty and exitCode stays 0.
    result.options = options;
    return result;
}

} // namespace velko
