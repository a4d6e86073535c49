#pragma once

#include <cstdint>
#include <vector>

#include <vterm.h>

namespace corvane {

// The cells of one live screen (primary or alternate). Rows are reached through an
// index, so scrolling a region turns the index and blanks the rows that come in: a
// scrolled line costs the same on a 200-row screen as on a 2-row one. Each row keeps
// whether its line goes on in the next row.
class TerminalGrid
{
public:
    void reset(int rows, int columns, const VTermScreenCell &blank);
    // Keeps the top-left cells that still fit; new cells are blank.
    void resize(int rows, int columns, const VTermScreenCell &blank);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    VTermScreenCell *row(int r) { return m_cells.data() + std::size_t(m_index[std::size_t(r)]) * m_columns; }
    const VTermScreenCell *row(int r) const
    {
        return m_cells.data() + std::size_t(m_index[std::size_t(r)]) * m_columns;
    }
    bool isWrapped(int r) const { return m_wrapped[std::size_t(m_index[std::size_t(r)])] != 0; }
    void setWrapped(int r, bool wrapped) { m_wrapped[std::size_t(m_index[std::size_t(r)])] = wrapped; }

    // Writes a glyph of `width` cells at (row, column); a wide character's right half holds
    // the continuation mark, and a wide character cut in two by it loses its other half.
    void put(int row, int column, const uint32_t *chars, int width, const VTermScreenCell &pen,
             bool protectedCell);
    // Rows [top, bottom) move up by `count` (down when negative); the rows that come in are blank.
    void scrollRows(int top, int bottom, int count, const VTermScreenCell &blank);
    // Cells of `src` copied to `dest` (same size; the two may overlap).
    void moveCells(VTermRect dest, VTermRect src);
    // Blank cells in the pen's colours and attributes; `selective` spares protected cells.
    void erase(VTermRect rect, const VTermScreenCell &blank, bool selective);

private:
    bool isProtected(int row, int column) const;
    void setProtected(int row, int column, bool on);

    int m_rows = 0;
    int m_columns = 0;
    std::vector<VTermScreenCell> m_cells;   // slot-major: slot * columns + column
    std::vector<int> m_index;               // screen row -> slot
    std::vector<uint8_t> m_wrapped;         // per slot
    std::vector<uint8_t> m_protected;       // per cell of a slot; empty until a protected glyph comes
};

} // namespace corvane
