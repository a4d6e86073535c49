/*
 * Builds, compares and reads the libvterm screen cells shared by the grid, the reflow and the
 * painter. sameStyle first compares the raw bytes of the attributes and both colours, and only on
 * a mismatch compares field by field, so cells whose unused bytes differ still count as alike.
 * text turns a cell's code points into a QString and gives nothing for the right half of a wide
 * character.
 */
#include "Platform/Widgets/TerminalCell.h"

#include <cstring>

namespace corvane::TerminalCell {

namespace {

// A default colour matches only another default, whatever bytes either holds; indexed colours
// match by index alone, RGB colours by their three channels, and an indexed colour never matches
// an RGB one.
bool sameColour(const VTermColor &a, const VTermColor &b, bool foreground)
{
    const auto isDefault = [foreground](const VTermColor &c) {
        return foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
    };
    if (isDefault(a) || isDefault(b))
        return isDefault(a) == isDefault(b);
    if (VTERM_COLOR_IS_INDEXED(&a) != VTERM_COLOR_IS_INDEXED(&b))
        return false;
    if (VTERM_COLOR_IS_INDEXED(&a))
        return a.indexed.idx == b.indexed.idx;
    return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

} // namespace

VTermScreenCell blank(const VTermColor &fg, const VTermColor &bg)
{
    VTermScreenCell cell;
    // Zeroing first leaves chars[0] at 0 (an empty cell) and every attribute off before width and
    // colours are set.
    std::memset(&cell, 0, sizeof cell);
    cell.width = 1;
    cell.fg = fg;
    cell.bg = bg;
    return cell;
}

bool sameStyle(const VTermScreenCell &a, const VTermScreenCell &b)
{
    // Cells written with one pen are alike to the byte: the common case, settled without
    // looking at each field.
    if (std::memcmp(&a.attrs, &b.attrs, sizeof a.attrs) == 0 && std::memcmp(&a.fg, &b.fg, sizeof a.fg) == 0 &&
        std::memcmp(&a.bg, &b.bg, sizeof a.bg) == 0)
        return true;
    // The byte check can miss equal cells whose unused bytes differ, so each attribute is compared
    // on its own and each colour through sameColour.
    return a.attrs.bold == b.attrs.bold && a.attrs.underline == b.attrs.underline &&
           a.attrs.italic == b.attrs.italic && a.attrs.blink == b.attrs.blink && a.attrs.reverse == b.attrs.reverse &&
           a.attrs.strike == b.attrs.strike && a.attrs.font == b.attrs.font && sameColour(a.fg, b.fg, true) &&
           sameColour(a.bg, b.bg, false);
}

QString text(const VTermScreenCell &cell)
{
    // The right half of a wide character has no text of its own; its left cell carries the
    // character.
    if (cell.chars[0] == kContinuation)
        return {};
    char32_t chars[VTERM_MAX_CHARS_PER_CELL];
    qsizetype n = 0;
    // A full cell holds no terminating zero, so the copy stops at the first zero or at
    // VTERM_MAX_CHARS_PER_CELL; an empty cell gives an empty string.
    while (n < VTERM_MAX_CHARS_PER_CELL && cell.chars[n])
        chars[n] = char32_t(cell.chars[n]), ++n;
    return QString::fromUcs4(chars, n);
}

} // namespace corvane::TerminalCell
