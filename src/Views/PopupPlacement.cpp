/*
 * Computes global positions for popups just under an anchor control, clamping only the horizontal
 * coordinate into the anchor screen's available area. showBelow sizes the popup first so that the
 * clamp uses its real width.
 */
#include "Views/PopupPlacement.h"

#include <algorithm>

#include <QScreen>
#include <QWidget>

namespace corvane::PopupPlacement {

QPoint belowAnchor(QWidget *popup, QWidget *anchor)
{
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The std::max keeps the clamp range valid when the popup is wider than the area: the
        // popup is then pinned to the area's left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
    }
    return at;
}

QPoint centredBelowAnchor(QWidget *popup, QWidget *anchor)
{
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    QPoint at(below.x() - popup->width() / 2, below.y());
    if (const QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
    }
    return at;
}

void showBelow(QWidget *popup, QWidget *anchor)
{
    popup->adjustSize();
    popup->move(belowAnchor(popup, anchor));
    popup->show();
}

} // namespace corvane::PopupPlacement
