#pragma once

// Synchronisation of a connected mailbox: a background job that moves through the
// phases the client shows (queued, connecting, syncing_emails, counting, processing,
// tone_profile, completed or failed), fills the mailbox and records what it found.

#include "mail/store.h"

#include <cstdint>
#include <string>

namespace velko {
class Server;
class Database;
struct Options;
}

namespace velko::mail::sync {

struct Started {
    std::int64_t historyId = 0;
    bool alreadyRunning = false;
};

// Starts a synchronisation of the caller's integration unless one is running.
Started start(Server &server, Connection &db, Owner owner, std::int64_t integrationId, const std::string &syncType);

// Runs every phase at once in the caller's transaction (the demo seed).
std::int64_t runNow(Connection &db, const Options &options, Owner owner, std::int64_t integrationId,
                    std::int64_t now);

// Synchronisations a stopped service left half-way are marked failed.
void failInterrupted(Database &database, std::int64_t now);

// Integration metadata as the client reads it, from its latest synchronisation.
json metadata(Connection &db, std::int64_t integrationId);
// A sync_history row in the shape of the latest-sync answer.
json historyJson(Connection &db, std::int64_t historyId);
// The progress answer of the integration's latest synchronisation.
json progressJson(Connection &db, std::int64_t integrationId);

// The active statuses a running synchronisation reports.
bool isActive(const std::string &status);

} // namespace velko::mail::sync
