#pragma once

// One UPDATE of one row built from the fields a request names. Column names come
// only from the calling code (its allow-list of editable fields), never from the
// request; every value is bound. A route collects its changes and runs them as a
// single statement instead of one UPDATE per field.

#include "db/database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace velko {

class RowUpdate {
public:
    using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

    // `table` and every column must be plain SQL names ([a-z_0-9]); anything else
    // is a programming error and throws DbError.
    explicit RowUpdate(std::string table);

    // Any value Statement::bind takes: text, whole numbers, bool (0/1), double, nullptr and
    // std::optional of these (empty: NULL). A second value for a column replaces the first.
    template<typename T>
    RowUpdate &set(std::string_view column, const T &value)
    {
        if constexpr (std::is_same_v<T, std::nullptr_t>)
            return put(column, nullptr);
        else if constexpr (std::is_same_v<T, bool>)
            return put(column, std::int64_t(value ? 1 : 0));
        else if constexpr (std::is_integral_v<T>)
            return put(column, std::int64_t(value));
        else if constexpr (std::is_floating_point_v<T>)
            return put(column, double(value));
        else if constexpr (IsOptional<T>::value)
            return value ? set(column, *value) : put(column, nullptr);
        else
            return put(column, std::string(std::string_view(value)));
    }

    [[nodiscard]] bool empty() const { return m_columns.empty(); }
    [[nodiscard]] bool has(std::string_view column) const;

    // The statement text: "UPDATE table SET a = ?, b = ? WHERE <where>".
    [[nodiscard]] std::string sql(std::string_view where) const;

    // Runs the update with the set values first, then `whereArgs` for the ?s of
    // `where`; answers the number of changed rows (0 when nothing was set).
    template<typename... Args>
    int run(Connection &db, std::string_view where, const Args &...whereArgs) const
    {
        if (empty())
            return 0;
        Statement st = db.prepare(sql(where));
        int index = bindValues(st);
        (st.bind(++index, whereArgs), ...);
        while (st.step()) {
        }
        return db.changes();
    }

private:
    template<typename T>
    struct IsOptional : std::false_type {};
    template<typename U>
    struct IsOptional<std::optional<U>> : std::true_type {};

    RowUpdate &put(std::string_view column, Value value);
    int bindValues(Statement &st) const;

    std::string m_table;
    std::vector<std::string> m_columns;
    std::vector<Value> m_values;
};

} // namespace velko
