/*
 * Builds one UPDATE: put records each column once, in first-set order, alongside its value. sql
 * writes the placeholders in that order and bindValues binds the values in the same order, so run
 * can bind the WHERE arguments from the index bindValues returns.
 */
#include "db/rowupdate.h"

#include <algorithm>

namespace velko {

namespace {

void requireName(std::string_view name)
{
    // Only lowercase letters, digits and underscore pass; an empty name or "Title" throws.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain)
        throw DbError("not a plain SQL name: " + std::string(name));
}

} // namespace

RowUpdate::RowUpdate(std::string table) : m_table(std::move(table)) { requireName(m_table); }

RowUpdate &RowUpdate::put(std::string_view column, Value value)
{
    requireName(column);
    // A second value for one column replaces the first, so the statement names it once.
    const auto it = std::find(m_columns.begin(), m_columns.end(), column);
    if (it != m_columns.end()) {
        // A replaced value keeps its column's original position.
        m_values[std::size_t(it - m_columns.begin())] = std::move(value);
    } else {
        m_columns.emplace_back(column);
        m_values.push_back(std::move(value));
    }
    return *this;
}

bool RowUpdate::has(std::string_view column) const
{
    return std::find(m_columns.begin(), m_columns.end(), column) != m_columns.end();
}

std::string RowUpdate::sql(std::string_view where) const
{
    std::string out = "UPDATE " + m_table + " SET ";
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (i)
            out += ", ";
        out += m_columns[i] + " = ?";
    }
    out += " WHERE ";
    out += where;
    return out;
}

int RowUpdate::bindValues(Statement &st) const
{
    int index = 0;
    for (const auto &value : m_values)
        std::visit([&](const auto &v) { st.bind(++index, v); }, value);
    // This returns the count of values bound, so the first WHERE placeholder is that count plus
    // one.
    return index;
}

} // namespace velko
