#include "Platform/Widgets/TerminalScreen.h"

#include <algorithm>
#include <cstring>

#include <QStringList>

namespace corvane {

namespace {

using TerminalCell::kContinuation;

void appendColour(QByteArray &out, const VTermColor &c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return;
    out += foreground ? ";38" : ";48";
    if (VTERM_COLOR_IS_INDEXED(&c))
        out += ";5;" + QByteArray::number(c.indexed.idx);
    else
        out += ";2;" + QByteArray::number(c.rgb.red) + ';' + QByteArray::number(c.rgb.green) + ';' +
               QByteArray::number(c.rgb.blue);
}

// The select-graphic-rendition sequence that sets exactly this cell's style.
QByteArray sgr(const VTermScreenCell &c)
{
    QByteArray out = "\x1b[0";
    if (c.attrs.bold)
        out += ";1";
    if (c.attrs.italic)
        out += ";3";
    if (c.attrs.underline == VTERM_UNDERLINE_SINGLE)
        out += ";4";
    else if (c.attrs.underline == VTERM_UNDERLINE_DOUBLE)
        out += ";21";
    else if (c.attrs.underline == VTERM_UNDERLINE_CURLY)
        out += ";4:3";
    if (c.attrs.blink)
        out += ";5";
    if (c.attrs.reverse)
        out += ";7";
    if (c.attrs.strike)
        out += ";9";
    if (c.attrs.font)
        out += ";" + QByteArray::number(10 + c.attrs.font);
    appendColour(out, c.fg, true);
    appendColour(out, c.bg, false);
    return out + 'm';
}

// The number a mode report ("CSI ? 6 ; 1 $ y") gives: 1 set, 2 reset, 0 unknown.
int modeState(const QByteArray &reply)
{
    const qsizetype semi = reply.indexOf(';');
    return semi < 0 || semi + 1 >= reply.size() ? 0 : reply.at(semi + 1) - '0';
}

} // namespace

TerminalScreen::TerminalScreen(int rows, int columns, int scrollbackLines)
    : m_scrollback(scrollbackLines), m_rows(rows), m_columns(columns), m_wrapped(size_t(rows), false)
{
    m_vt = vterm_new(rows, columns);
    vterm_set_utf8(m_vt, 1);
    m_preParser.setRepeatLimit(rows * columns);
    m_state = vterm_obtain_state(m_vt);
    m_screen = vterm_obtain_screen(m_vt);
    static const VTermScreenCallbacks callbacks = {
        &TerminalScreen::onDamage,     nullptr /* moverect: damage covers it */,
        &TerminalScreen::onMoveCursor, &TerminalScreen::onSetTermProp,
        nullptr /* bell */,            nullptr /* resize: reported by resize() */,
        &TerminalScreen::onPushLine,   &TerminalScreen::onPopLine,
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    vterm_screen_set_damage_merge(m_screen, VTERM_DAMAGE_SCROLL);
    vterm_screen_enable_altscreen(m_screen, 1);
    vterm_output_set_callback(m_vt, &TerminalScreen::onOutput, this);
    vterm_state_set_bold_highbright(m_state, 1);
    vterm_screen_reset(m_screen, 1);

    m_handlers.pass = [this](const char *data, std::size_t length, bool printable) {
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
    vterm_screen_flush_damage(m_screen);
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
    const qint64 wraps = qint64(after.row - before.row) + (m_pushes - pushes);
    if (wraps > 0)
        markWrapped(int(std::max<qint64>(after.row - wraps, -m_scrollback.count())), after.row);
    // Text that reached the last column leaves the cursor waiting there: the
    // next character goes to the next row. libvterm does not say so; the cell
    // under the cursor having just been written tells.
    const bool moved = wraps > 0 || after.col != before.col;
    VTermScreenCell cell;
    m_phantom = after.col == m_columns - 1 && (moved || m_phantom) && screenCell(after, cell) && cell.chars[0] != 0;
}

void TerminalScreen::markWrapped(int fromRow, int endRow)
{
    for (int row = fromRow; row < endRow; ++row) {
        if (row >= 0 && row < int(m_wrapped.size()))
            m_wrapped[size_t(row)] = true;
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
    m_probe = &probe;
    vterm_keyboard_start_paste(m_vt);
    m_probe = nullptr;
    return !probe.isEmpty();
}

QByteArray TerminalScreen::query(const QByteArray &request) const
{
    QByteArray reply;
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
    vterm_screen_convert_color_to_rgb(m_screen, &color);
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
    if (m_altScreen) {
        vterm_set_size(m_vt, rows, columns);
        m_wrapped.assign(size_t(rows), false);
    } else {
        reflowPrimary(rows, columns);
    }
    m_rows = rows;
    m_columns = columns;
    m_preParser.setRepeatLimit(rows * columns);
    vterm_screen_flush_damage(m_screen);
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
        r.wrapped = row < lastRow && m_wrapped[size_t(row)];
        screenRows.push_back(std::move(r));
    }
    // A cursor waiting at the margin stands after the last cell.
    TerminalReflow::Cursor cursorPlace{cursorAt.row, cursorAt.col + (m_phantom ? 1 : 0)};

    // A line that began in the scroll-back is rejoined with its rest on the screen.
    while (m_scrollback.count() > 0 && m_scrollback.isWrapped(m_scrollback.count() - 1)) {
        screenRows.insert(screenRows.begin(), *m_scrollback.popRow(fg, bg));
        ++cursorPlace.row;
    }
    if (columns != m_columns)
        m_scrollback.reflow(columns, fg, bg);
    TerminalReflow::Result result = TerminalReflow::rewrap(screenRows, columns, cursorPlace, blank);
    std::vector<TerminalRow> &placed = result.rows;
    int cursorRow = std::max(0, result.cursor.row);

    // Rows above the new screen go to the scroll-back; room left is filled from it.
    size_t pushed = 0;
    while (placed.size() - pushed > size_t(rows) && cursorRow > 0) {
        TerminalRow &r = placed[pushed];
        r.cells.resize(size_t(columns), blank);
        m_scrollback.push(columns, r.cells.data(), r.wrapped);
        ++pushed;
        --cursorRow;
    }
    placed.erase(placed.begin(), placed.begin() + long(pushed));
    if (placed.size() > size_t(rows))
        placed.resize(size_t(rows)); // below the cursor, past the bottom: cut
    while (placed.size() < size_t(rows) && m_scrollback.count() > 0) {
        TerminalRow r = *m_scrollback.popRow(fg, bg);
        r.cells.resize(size_t(columns), blank);
        placed.insert(placed.begin(), std::move(r));
        ++cursorRow;
    }

    // What the program set up, to be put back after the redraw.
    const int originMode = modeState(query("\x1b[?6$p"));
    const QByteArray margins = query("\x1bP$qr\x1b\\"); // "DCS 1 $ r top ; bottom r ST"
    VTermScreenCell pen = blank;
    VTermValue value;
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_BOLD, &value))
        pen.attrs.bold = value.boolean;
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_UNDERLINE, &value))
        pen.attrs.underline = unsigned(value.number);
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_ITALIC, &value))
        pen.attrs.italic = value.boolean;
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_BLINK, &value))
        pen.attrs.blink = value.boolean;
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_REVERSE, &value))
        pen.attrs.reverse = value.boolean;
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_STRIKE, &value))
        pen.attrs.strike = value.boolean;
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_FONT, &value))
        pen.attrs.font = unsigned(value.number);
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_FOREGROUND, &value))
        pen.fg = value.color;
    if (vterm_state_get_penattr(m_state, VTERM_ATTR_BACKGROUND, &value))
        pen.bg = value.color;

    m_reflowing = true;
    vterm_set_size(m_vt, rows, columns);
    // Insert mode may stay: rows are written left to right into blank rows.
    QByteArray redraw = "\x1b[?6l\x1b[r\x1b[0m\x1b[2J";
    for (size_t row = 0; row < placed.size(); ++row) {
        const std::vector<VTermScreenCell> &rowCells = placed[row].cells;
        size_t used = rowCells.size();
        while (used > 0 && TerminalReflow::isTrailingBlank(rowCells[used - 1]))
            --used;
        if (used == 0)
            continue;
        redraw += "\x1b[" + QByteArray::number(row + 1) + ";1H";
        const VTermScreenCell *style = nullptr;
        for (size_t i = 0; i < used && i < size_t(columns); ++i) {
            const VTermScreenCell &c = rowCells[i];
            if (c.chars[0] == kContinuation)
                continue;
            if (!style || !TerminalCell::sameStyle(*style, c)) {
                redraw += sgr(c);
                style = &c;
            }
            redraw += c.chars[0] == 0 ? QByteArray(" ") : TerminalCell::text(c).toUtf8();
        }
    }
    // The program's scrolling region, where it still fits, and origin mode
    // (which then counts the cursor's rows from the region's top).
    int rowBase = 0;
    if (const qsizetype from = margins.indexOf("$r"), to = margins.lastIndexOf('r'); from >= 0 && to > from + 2) {
        const QList<QByteArray> bounds = margins.mid(from + 2, to - from - 2).split(';');
        const int top = bounds.value(0).toInt();
        const int bottom = bounds.value(1).toInt();
        if (top >= 1 && bottom > top && bottom <= rows && (top != 1 || bottom != m_rows)) {
            redraw += "\x1b[" + QByteArray::number(top) + ';' + QByteArray::number(bottom) + 'r';
            if (originMode == 1)
                rowBase = top - 1;
        }
    }
    if (originMode == 1)
        redraw += "\x1b[?6h";
    const int cursorColumn = result.cursor.row < 0 ? cursorAt.col : result.cursor.column;
    const int cursorLine = std::min(cursorRow, rows - 1);
    m_phantom = cursorColumn >= columns && size_t(cursorLine) < placed.size();
    if (m_phantom) {
        // Written again, the last cell leaves the cursor waiting at the margin.
        const std::vector<VTermScreenCell> &line = placed[size_t(cursorLine)].cells;
        size_t last = std::min(line.size(), size_t(columns)) - 1;
        if (last > 0 && line[last].chars[0] == kContinuation)
            --last;
        const VTermScreenCell &c = line[last];
        redraw += "\x1b[" + QByteArray::number(cursorLine - rowBase + 1) + ';' + QByteArray::number(last + 1) + 'H' +
                  sgr(c);
        redraw += c.chars[0] == 0 ? QByteArray(" ") : TerminalCell::text(c).toUtf8();
    } else {
        redraw += "\x1b[" + QByteArray::number(cursorLine - rowBase + 1) + ';' +
                  QByteArray::number(std::clamp(cursorColumn, 0, columns - 1) + 1) + 'H';
    }
    redraw += sgr(pen);
    QByteArray discard;
    m_probe = &discard;
    vterm_input_write(m_vt, redraw.constData(), size_t(redraw.size()));
    m_probe = nullptr;
    m_reflowing = false;

    m_wrapped.assign(size_t(rows), false);
    for (size_t row = 0; row < placed.size(); ++row)
        m_wrapped[row] = placed[row].wrapped && row + 1 < placed.size();
}

