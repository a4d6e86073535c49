#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>

#include <vterm.h>

#include "Platform/TerminalPreParser.h"
#include "Platform/Widgets/TerminalCell.h"
#include "Platform/Widgets/TerminalGrid.h"
#include "Platform/Widgets/TerminalScrollback.h"

namespace corvane {

// The terminal's contents without any widget: libvterm parses the output and
// keeps the terminal's state (cursor, modes, pen, margins); its drawing calls
// land in our own grids (primary and alternate screen), whose scrolled-off
// lines go straight into the scroll-back. On a change of width it rejoins
// wrapped lines and wraps them again (the primary screen only; full-screen
// programs redraw the alternate one themselves).
//
// Buffer rows run over the scroll-back (0 = oldest) and then the screen.
// Every byte from the program passes through the pre-parser first.
class TerminalScreen
{
public:
    struct Callbacks
    {
        std::function<void(int firstRow, int endRow)> damage; // screen rows
        std::function<void(VTermPos position, VTermPos previous)> cursorMoved;
        std::function<void(VTermProp property, const VTermValue &value)> propertyChanged;
        std::function<void()> linePushed;        // a line scrolled into the scroll-back
        std::function<void()> contentsReplaced;  // scroll-back erased or everything reflowed
        std::function<void(const char *bytes, std::size_t length)> reply; // for the program
        std::function<void(const QByteArray &payload)> osc;
        std::function<void(int rows, int columns)> resized;
    };

    TerminalScreen(int rows, int columns, int scrollbackLines);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen &) = delete;
    TerminalScreen &operator=(const TerminalScreen &) = delete;

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    // Output from the program.
    void write(const char *data, std::size_t length);
    // The program's output ended.
    void finish();
    // Hands on the damage collected so far.
    void flushDamage();

    // A resize waits while the emulator is inside a sequence and is done by the
    // next write that ends between sequences; false when it waits.
    bool resize(int rows, int columns);
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    VTermPos cursor() const;
    bool isAlternateScreen() const { return m_altScreen; }
    bool isBracketedPasteActive() const;
    void setDefaultColors(const VTermColor &foreground, const VTermColor &background);
    void setPaletteColor(int index, const VTermColor &color);
    void convertToRgb(VTermColor &color) const;

    TerminalScrollback &scrollback() { return m_scrollback; }
    const TerminalScrollback &scrollback() const { return m_scrollback; }
    void eraseScrollback();

    // Cells of a buffer row over the current width.
    void rowCells(int bufferRow, std::vector<VTermScreenCell> &out) const;
    // Whether the row's line goes on in the next row.
    bool isRowWrapped(int bufferRow) const;
    bool screenCell(VTermPos position, VTermScreenCell &cell) const;
    QString rowText(int bufferRow, int startColumn, int endColumn) const;
    // See TerminalView::text.
    QString text(int startRow, int startColumn, int endRow, int endColumn) const;

    // Keyboard and mouse go to the program through the emulator.
    VTerm *vterm() const { return m_vt; }
    VTermState *state() const { return m_state; }

private:
    // libvterm's state layer draws through these.
    static int onPutGlyph(VTermGlyphInfo *info, VTermPos pos, void *user);
    static int onMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void *user);
    static int onScrollRect(VTermRect rect, int downward, int rightward, void *user);
    static int onMoveRect(VTermRect dest, VTermRect src, void *user);
    static int onErase(VTermRect rect, int selective, void *user);
    static int onInitPen(void *user);
    static int onSetPenAttr(VTermAttr attr, VTermValue *val, void *user);
    static int onSetTermProp(VTermProp prop, VTermValue *val, void *user);
    static int onBell(void *user);
    static int onResize(int rows, int cols, VTermPos *delta, void *user);
    static int onSetLineInfo(int row, const VTermLineInfo *newinfo, const VTermLineInfo *oldinfo, void *user);
    static void onOutput(const char *bytes, size_t len, void *user);

    TerminalGrid &grid() { return m_altScreen ? m_alternate : m_primary; }
    const TerminalGrid &grid() const { return m_altScreen ? m_alternate : m_primary; }
    void damage(int firstRow, int endRow)
    {
        m_damageStart = std::min(m_damageStart, firstRow);
        m_damageEnd = std::max(m_damageEnd, endRow);
    }
    // An erased cell: the pen's colours and attributes, no text.
    VTermScreenCell erasedCell() const
    {
        VTermScreenCell cell = m_pen;
        cell.chars[0] = 0;
        cell.width = 1;
        return cell;
    }
    void pushLine(int row);
    void resizePrimaryKeepingRows(int rows, int columns);

    void writeText(const char *data, std::size_t length);
    void markWrapped(int fromRow, int endRow);
    void applyResize(int rows, int columns);
    void reflowPrimary(int rows, int columns);
    QByteArray query(const QByteArray &request) const;
    VTermScreenCell blankCell() const;

    VTerm *m_vt = nullptr;
    VTermState *m_state = nullptr;
    TerminalGrid m_primary;
    TerminalGrid m_alternate;
    VTermScreenCell m_pen{};
    int m_damageStart = 1 << 30;
    int m_damageEnd = -1;
    TerminalScrollback m_scrollback;
    TerminalPreParser m_preParser;
    TerminalPreParser::Handlers m_handlers;
    Callbacks m_callbacks;
    int m_rows;
    int m_columns;
    qint64 m_pushes = 0;
    bool m_altScreen = false;
    bool m_reflowing = false;
    bool m_phantom = false; // the cursor waits at the margin after the last column
    int m_pendingRows = 0; // a resize waiting for the end of a sequence
    int m_pendingColumns = 0;
    mutable QByteArray *m_probe = nullptr;
};

} // namespace corvane
