/*
 * Turns one GraphRowLayout into the line strokes for that row, then paints them. slice decides the
 * strokes. Lanes coming in from above either run to the row's middle or bend into the commit node.
 * Lanes going out below either leave from the node, bend out of it, or pass straight on. path
 * turns each stroke into a QPainterPath with its corner rounded, and draw strokes each path in its
 * lane's colour.
 */
#include "Views/Git/CommitGraphPainter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Views/Git/GitPalette.h"

namespace corvane::CommitGraphPainter {

namespace {

qreal legLength(QPointF a, QPointF b)
{
    // Manhattan length. Legs are axis-aligned, so this equals the real length; for example, (8,0)
    // to (8,14) gives 14.
    return std::abs(b.x() - a.x()) + std::abs(b.y() - a.y());
}

GraphStroke line(int lane, QPointF from, QPointF to)
{
    return {lane, from, std::nullopt, to, 0};
}

GraphStroke elbow(int lane, QPointF from, QPointF corner, QPointF to)
{
    // Clamps the radius to the shorter leg so the arc never runs past either end. A 3 px leg gives
    // r = 3, and a zero-length leg gives 0, which path draws as a sharp corner.
    const qreal r = std::min({kCornerRadius, legLength(from, corner), legLength(corner, to)});
    return {lane, from, corner, to, r};
}

QPointF unit(QPointF from, QPointF to)
{
    const qreal length = legLength(from, to);
    // A zero-length leg gives (0,0) instead of dividing by zero.
    return length > 0 ? (to - from) / length : QPointF();
}

} // namespace

QList<GraphStroke> slice(const GraphRowLayout &row, qreal height)
{
    QList<GraphStroke> strokes;
    const qreal mid = height / 2;
    const QPointF node(laneX(row.col), mid);
    for (const int lane : row.aboveActive) {
        const qreal x = laneX(lane);
        if (row.childLinks.contains(lane))
            strokes.append(lane == row.col ? line(lane, {x, 0}, node) : elbow(lane, {x, 0}, {x, mid}, node));
        else
            strokes.append(line(lane, {x, 0}, {x, mid}));
    }
    for (const int lane : row.belowActive) {
        const qreal x = laneX(lane);
        if (lane == row.col) {
            strokes.append(line(lane, node, {x, height}));
        } else if (row.parentLinks.contains(lane)) {
            strokes.append(elbow(lane, node, {x, mid}, {x, height}));
            // The lane already ran through the row: it goes on below and the link joins it.
            if (row.aboveActive.contains(lane))
                strokes.append(line(lane, {x, mid}, {x, height}));
        } else {
            strokes.append(line(lane, {x, mid}, {x, height}));
        }
    }
    return strokes;
}

QPainterPath path(const GraphStroke &stroke)
{
    QPainterPath path(stroke.from);
    if (!stroke.corner) {
        path.lineTo(stroke.to);
        return path;
    }
    const QPointF corner = *stroke.corner;
    const qreal r = stroke.radius;
    if (r <= 0) {
        path.lineTo(corner);
        path.lineTo(stroke.to);
        return path;
    }
    const QPointF in = unit(stroke.from, corner);
    const QPointF out = unit(corner, stroke.to);
    // The arc starts r before the corner on the incoming leg and ends r after it on the outgoing
    // leg. For example, from (8,0) via (8,14) to (40,14) with r = 5, it runs from (8,9) to
    // (13,14).
    const QPointF arcStart = corner - in * r;
    const QPointF arcEnd = corner + out * r;
    path.lineTo(arcStart);
    // A quarter circle as one cubic: control points at 0.5523 r along the legs.
    constexpr qreal kappa = 0.5522847498;
    path.cubicTo(arcStart + in * r * kappa, arcEnd - out * r * kappa, arcEnd);
    path.lineTo(stroke.to);
    return path;
}

void draw(QPainter &painter, const GraphRowLayout &row, qreal height, bool isDark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const GraphStroke &stroke : slice(row, height)) {
        QColor color = GitPalette::laneColor(stroke.lane, isDark);
        color.setAlphaF(0.9f);
        // Flat caps end each line exactly at its endpoints, so the pieces of one lane in adjacent
        // rows meet at the row edge.
        painter.setPen(QPen(color, kLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(path(stroke));
    }
    painter.restore();
}

} // namespace corvane::CommitGraphPainter
