/*
 * Paints terminal rows, the cursor and input-method preedit text on a fixed cell grid. setFont
 * must run before any painting: it sets the cell size and metrics and builds four font variants
 * (regular, bold, italic, both), each with a raw font and a glyph cache. paintRow works in three
 * passes: backgrounds merged into runs of one colour, the selection tint, then text, where cells
 * whose glyph is exactly one cell wide go into shared glyph runs and the rest go through drawText
 * one cell at a time. resolveColor maps cell colours through the default colours, the palette and
 * the screen.
 */
#include "Platform/Widgets/TerminalRowPainter.h"

#include <algorithm>
#include <cmath>

#include <QChar>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include "Platform/Widgets/TerminalScreen.h"

namespace corvane {

namespace {

using TerminalCell::kContinuation;

bool isRtlChar(char32_t c)
{
    const QChar::Direction d = QChar::direction(c);
    // The right-to-left classes, Hebrew-like (R) and Arabic-like (AL).
    return d == QChar::DirR || d == QChar::DirAL;
}

} // namespace

void TerminalRowPainter::setColors(const QColor &foreground, const QColor &background)
{
    m_foreground = foreground;
    m_background = background;
}

void TerminalRowPainter::setPaletteColor(int index, const QColor &color)
{
    // The index is not checked, so it must lie within the palette.
    m_palette[size_t(index)] = color;
}

QColor TerminalRowPainter::textOnCursorColor() const
{
    // Text drawn over a filled cursor uses the background, unless the background is mostly
    // transparent and would not read.
    return m_background.alpha() >= 128 ? m_background : contrastColor();
}

QColor TerminalRowPainter::contrastColor() const
{
    // One of two fixed colours, chosen to stand out from the foreground's lightness.
    return m_foreground.lightnessF() > 0.5 ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff);
}

QColor TerminalRowPainter::resolveColor(VTermColor color, bool foreground) const
{
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color))
        return m_foreground;
    // The default background comes back as an invalid colour, so paintRow fills nothing there and
    // what lies beneath shows through.
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        // Indices below 16 use the palette set by setPaletteColor; higher ones are converted by
        // the screen, when one is set, into the rgb fields read below.
        if (color.indexed.idx < 16)
            return m_palette[color.indexed.idx];
        if (m_screen)
            m_screen->convertToRgb(color);
    }
    return QColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

void TerminalRowPainter::setFont(const QFont &font)
{
    QFont base = font;
    base.setKerning(false);
    base.setStyleHint(QFont::TypeWriter);
    base.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF fm(base);
    // The average advance of ten M's gives sub-pixel precision before rounding; an advance of 7.4
    // gives 7-pixel cells, and letter spacing of −0.4 then makes each glyph advance exactly 7.
    const qreal advance = fm.horizontalAdvance(QStringLiteral("MMMMMMMMMM")) / 10.0;
    m_cellWidth = std::max(1, int(std::lround(advance)));
    m_cellHeight = std::max(1, int(std::ceil(fm.height())));
    m_ascent = int(std::lround(fm.ascent()));
    // Underline offset and line thickness are at least one pixel, so decorations always show.
    m_underlinePos = std::max(1, int(std::lround(fm.underlinePos())));
    m_lineWidth = std::max(1, int(std::lround(fm.lineWidth())));
    // Every glyph advances exactly one cell, so a run of cells is one drawText.
    base.setLetterSpacing(QFont::AbsoluteSpacing, m_cellWidth - advance);
    for (int v = 0; v < 4; ++v) {
        QFont f = base;
        f.setBold(v & Bold);
        f.setItalic(v & Italic);
        m_fonts[v] = f;
        m_rawFonts[v] = QRawFont::fromFont(f);
        // Glyph indices belong to one font, so every cache starts over: the ASCII tables here and
        // the map just below.
        m_asciiGlyphs[size_t(v)].fill(kUnknownGlyph);
    }
    m_glyphs.clear();
}

