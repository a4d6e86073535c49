#pragma once

#include <vector>

#include <vterm.h>

namespace corvane {

// One screen row of cells; `wrapped` when its line goes on in the next row
// (the text reached the margin and wrapped, rather than a line break).
struct TerminalRow
{
    std::vector<VTermScreenCell> cells;
    bool wrapped = false;
};

// Rejoins wrapped rows into their lines and wraps them again at another width,
// keeping every cell's attributes. Wide characters never split: one that no
// longer fits at the margin moves to the next row, a blank cell before it.
// Pure: the same rows give the same result.
namespace TerminalReflow {

struct Cursor
{
    int row = -1; // -1: no cursor in these rows
    int column = 0; // `columns` in a result: after the last cell of a full row
    bool operator==(const Cursor &) const = default;
};

struct Result
{
    std::vector<TerminalRow> rows; // each row holds its cells up to its last used one
    Cursor cursor;
};

// `blank` is an empty cell in the default colours, used for padding.
Result rewrap(const std::vector<TerminalRow> &rows, int columns, Cursor cursor, const VTermScreenCell &blank);

// An empty cell in the default colours without attributes (dropped at a line's end).
bool isTrailingBlank(const VTermScreenCell &cell);

// A wrapped row must reach the margin (or stop one cell short of a wide
// character); a row erased since it wrapped no longer joins the next.
bool wrapHolds(const TerminalRow &row, const TerminalRow &next);

} // namespace TerminalReflow

} // namespace corvane
