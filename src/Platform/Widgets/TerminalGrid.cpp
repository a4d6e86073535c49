/*
 * Keeps one screen's cells in a flat vector of row-sized slots reached through a row-to-slot
 * index, so scrollRows only rotates the index and blanks the slots that come in. The wrap flags
 * and the optional per-cell protection mask are kept per slot too, so every access goes through
 * m_index. reset must run before anything else, since row() and the flags read vectors it sizes;
 * resize rebuilds with reset and copies back what fits. put keeps wide characters whole, and erase
 * and scrollRows keep the protection mask in step with the cells.
 */
#include "Platform/Widgets/TerminalGrid.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "Platform/Widgets/TerminalCell.h"

namespace corvane {

using TerminalCell::kContinuation;

namespace {

// An empty cell keeping the style it had.
void clearKeepingStyle(VTermScreenCell &cell)
{
    // Only the text and width change; attributes and colours stay, and a zero in chars[0] already
    // ends the cell's text for readers.
    cell.chars[0] = 0;
    cell.width = 1;
}

} // namespace

void TerminalGrid::reset(int rows, int columns, const VTermScreenCell &blank)
{
    // At least one row and one column, so row(0) and the slot arithmetic stay valid: reset(0, 80)
    // gives a 1×80 grid.
    m_rows = std::max(1, rows);
    m_columns = std::max(1, columns);
    m_cells.assign(std::size_t(m_rows) * std::size_t(m_columns), blank);
    m_index.resize(std::size_t(m_rows));
    // Row r starts in slot r.
    std::iota(m_index.begin(), m_index.end(), 0);
    m_wrapped.assign(std::size_t(m_rows), 0);
    // The mask is dropped, not zeroed; setProtected builds it again on the first protected cell.
    m_protected.clear();
}

void TerminalGrid::resize(int rows, int columns, const VTermScreenCell &blank)
{
    // The old grid is moved out so reset can rebuild this one; old.row(r) still reads through the
    // old index, so rows come back in screen order whatever scrolling had turned.
    TerminalGrid old = std::move(*this);
    reset(rows, columns, blank);
    const int keepRows = std::min(rows, old.m_rows);
    const int keepColumns = std::min(m_columns, old.m_columns);
    for (int r = 0; r < keepRows; ++r) {
        std::memcpy(static_cast<void *>(row(r)), old.row(r), std::size_t(keepColumns) * sizeof(VTermScreenCell));
        // A wide character cut at the new margin goes.
        VTermScreenCell &last = row(r)[keepColumns - 1];
        // Shrinking from 80 to 40 columns with a wide character in columns 39–40 leaves its left
        // half, width 2, in column 39; that half is cleared.
        if (keepColumns < old.m_columns && last.width == 2)
            clearKeepingStyle(last);
        // A row stays wrapped only when none of its columns were cut; a narrower grid breaks the
        // flag.
        setWrapped(r, old.isWrapped(r) && keepColumns == old.m_columns);
    }
}

bool TerminalGrid::isProtected(int r, int column) const
{
    // An empty mask means no cell has been protected since the last reset.
    return !m_protected.empty() &&
           m_protected[std::size_t(m_index[std::size_t(r)]) * std::size_t(m_columns) + std::size_t(column)];
}

void TerminalGrid::setProtected(int r, int column, bool on)
{
    if (m_protected.empty()) {
        // Clearing a bit in a mask that does not exist yet changes nothing, so the mask is not
        // allocated for it.
        if (!on)
            return;
        m_protected.assign(m_cells.size(), 0);
    }
    m_protected[std::size_t(m_index[std::size_t(r)]) * std::size_t(m_columns) + std::size_t(column)] = on;
}

void TerminalGrid::put(int r, int column, const uint32_t *chars, int width, const VTermScreenCell &pen,
                       bool protectedCell)
{
    // Writes outside the grid are dropped without effect.
    if (r < 0 || r >= m_rows || column < 0 || column >= m_columns)
        return;
    // A width of 0 is drawn as 1 and anything above 2 as 2.
    width = std::clamp(width, 1, 2);
    VTermScreenCell *line = row(r);
    // A wide character in the last column is clipped: its width becomes 1 and it gets no
    // continuation cell.
    const int end = std::min(column + width, m_columns);
    // Half of a wide character cannot stay: overwriting either half clears the other.
    if (line[column].chars[0] == kContinuation && column > 0)
        clearKeepingStyle(line[column - 1]);
    // A continuation just past the new glyph belonged to a character being overwritten here, so it
    // cannot stay.
    if (end < m_columns && line[end].chars[0] == kContinuation)
        clearKeepingStyle(line[end]);

    VTermScreenCell &cell = line[column];
    cell.attrs = pen.attrs;
    cell.fg = pen.fg;
    cell.bg = pen.bg;
    int n = 0;
    for (; n < VTERM_MAX_CHARS_PER_CELL && chars[n]; ++n)
        cell.chars[n] = chars[n];
    // The zero terminator goes in only when fewer than VTERM_MAX_CHARS_PER_CELL characters were
    // copied.
    if (n < VTERM_MAX_CHARS_PER_CELL)
        cell.chars[n] = 0;
    cell.width = char(end - column);
    for (int c = column + 1; c < end; ++c) {
        VTermScreenCell &rest = line[c];
        rest.attrs = pen.attrs;
        rest.fg = pen.fg;
        rest.bg = pen.bg;
        rest.chars[0] = kContinuation;
        rest.chars[1] = 0;
        rest.width = 1;
    }
    // With a mask, an unprotected write must clear old protection bits; without one, an
    // unprotected write leaves it unallocated.
    if (protectedCell || !m_protected.empty()) {
        for (int c = column; c < end; ++c)
            setProtected(r, c, protectedCell);
    }
}

void TerminalGrid::scrollRows(int top, int bottom, int count, const VTermScreenCell &blank)
{
    top = std::max(0, top);
    bottom = std::min(bottom, m_rows);
    const int height = bottom - top;
    if (height <= 0 || count == 0)
        return;
    // When the shift covers the whole region, every row comes in blank, so the region is simply
    // erased.
    if (std::abs(count) >= height) {
        erase({top, bottom, 0, m_columns}, blank, false);
        for (int r = top; r < bottom; ++r)
            setWrapped(r, false);
        return;
    }
    const auto first = m_index.begin() + top;
    const auto last = m_index.begin() + bottom;
    int blankFrom;
    if (count > 0) {
        // With top 0, bottom 5 and count 2, the index [0,1,2,3,4] becomes [2,3,4,0,1]; rows 3 and
        // 4 now reach old slots 0 and 1, which are blanked below.
        std::rotate(first, first + count, last);
        blankFrom = bottom - count;
    } else {
        // With count −2, the same region becomes [3,4,0,1,2], and rows 0 and 1 are the ones
        // blanked.
        std::rotate(first, last + count, last);
        blankFrom = top;
    }
    const int blankTo = blankFrom + std::abs(count);
    for (int r = blankFrom; r < blankTo; ++r) {
        VTermScreenCell *line = row(r);
        std::fill(line, line + m_columns, blank);
        setWrapped(r, false);
        if (!m_protected.empty())
            std::fill_n(m_protected.begin() + std::ptrdiff_t(m_index[std::size_t(r)]) * m_columns, m_columns, 0);
    }
}

void TerminalGrid::moveCells(VTermRect dest, VTermRect src)
{
    // The shorter and narrower of the two rects sets the size; rows outside the grid are skipped
    // one by one, but columns are not clamped, so both rects must lie within the grid's columns.
    const int height = std::min(dest.end_row - dest.start_row, src.end_row - src.start_row);
    const int width = std::min(dest.end_col - dest.start_col, src.end_col - src.start_col);
    if (height <= 0 || width <= 0)
        return;
    auto copyRow = [&](int i) {
        const int to = dest.start_row + i;
        const int from = src.start_row + i;
        if (to < 0 || to >= m_rows || from < 0 || from >= m_rows)
            return;
        // memmove, because a move along one row can overlap its own source.
        std::memmove(static_cast<void *>(row(to) + dest.start_col), row(from) + src.start_col,
                     std::size_t(width) * sizeof(VTermScreenCell));
        if (!m_protected.empty()) {
            auto at = [&](int r, int c) {
                return m_protected.begin() + std::ptrdiff_t(m_index[std::size_t(r)]) * m_columns + c;
            };
            std::memmove(&*at(to, dest.start_col), &*at(from, src.start_col), std::size_t(width));
        }
    };
    // Moving up copies top to bottom and moving down copies bottom to top, so every source row is
    // read before it is overwritten.
    if (dest.start_row <= src.start_row) {
        for (int i = 0; i < height; ++i)
            copyRow(i);
    } else {
        for (int i = height - 1; i >= 0; --i)
            copyRow(i);
    }
}

void TerminalGrid::erase(VTermRect rect, const VTermScreenCell &blank, bool selective)
{
    const int top = std::max(0, rect.start_row);
    const int bottom = std::min(rect.end_row, m_rows);
    const int left = std::max(0, rect.start_col);
    const int right = std::min(rect.end_col, m_columns);
    // An empty or inverted column range returns early; an empty row range just runs no loop.
    if (left >= right)
        return;
    for (int r = top; r < bottom; ++r) {
        VTermScreenCell *line = row(r);
        // A plain erase, or one with no mask, blanks every cell and drops the protection of the
        // cells it blanks.
        if (!selective || m_protected.empty()) {
            std::fill(line + left, line + right, blank);
            if (!m_protected.empty())
                std::fill_n(m_protected.begin() + std::ptrdiff_t(m_index[std::size_t(r)]) * m_columns + left,
                            right - left, 0);
            continue;
        }
        // A selective erase leaves protected cells and their bits as they are.
        for (int c = left; c < right; ++c) {
            if (!isProtected(r, c))
                line[c] = blank;
        }
    }
}

} // namespace corvane