quint32 TerminalRowPainter::gridGlyph(const VTermScreenCell &cell, int fontVariant)
{
    // Returns a glyph index usable in a glyph run, or 0 when the cell must go through drawText;
    // ASCII results are cached in a table per variant, others in a map keyed by variant in the
    // high bits and the code point in the low bits, and both keep 0 results as well.
    if (cell.width != 1 || cell.chars[1] != 0)
        return 0; // combining sequences are drawn cell by cell
    const uint32_t c = cell.chars[0];
    quint32 *ascii = c < 128 ? &m_asciiGlyphs[size_t(fontVariant)][c] : nullptr;
    if (ascii && *ascii != kUnknownGlyph)
        return *ascii;
    const quint64 key = (quint64(fontVariant) << 32) | c;
    if (!ascii) {
        const auto it = m_glyphs.constFind(key);
        if (it != m_glyphs.constEnd())
            return *it;
    }
    quint32 glyph = 0;
    const QRawFont &raw = m_rawFonts[fontVariant];
    const char32_t ch = c;
    // Right-to-left characters always return 0; paintRow draws them alone with directional marks.
    if (raw.isValid() && !isRtlChar(ch)) {
        const QString text = QString::fromUcs4(&ch, 1);
        quint32 indexes[2] = {0, 0};
        int count = 2;
        // The layout's advance (letter spacing included) must be the cell's, as drawn text would have it.
        const QFontMetricsF fm(m_fonts[fontVariant]);
        // Accepted only as a single, non-zero glyph whose advance is within 0.05 pixels of the
        // cell width; wide glyphs and glyphs from a fallback font fail and return 0.
        if (raw.glyphIndexesForChars(text.constData(), int(text.size()), indexes, &count) && count == 1 &&
            indexes[0] != 0 && std::abs(fm.horizontalAdvance(text) - m_cellWidth) < 0.05)
            glyph = indexes[0];
    }
    if (ascii)
        *ascii = glyph;
    else
        m_glyphs.insert(key, glyph);
    return glyph;
}

void TerminalRowPainter::paintRow(QPainter &painter, int y, const std::vector<VTermScreenCell> &cells,
                                  std::pair<int, int> selected)
{
    const int n = int(cells.size());

    // Backgrounds, one rectangle per run of equal colour.
    QColor runColor;
    int runStart = 0;
    // An invalid colour (default background) fills nothing.
    auto flushBackground = [&](int end) {
        if (runColor.isValid() && end > runStart)
            painter.fillRect(runStart * m_cellWidth, y, (end - runStart) * m_cellWidth, m_cellHeight,
                             runColor);
    };
    for (int i = 0; i < n; ++i) {
        const VTermScreenCell &c = cells[size_t(i)];
        QColor bg;
        // The cell's reverse attribute and the screen's reverse flag cancel each other; when
        // exactly one is set, the foreground paints the background.
        if (bool(c.attrs.reverse) != m_reverseScreen) {
            bg = resolveColor(c.fg, true);
        } else {
            bg = resolveColor(c.bg, false);
        }
        // Colours A, A, B give two fills, [0,2) and [2,3).
        if (i == 0 || bg != runColor) {
            flushBackground(i);
            runColor = bg;
            runStart = i;
        }
    }
    flushBackground(n);

    // Selection tint over the backgrounds.
    if (const auto [a, b] = selected; b > a) {
        QColor tint = m_foreground;
        tint.setAlpha(80);
        painter.fillRect(a * m_cellWidth, y, (b - a) * m_cellWidth, m_cellHeight, tint);
    }

    // Text: runs of equal style whose glyphs all fit the grid, one glyph run each.
    int textStart = -1;
    int inkEnd = 0;  // after the run's last glyph
    int cellEnd = 0; // after its last cell, blanks that joined it included
    QColor textColor;
    int textVariant = 0;
    int textUnderline = 0;
    bool textStrike = false;
    const int baseline = y + m_ascent;
    auto decorate = [&](int start, int end, const QColor &color, int underline, bool strike) {
        const int x0 = start * m_cellWidth;
        const int w = (end - start) * m_cellWidth;
        if (underline) {
            // The underline sits at baseline plus the font's offset but never below the cell; a
            // double underline adds a second line above it, never higher than one pixel below the
            // baseline.
            const int uy = std::min(y + m_cellHeight - m_lineWidth, baseline + m_underlinePos);
            painter.fillRect(x0, uy, w, m_lineWidth, color);
            if (underline == VTERM_UNDERLINE_DOUBLE)
                painter.fillRect(x0, std::max(baseline + 1, uy - 2 * m_lineWidth), w, m_lineWidth, color);
        }
        if (strike)
            painter.fillRect(x0, y + m_cellHeight / 2, w, m_lineWidth, color);
    };
    auto flushText = [&]() {
        if (textStart < 0)
            return;
        if (!m_runGlyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(m_rawFonts[textVariant]);
            run.setGlyphIndexes(m_runGlyphs);
            run.setPositions(m_runPositions);
            painter.setPen(textColor);
            painter.drawGlyphRun(QPointF(0, baseline), run);
            m_runGlyphs.clear();
            m_runPositions.clear();
        }
        // Underline and strike extend over the blanks that joined the run; without either,
        // decorate draws nothing.
        decorate(textStart, textUnderline || textStrike ? cellEnd : inkEnd, textColor, textUnderline, textStrike);
        textStart = -1;
    };
    for (int i = 0; i < n; ++i) {
        const VTermScreenCell &c = cells[size_t(i)];
        // A wide character's left cell draws both halves, so its continuation is skipped.
        if (c.chars[0] == kContinuation)
            continue;
        const bool reverse = bool(c.attrs.reverse) != m_reverseScreen;
        QColor fg;
        if (reverse) {
            const QColor bg = resolveColor(c.bg, false);
            // A reversed default background is invalid as a colour, so reversed text falls back to
            // textOnCursorColor.
            fg = bg.isValid() ? bg : textOnCursorColor();
        } else {
            fg = resolveColor(c.fg, true);
        }
        const int variant = (c.attrs.bold ? Bold : 0) | (c.attrs.italic ? Italic : 0);
        const bool blank = c.chars[0] == 0 || (c.chars[0] == ' ' && c.chars[1] == 0);
        const int underline = c.attrs.underline;
        const bool strike = c.attrs.strike;
        // Undecorated blanks neither flush nor start a run; "a b" in one style is one run with
        // glyphs at columns 0 and 2.
        if (blank && !underline && !strike) {
            // Blanks join any run; they only matter between glyphs.
            if (textStart >= 0)
                cellEnd = i + 1;
            continue;
        }
        // A decorated blank joins the run without a glyph, so its underline or strike is still
        // drawn.
        const quint32 glyph = blank ? 0 : gridGlyph(c, variant);
        const bool safe = glyph != 0;
        const bool sameStyle = textStart >= 0 && fg == textColor && variant == textVariant &&
                               underline == textUnderline && strike == textStrike;
        // The run is flushed on a style change and before any cell that must be drawn alone, so
        // text is drawn in column order.
        if (!sameStyle || (!safe && !blank))
            flushText();
        if (!safe && !blank) {
            // Wide, combining or foreign-width glyphs go into their own cells.
            QString text = TerminalCell::text(c);
            if (isRtlChar(char32_t(c.chars[0])))
                text = QChar(0x202D) + text + QChar(0x202C);
            painter.setFont(m_fonts[variant]);
            painter.setPen(fg);
            painter.drawText(QPointF(i * m_cellWidth, baseline), text);
            decorate(i, i + c.width, fg, underline, strike);
            continue;
        }
        if (textStart < 0) {
            textStart = i;
            inkEnd = i;
            textColor = fg;
            textVariant = variant;
            textUnderline = underline;
            textStrike = strike;
        }
        if (safe) {
            m_runGlyphs.append(glyph);
            // Positions are relative to the baseline point that drawGlyphRun receives, so y is 0.
            m_runPositions.append(QPointF(i * m_cellWidth, 0));
            inkEnd = i + 1;
        }
        cellEnd = i + 1;
    }
    flushText();
}

