/*
 * Pure helpers that map a pointer position to a diff line and decide which lines a drag or an open
 * composer highlights.
 */
#include "Models/PRReviewLines.h"

#include <algorithm>

namespace corvane::PRReviewLines {

std::optional<int> lineAt(const QHash<QString, QRect> &frames, int y, const QString &path, const QString &side)
{
    const QString prefix = path + u'|' + side + u'|';
    // Frames are scanned in hash order, so where two rows share an edge, a y on that edge returns
    // whichever frame is visited first.
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        // QRect's bottom() is one short of the edge; both edges count.
        if (y < it.value().top() || y > it.value().top() + it.value().height())
            continue;
        bool ok = false;
        const int line = QStringView(it.key()).mid(prefix.size()).toInt(&ok);
        // The rest of another file's key whose path merely begins with this one is not a number.
        if (ok)
            return line;
    }
    return std::nullopt;
}

bool isSelected(const std::optional<PRLineRef> &anchor, std::optional<int> dragOver,
                const std::optional<PRCommentTarget> &composing, const QString &path, std::optional<int> line,
                const QString &side)
{
    if (!line)
        return false;
    if (anchor && anchor->path == path && anchor->side == side && dragOver)
        return std::min(anchor->line, *dragOver) <= *line && *line <= std::max(anchor->line, *dragOver);
    if (composing && composing->path == path && composing->side == side)
        return composing->start <= *line && *line <= composing->end;
    return false;
}

PRCommentTarget targetFor(const PRLineRef &anchor, std::optional<int> releasedOver)
{
    const int n = releasedOver.value_or(anchor.line);
    return {anchor.path, std::min(n, anchor.line), std::max(n, anchor.line), anchor.side};
}

QString rangeHeader(const PRCommentTarget &target)
{
    if (target.start == target.end)
        return {};
    return QStringLiteral("Commenting on lines %1\u2013%2").arg(target.start).arg(target.end);
}

} // namespace corvane::PRReviewLines
