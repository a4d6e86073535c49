#pragma once

#include <array>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRawFont>

#include <vterm.h>

class QPainter;

namespace corvane {

class TerminalScreen;

// Paints terminal rows: one background rectangle per run of equal colour and
// one glyph run per run of equal style, in a monospace font whose cell is
// measured once per font. A character's glyph is looked up once and then
// placed on the grid, so a repaint shapes no text; glyphs that do not fit the
// grid (wide, combining, other widths, or only in a fallback font) each get
// their own cells through the text layout. The default background is left
// unpainted, so the pane shows through.
class TerminalRowPainter
{
public:
    enum FontVariant
    {
        Regular = 0,
        Bold = 1,
        Italic = 2
    };

    // Colours past the 16 of the palette are looked up by the screen.
    explicit TerminalRowPainter(const TerminalScreen *screen) : m_screen(screen) {}

    void setFont(const QFont &font);
    const QFont &font(int variant = Regular) const { return m_fonts[variant]; }
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }

    // A clear background is left unpainted.
    void setColors(const QColor &foreground, const QColor &background);
    QColor foreground() const { return m_foreground; }
    QColor background() const { return m_background; }
    void setPaletteColor(int index, const QColor &color);
    QColor paletteColor(int index) const { return m_palette[size_t(index)]; }
    void setReverseScreen(bool reverse) { m_reverseScreen = reverse; }
    // What stands out against the foreground where no background is painted.
    QColor contrastColor() const;
    QColor resolveColor(VTermColor color, bool foreground) const;

    // Row `cells` at height `y`; `selected` columns [first, second) tinted.
    void paintRow(QPainter &painter, int y, const std::vector<VTermScreenCell> &cells,
                  std::pair<int, int> selected);
    // The cursor's box at `at` (a cell's top left) over `cell` (null: none).
    void paintCursor(QPainter &painter, QPoint at, const VTermScreenCell *cell, int shape, bool focused);
    // Text the input method is composing, drawn over the cursor.
    void paintPreedit(QPainter &painter, QPoint at, const QString &preedit);

private:
    // The glyph of a one-cell character in the font itself that fits the grid; 0 when it
    // needs the text layout (wide, combining, right-to-left, another width, a fallback font).
    quint32 gridGlyph(const VTermScreenCell &cell, int fontVariant);
    QColor textOnCursorColor() const;

    const TerminalScreen *m_screen;
    QFont m_fonts[4]; // regular, bold, italic, bold italic
    int m_cellWidth = 8;
    int m_cellHeight = 16;
    int m_ascent = 12;
    int m_underlinePos = 2;
    int m_lineWidth = 1;
    QRawFont m_rawFonts[4];
    // Per variant: the ASCII glyphs (kUnknownGlyph until looked up), then every other character.
    static constexpr quint32 kUnknownGlyph = 0xFFFFFFFF;
    std::array<std::array<quint32, 128>, 4> m_asciiGlyphs{};
    QHash<quint64, quint32> m_glyphs;
    QList<quint32> m_runGlyphs;
    QList<QPointF> m_runPositions;
    QColor m_foreground;
    QColor m_background;
    std::array<QColor, 16> m_palette;
    bool m_reverseScreen = false;
};

} // namespace corvane
