#pragma once

#include <optional>

#include <QList>
#include <QPainterPath>
#include <QPointF>

#include "Services/GitGraphLayout.h"

class QPainter;

namespace corvane {

// One line of a row's slice of the lane graph: straight from `from` to `to`, or, with a corner,
// two axis-aligned legs joined by an arc of `radius`.
struct GraphStroke
{
    int lane = 0;
    QPointF from;
    std::optional<QPointF> corner;
    QPointF to;
    qreal radius = 0;

    bool operator==(const GraphStroke &) const = default;
};

// Draws one row of the commit graph from its GraphRowLayout alone: slices drawn independently
// join up because the lanes leaving one row are the lanes entering the next.
namespace CommitGraphPainter {

inline constexpr qreal kLaneWidth = 16;
inline constexpr qreal kCornerRadius = 5;
inline constexpr qreal kLineWidth = 1.6;

// Centre line of lane i.
constexpr qreal laneX(int lane)
{
    return kLaneWidth * lane + kLaneWidth * 0.5;
}

// The row's lines in drawing order, for a drawing area `height` high.
QList<GraphStroke> slice(const GraphRowLayout &row, qreal height);
// A stroke as a path: the corner rounded with the arc tangent to both legs.
QPainterPath path(const GraphStroke &stroke);
// Paints the slice, each line in its lane's colour at 90 %.
void draw(QPainter &painter, const GraphRowLayout &row, qreal height, bool isDark);

} // namespace CommitGraphPainter

} // namespace corvane
