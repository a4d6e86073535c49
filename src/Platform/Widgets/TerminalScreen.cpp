/*
 * Keeps a terminal's screen contents using libvterm's state layer, with its own primary and
 * alternate grids and a scroll-back, while libvterm tracks the cursor, modes and pen. Input goes
 * through a pre-parser whose handlers send primary-screen text through wrap tracking and the rest
 * straight to libvterm. libvterm's drawing callbacks then write the pen into the grid and widen a
 * damage range that flushDamage reports and clears. A resize waits until the pre-parser is idle:
 * the primary screen is reflowed by its wrap flags, then libvterm is resized with drawing
 * callbacks muted and only margins, origin mode and cursor replayed. Queries catch libvterm's
 * output through m_probe, so it is not sent as a reply.
 */
#include "Platform/Widgets/TerminalScreen.h"

#include <algorithm>
#include <cstring>

#include <QStringList>

namespace corvane {

namespace {

using TerminalCell::kContinuation;

// The number a mode report ("CSI ? 6 ; 1 $ y") gives: 1 set, 2 reset, 0 unknown.
int modeState(const QByteArray &reply)
{
    // Reads the single character after the first ';': for "\x1b[?6;1$y" that is '1', giving 1; no
    // ';', or nothing after it, gives 0.
    const qsizetype semi = reply.indexOf(';');
    return semi < 0 || semi + 1 >= reply.size() ? 0 : reply.at(semi + 1) - '0';
}

} // namespace

TerminalScreen::TerminalScreen(int rows, int columns, int scrollbackLines)
    : m_scrollback(scrollbackLines), m_rows(rows), m_columns(columns)
{
    // The state callbacks are installed before vterm_state_reset, so the reset's pen setup and
    // erases already reach this object; m_pen needs m_state for the default colours.
    m_vt = vterm_new(rows, columns);
    vterm_set_utf8(m_vt, 1);
    // Kept equal to the screen's cell count and set again whenever the size changes.
    m_preParser.setRepeatLimit(rows * columns);
    m_state = vterm_obtain_state(m_vt);
    // Static because libvterm keeps the pointer after the constructor returns; the entries must
    // follow the field order of VTermStateCallbacks, from putglyph to setlineinfo.
    static const VTermStateCallbacks callbacks = {
        &TerminalScreen::onPutGlyph,    &TerminalScreen::onMoveCursor, &TerminalScreen::onScrollRect,
        &TerminalScreen::onMoveRect,    &TerminalScreen::onErase,      &TerminalScreen::onInitPen,
        &TerminalScreen::onSetPenAttr,  &TerminalScreen::onSetTermProp, &TerminalScreen::onBell,
        &TerminalScreen::onResize,      &TerminalScreen::onSetLineInfo,
    };
    vterm_state_set_callbacks(m_state, &callbacks, this);
    vterm_output_set_callback(m_vt, &TerminalScreen::onOutput, this);
    vterm_state_set_bold_highbright(m_state, 1);
    m_pen = blankCell();
    m_primary.reset(rows, columns, m_pen);
    m_alternate.reset(rows, columns, m_pen);
    vterm_state_reset(m_state, 1);

    m_handlers.pass = [this](const char *data, std::size_t length, bool printable) {
        // Only primary-screen text gets wrap tracking; on the alternate screen it goes to libvterm
        // like any other sequence.
        if (printable && !m_altScreen) {
            writeText(data, length);
            return;
        }
        if (!m_phantom) {
            vterm_input_write(m_vt, data, length);
            return;
        }
        // Whatever moves the cursor ends the wait at the margin.
        const VTermPos before = cursor();
        vterm_input_write(m_vt, data, length);
        const VTermPos after = cursor();
        // Stays set only while the cursor has not moved; once cleared it is not set here again,
        // only by writeText or a reflow.
        m_phantom = after.row == before.row && after.col == before.col;
    };
    m_handlers.osc = [this](const QByteArray &payload) {
        if (m_callbacks.osc)
            m_callbacks.osc(payload);
    };
    m_handlers.eraseSavedLines = [this]() { eraseScrollback(); };
}

TerminalScreen::~TerminalScreen()
{
    vterm_free(m_vt);
}

void TerminalScreen::write(const char *data, std::size_t length)
{
    m_preParser.feed(data, length, m_handlers);
    // A resize asked for mid-sequence is held and applied once a fed chunk leaves the parser idle;
    // the last size asked for wins.
    if (m_pendingRows > 0 && m_preParser.isIdle()) {
        const int rows = m_pendingRows;
        const int columns = m_pendingColumns;
        m_pendingRows = m_pendingColumns = 0;
        applyResize(rows, columns);
    }
}

void TerminalScreen::finish()
{
    m_preParser.finish(m_handlers);
}

void TerminalScreen::flushDamage()
{
    if (m_damageEnd <= m_damageStart)
        return;
    // Clamped to the current row count, since rows may have been damaged before a shrink.
    const int first = std::max(0, m_damageStart);
    const int end = std::min(m_damageEnd, m_rows);
    // The empty range: start 2^30 and end -1, so any damaged row lowers the start and raises the
    // end.
    m_damageStart = 1 << 30;
    m_damageEnd = -1;
    if (first < end && m_callbacks.damage)
        m_callbacks.damage(first, end);
}

void TerminalScreen::writeText(const char *data, std::size_t length)
{
    // Text alone moves the cursor down only by wrapping at the margin, so the
    // rows it moved (and the lines it scrolled away) are wrapped rows.
    VTermPos before;
    vterm_state_get_cursorpos(m_state, &before);
    const qint64 pushes = m_pushes;
    vterm_input_write(m_vt, data, length);
    VTermPos after;
    vterm_state_get_cursorpos(m_state, &after);
    // Rows moved down plus lines scrolled off the top: cursor at row 22 of 24 wrapping three times
    // ends at row 23 with 2 pushes, so wraps = 1 + 2 = 3.
    const qint64 wraps = qint64(after.row - before.row) + (m_pushes - pushes);
    if (wraps > 0)
        markWrapped(int(std::max<qint64>(after.row - wraps, -m_scrollback.count())), after.row);
    // Text that reached the last column leaves the cursor waiting there: the
    // next character goes to the next row. libvterm does not say so; the cell
    // under the cursor having just been written tells.
    const bool moved = wraps > 0 || after.col != before.col;
    VTermScreenCell cell;
    // Waiting only in the last column, only when the write moved the cursor there or it already
    // waited, and only over a cell holding text.
    m_phantom = after.col == m_columns - 1 && (moved || m_phantom) && screenCell(after, cell) && cell.chars[0] != 0;
}

void TerminalScreen::markWrapped(int fromRow, int endRow)
{
    TerminalGrid &g = grid();
    // Negative rows count back from the newest scroll-back line: -1 is the last line pushed.
    for (int row = fromRow; row < endRow; ++row) {
        if (row >= 0 && row < g.rows())
            g.setWrapped(row, true);
        else if (row < 0)
            m_scrollback.setWrapped(m_scrollback.count() + row, true);
    }
}

VTermPos TerminalScreen::cursor() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(m_state, &pos);
    return pos;
}