// --------------------------------------------------------------------------
// Reading

bool TerminalScreen::screenCell(VTermPos position, VTermScreenCell &cell) const
{
    return vterm_screen_get_cell(m_screen, position, &cell);
}

void TerminalScreen::rowCells(int bufferRow, std::vector<VTermScreenCell> &out) const
{
    out.resize(size_t(m_columns));
    const int scrollbackRows = m_scrollback.count();
    if (bufferRow < scrollbackRows) {
        VTermColor fg;
        VTermColor bg;
        vterm_state_get_default_colors(m_state, &fg, &bg);
        m_scrollback.cells(bufferRow, m_columns, out.data(), fg, bg);
        return;
    }
    VTermPos pos{bufferRow - scrollbackRows, 0};
    for (pos.col = 0; pos.col < m_columns; ++pos.col) {
        VTermScreenCell &cell = out[size_t(pos.col)];
        if (!vterm_screen_get_cell(m_screen, pos, &cell))
            cell = blankCell();
    }
}

bool TerminalScreen::isRowWrapped(int bufferRow) const
{
    const int scrollbackRows = m_scrollback.count();
    if (bufferRow < 0)
        return false;
    if (bufferRow < scrollbackRows)
        return m_scrollback.isWrapped(bufferRow);
    const int row = bufferRow - scrollbackRows;
    return row < int(m_wrapped.size()) && m_wrapped[size_t(row)];
}

