#pragma once

#include <optional>
#include <utility>

#include <QString>

#include "Models/DiffModel.h"

namespace corvane {

// The run of lines selected in one diff view: a column and two row indexes. Rows index
// DiffModel::lines in the unified column and DiffModel::splitRows in the two split columns.
struct DiffCopySelection
{
    enum class Column
    {
        unified,
        left,
        right
    };

    std::optional<Column> column;
    std::optional<int> anchor;
    std::optional<int> focus;

    // Extending moves only the focus, and only within the column that holds the anchor;
    // anything else starts a one-row selection at the row.
    void select(Column c, int row, bool extending);
    void clear() { *this = {}; }
    bool isActive() const { return anchor && focus; }
    std::optional<std::pair<int, int>> range() const;
    int count() const;
    bool contains(Column c, int row) const;

    friend bool operator==(const DiffCopySelection &, const DiffCopySelection &) = default;
};

// The text a selection copies: line texts without markers or numbers, joined by line feeds,
// no line feed after the last. Rows outside the model are ignored.
namespace DiffCopyText {

// Hunk headers are left out.
QString unified(const QList<DiffModel::Line> &lines, std::pair<int, int> range);
// The old side for the left column, the new side otherwise; filler cells are left out.
QString split(const QList<DiffModel::SplitRow> &rows, DiffCopySelection::Column column, std::pair<int, int> range);

} // namespace DiffCopyText

} // namespace corvane