bool TerminalScreen::isBracketedPasteActive() const
{
    // libvterm keeps the mode private; it emits the start marker only when the mode is on.
    QByteArray probe;
    // The start marker libvterm writes is caught here rather than sent to the program.
    m_probe = &probe;
    vterm_keyboard_start_paste(m_vt);
    m_probe = nullptr;
    return !probe.isEmpty();
}

QByteArray TerminalScreen::query(const QByteArray &request) const
{
    QByteArray reply;
    // The request is run through the state as if the program sent it; the report libvterm writes
    // back ends up in `reply`.
    m_probe = &reply;
    vterm_input_write(m_vt, request.constData(), size_t(request.size()));
    m_probe = nullptr;
    return reply;
}

void TerminalScreen::setDefaultColors(const VTermColor &foreground, const VTermColor &background)
{
    vterm_state_set_default_colors(m_state, &foreground, &background);
}

void TerminalScreen::setPaletteColor(int index, const VTermColor &color)
{
    vterm_state_set_palette_color(m_state, index, &color);
}

void TerminalScreen::convertToRgb(VTermColor &color) const
{
    vterm_state_convert_color_to_rgb(m_state, &color);
}

VTermScreenCell TerminalScreen::blankCell() const
{
    VTermColor fg;
    VTermColor bg;
    vterm_state_get_default_colors(m_state, &fg, &bg);
    return TerminalCell::blank(fg, bg);
}

