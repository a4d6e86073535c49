/*
 * Stores the lines that scrolled off a terminal as compact byte blocks in a ring of unique_ptr
 * slots, and decodes them back into libvterm cells when asked. push encodes a row with encode and
 * hands the block to append. append fills a free slot, grows the vector up to the capacity, or
 * overwrites the oldest line and counts it as dropped. Readers find a block through line(), which
 * maps a 0-based age index through m_head, and parse it with Decoder; cells, text, row and pop all
 * decode from that one layout. reflow and setCapacity first linearize the ring so that vector
 * index 0 is the oldest line.
 */
#include "Platform/Widgets/TerminalScrollback.h"

#include "Platform/Widgets/TerminalCell.h"
#include "Platform/Widgets/TerminalReflow.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

// Block layout: header, runs, text, then the optional cell map.
//   header: u16 cells, u16 runs, u32 text bytes, u16 map bytes (0: no map),
//           u16 row width (bits 0-14) and wrapped (bit 15)
//   run:    u16 cells, u16 attribute bits, fg payload (0, 1 or 3 bytes), bg payload
//   map:    one byte per character cell: number of chars (bits 0-2), wide (bit 7)
constexpr int kHeaderSize = 12;
// Bit 15 of the header's width field; setWrapped flips the same bit as bit 7 of byte 11.
constexpr unsigned kWrappedBit = 0x8000;
using TerminalCell::kContinuation;
using TerminalCell::sameStyle;

// Two-bit tags stored per colour in a run's attribute bits; each also fixes how many payload bytes
// follow: 0, 1 or 3.
enum ColourTag : unsigned
{
    TagDefault = 0,
    TagIndexed = 1,
    TagRgb = 2
};

// A default colour is stored as no bytes at all, so decoding substitutes whatever default colours
// the caller passes at that time.
unsigned colourTag(const VTermColor &c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return TagDefault;
    return VTERM_COLOR_IS_INDEXED(&c) ? TagIndexed : TagRgb;
}

// Bold is bit 0, underline bits 1-2, italic 3, blink 4, reverse 5, strike 6, font 7-10, fg tag
// 11-12 and bg tag 13-14; bold with underline 2 and default colours gives 1 | 2<<1 = 5.
uint16_t attributeBits(const VTermScreenCell &c)
{
    return uint16_t(c.attrs.bold | (c.attrs.underline << 1) | (c.attrs.italic << 3) | (c.attrs.blink << 4) |
                    (c.attrs.reverse << 5) | (c.attrs.strike << 6) | (c.attrs.font << 7) |
                    (colourTag(c.fg, true) << 11) | (colourTag(c.bg, false) << 13));
}


// The writers below fill buffers sized for the worst case beforehand: no growth check per byte.
void putU16(unsigned char *&out, unsigned v)
{
    *out++ = (unsigned char)(v & 0xff);
    *out++ = (unsigned char)((v >> 8) & 0xff);
}

// Little-endian, matching putU16 and the header bytes written by encode.
unsigned getU16(const unsigned char *p)
{
    return unsigned(p[0]) | (unsigned(p[1]) << 8);
}

uint32_t getU32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Writes only the payload; the tag lives in the run's attribute bits, so the caller must pass the
// same tag that attributeBits produced.
void putColour(unsigned char *&out, const VTermColor &c, unsigned tag)
{
    if (tag == TagIndexed) {
        *out++ = c.indexed.idx;
    } else if (tag == TagRgb) {
        *out++ = c.rgb.red;
        *out++ = c.rgb.green;
        *out++ = c.rgb.blue;
    }
}

// Reads the payload for the tag and returns the pointer past it; with TagDefault nothing is
// consumed and c becomes fallback.
const unsigned char *getColour(const unsigned char *p, unsigned tag, const VTermColor &fallback,
                               VTermColor &c)
{
    if (tag == TagIndexed) {
        vterm_color_indexed(&c, p[0]);
        return p + 1;
    }
    if (tag == TagRgb) {
        vterm_color_rgb(&c, p[0], p[1], p[2]);
        return p + 3;
    }
    c = fallback;
    return p;
}

