/*
 * Maps a diff row to the side and line number that a review comment attaches to, for both unified
 * lines and split cells, and builds the string key under which that row's frame is reported. Both
 * factories go through the local identity helper, so a row that has no number on its chosen side
 * yields no identity at all.
 */
#include "Views/Git/DiffCommentConfig.h"

namespace corvane {

namespace {

const QString kLeft = QStringLiteral("LEFT");
const QString kRight = QStringLiteral("RIGHT");

// A missing line number gives no identity, so a row without a number on its side never becomes a
// comment anchor.
std::optional<DiffLineIdentity> identity(const QString &side, std::optional<int> line)
{
    if (!line)
        return std::nullopt;
    return DiffLineIdentity{side, *line};
}

} // namespace

std::optional<DiffLineIdentity> DiffLineIdentity::unified(const DiffModel::Line &line)
{
    switch (line.kind) {
    case DiffModel::LineKind::removed:
        return identity(kLeft, line.oldLineNumber);
    case DiffModel::LineKind::context:
    case DiffModel::LineKind::added:
        return identity(kRight, line.newLineNumber);
    case DiffModel::LineKind::hunkHeader:
        break;
    }
    return std::nullopt;
}

std::optional<DiffLineIdentity> DiffLineIdentity::split(const DiffModel::SplitRow &row,
                                                        DiffCopySelection::Column column)
{
    using CellKind = DiffModel::CellKind;
    // A context cell in the left column yields nothing: a context row numbered 12 old and 14 new
    // is keyed only as RIGHT 14, from the right column.
    if (column == DiffCopySelection::Column::left)
        return row.leftKind == CellKind::removed ? identity(kLeft, row.leftNumber) : std::nullopt;
    if (column == DiffCopySelection::Column::right &&
        (row.rightKind == CellKind::added || row.rightKind == CellKind::context))
        return identity(kRight, row.rightNumber);
    return std::nullopt;
}

QString DiffLineIdentity::frameKey(const QString &filename) const
{
    return filename + QLatin1Char('|') + side + QLatin1Char('|') + QString::number(line);
}

} // namespace corvane
