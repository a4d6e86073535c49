#pragma once

#include <cstddef>
#include <optional>

#include <QList>
#include <QString>
#include <QStringView>

namespace corvane::EnumTable {

// An enumeration's text forms live in one constant table of rows, each with at
// least `value` (the enumerator) and `raw` (its stored text); other columns
// (icons, labels) ride along. Every enumerator has exactly one row.

template <typename Row, std::size_t N> const Row &rowOf(const Row (&table)[N], decltype(Row::value) value)
{
    for (const Row &row : table) {
        if (row.value == value)
            return row;
    }
    Q_UNREACHABLE();
}

template <typename Row, std::size_t N> QString rawOf(const Row (&table)[N], decltype(Row::value) value)
{
    return QLatin1String(rowOf(table, value).raw);
}

// Only the exact text names a value (letter case included).
template <typename Row, std::size_t N>
std::optional<decltype(Row::value)> valueOf(const Row (&table)[N], QStringView raw)
{
    for (const Row &row : table) {
        if (raw == QLatin1String(row.raw))
            return row.value;
    }
    return std::nullopt;
}

template <typename Row, std::size_t N> QList<decltype(Row::value)> valuesOf(const Row (&table)[N])
{
    QList<decltype(Row::value)> all;
    for (const Row &row : table)
        all.append(row.value);
    return all;
}

} // namespace corvane::EnumTable
