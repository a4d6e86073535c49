#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

class QPainter;

namespace corvane::GraphAvatar {

// Paints the author's avatar of a graph node centred on `centre`, `diameter` across: the picture scaled to fill
// the circle with a ring in `color` at 60 %, or, without a picture, the e-mail's first letter
// upper-cased ("?" for none) in white bold on `color` with a ring at 35 %. Each look is drawn
// once into a pixmap for the painter's pixel ratio; later rows copy it.
void paint(QPainter &painter, const QPointF &centre, qreal diameter, const QString &email, const QColor &color,
           const QImage &picture = {});

} // namespace corvane::GraphAvatar
