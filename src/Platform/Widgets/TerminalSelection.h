#pragma once

#include <compare>
#include <functional>
#include <utility>
#include <vector>

#include <QtGlobal>

#include <vterm.h>

namespace corvane {

// The selected cells of a terminal, by characters, words or lines. Lines are
// absolute (lines dropped from the scroll-back plus the buffer row), so a
// selection stays on its text while output scrolls. Pure: rows are read
// through the function given.
class TerminalSelection
{
public:
    struct Cell
    {
        qint64 line = 0;
        int column = 0;
        auto operator<=>(const Cell &) const = default;
    };
    enum class Unit
    {
        Character,
        Word,
        Line
    };
    using RowCells = std::function<void(qint64 line, std::vector<VTermScreenCell> &cells)>;

    // A press: a word or line is selected at once, characters once dragged.
    void start(Cell at, Unit unit, int columns, const RowCells &rowCells);
    // A drag to `at`; false when nothing changed.
    bool extend(Cell at, int columns, const RowCells &rowCells);
    void selectAll(qint64 firstLine, qint64 lastLine, int columns);
    // False when there was nothing to clear.
    bool clear();

    bool hasSelection() const { return m_active && m_anchor != m_head; }
    Unit unit() const { return m_unit; }
    // The first and the last (exclusive) selected cells.
    std::pair<Cell, Cell> range() const { return std::minmax(m_anchor, m_head); }
    // The selected columns [first, second) of a line; empty when none.
    std::pair<int, int> columnsOn(qint64 line, int columns) const;

    // The word around `column` of a row: its first column, and the column after it.
    static int wordStart(const std::vector<VTermScreenCell> &cells, int column);
    static int wordEnd(const std::vector<VTermScreenCell> &cells, int column);

private:
    Cell wordStartAt(Cell at, int columns, const RowCells &rowCells) const;
    Cell wordEndAt(Cell at, int columns, const RowCells &rowCells) const;

    bool m_active = false;
    Cell m_anchor;
    Cell m_head;
    Unit m_unit = Unit::Character;
};

} // namespace corvane