void TerminalScreen::eraseScrollback()
{
    m_scrollback.clear();
    if (m_callbacks.contentsReplaced)
        m_callbacks.contentsReplaced();
}

// --------------------------------------------------------------------------
// Resizing and reflow

bool TerminalScreen::resize(int rows, int columns)
{
    // Returns false both for a size below one cell and for a resize held until the parser is idle.
    if (rows < 1 || columns < 1)
        return false;
    if (!m_preParser.isIdle()) {
        m_pendingRows = rows;
        m_pendingColumns = columns;
        return false;
    }
    m_pendingRows = m_pendingColumns = 0;
    applyResize(rows, columns);
    return true;
}

void TerminalScreen::applyResize(int rows, int columns)
{
    if (rows == m_rows && columns == m_columns)
        return;
    // Unchanged sizes do nothing, so no contentsReplaced or resized callback fires.
    if (m_altScreen) {
        // The program redraws its screen; the primary one waits, cut or padded, for its return.
        m_alternate.resize(rows, columns, blankCell());
        resizePrimaryKeepingRows(rows, columns);
        // With m_reflowing set, the drawing callbacks ignore whatever libvterm draws while
        // resizing itself.
        m_reflowing = true;
        vterm_set_size(m_vt, rows, columns);
        m_reflowing = false;
    } else {
        reflowPrimary(rows, columns);
        m_alternate.reset(rows, columns, blankCell());
    }
    m_rows = rows;
    m_columns = columns;
    m_preParser.setRepeatLimit(rows * columns);
    // The whole contents are reported replaced below, so pending row damage is dropped.
    m_damageStart = 1 << 30;
    m_damageEnd = -1;
    if (m_callbacks.contentsReplaced)
        m_callbacks.contentsReplaced();
    if (m_callbacks.resized)
        m_callbacks.resized(rows, columns);
}

