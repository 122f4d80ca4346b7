#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velko {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A prepared statement borrowed from its connection's cache. Bind with 1-based
// indexes (or the variadic helpers on Connection), step through rows, read columns
// with 0-based indexes. The statement is reset when the handle goes away.
class Statement {
public:
    Statement(sqlite3 *db, sqlite3_stmt *stmt, bool owned = false);
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    ~Statement();

    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Statement &bind(int index, bool value) { return bind(index, std::int64_t(value ? 1 : 0)); }
    Statement &bind(int index, double value);
    Statement &bind(int index, std::string_view value);
    Statement &bind(int index, const std::string &value) { return bind(index, std::string_view(value)); }
    Statement &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
    Statement &bind(int index, std::nullptr_t);
    template<typename T>
    Statement &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bind(index, nullptr);
    }

    // True while a row is available.
    bool step();

    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] std::int64_t int64(int column) const;
    [[nodiscard]] double real(int column) const;
    [[nodiscard]] std::string text(int column) const;
    [[nodiscard]] std::optional<std::string> optText(int column) const;
    [[nodiscard]] std::optional<std::int64_t> optInt64(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    bool m_owned;
};

class Connection {
public:
    explicit Connection(const std::string &path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Statement prepare(std::string_view sql);

    template<typename... Args>
    Statement query(std::string_view sql, const Args &...args)
    {
        Statement st = prepare(sql);
        int index = 0;
        (st.bind(++index, args), ...);
        return st;
    }

    // Runs a statement that returns no rows; answers the number of changed rows.
    template<typename... Args>
    int exec(std::string_view sql, const Args &...args)
    {
        Statement st = query(sql, args...);
        while (st.step()) {
        }
        return changes();
    }

    // Runs one or more statements without parameters (schema scripts).
    void script(std::string_view sql);

    [[nodiscard]] std::int64_t lastInsertId() const;
    [[nodiscard]] int changes() const;
    [[nodiscard]] sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt *> m_cache;
};

// A write transaction that takes the write lock at once, so two writers never
// deadlock upgrading from read to write. Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    void commit();

private:
    Connection &m_connection;
    bool m_done = false;
};

class Database;

// A connection lent from the pool for one request; returned when it goes away.
class DbLease {
public:
    DbLease(Database &db, std::unique_ptr<Connection> connection);
    DbLease(DbLease &&) noexcept = default;
    ~DbLease();
    Connection &operator*() const { return *m_connection; }
    Connection *operator->() const { return m_connection.get(); }

private:
    Database *m_db;
    std::unique_ptr<Connection> m_connection;
};

struct Migration {
    int version;
    std::string name;
    std::string_view sql;
};

// Numbered migrations from src/db/migrations/NNNN_name.sql, in order. Throws when
// the numbers are not 1, 2, 3, ... without gaps.
std::vector<Migration> bundledMigrations();

class Database {
public:
    // Opens (or creates) the file, switches it to WAL and applies pending migrations.
    explicit Database(std::string path);
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    DbLease lease();
    [[nodiscard]] int schemaVersion();

private:
    friend class DbLease;
    void giveBack(std::unique_ptr<Connection> connection);

    std::string m_path;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

} // namespace velko