// Out-of-range code points and surrogates become U+FFFD, so the stored text stays valid UTF-8,
// which getUtf8 relies on.
void putUtf8(unsigned char *&out, uint32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        *out++ = (unsigned char)cp;
    } else if (cp < 0x800) {
        *out++ = (unsigned char)(0xC0 | (cp >> 6));
        *out++ = (unsigned char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = (unsigned char)(0xE0 | (cp >> 12));
        *out++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        *out++ = (unsigned char)(0x80 | (cp & 0x3F));
    } else {
        *out++ = (unsigned char)(0xF0 | (cp >> 18));
        *out++ = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
        *out++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        *out++ = (unsigned char)(0x80 | (cp & 0x3F));
    }
}

// Our own encoder wrote the text, so it is well formed.
uint32_t getUtf8(const unsigned char *&p)
{
    // Only the lead byte sets the length: below 0xE0 two bytes, below 0xF0 three, otherwise four;
    // the pointer is moved past all of them.
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    if (c < 0xE0) {
        const uint32_t cp = ((c & 0x1F) << 6) | (p[0] & 0x3F);
        p += 1;
        return cp;
    }
    if (c < 0xF0) {
        const uint32_t cp = ((c & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F);
        p += 2;
        return cp;
    }
    const uint32_t cp = ((c & 0x07) << 18) | ((p[0] & 0x3F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    p += 3;
    return cp;
}

// Finds where a block's runs, text and map start; it holds pointers into the block, so it must not
// outlive the Line it was built from.
struct Decoder
{
    const unsigned char *block;
    unsigned cells;
    unsigned runs;
    uint32_t textBytes;
    unsigned mapBytes;
    bool hasMap;
    const unsigned char *runPtr;
    const unsigned char *textPtr;
    const unsigned char *mapPtr;

    explicit Decoder(const unsigned char *b) : block(b)
    {
        cells = getU16(b);
        runs = getU16(b + 2);
        textBytes = getU32(b + 4);
        mapBytes = getU16(b + 8);
        hasMap = mapBytes > 0;
        runPtr = b + kHeaderSize;
        // Runs have variable length: walk them once to find the text.
        const unsigned char *p = runPtr;
        // Each run is 4 fixed bytes plus 0, 1 or 3 bytes per colour, as its tags say; an RGB
        // foreground with a default background makes a 7-byte run.
        for (unsigned i = 0; i < runs; ++i) {
            const unsigned bits = getU16(p + 2);
            p += 4;
            const unsigned fgTag = (bits >> 11) & 3;
            const unsigned bgTag = (bits >> 13) & 3;
            p += fgTag == TagIndexed ? 1 : fgTag == TagRgb ? 3 : 0;
            p += bgTag == TagIndexed ? 1 : bgTag == TagRgb ? 3 : 0;
        }
        textPtr = p;
        // The map directly follows the text; with no map, mapPtr points at the block's end and is
        // never read, because hasMap is false.
        mapPtr = p + textBytes;
    }
};

} // namespace

// A negative capacity becomes 0, which makes push drop every line.
TerminalScrollback::TerminalScrollback(int capacity) : m_capacity(std::max(0, capacity)) {}

// Rotates the vector so the oldest line sits at index 0; push_back and truncation both need the
// ring to start at the vector's front.
void TerminalScrollback::linearize()
{
    if (m_head == 0)
        return;
    std::rotate(m_lines.begin(), m_lines.begin() + m_head, m_lines.end());
    m_head = 0;
}

void TerminalScrollback::setCapacity(int lines)
{
    lines = std::max(0, lines);
    linearize();
    // Discards the empty slots that pops leave beyond m_count, so only stored lines remain before
    // trimming.
    m_lines.resize(size_t(m_count));
    if (m_count > lines) {
        const int excess = m_count - lines;
        // The oldest lines go first; adding them to m_dropped keeps the absolute number (dropped
        // plus index) of every remaining line unchanged.
        m_lines.erase(m_lines.begin(), m_lines.begin() + excess);
        m_count = lines;
        m_dropped += excess;
    }
    m_lines.shrink_to_fit();
    m_capacity = lines;
}

void TerminalScrollback::clear()
{
    // Counting the cleared lines as dropped keeps absolute line numbers rising, so a later line
    // never takes the number of an erased one.
    m_dropped += m_count;
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_head = 0;
    m_count = 0;
}

const unsigned char *TerminalScrollback::line(int index) const
{
    // Index 0 is the oldest line, at m_head, and the modulo wraps around the vector; index must
    // lie in [0, count()).
    return m_lines[size_t((m_head + index) % int(m_lines.size()))].get();
}

void TerminalScrollback::push(int columns, const VTermScreenCell *cells, bool wrapped)
{
    // With no room at all the line is only counted, so absolute numbering still advances.
    if (m_capacity == 0) {
        ++m_dropped;
        return;
    }
    append(encode(columns, cells, wrapped));
}

TerminalScrollback::Line TerminalScrollback::encode(int columns, const VTermScreenCell *cells, bool wrapped)
{
    // Trailing blank cells are not stored; row() recreates them from the header's width. A width
    // beyond 0xFFFF cells is cut to fit the u16 count.
    int used = std::min(columns, 0xFFFF);
    while (used > 0 && TerminalReflow::isTrailingBlank(cells[used - 1]))
        --used;

    struct Scratch
    {
        std::vector<unsigned char> runs, text, map;
    };
    // Looked up once per line: a thread-local in a shared library costs a call per use.
    static thread_local Scratch scratch;
    // Worst cases per cell: a run of its own (length, attributes, two RGB colours), every
    // character of the cell four bytes long, one map byte.
    const size_t cellCount = size_t(std::max(used, 0));
    // Sized for the worst case of 10 run bytes and VTERM_MAX_CHARS_PER_CELL*4 text bytes per cell,
    // so 80 used cells need 800 run bytes; the buffers only ever grow.
    if (scratch.runs.size() < cellCount * 10)
        scratch.runs.resize(cellCount * 10);
    if (scratch.text.size() < cellCount * VTERM_MAX_CHARS_PER_CELL * 4)
        scratch.text.resize(cellCount * VTERM_MAX_CHARS_PER_CELL * 4);
    if (scratch.map.size() < cellCount)
        scratch.map.resize(cellCount);
    unsigned char *const runsBegin = scratch.runs.data();
    unsigned char *const textBegin = scratch.text.data();
    unsigned char *const mapBegin = scratch.map.data();
    unsigned char *runs = runsBegin;
    unsigned char *text = textBegin;
    unsigned char *map = mapBegin;
    // Set once any cell holds other than a single narrow character; only then is the map written.
    bool complex = false;
    unsigned runCount = 0;
    int runStart = 0;
    for (int i = 0; i < used; ++i) {
        const VTermScreenCell &c = cells[i];
        // A run closes at the last used cell or before a cell of another style, and it takes its
        // style from its first cell; continuation cells still count toward its length.
        if (i + 1 == used || !sameStyle(c, cells[i + 1])) {
            const VTermScreenCell &s = cells[runStart];
            const uint16_t bits = attributeBits(s);
            putU16(runs, unsigned(i + 1 - runStart));
            putU16(runs, bits);
            putColour(runs, s.fg, (bits >> 11) & 3);
            putColour(runs, s.bg, (bits >> 13) & 3);
            ++runCount;
            runStart = i + 1;
        }
        // The right half of a wide character adds no text and no map byte; the decoder restores it
        // from the wide flag of the cell before.
        if (c.chars[0] == kContinuation)
            continue;
        int n = 0;
        // An empty cell is stored as one space, so every non-continuation cell has at least one
        // character; cells() turns a lone space back into an empty cell.
        if (c.chars[0] == 0) {
            *text++ = ' ';
            n = 1;
        } else {
            for (; n < VTERM_MAX_CHARS_PER_CELL && c.chars[n]; ++n)
                putUtf8(text, c.chars[n]);
        }
        const bool wide = c.width == 2;
        // A plain 'a' gives map byte 0x01 and needs no map; a letter with one combining mark (n=2)
        // or a wide character (0x81) forces the map.
        if (n != 1 || wide)
            complex = true;
        *map++ = (unsigned char)(n | (wide ? 0x80 : 0));
    }
    const size_t runBytes = size_t(runs - runsBegin);
    const size_t textBytes = size_t(text - textBegin);
    const size_t mapSize = size_t(map - mapBegin);

    // The map is left out when every cell is one narrow character, since the decoder then assumes
    // n=1 and not wide.
    const size_t size = kHeaderSize + runBytes + textBytes + (complex ? mapSize : 0);
    Line block(new unsigned char[size]);
    unsigned char *p = block.get();
    p[0] = (unsigned char)(used & 0xff);
    p[1] = (unsigned char)(used >> 8);
    p[2] = (unsigned char)(runCount & 0xff);
    p[3] = (unsigned char)(runCount >> 8);
    const uint32_t tb = uint32_t(textBytes);
    p[4] = (unsigned char)(tb & 0xff);
    p[5] = (unsigned char)((tb >> 8) & 0xff);
    p[6] = (unsigned char)((tb >> 16) & 0xff);
    p[7] = (unsigned char)(tb >> 24);
    const unsigned mapBytes = complex ? unsigned(mapSize) : 0;
    p[8] = (unsigned char)(mapBytes & 0xff);
    p[9] = (unsigned char)(mapBytes >> 8);
    // The full screen width, trailing blanks included, is kept in 15 bits beside the wrap flag, so
    // row() can restore the line at its original width.
    const unsigned width = unsigned(std::clamp(columns, 0, 0x7FFF)) | (wrapped ? kWrappedBit : 0);
    p[10] = (unsigned char)(width & 0xff);
    p[11] = (unsigned char)(width >> 8);
    p += kHeaderSize;
    // An empty buffer may have no storage at all, which memcpy must not be given.
    const auto append = [&p](const unsigned char *bytes, size_t size) {
        if (size != 0)
            std::memcpy(p, bytes, size);
        p += size;
    };
    append(runsBegin, runBytes);
    append(textBegin, textBytes);
    if (complex)
        append(mapBegin, mapSize);
    return block;
}

void TerminalScrollback::append(Line block)
{
    // After pops a free slot follows the newest line; it is reused without growing the vector.
    if (m_count < int(m_lines.size())) {
        m_lines[size_t((m_head + m_count) % int(m_lines.size()))] = std::move(block);
        ++m_count;
    } else if (int(m_lines.size()) < m_capacity) {
        linearize();
        m_lines.push_back(std::move(block));
        ++m_count;
    } else {
        // Full ring: the oldest slot at m_head is overwritten and m_head moves on, so the count
        // stays at capacity.
        m_lines[size_t(m_head)] = std::move(block);
        m_head = (m_head + 1) % int(m_lines.size());
        ++m_dropped;
    }
}

bool TerminalScrollback::pop(int columns, VTermScreenCell *out, const VTermColor &defaultFg,
                             const VTermColor &defaultBg, bool *wrapped)
{
    // With nothing stored, out is left untouched and false is returned.
    if (m_count == 0)
        return false;
    // m_count - 1 is the newest line; it is decoded before removeNewest frees its block.
    cells(m_count - 1, columns, out, defaultFg, defaultBg);
    if (wrapped)
        *wrapped = isWrapped(m_count - 1);
    removeNewest();
    return true;
}

std::optional<TerminalRow> TerminalScrollback::popRow(const VTermColor &defaultFg, const VTermColor &defaultBg)
{
    if (m_count == 0)
        return std::nullopt;
    // Decoded over the line's stored width with its wrap mark, then the slot is freed.
    TerminalRow taken = row(m_count - 1, defaultFg, defaultBg);
    removeNewest();
    return taken;
}

void TerminalScrollback::removeNewest()
{
    // Frees the block but keeps the slot, which the first branch of append reuses.
    m_lines[size_t((m_head + m_count - 1) % int(m_lines.size()))].reset();
    --m_count;
}

void TerminalScrollback::cells(int index, int columns, VTermScreenCell *out, const VTermColor &defaultFg,
                               const VTermColor &defaultBg) const
{
    // Blank first, so columns past the stored cells, and an out-of-range index, come back blank in
    // the given default colours.
    for (int i = 0; i < columns; ++i)
        out[i] = TerminalCell::blank(defaultFg, defaultBg);
    if (index < 0 || index >= m_count)
        return;
    Decoder d(line(index));
    const unsigned char *rp = d.runPtr;
    const unsigned char *tp = d.textPtr;
    const unsigned char *mp = d.mapPtr;
    int col = 0;
    bool continuation = false;
    for (unsigned r = 0; r < d.runs; ++r) {
        const unsigned length = getU16(rp);
        const unsigned bits = getU16(rp + 2);
        rp += 4;
        // Each run starts from a blank cell; default-tagged colours take the caller's defaults.
        VTermScreenCell style = TerminalCell::blank(defaultFg, defaultBg);
        rp = getColour(rp, (bits >> 11) & 3, defaultFg, style.fg);
        rp = getColour(rp, (bits >> 13) & 3, defaultBg, style.bg);
        style.attrs.bold = bits & 1;
        style.attrs.underline = (bits >> 1) & 3;
        style.attrs.italic = (bits >> 3) & 1;
        style.attrs.blink = (bits >> 4) & 1;
        style.attrs.reverse = (bits >> 5) & 1;
        style.attrs.strike = (bits >> 6) & 1;
        style.attrs.font = (bits >> 7) & 0xF;
        // Cells at or past columns are still decoded, to keep tp and mp in step, but are not
        // written.
        for (unsigned k = 0; k < length; ++k, ++col) {
            VTermScreenCell cell = style;
            bool wide = false;
            // A wide cell's right half consumes no map byte and no text, as in encode.
            if (continuation) {
                cell.chars[0] = kContinuation;
                continuation = false;
            } else {
                int n = 1;
                if (d.hasMap) {
                    n = *mp & 0x7;
                    wide = *mp & 0x80;
                    ++mp;
                }
                // All n code points are read, even beyond VTERM_MAX_CHARS_PER_CELL, so tp stays
                // aligned with the next cell.
                for (int j = 0; j < n; ++j) {
                    const uint32_t cp = getUtf8(tp);
                    if (j < VTERM_MAX_CHARS_PER_CELL)
                        cell.chars[j] = cp;
                }
                // Undoes encode's placeholder: a lone stored space reads back as an empty cell.
                if (cell.chars[0] == ' ' && n == 1)
                    cell.chars[0] = 0;
                cell.width = wide ? 2 : 1;
                continuation = wide;
            }
            if (col < columns)
                out[col] = cell;
        }
    }
    // A wide character cut off by a narrower screen would spill past the edge.
    if (columns > 0 && out[columns - 1].width == 2)
        out[columns - 1].width = 1;
}

QString TerminalScrollback::text(int index, int startColumn, int endColumn) const
{
    // Empty for an unknown line or an empty column range.
    if (index < 0 || index >= m_count || endColumn <= startColumn)
        return {};
    Decoder d(line(index));
    const unsigned char *tp = d.textPtr;
    const unsigned char *mp = d.mapPtr;
    QString out;
    int col = 0;
    const int stored = int(d.cells);
    std::u32string chars;
    // Walks characters, not cells: a wide character moves col by 2, and one that starts before
    // startColumn is left out even if its right half is in range.
    while (col < stored && col < endColumn) {
        int n = 1;
        bool wide = false;
        if (d.hasMap) {
            n = *mp & 0x7;
            wide = *mp & 0x80;
            ++mp;
        }
        chars.clear();
        for (int j = 0; j < n; ++j)
            chars.push_back(getUtf8(tp));
        if (col >= startColumn)
            out += QString::fromUcs4(chars.data(), qsizetype(chars.size()));
        col += wide ? 2 : 1;
    }
    // Columns past the stored cells become spaces up to endColumn; a stored "ls" read over columns
    // 0 to 5 gives "ls" plus three spaces.
    for (int c = std::max(col, startColumn); c < endColumn; ++c)
        out += QLatin1Char(' ');
    return out;
}

int TerminalScrollback::width(int index) const
{
    const unsigned char *b = line(index);
    // Masks off the wrap flag to get the screen width the line was encoded at.
    return int(getU16(b + 10) & ~kWrappedBit);
}

bool TerminalScrollback::isWrapped(int index) const
{
    return getU16(line(index) + 10) & kWrappedBit;
}

void TerminalScrollback::setWrapped(int index, bool wrapped)
{
    if (index < 0 || index >= m_count)
        return;
    // Edits the header in place; bit 7 of byte 11 is bit 15 of the width field.
    unsigned char *b = m_lines[size_t((m_head + index) % int(m_lines.size()))].get();
    b[11] = (unsigned char)(wrapped ? (b[11] | 0x80) : (b[11] & 0x7F));
}

TerminalRow TerminalScrollback::row(int index, const VTermColor &defaultFg, const VTermColor &defaultBg) const
{
    TerminalRow r;
    // Sized to the stored width, so the trailing blanks that encode trimmed come back as blank
    // cells.
    r.cells.resize(size_t(width(index)));
    cells(index, int(r.cells.size()), r.cells.data(), defaultFg, defaultBg);
    r.wrapped = isWrapped(index);
    return r;
}

void TerminalScrollback::reflow(int columns, const VTermColor &defaultFg, const VTermColor &defaultBg)
{
    // After linearizing and truncating, m_lines[i] is line i, so blocks can be moved out by index.
    linearize();
    m_lines.resize(size_t(m_count));
    const VTermScreenCell blank = TerminalCell::blank(defaultFg, defaultBg);
    std::vector<Line> lines;
    lines.reserve(m_lines.size());
    std::vector<TerminalRow> group;
    int index = 0;
    while (index < m_count) {
        int end = index;
        // A group is a chain of lines joined by wrap marks; it ends at the first line without one,
        // or at the newest line.
        while (end + 1 < m_count && isWrapped(end))
            ++end;
        const Decoder d(line(index));
        // With 80 columns, an unwrapped 30-cell line is moved as it is, its header width included,
        // and not encoded again.
        if (end == index && int(d.cells) <= columns && !isWrapped(index)) {
            // A line on its own that fits keeps its block.
            lines.push_back(std::move(m_lines[size_t(index)]));
            ++index;
            continue;
        }
        group.clear();
        for (int i = index; i <= end; ++i)
            group.push_back(row(i, defaultFg, defaultBg));
        // The last line's wrap mark points past the ring (into the screen); keep it.
        const bool openEnd = group.back().wrapped;
        group.back().wrapped = false;
        // rewrap gets the group's rows and the new width and returns the wrapped rows; the open
        // end goes back onto the last row afterwards.
        TerminalReflow::Result result = TerminalReflow::rewrap(group, columns, {}, blank);
        result.rows.back().wrapped = openEnd;
        for (const TerminalRow &r : result.rows) {
            // Padded to the new width so encode records columns as the line's width; encode trims
            // the padding again.
            std::vector<VTermScreenCell> padded = r.cells;
            padded.resize(size_t(columns), blank);
            lines.push_back(encode(columns, padded.data(), r.wrapped));
        }
        index = end + 1;
    }
    // Rewrapping to fewer columns can yield more lines than the capacity; the oldest surplus is
    // discarded and counted as dropped.
    const int keep = std::min<int>(int(lines.size()), m_capacity);
    m_dropped += qint64(lines.size()) - keep;
    m_lines.clear();
    m_lines.insert(m_lines.end(), std::make_move_iterator(lines.end() - keep), std::make_move_iterator(lines.end()));
    m_head = 0;
    m_count = keep;
}

qint64 TerminalScrollback::storedBytes() const
{
    // The slot vector's capacity plus each block's bytes: header, runs and text up to mapPtr, then
    // the map.
    qint64 total = qint64(m_lines.capacity() * sizeof(Line));
    for (int i = 0; i < m_count; ++i) {
        const Decoder d(line(i));
        total += qint64(d.mapPtr - d.block) + d.mapBytes;
    }
    return total;
}

} // namespace corvane