void TerminalScreen::reflowPrimary(int rows, int columns)
{
    const VTermScreenCell blank = blankCell();
    VTermColor fg = blank.fg;
    VTermColor bg = blank.bg;
    const VTermPos cursorAt = cursor();

    // The screen's rows down to the cursor or the last text, whichever is lower.
    std::vector<TerminalRow> screenRows;
    int lastRow = cursorAt.row;
    std::vector<VTermScreenCell> cells;
    // Scans up from the bottom for the lowest row with text below the cursor; blank rows under it
    // are not carried into the reflow.
    for (int row = m_rows - 1; row > lastRow; --row) {
        rowCells(m_scrollback.count() + row, cells);
        if (!std::all_of(cells.begin(), cells.end(), TerminalReflow::isTrailingBlank)) {
            lastRow = row;
            break;
        }
    }
    for (int row = 0; row <= lastRow; ++row) {
        TerminalRow r;
        rowCells(m_scrollback.count() + row, r.cells);
        // The last kept row is never marked wrapped, as nothing follows it.
        r.wrapped = row < lastRow && m_primary.isWrapped(row);
        screenRows.push_back(std::move(r));
    }
    // A cursor waiting at the margin stands after the last cell.
    TerminalReflow::Cursor cursorPlace{cursorAt.row, cursorAt.col + (m_phantom ? 1 : 0)};

    // A line that began in the scroll-back is rejoined with its rest on the screen.
    while (m_scrollback.count() > 0 && m_scrollback.isWrapped(m_scrollback.count() - 1)) {
        screenRows.insert(screenRows.begin(), *m_scrollback.popRow(fg, bg));
        ++cursorPlace.row;
    }
    // The scroll-back is rewrapped only when the width changes; a height change leaves it as is.
    if (columns != m_columns)
        m_scrollback.reflow(columns, fg, bg);
    TerminalReflow::Result result = TerminalReflow::rewrap(screenRows, columns, cursorPlace, blank);
    std::vector<TerminalRow> &placed = result.rows;
    int cursorRow = std::max(0, result.cursor.row);

    // Rows above the new screen go to the scroll-back; room left is filled from it.
    size_t pushed = 0;
    // Rows above the new screen are pushed only while the cursor stays on screen: 30 placed rows,
    // 24 rows and cursor row 28 push 6 and put the cursor on row 22.
    while (placed.size() - pushed > size_t(rows) && cursorRow > 0) {
        TerminalRow &r = placed[pushed];
        r.cells.resize(size_t(columns), blank);
        m_scrollback.push(columns, r.cells.data(), r.wrapped);
        ++pushed;
        --cursorRow;
    }
    placed.erase(placed.begin(), placed.begin() + long(pushed));
    // If the cursor reached row 0 first, the remaining rows past the new height are dropped from
    // the bottom.
    if (placed.size() > size_t(rows))
        placed.resize(size_t(rows)); // below the cursor, past the bottom: cut
    // A screen left short is topped up with the newest scroll-back lines, each moving the cursor
    // down one row.
    while (placed.size() < size_t(rows) && m_scrollback.count() > 0) {
        TerminalRow r = *m_scrollback.popRow(fg, bg);
        r.cells.resize(size_t(columns), blank);
        placed.insert(placed.begin(), std::move(r));
        ++cursorRow;
    }

    // What the program set up, to be put back once the state has the new size.
    const int originMode = modeState(query("\x1b[?6$p"));
    const QByteArray margins = query("\x1bP$qr\x1b\\"); // "DCS 1 $ r top ; bottom r ST"

    m_primary.reset(rows, columns, blank);
    for (size_t row = 0; row < placed.size(); ++row) {
        std::vector<VTermScreenCell> &line = placed[row].cells;
        line.resize(size_t(columns), blank);
        std::copy(line.begin(), line.end(), m_primary.row(int(row)));
        // A row is left wrapped only if a row follows it on the new screen.
        m_primary.setWrapped(int(row), placed[row].wrapped && row + 1 < placed.size());
    }

    // The state follows with drawing switched off: the grid already holds every cell, so
    // only the margins, origin mode and cursor go through it, and the pen stays as it was.
    m_reflowing = true;
    vterm_set_size(m_vt, rows, columns);
    // Origin mode off and the full-screen region first, so the regions below are set and counted
    // from a known state.
    QByteArray redraw = "\x1b[?6l\x1b[r";
    // The program's scrolling region, where it still fits, and origin mode
    // (which then counts the cursor's rows from the region's top).
    int rowBase = 0;
    // For a reply "\x1bP1$r5;20r\x1b\\", `from` finds "$r" and `to` the final 'r', leaving "5;20",
    // so top 5 and bottom 20.
    if (const qsizetype from = margins.indexOf("$r"), to = margins.lastIndexOf('r'); from >= 0 && to > from + 2) {
        const QList<QByteArray> bounds = margins.mid(from + 2, to - from - 2).split(';');
        const int top = bounds.value(0).toInt();
        const int bottom = bounds.value(1).toInt();
        // A region is set again only if it still fits and is not the whole old screen; with rows
        // 24, "5;20" gives "\x1b[5;20r" and, in origin mode, rowBase 4.
        if (top >= 1 && bottom > top && bottom <= rows && (top != 1 || bottom != m_rows)) {
            redraw += "\x1b[" + QByteArray::number(top) + ';' + QByteArray::number(bottom) + 'r';
            if (originMode == 1)
                rowBase = top - 1;
        }
    }
    if (originMode == 1)
        redraw += "\x1b[?6h";
    // A cursor row that fell above the rewrapped lines keeps its old column.
    const int cursorColumn = result.cursor.row < 0 ? cursorAt.col : result.cursor.column;
    const int cursorLine = std::min(cursorRow, rows - 1);
    // The cursor waits at the margin again only if its column ran past the new width and its row
    // exists.
    m_phantom = cursorColumn >= columns && size_t(cursorLine) < placed.size();
    if (m_phantom) {
        // Written again, the last cell leaves the cursor waiting at the margin.
        const std::vector<VTermScreenCell> &line = placed[size_t(cursorLine)].cells;
        // A continuation cell in the last column means a wide character ends there, so its first
        // cell is written instead.
        size_t last = std::min(line.size(), size_t(columns)) - 1;
        if (last > 0 && line[last].chars[0] == kContinuation)
            --last;
        const VTermScreenCell &c = line[last];
        redraw += "\x1b[" + QByteArray::number(cursorLine - rowBase + 1) + ';' + QByteArray::number(last + 1) + 'H';
        // An empty cell is written as a space; m_reflowing keeps the write out of the grid, so
        // only libvterm's cursor state changes.
        redraw += c.chars[0] == 0 ? QByteArray(" ") : TerminalCell::text(c).toUtf8();
    } else {
        redraw += "\x1b[" + QByteArray::number(cursorLine - rowBase + 1) + ';' +
                  QByteArray::number(std::clamp(cursorColumn, 0, columns - 1) + 1) + 'H';
    }
    // Replies the redraw may cause are dropped instead of reaching the program.
    QByteArray discard;
    m_probe = &discard;
    vterm_input_write(m_vt, redraw.constData(), size_t(redraw.size()));
    m_probe = nullptr;
    m_reflowing = false;
}

