/*
 * Wraps SQLite. Database opens the file, switches it to WAL, applies the embedded migrations and
 * keeps a pool of idle Connections. lease lends one out, and its DbLease hands it back when
 * destroyed. Each Connection caches prepared statements keyed by their SQL text. A Statement
 * borrowed from that cache is reset when its handle goes away; one owned outright is finalized.
 * Transaction wraps BEGIN IMMEDIATE and rolls back unless commit ran.
 */
#include "db/database.h"

#include "embedded.h"
#include "log.h"

#include <sqlite3.h>

#include <algorithm>

namespace velko {

namespace {

// A null db means no handle was allocated, so the message falls back to "out of memory".
// [[noreturn]] lets step end without a return.
[[noreturn]] void fail(sqlite3 *db, std::string_view what)
{
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

Statement::Statement(sqlite3 *db, sqlite3_stmt *stmt, bool owned) : m_db(db), m_stmt(stmt), m_owned(owned) {}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_owned(other.m_owned)
{
    // With the source's pointer cleared, its destructor does nothing, so the statement is reset or
    // finalized only once.
    other.m_stmt = nullptr;
}

Statement::~Statement()
{
    if (!m_stmt)
        return;
    if (m_owned) {
        sqlite3_finalize(m_stmt);
        return;
    }
    // Resetting the statement and clearing its bindings leaves the cached copy idle and unbound,
    // so the next prepare of the same SQL can reuse it.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Statement &Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement &Statement::bind(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed string may go away before step.
    if (sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
        != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

Statement &Statement::bind(int index, std::nullptr_t)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Extended result codes are off, so a constraint failure arrives as plain SQLITE_CONSTRAINT
    // and gets its own message prefix.
    if (rc == SQLITE_CONSTRAINT)
        throw DbError(std::string("constraint: ") + sqlite3_errmsg(m_db));
    fail(m_db, "step");
}

bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

std::string Statement::text(int column) const
{
    const auto *data = sqlite3_column_text(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? std::string(reinterpret_cast<const char *>(data), std::size_t(size)) : std::string();
}

std::optional<std::string> Statement::optText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> Statement::optInt64(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return int64(column);
}

Connection::Connection(const std::string &path)
{
    // NOMUTEX: a connection must be used by one thread at a time, and the pool lends each one to a
    // single lease.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        // A failed open can still allocate a handle, so it is closed before the throw.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError("cannot open database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(m_db, 0);
    sqlite3_busy_timeout(m_db, 5000);
    script("PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;");
}

Connection::~Connection()
{
    for (auto &[sql, stmt] : m_cache)
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

Statement Connection::prepare(std::string_view sql)
{
    std::string key(sql);
    auto it = m_cache.find(key);
    // A cached statement is reused only when it is not stepping. The key is the exact SQL text, so
    // two spellings of one query take two entries.
    if (it != m_cache.end() && !sqlite3_stmt_busy(it->second))
        return Statement(m_db, it->second);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, key.c_str(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK)
        fail(m_db, "prepare");
    // The cached copy is mid-iteration (the same query nested in its own loop):
    // this one lives only as long as its handle.
    if (it != m_cache.end())
        return Statement(m_db, stmt, true);
    m_cache.emplace(std::move(key), stmt);
    return Statement(m_db, stmt);
}

void Connection::script(std::string_view sql)
{
    std::string text(sql);
    char *error = nullptr;
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DbError("script: " + message);
    }
}

// Both read state left by the latest statement on this connection, so call them on the same
// connection right after it.
std::int64_t Connection::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

int Connection::changes() const { return sqlite3_changes(m_db); }

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    m_connection.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    // If COMMIT threw, m_done is still false and this ROLLBACK still runs.
    if (!m_done) {
        try {
            m_connection.exec("ROLLBACK");
        } catch (const DbError &) {
            // Nothing more to undo: SQLite already rolled back on the failing statement.
        }
    }
}

void Transaction::commit()
{
    m_connection.exec("COMMIT");
    m_done = true;
}

DbLease::DbLease(Database &db, std::unique_ptr<Connection> connection)
    : m_db(&db), m_connection(std::move(connection))
{
}

DbLease::~DbLease()
{
    // A moved-from lease holds no connection and gives nothing back.
    if (m_connection)
        m_db->giveBack(std::move(m_connection));
}

std::vector<Migration> bundledMigrations()
{
    const std::string_view prefix = "src/db/migrations/";
    std::vector<Migration> migrations;
    for (const auto &file : embeddedFiles()) {
        if (!file.name.starts_with(prefix) || !file.name.ends_with(".sql"))
            continue;
        std::string name(file.name.substr(prefix.size()));
        int version = 0;
        try {
            // The version is the text before the first underscore, so "0003_events.sql" gives 3.
            // Text that stoi cannot read becomes a DbError.
            version = std::stoi(name.substr(0, name.find('_')));
        } catch (const std::exception &) {
            throw DbError("migration without a number: " + name);
        }
        migrations.push_back({version, name, file.content});
    }
    std::sort(migrations.begin(), migrations.end(),
              [](const Migration &a, const Migration &b) { return a.version < b.version; });
    for (std::size_t i = 0; i < migrations.size(); ++i) {
        // Each sorted version must equal its position plus one, which also rejects duplicates: 1,
        // 2, 2 fails at the third file, where 3 is expected.
        if (migrations[i].version != int(i) + 1)
            throw DbError("migrations must be numbered 1, 2, 3... without gaps; found "
                          + migrations[i].name);
    }
    return migrations;
}

Database::Database(std::string path) : m_path(std::move(path))
{
    auto connection = std::make_unique<Connection>(m_path);
    {
        auto st = connection->prepare("PRAGMA journal_mode = WAL");
        if (!st.step() || st.text(0) != "wal")
            throw DbError("cannot switch " + m_path + " to WAL mode");
    }
    int current = 0;
    {
        auto st = connection->prepare("PRAGMA user_version");
        if (st.step())
            current = int(st.int64(0));
    }
    const auto migrations = bundledMigrations();
    // A schema number above the count of bundled migrations is refused instead of being run
    // against.
    if (current > int(migrations.size()))
        throw DbError("database schema " + std::to_string(current) + " is newer than this service ("
                      + std::to_string(migrations.size()) + ")");
    for (const auto &migration : migrations) {
        if (migration.version <= current)
            continue;
        // Schema changes and the version bump land together or not at all.
        connection->script("BEGIN IMMEDIATE");
        try {
            connection->script(migration.sql);
            connection->script("PRAGMA user_version = " + std::to_string(migration.version));
            connection->script("COMMIT");
        } catch (...) {
            // The rethrow aborts construction, so no later migration runs on top of a failed one.
            connection->script("ROLLBACK");
            throw;
        }
        log::info("applied migration " + migration.name);
    }
    m_idle.push_back(std::move(connection));
}

DbLease Database::lease()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return DbLease(*this, std::move(connection));
        }
    }
    // This connection is opened outside the lock, so a slow open holds up no other lease or
    // return. It joins the idle list when given back, so the pool grows to the most connections
    // ever leased at once.
    return DbLease(*this, std::make_unique<Connection>(m_path));
}

void Database::giveBack(std::unique_ptr<Connection> connection)
{
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(connection));
}

int Database::schemaVersion()
{
    auto db = lease();
    auto st = db->prepare("PRAGMA user_version");
    return st.step() ? int(st.int64(0)) : 0;
}

} // namespace velko
