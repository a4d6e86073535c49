/*
 * Computes the geometry and text of a character selection in one diff column. span cuts a row into
 * its selected [from, to) part using the ordered anchor and focus. text joins those parts over
 * every row that has a cell, and cellText resolves a row to the text a column shows. displayColumn
 * and offsetAt convert between character offsets and display columns in both directions; both walk
 * the text grapheme by grapheme with tabs expanded to the next stop.
 */
#include "Views/Git/DiffTextSelection.h"

#include "Platform/TextColumns.h"

#include <algorithm>

#include <QStringList>

namespace corvane {

namespace {

// The character at `i`: its end and its columns, a tab stopping at the next tab stop.
TextColumns::Grapheme advance(const QString &text, qsizetype i, int column, int tabWidth)
{
    // A tab's width depends on where it starts: at column 5 with tabWidth 4 it spans 3 columns and
    // ends at 8.
    if (text[i] == QLatin1Char('\t'))
        return {i + 1, tabWidth - column % tabWidth};
    return TextColumns::graphemeAt(text, i);
}

} // namespace

std::optional<DiffTextSelection::Span> DiffTextSelection::span(Column c, int row, int length) const
{
    if (isEmpty() || column != c)
        return std::nullopt;
    // Position compares the row first and the offset second, so minmax orders the ends whichever
    // way the pointer was dragged.
    const auto [start, end] = std::minmax(anchor, focus);
    if (row < start.row || row > end.row)
        return std::nullopt;
    Span s;
    // Clamping keeps an offset taken from a longer row inside this row; rows between the first and
    // the last are selected whole.
    s.from = row == start.row ? std::clamp(start.offset, 0, length) : 0;
    s.to = row == end.row ? std::clamp(end.offset, 0, length) : length;
    // Every row but the last also has its line break selected.
    s.lineBreak = row != end.row;
    return s;
}

QString DiffTextSelection::text(const DiffModel &model) const
{
    if (isEmpty())
        return {};
    const auto [start, end] = std::minmax(anchor, focus);
    QStringList lines;
    for (int row = start.row; row <= end.row; ++row) {
        const auto cell = cellText(model, *column, row);
        if (!cell)
            continue;
        const auto s = span(*column, row, int(cell->size()));
        // span cannot be empty here: the row lies between start and end, and the column is the
        // selection's own.
        lines << cell->mid(s->from, s->to - s->from);
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> DiffTextSelection::cellText(const DiffModel &model, Column c, int row)
{
    if (row < 0)
        return std::nullopt;
    if (c == Column::unified)
        return row < model.lines.size() ? std::optional(model.lines[row].text) : std::nullopt;
    if (row >= model.splitRows.size())
        return std::nullopt;
    const DiffModel::SplitRow &r = model.splitRows[row];
    const bool left = c == Column::left;
    if ((left ? r.leftKind : r.rightKind) == DiffModel::CellKind::empty)
        return std::nullopt;
    return (left ? r.leftText : r.rightText).value_or(QString());
}

int DiffTextSelection::displayColumn(const QString &text, int offset, int tabWidth)
{
    int column = 0;
    const qsizetype end = std::min<qsizetype>(offset, text.size());
    for (qsizetype i = 0; i < end;) {
        const TextColumns::Grapheme g = advance(text, i, column, tabWidth);
        column += g.width;
        i = g.end;
    }
    return column;
}

int DiffTextSelection::offsetAt(const QString &text, double column, int tabWidth)
{
    int at = 0;
    for (qsizetype i = 0; i < text.size();) {
        const TextColumns::Grapheme g = advance(text, i, at, tabWidth);
        // Rounds to the nearer boundary: a character of width 2 starting at column 4 returns its
        // start for any column below 5, such as 4.9, and its end otherwise.
        if (column < at + g.width / 2.0)
            return int(i);
        at += g.width;
        i = g.end;
    }
    // A column beyond the last character maps to the end of the text.
    return int(text.size());
}

} // namespace corvane
