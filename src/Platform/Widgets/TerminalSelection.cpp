/*
 * Tracks a terminal selection as an anchor and a head cell that grow by characters, words or whole
 * lines as a press and a drag go on. start sets both ends for the chosen unit. extend moves the
 * head and, when dragging backwards in word or line mode, moves the anchor to the far end of the
 * range so the first word or line stays selected. columnsOn turns the ordered range into a column
 * span for one line. Word bounds come from rows fetched through the RowCells callback, padded or
 * cut to the given width.
 */
#include "Platform/Widgets/TerminalSelection.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <QChar>

#include "Platform/Widgets/TerminalCell.h"

namespace corvane {

namespace {

using TerminalCell::kContinuation;

// ASCII letters, digits and the listed punctuation count, so a path such as a/b-c.txt selects as
// one word; other code points use Qt's letter-or-number test. Empty cells and continuation cells
// never start a word.
bool isWordChar(uint32_t c)
{
    if (c == 0 || c == kContinuation)
        return false;
    if (c < 0x80)
        return std::isalnum(int(c)) || std::strchr("-_.~/:@%+#?&=$,", int(c)) != nullptr;
    return QChar::isLetterOrNumber(char32_t(c));
}

// The right half of a wide character stands for the character.
int wideStart(const std::vector<VTermScreenCell> &cells, int column)
{
    // A click on a wide character's right half moves to its left half; column 0 stays as it is.
    return column > 0 && cells[size_t(column)].chars[0] == kContinuation ? column - 1 : column;
}

bool inWord(const VTermScreenCell &cell)
{
    // Continuation cells count as inside a word, so a wide letter's right half does not stop the
    // scan.
    return isWordChar(cell.chars[0]) || cell.chars[0] == kContinuation;
}

} // namespace

int TerminalSelection::wordStart(const std::vector<VTermScreenCell> &cells, int column)
{
    if (cells.empty())
        return column;
    int col = std::clamp(column, 0, int(cells.size()) - 1);
    // Off a word, the column comes back unchanged and unclamped; in "ab cd", column 4 gives 3.
    if (!isWordChar(cells[size_t(col)].chars[0]))
        return column;
    while (col > 0 && inWord(cells[size_t(col - 1)]))
        --col;
    return col;
}

int TerminalSelection::wordEnd(const std::vector<VTermScreenCell> &cells, int column)
{
    const int columns = int(cells.size());
    if (cells.empty())
        return column;
    int col = std::clamp(column, 0, columns - 1);
    // Off a word, the end is the next column, capped at the row width; in "ab cd", column 4 gives
    // 5.
    if (!isWordChar(cells[size_t(col)].chars[0]))
        return std::min(column + 1, columns);
    while (col < columns && inWord(cells[size_t(col)]))
        ++col;
    return col;
}

TerminalSelection::Cell TerminalSelection::wordStartAt(Cell at, int columns, const RowCells &rowCells) const
{
    std::vector<VTermScreenCell> cells;
    rowCells(at.line, cells);
    // Padding or cutting the row to columns makes every index below columns valid; columns must be
    // at least 1.
    cells.resize(size_t(columns));
    const int col = wideStart(cells, std::min(at.column, columns - 1));
    if (!isWordChar(cells[size_t(col)].chars[0]))
        return at;
    return {at.line, wordStart(cells, col)};
}

TerminalSelection::Cell TerminalSelection::wordEndAt(Cell at, int columns, const RowCells &rowCells) const
{
    std::vector<VTermScreenCell> cells;
    rowCells(at.line, cells);
    cells.resize(size_t(columns));
    const int col = wideStart(cells, std::min(at.column, columns - 1));
    if (!isWordChar(cells[size_t(col)].chars[0]))
        return {at.line, std::min(at.column + 1, columns)}; // off a word: the cell itself
    return {at.line, wordEnd(cells, col)};
}

void TerminalSelection::start(Cell at, Unit unit, int columns, const RowCells &rowCells)
{
    m_unit = unit;
    switch (unit) {
    case Unit::Character:
        m_anchor = m_head = at;
        m_active = false;
        break;
    case Unit::Word:
        m_anchor = wordStartAt(at, columns, rowCells);
        m_head = wordEndAt(at, columns, rowCells);
        m_active = true;
        break;
    case Unit::Line:
        m_anchor = {at.line, 0};
        m_head = {at.line, columns};
        m_active = true;
        break;
    }
}

bool TerminalSelection::extend(Cell at, int columns, const RowCells &rowCells)
{
    // A plain click that has not moved yet changes nothing and leaves the selection inactive.
    if (!m_active && m_unit == Unit::Character && at == m_anchor)
        return false;
    m_active = true;
    switch (m_unit) {
    case Unit::Character:
        m_head = at;
        break;
    case Unit::Word: {
        // Keeps the whole first word: a drag before it anchors at its end, any other drag anchors
        // at its start.
        auto [lo, hi] = std::minmax(m_anchor, m_head);
        if (at < lo) {
            m_anchor = hi;
            m_head = wordStartAt(at, columns, rowCells);
        } else {
            m_anchor = lo;
            m_head = wordEndAt(at, columns, rowCells);
        }
        break;
    }
    case Unit::Line:
        // A drag above the anchor line anchors at the end of the lower line, so that line stays
        // fully selected.
        if (at.line < m_anchor.line) {
            m_anchor = {std::max(m_anchor.line, m_head.line), columns};
            m_head = {at.line, 0};
        } else {
            m_anchor = {std::min(m_anchor.line, m_head.line), 0};
            m_head = {at.line, columns};
        }
        break;
    }
    return true;
}

void TerminalSelection::selectAll(qint64 firstLine, qint64 lastLine, int columns)
{
    m_active = true;
    m_anchor = {firstLine, 0};
    m_head = {lastLine, columns};
}

bool TerminalSelection::clear()
{
    if (!m_active)
        return false;
    m_active = false;
    return true;
}

std::pair<int, int> TerminalSelection::columnsOn(qint64 line, int columns) const
{
    if (!m_active)
        return {0, 0};
    const auto [from, to] = range();
    if (line < from.line || line > to.line)
        return {0, 0};
    const int a = line == from.line ? from.column : 0;
    const int b = line == to.line ? to.column : columns;
    // An empty span, such as a range ending at column 0 of this line, yields {0, 0}.
    return b > a ? std::pair{a, b} : std::pair{0, 0};
}

} // namespace corvane
