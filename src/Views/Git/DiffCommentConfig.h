#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "Models/DiffModel.h"
#include "Views/Git/DiffCopySelection.h"

namespace corvane {

// The line a comment attaches to: a side ("LEFT" for old numbers, "RIGHT" for new ones) and a
// line number on that side.
struct DiffLineIdentity
{
    QString side;
    int line = 0;

    // Removed lines belong to the old side, context and added lines to the new one; hunk
    // headers have none.
    static std::optional<DiffLineIdentity> unified(const DiffModel::Line &line);
    // A split cell: only removed lines on the left, added and context lines on the right, so a
    // context line is commented from the right column only.
    static std::optional<DiffLineIdentity> split(const DiffModel::SplitRow &row, DiffCopySelection::Column column);
    // "<filename>|<side>|<line>": rows of different files on one page report under different keys.
    QString frameKey(const QString &filename) const;

    friend bool operator==(const DiffLineIdentity &, const DiffLineIdentity &) = default;
};

// The hooks through which a review screen puts comments on a diff. Widgets returned by gutter
// and content are taken over by the view, which creates them only for rows in or near view and
// deletes them again when those rows are far out of view.
struct DiffCommentConfig
{
    // Row frames are reported in this widget's coordinates.
    QPointer<QWidget> coordinateSpace;
    std::function<bool(const QString &side, int line)> canComment;
    std::function<bool(const QString &side, int line)> isSelected;
    std::function<void(const QString &side, int line, bool hovering)> onHover;
    // Shown in the comment gutter of a commentable line.
    std::function<QWidget *(const QString &side, int line)> gutter;
    // Shown under the row at the full column width; nullptr for none.
    std::function<QWidget *(const QString &side, int line)> content;
};

} // namespace corvane
