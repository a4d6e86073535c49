/*
 * Rewraps screen rows at a new width. isTrailingBlank and wrapHolds decide where a logical line
 * ends and which cells at its end are dropped. rewrap joins each run of rows that wrapHolds links
 * into one line, trims it, and fills new rows of at most `columns` cells, padding each row it
 * breaks with `blank` and marking it wrapped. The cursor is followed as an offset into the joined
 * line and placed again in the new rows.
 */
#include "Platform/Widgets/TerminalReflow.h"

#include <algorithm>

#include "Platform/Widgets/TerminalCell.h"

namespace corvane::TerminalReflow {

namespace {
using TerminalCell::kContinuation;

bool isEmptyCell(const VTermScreenCell &c)
{
    // Only the character counts: a space or nothing with no combining character, whatever the
    // colours.
    return (c.chars[0] == 0 || c.chars[0] == ' ') && c.chars[1] == 0;
}
} // namespace

bool isTrailingBlank(const VTermScreenCell &c)
{
    // Reverse, underline, strike or a non-default background draw something even in an empty cell,
    // so such a cell is kept at a line's end.
    return isEmptyCell(c) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg) && !c.attrs.reverse && !c.attrs.underline &&
           !c.attrs.strike;
}

bool wrapHolds(const TerminalRow &row, const TerminalRow &next)
{
    if (!row.wrapped || row.cells.empty())
        return false;
    const VTermScreenCell &last = row.cells.back();
    // A last cell with text, or the right half of a wide character, means the text reached the
    // margin; an empty last cell still holds when the next row starts with a wide character pushed
    // over from it.
    if (!isEmptyCell(last) || last.chars[0] == kContinuation)
        return true;
    return !next.cells.empty() && next.cells.front().width == 2;
}

Result rewrap(const std::vector<TerminalRow> &rows, int columns, Cursor cursor, const VTermScreenCell &blank)
{
    // At least 2 columns, so a wide character fits in an empty row.
    columns = std::max(columns, 2);
    Result result;
    std::vector<VTermScreenCell> line;
    size_t first = 0;
    while (first < rows.size()) {
        // Join one logical line.
        line.clear();
        // The cursor's position within the joined line, or −1 while it is not in it.
        long cursorOffset = -1;
        size_t last = first;
        for (;; ++last) {
            const TerminalRow &row = rows[last];
            const bool continues = last + 1 < rows.size() && wrapHolds(row, rows[last + 1]);
            size_t used = row.cells.size();
            if (continues) {
                // The blank a wide character left at the margin is no content.
                if (used > 0 && isEmptyCell(row.cells[used - 1]) && row.cells[used - 1].width == 1 &&
                    rows[last + 1].cells.front().width == 2)
                    --used;
            } else {
                // The line's last row loses its trailing blanks, so reflow does not carry
                // invisible cells into the new rows.
                while (used > 0 && isTrailingBlank(row.cells[used - 1]))
                    --used;
            }
            if (cursor.row == int(last))
                cursorOffset = long(line.size()) + cursor.column;
            line.insert(line.end(), row.cells.begin(), row.cells.begin() + long(used));
            if (!continues)
                break;
        }

        // Wrap it again.
        result.rows.emplace_back();
        for (size_t i = 0; i < line.size(); ++i) {
            const VTermScreenCell &cell = line[i];
            if (cell.chars[0] == kContinuation)
                continue; // follows its wide character
            const int width = cell.width == 2 ? 2 : 1;
            TerminalRow *row = &result.rows.back();
            // A row breaks only when it already holds cells, so an oversized cell cannot loop
            // forever; with 5 columns, 4 cells used and a wide character next, one blank pads the
            // row and the wide character starts the next.
            if (int(row->cells.size()) + width > columns && !row->cells.empty()) {
                while (int(row->cells.size()) < columns)
                    row->cells.push_back(blank);
                row->wrapped = true;
                result.rows.emplace_back();
                row = &result.rows.back();
            }
            // A cursor on either half of a wide character lands on its first cell.
            if (cursorOffset >= long(i) && cursorOffset < long(i) + width) {
                result.cursor = {int(result.rows.size() - 1), int(row->cells.size())};
                cursorOffset = -1;
            }
            row->cells.push_back(cell);
            if (width == 2) {
                VTermScreenCell tail = cell;
                tail.chars[0] = kContinuation;
                tail.chars[1] = 0;
                tail.width = 1;
                row->cells.push_back(tail);
            }
        }
        // With a 3-cell line, cursor offset 5 and 80 columns, beyond is 2 and the last row holds 3
        // cells, so the cursor goes to column 5.
        if (cursorOffset >= 0) {
            // Past the text: as far beyond it as before, within the margin (the
            // column after the last one when the text fills the row).
            const long beyond = cursorOffset - long(line.size());
            const TerminalRow &row = result.rows.back();
            const long column = long(row.cells.size()) + std::max(0L, beyond);
            result.cursor = {int(result.rows.size() - 1),
                             int(beyond == 0 ? std::min<long>(column, columns) : std::min<long>(column, columns - 1))};
        }
        first = last + 1;
    }
    return result;
}

} // namespace corvane::TerminalReflow
