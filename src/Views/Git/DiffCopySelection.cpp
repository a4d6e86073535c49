/*
 * Keeps a line selection as a column plus anchor and focus rows and turns it into copy text. range
 * orders the two rows into an inclusive pair and is the basis for count and contains. The copy
 * functions take such a pair, clamp it to the list they are given, and skip rows that carry no
 * text of their own: hunk headers in the unified layout, filler cells in the split one.
 */
#include "Views/Git/DiffCopySelection.h"

#include <algorithm>

#include <QStringList>

namespace corvane {

void DiffCopySelection::select(Column c, int row, bool extending)
{
    // For example, with anchor 4 in the left column, an extending click on left row 9 keeps anchor
    // 4 and sets focus 9, giving range (4, 9) and count 6.
    if (extending && column == c && anchor) {
        focus = row;
        return;
    }
    column = c;
    anchor = row;
    focus = row;
}

std::optional<std::pair<int, int>> DiffCopySelection::range() const
{
    if (!isActive())
        return std::nullopt;
    return std::pair{std::min(*anchor, *focus), std::max(*anchor, *focus)};
}

int DiffCopySelection::count() const
{
    const auto r = range();
    // The range is inclusive at both ends, so (4, 9) counts 6 rows; no selection counts 0.
    return r ? r->second - r->first + 1 : 0;
}

bool DiffCopySelection::contains(Column c, int row) const
{
    const auto r = range();
    return column == c && r && row >= r->first && row <= r->second;
}

namespace DiffCopyText {

QString unified(const QList<DiffModel::Line> &lines, std::pair<int, int> range)
{
    QStringList out;
    // Clamping both ends means a range of (-2, 100) over 5 lines copies rows 0 to 4, and a range
    // wholly outside the list gives an empty string.
    const int last = std::min<int>(range.second, int(lines.size()) - 1);
    for (int i = std::max(range.first, 0); i <= last; ++i) {
        if (lines[i].kind != DiffModel::LineKind::hunkHeader)
            out << lines[i].text;
    }
    return out.join(QLatin1Char('\n'));
}

QString split(const QList<DiffModel::SplitRow> &rows, DiffCopySelection::Column column, std::pair<int, int> range)
{
    const bool left = column == DiffCopySelection::Column::left;
    QStringList out;
    const int last = std::min<int>(range.second, int(rows.size()) - 1);
    for (int i = std::max(range.first, 0); i <= last; ++i) {
        const DiffModel::SplitRow &row = rows[i];
        if ((left ? row.leftKind : row.rightKind) == DiffModel::CellKind::empty)
            continue;
        // A cell that is not filler but has no text still contributes an empty line.
        out << (left ? row.leftText : row.rightText).value_or(QString());
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace DiffCopyText

} // namespace corvane