void TerminalScreen::resizePrimaryKeepingRows(int rows, int columns)
{
    // Rows that no longer fit: blank ones at the bottom go first, then the oldest move to the
    // scroll-back.
    const VTermScreenCell blank = blankCell();
    // With 30 rows cut to 24 and the last 2 blank, `used` becomes 28 and `excess` 4: rows 0 to 3
    // go to the scroll-back.
    int used = m_primary.rows();
    while (used > rows) {
        const VTermScreenCell *line = m_primary.row(used - 1);
        if (!std::all_of(line, line + m_primary.columns(), TerminalReflow::isTrailingBlank))
            break;
        --used;
    }
    const int excess = used - rows;
    for (int row = 0; row < excess; ++row)
        m_scrollback.push(m_primary.columns(), m_primary.row(row), m_primary.isWrapped(row));
    // The kept rows shift up before the resize, so the cut falls on the pushed rows and the
    // dropped blank rows.
    if (excess > 0)
        m_primary.scrollRows(0, m_primary.rows(), excess, blank);
    m_primary.resize(rows, columns, blank);
}

// --------------------------------------------------------------------------
// Reading

bool TerminalScreen::screenCell(VTermPos position, VTermScreenCell &cell) const
{
    const TerminalGrid &g = grid();
    // Returns false and leaves `cell` untouched for any position off the grid in use.
    if (position.row < 0 || position.row >= g.rows() || position.col < 0 || position.col >= g.columns())
        return false;
    cell = g.row(position.row)[position.col];
    return true;
}

void TerminalScreen::rowCells(int bufferRow, std::vector<VTermScreenCell> &out) const
{
    // Buffer rows number the scroll-back first, oldest at 0, then the screen rows; rows past the
    // screen come back blank.
    out.resize(size_t(m_columns));
    const int scrollbackRows = m_scrollback.count();
    if (bufferRow < scrollbackRows) {
        VTermColor fg;
        VTermColor bg;
        vterm_state_get_default_colors(m_state, &fg, &bg);
        m_scrollback.cells(bufferRow, m_columns, out.data(), fg, bg);
        return;
    }
    const TerminalGrid &g = grid();
    const int row = bufferRow - scrollbackRows;
    if (row >= g.rows()) {
        std::fill(out.begin(), out.end(), blankCell());
        return;
    }
    const VTermScreenCell *cells = g.row(row);
    // A grid narrower than m_columns is padded with blank cells.
    const int n = std::min(m_columns, g.columns());
    std::copy(cells, cells + n, out.begin());
    std::fill(out.begin() + n, out.end(), blankCell());
}

bool TerminalScreen::isRowWrapped(int bufferRow) const
{
    const int scrollbackRows = m_scrollback.count();
    // Negative rows report unwrapped; rows past the screen too.
    if (bufferRow < 0)
        return false;
    if (bufferRow < scrollbackRows)
        return m_scrollback.isWrapped(bufferRow);
    const int row = bufferRow - scrollbackRows;
    return row < grid().rows() && grid().isWrapped(row);
}

