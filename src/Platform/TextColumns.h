#pragma once

#include <algorithm>
#include <iterator>
#include <utility>

#include <QChar>
#include <QStringView>

namespace corvane {

// Display columns of text in a fixed-pitch grid, by the terminal's rule: a user-perceived
// character (a base with its combining marks, joiners and selectors) takes two columns when its
// base is East Asian Wide or Fullwidth, or it asks for emoji presentation, else one. Tabs are the
// caller's business: here they count one column.
namespace TextColumns {

// Columns of one code point on its own: 0 for combining and format characters, 2 for wide ones.
inline int codePointWidth(char32_t c);

// The end (in UTF-16 units) of the character starting at `from`, and its columns.
struct Grapheme
{
    qsizetype end = 0;
    int width = 1;
};

namespace Detail {

// East Asian Wide and Fullwidth blocks, and the pictographs shown as emoji by default.
inline constexpr std::pair<char32_t, char32_t> kWide[] = {
    {0x1100, 0x115f},   {0x231a, 0x231b},   {0x2329, 0x232a},   {0x23e9, 0x23ec},   {0x23f0, 0x23f0},
    {0x23f3, 0x23f3},   {0x25fd, 0x25fe},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267f, 0x267f},
    {0x2693, 0x2693},   {0x26a1, 0x26a1},   {0x26aa, 0x26ab},   {0x26bd, 0x26be},   {0x26c4, 0x26c5},
    {0x26ce, 0x26ce},   {0x26d4, 0x26d4},   {0x26ea, 0x26ea},   {0x26f2, 0x26f3},   {0x26f5, 0x26f5},
    {0x26fa, 0x26fa},   {0x26fd, 0x26fd},   {0x2705, 0x2705},   {0x270a, 0x270b},   {0x2728, 0x2728},
    {0x274c, 0x274c},   {0x274e, 0x274e},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27b0, 0x27b0},   {0x27bf, 0x27bf},   {0x2b1b, 0x2b1c},   {0x2b50, 0x2b50},   {0x2b55, 0x2b55},
    {0x2e80, 0x303e},   {0x3041, 0xa4cf},   {0xa960, 0xa97f},   {0xac00, 0xd7a3},   {0xf900, 0xfaff},
    {0xfe10, 0xfe19},   {0xfe30, 0xfe6f},   {0xff00, 0xff60},   {0xffe0, 0xffe6},   {0x16fe0, 0x1b2ff},
    {0x1f000, 0x1faff}, {0x20000, 0x3fffd},
};

inline bool isWide(char32_t c)
{
    const auto it = std::upper_bound(std::begin(kWide), std::end(kWide), c,
                                     [](char32_t v, const std::pair<char32_t, char32_t> &r) { return v < r.first; });
    if (it == std::begin(kWide))
        return false;
    const auto &range = *std::prev(it);
    if (c > range.second)
        return false;
    // Inside the symbol planes only the pictographs are wide; the boxed letters and the
    // mahjong and card faces other than the two emoji stay narrow.
    if (range.first == 0x1f000)
        return c == 0x1f004 || c == 0x1f0cf || c == 0x1f18e || (c >= 0x1f191 && c <= 0x1f19a) ||
               (c >= 0x1f200 && c <= 0x1f64f) || (c >= 0x1f680 && c <= 0x1f6ff) || (c >= 0x1f7e0 && c <= 0x1f7eb) ||
               (c >= 0x1f90c && c <= 0x1f9ff) || (c >= 0x1fa70 && c <= 0x1faff);
    return true;
}

inline bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1f1e6 && c <= 0x1f1ff;
}

// A code point that joins the character before it.
inline bool extends(char32_t c)
{
    return codePointWidth(c) == 0 || (c >= 0x1f3fb && c <= 0x1f3ff);
}

inline char32_t codePointAt(QStringView text, qsizetype at, qsizetype *next)
{
    const QChar high = text[at];
    if (high.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        *next = at + 2;
        return QChar::surrogateToUcs4(high, text[at + 1]);
    }
    *next = at + 1;
    return high.unicode();
}

} // namespace Detail

inline int codePointWidth(char32_t c)
{
    if (c < 0x300)
        return 1;
    if (c == 0x200b || c == 0x200c || c == 0x200d || c == 0x2060 || (c >= 0xfe00 && c <= 0xfe0f) ||
        (c >= 0x1160 && c <= 0x11ff) || (c >= 0xe0000 && c <= 0xe0fff))
        return 0;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        break;
    }
    return Detail::isWide(c) ? 2 : 1;
}

// The character starting at `from`: where it ends and its columns.
inline Grapheme graphemeAt(QStringView text, qsizetype from)
{
    qsizetype at = from;
    const char32_t base = Detail::codePointAt(text, from, &at);
    int width = codePointWidth(base);
    // ASCII followed by ASCII: the common case, one unit and one column.
    if (base < 0x80 && (at >= text.size() || text[at].unicode() < 0x80))
        return {at, 1};
    bool joined = false;
    while (at < text.size()) {
        qsizetype next = at;
        const char32_t c = Detail::codePointAt(text, at, &next);
        if (joined) {
            joined = false;
        } else if (c == 0xfe0f) {
            width = 2; // emoji presentation
        } else if (Detail::isRegionalIndicator(base) && Detail::isRegionalIndicator(c) && next - from <= 4) {
            width = 2; // a flag
        } else if (!Detail::extends(c)) {
            break;
        }
        if (c == 0x200d)
            joined = true;
        at = next;
    }
    // A lone combining mark still takes a column of its own.
    return {at, std::max(width, 1)};
}

// Columns of the whole text.
inline int width(QStringView text)
{
    int columns = 0;
    for (qsizetype i = 0; i < text.size();) {
        const Grapheme g = graphemeAt(text, i);
        columns += g.width;
        i = g.end;
    }
    return columns;
}

} // namespace TextColumns
} // namespace corvane