void TerminalRowPainter::paintPreedit(QPainter &painter, QPoint at, const QString &preedit)
{
    const int x = at.x();
    const int y = at.y();
    const QFontMetricsF fm(m_fonts[Regular]);
    // The preedit is sized by its real advance, not by cells, so wide or proportional input stays
    // fully covered.
    const int w = int(std::ceil(fm.horizontalAdvance(preedit)));
    painter.fillRect(x, y, w, m_cellHeight, textOnCursorColor());
    painter.setFont(m_fonts[Regular]);
    painter.setPen(m_foreground);
    painter.drawText(QPointF(x, y + m_ascent), preedit);
    painter.fillRect(x, y + m_cellHeight - m_lineWidth, w, m_lineWidth, m_foreground);
}

void TerminalRowPainter::paintCursor(QPainter &painter, QPoint at, const VTermScreenCell *cursorCell, int shape,
                                     bool focused)
{
    const int x = at.x();
    const int y = at.y();
    const bool haveCell = cursorCell != nullptr;
    // A zeroed cell stands in when there is none, so the width and text checks below read
    // defaults.
    VTermScreenCell cell{};
    if (haveCell)
        cell = *cursorCell;
    // The cursor covers both cells of a wide character.
    const int cells = haveCell && cell.width == 2 ? 2 : 1;
    const QRect box(x, y, cells * m_cellWidth, m_cellHeight);
    const QColor color = m_foreground;
    // Without focus every shape becomes a hollow outline, drawn one pixel in so it stays inside
    // the box.
    if (!focused) {
        painter.setPen(color);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        return;
    }
    switch (shape) {
    case VTERM_PROP_CURSORSHAPE_UNDERLINE:
        // Underline and bar shapes are 2-pixel strips along the bottom or the left edge.
        painter.fillRect(x, y + m_cellHeight - 2, box.width(), 2, color);
        break;
    case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
        painter.fillRect(x, y, 2, m_cellHeight, color);
        break;
    default: {
        painter.fillRect(box, color);
        // A block cursor hides its cell, so the character is drawn again in the contrasting
        // colour; empty cells, spaces and continuations are skipped.
        if (haveCell && cell.chars[0] && cell.chars[0] != kContinuation && cell.chars[0] != ' ') {
            painter.setFont(m_fonts[(cell.attrs.bold ? Bold : 0) | (cell.attrs.italic ? Italic : 0)]);
            painter.setPen(textOnCursorColor());
            painter.drawText(QPointF(x, y + m_ascent),
                             TerminalCell::text(cell));
        }
        break;
    }
    }
}

} // namespace corvane
