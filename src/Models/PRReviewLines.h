#pragma once

#include <optional>

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QRect>
#include <QString>

namespace corvane {

// One commentable line of a review diff: a file, a side ("LEFT" old numbers, "RIGHT" new ones)
// and the line number on that side.
struct PRLineRef
{
    QString path;
    int line = 0;
    QString side;
    bool operator==(const PRLineRef &) const = default;
};

// The line range an open comment composer is for; start <= end.
struct PRCommentTarget
{
    QString path;
    int start = 0;
    int end = 0;
    QString side;
    bool operator==(const PRCommentTarget &) const = default;
};

// The pure rules of line comments in a review diff.
namespace PRReviewLines {

// The line of the file and side whose row frame holds y (both edges included), by the frames'
// keys "<path>|<side>|<line>"; none over another file, the other side or a gap.
std::optional<int> lineAt(const QHash<QString, QRect> &frames, int y, const QString &path, const QString &side);

// Whether a line is highlighted: the running drag's range on its own file and side wins; else
// the open composer's range on its file and side.
bool isSelected(const std::optional<PRLineRef> &anchor, std::optional<int> dragOver,
                const std::optional<PRCommentTarget> &composing, const QString &path, std::optional<int> line,
                const QString &side);

// The composer a finished gesture opens: from the anchor row to the line under the pointer
// (the anchor's own line when none), whichever direction the drag went.
PRCommentTarget targetFor(const PRLineRef &anchor, std::optional<int> releasedOver);

// "Commenting on lines 15–20" for a range; empty for one line.
QString rangeHeader(const PRCommentTarget &target);

} // namespace PRReviewLines
} // namespace corvane