QString TerminalScreen::rowText(int bufferRow, int startColumn, int endColumn) const
{
    startColumn = std::max(0, startColumn);
    if (bufferRow < m_scrollback.count())
        return m_scrollback.text(bufferRow, startColumn, endColumn);
    std::vector<VTermScreenCell> cells;
    rowCells(bufferRow, cells);
    QString out;
    endColumn = std::min(endColumn, m_columns);
    for (int col = startColumn; col < endColumn; ++col) {
        const VTermScreenCell &c = cells[size_t(col)];
        if (c.chars[0] == kContinuation)
            continue;
        out += c.chars[0] == 0 ? QStringLiteral(" ") : TerminalCell::text(c);
    }
    return out;
}

QString TerminalScreen::text(int startRow, int startColumn, int endRow, int endColumn) const
{
    const int totalRows = m_scrollback.count() + m_rows;
    startRow = std::max(0, startRow);
    const int lastRow = std::min(endRow, totalRows - 1);
    QStringList lines;
    for (int row = startRow; row <= lastRow; ++row) {
        const int from = row == startRow ? startColumn : 0;
        const int to = row == endRow ? endColumn : m_columns;
        QString line = rowText(row, from, std::max(from, to));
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
// libvterm callbacks

int TerminalScreen::onDamage(VTermRect rect, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    if (self->m_callbacks.damage)
        self->m_callbacks.damage(rect.start_row, rect.end_row);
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

int TerminalScreen::onSetTermProp(VTermProp prop, VTermValue *val, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    if (prop == VTERM_PROP_ALTSCREEN)
        self->m_altScreen = val->boolean;
    if (self->m_callbacks.propertyChanged)
        self->m_callbacks.propertyChanged(prop, *val);
    return 1;
}

int TerminalScreen::onPushLine(int cols, const VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    if (self->m_reflowing)
        return 1; // the reflow has placed every line itself
    ++self->m_pushes;
    const bool wrapped = !self->m_wrapped.empty() && self->m_wrapped.front();
    if (!self->m_wrapped.empty()) {
        self->m_wrapped.erase(self->m_wrapped.begin());
        self->m_wrapped.push_back(false);
    }
    self->m_scrollback.push(cols, cells, wrapped);
    if (self->m_callbacks.linePushed)
        self->m_callbacks.linePushed();
    return 1;
}

int TerminalScreen::onPopLine(int cols, VTermScreenCell *cells, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    if (self->m_reflowing)
        return 0;
    VTermColor fg;
    VTermColor bg;
    vterm_state_get_default_colors(self->m_state, &fg, &bg);
    bool wrapped = false;
    if (!self->m_scrollback.pop(cols, cells, fg, bg, &wrapped))
        return 0;
    self->m_wrapped.insert(self->m_wrapped.begin(), wrapped);
    return 1;
}

void TerminalScreen::onOutput(const char *bytes, size_t len, void *user)
{
    auto *self = static_cast<TerminalScreen *>(user);
    if (self->m_probe)
        self->m_probe->append(bytes, qsizetype(len));
    else if (self->m_callbacks.reply)
        self->m_callbacks.reply(bytes, len);
}

} // namespace corvane
