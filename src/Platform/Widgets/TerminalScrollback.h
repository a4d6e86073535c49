#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include <vterm.h>

#include "Platform/Widgets/TerminalReflow.h"

namespace corvane {

// The lines that scrolled off the top of a terminal, oldest first, in a ring of
// a settable length. Each line is kept compactly as one block: its UTF-8 text
// plus runs of equal attributes (colours stored as default, index or RGB), and
// a per-cell map only for lines with wide characters or combining marks.
class TerminalScrollback
{
public:
    explicit TerminalScrollback(int capacity = 10'000);

    int capacity() const { return m_capacity; }
    // Keeps the newest lines that fit.
    void setCapacity(int lines);

    int count() const { return m_count; }
    // Lines that ever fell out of the ring at the top; with count() this numbers
    // lines steadily while the ring turns.
    qint64 droppedCount() const { return m_dropped; }

    // `wrapped`: the line goes on in the next one (it reached the margin).
    void push(int columns, const VTermScreenCell *cells, bool wrapped = false);
    // Takes the newest line back out, laid out over `columns` cells.
    bool pop(int columns, VTermScreenCell *cells, const VTermColor &defaultFg, const VTermColor &defaultBg,
             bool *wrapped = nullptr);
    // Takes the newest line back out over its own width, with its wrap mark.
    std::optional<TerminalRow> popRow(const VTermColor &defaultFg, const VTermColor &defaultBg);

    // The width of the screen the line came from, and its wrap mark.
    int width(int index) const;
    bool isWrapped(int index) const;
    void setWrapped(int index, bool wrapped);
    // Line `index` over its own width.
    TerminalRow row(int index, const VTermColor &defaultFg, const VTermColor &defaultBg) const;
    // Wraps the lines again at `columns`, keeping the newest that fit.
    void reflow(int columns, const VTermColor &defaultFg, const VTermColor &defaultBg);

    // Line `index` (0 = oldest) laid out over `columns` cells; cells beyond the
    // stored ones are blank. Continuation cells of wide characters hold
    // TerminalCell::kContinuation as their first char, like the emulator's own screen.
    void cells(int index, int columns, VTermScreenCell *out, const VTermColor &defaultFg,
               const VTermColor &defaultBg) const;
    // Text of cells [startColumn, endColumn) of line `index`, trailing blanks kept.
    QString text(int index, int startColumn, int endColumn) const;

    void clear();
    // Heap bytes held by the stored lines (for measurements).
    qint64 storedBytes() const;

private:
    using Line = std::unique_ptr<unsigned char[]>;
    static Line encode(int columns, const VTermScreenCell *cells, bool wrapped);
    void append(Line block);
    void removeNewest();
    const unsigned char *line(int index) const;
    void linearize();

    std::vector<Line> m_lines;
    int m_capacity;
    int m_head = 0;
    int m_count = 0;
    qint64 m_dropped = 0;
};

} // namespace corvane