QString TerminalScreen::rowText(int bufferRow, int startColumn, int endColumn) const
{
    startColumn = std::max(0, startColumn);
    if (bufferRow < m_scrollback.count())
        return m_scrollback.text(bufferRow, startColumn, endColumn);
    const int row = bufferRow - m_scrollback.count();
    if (row >= grid().rows())
        return {};
    const VTermScreenCell *cells = grid().row(row);
    QString out;
    endColumn = std::min(endColumn, grid().columns());
    for (int col = startColumn; col < endColumn; ++col) {
        const VTermScreenCell &c = cells[col];
        // Continuation cells are skipped, so a wide character appears once; empty cells become
        // spaces.
        if (c.chars[0] == kContinuation)
            continue;
        if (c.chars[0] == 0)
            out += QLatin1Char(' ');
        else if (c.chars[0] < 0x80 && c.chars[1] == 0)
            out += QLatin1Char(char(c.chars[0]));
        else
            out += TerminalCell::text(c);
    }
    return out;
}

QString TerminalScreen::text(int startRow, int startColumn, int endRow, int endColumn) const
{
    const int totalRows = m_scrollback.count() + m_rows;
    startRow = std::max(0, startRow);
    // An end row past the buffer is clamped, and then the last line runs to the row's end.
    const int lastRow = std::min(endRow, totalRows - 1);
    QStringList lines;
    for (int row = startRow; row <= lastRow; ++row) {
        const int from = row == startRow ? startColumn : 0;
        const int to = row == endRow ? endColumn : m_columns;
        // std::max keeps a start column past the end from giving a reversed range.
        QString line = rowText(row, from, std::max(from, to));
        // Trailing spaces are dropped from each line and trailing empty lines from the result;
        // otherwise every line, the last included, ends with a newline.
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        lines.append(line);
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return {};
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// --------------------------------------------------------------------------
// Drawing, from libvterm's state layer

void TerminalScreen::pushLine(int row)
{
    // Counted so writeText can tell how many lines its text scrolled away.
    ++m_pushes;
    m_scrollback.push(m_primary.columns(), m_primary.row(row), m_primary.isWrapped(row));
    if (m_callbacks.linePushed)
        m_callbacks.linePushed();
}

int TerminalScreen::onPutGlyph(VTermGlyphInfo *info, VTermPos pos, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    // Returning 1 tells libvterm the call was handled even when the grid is left alone during a
    // reflow.
    if (self->m_reflowing)
        return 1;
    self->grid().put(pos.row, pos.col, info->chars, info->width, self->m_pen, info->protected_cell);
    self->damage(pos.row, pos.row + 1);
    return 1;
}

int TerminalScreen::onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user)
{
    Q_UNUSED(visible);
    auto *self = static_cast<TerminalScreen *>(user);
    if (self->m_callbacks.cursorMoved)
        self->m_callbacks.cursorMoved(pos, oldpos);
    return 1;
}

int TerminalScreen::onScrollRect(VTermRect rect, int downward, int rightward, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    if (self->m_reflowing)
        return 1;
    TerminalGrid &g = self->grid();
    const VTermScreenCell blank = self->erasedCell();
    const int height = rect.end_row - rect.start_row;
    const int width = rect.end_col - rect.start_col;
    self->damage(rect.start_row, rect.end_row);
    // A full-width scroll of whole rows; downward > 0 moves the rows up.
    if (rightward == 0 && rect.start_col == 0 && rect.end_col >= g.columns()) {
        // Whole rows: lines leaving the top of the primary screen go to the scroll-back.
        if (downward > 0 && downward < height && rect.start_row == 0 && !self->m_altScreen) {
            for (int row = 0; row < downward; ++row)
                self->pushLine(row);
        }
        g.scrollRows(rect.start_row, rect.end_row, downward, blank);
        return 1;
    }
    // Shifting by the rectangle's size or more leaves nothing to move, so it is cleared.
    if (std::abs(downward) >= height || std::abs(rightward) >= width) {
        g.erase(rect, blank, false);
        return 1;
    }
    VTermRect src = rect;
    VTermRect dest = rect;
    // Partial scroll: rows 5 to 10, columns 10 to 20, rightward 2 move columns 12 to 20 onto 10 to
    // 18.
    if (rightward >= 0) {
        dest.end_col = rect.end_col - rightward;
        src.start_col = rect.start_col + rightward;
    } else {
        dest.start_col = rect.start_col - rightward;
        src.end_col = rect.end_col + rightward;
    }
    if (downward >= 0) {
        dest.end_row = rect.end_row - downward;
        src.start_row = rect.start_row + downward;
    } else {
        dest.start_row = rect.start_row - downward;
        src.end_row = rect.end_row + downward;
    }
    g.moveCells(dest, src);
    // In that example columns 18 to 20 are the ones left empty and erased.
    VTermRect cleared = rect;
    if (downward > 0)
        cleared.start_row = rect.end_row - downward;
    else if (downward < 0)
        cleared.end_row = rect.start_row - downward;
    if (rightward > 0)
        cleared.start_col = rect.end_col - rightward;
    else if (rightward < 0)
        cleared.end_col = rect.start_col - rightward;
    g.erase(cleared, blank, false);
    return 1;
}

int TerminalScreen::onMoveRect(VTermRect dest, VTermRect src, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    if (self->m_reflowing)
        return 1;
    self->grid().moveCells(dest, src);
    self->damage(dest.start_row, dest.end_row);
    return 1;
}

int TerminalScreen::onErase(VTermRect rect, int selective, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    if (self->m_reflowing)
        return 1;
    self->grid().erase(rect, self->erasedCell(), selective != 0);
    self->damage(rect.start_row, rect.end_row);
    return 1;
}

int TerminalScreen::onInitPen(void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    // The pen returns to the default colours with no attributes.
    self->m_pen = self->blankCell();
    return 1;
}

int TerminalScreen::onSetPenAttr(VTermAttr attr, VTermValue *val, void *user)
{
    VTermScreenCell &pen = static_cast<TerminalScreen *>(user)->m_pen;
    switch (attr) {
    case VTERM_ATTR_BOLD:
        pen.attrs.bold = val->boolean ? 1 : 0;
        break;
    case VTERM_ATTR_UNDERLINE:
        // The underline style is kept to two bits and the font index to four, matching the cell's
        // bit-fields.
        pen.attrs.underline = unsigned(val->number) & 3;
        break;
    case VTERM_ATTR_ITALIC:
        pen.attrs.italic = val->boolean ? 1 : 0;
        break;
    case VTERM_ATTR_BLINK:
        pen.attrs.blink = val->boolean ? 1 : 0;
        break;
    case VTERM_ATTR_REVERSE:
        pen.attrs.reverse = val->boolean ? 1 : 0;
        break;
    case VTERM_ATTR_STRIKE:
        pen.attrs.strike = val->boolean ? 1 : 0;
        break;
    case VTERM_ATTR_FONT:
        pen.attrs.font = unsigned(val->number) & 0xF;
        break;
    case VTERM_ATTR_FOREGROUND:
        pen.fg = val->color;
        break;
    case VTERM_ATTR_BACKGROUND:
        pen.bg = val->color;
        break;
    default:
        // Attributes not listed are reported unhandled.
        return 0;
    }
    return 1;
}

int TerminalScreen::onSetTermProp(VTermProp prop, VTermValue *val, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    if (prop == VTERM_PROP_ALTSCREEN) {
        self->m_altScreen = val->boolean;
        // Switching screens changes every visible row, so all are damaged.
        self->damage(0, self->m_rows);
    }
    if (self->m_callbacks.propertyChanged)
        self->m_callbacks.propertyChanged(prop, *val);
    return 1;
}

int TerminalScreen::onBell(void *user)
{
    Q_UNUSED(user);
    return 1;
}

int TerminalScreen::onResize(int rows, int cols, VTermPos *delta, void *user)
{
    // The grids are resized (and the primary one reflowed) before the state is told.
    Q_UNUSED(rows);
    Q_UNUSED(cols);
    Q_UNUSED(delta);
    Q_UNUSED(user);
    return 1;
}

int TerminalScreen::onSetLineInfo(int row, const VTermLineInfo *newinfo, const VTermLineInfo *oldinfo, void *user)
{
    // Double-width and double-height lines are drawn at normal size.
    Q_UNUSED(row);
    Q_UNUSED(newinfo);
    Q_UNUSED(oldinfo);
    Q_UNUSED(user);
    return 1;
}

void TerminalScreen::onOutput(const char *bytes, size_t len, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    // While a probe is set the output is caught there, otherwise it goes to the program as a
    // reply.
    if (self->m_probe)
        self->m_probe->append(bytes, qsizetype(len));
    else if (self->m_callbacks.reply)
        self->m_callbacks.reply(bytes, len);
}

} // namespace corvane
