#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

namespace corvane::GraphAvatar {

// Paints the author's avatar of a graph node centred on `centre`, `diameter` across: the
// author's picture from the avatar service (asked at twice the diameter in pixels) clipped to
// a circle with a ring in `color` at 60 %; until it has one, or with no avatar address set,
// the e-mail's first letter upper-cased ("?" for none) in white bold on `color`, with a ring
// in `color` at 35 %. Each look is drawn once into a pixmap for the painter's pixel ratio;
// later rows copy it. Views that paint it redraw on "avatarLoaded". Main thread.
void paint(QPainter &painter, const QPointF &centre, qreal diameter, const QString &email,
           const QColor &color);

} // namespace corvane::GraphAvatar
