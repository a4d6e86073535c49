#include "Views/Git/GraphAvatar.h"

#include <cmath>

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Git/GitColors.h"

namespace corvane::GraphAvatar {

namespace {

constexpr qreal kRing = 1.5;
// The ring's outer edge lies this far outside the circle.
constexpr qreal kMargin = kRing + 0.5;

QPixmap render(qreal diameter, const QString &letter, const QColor &color, qreal ratio)
{
    const qreal side = diameter + 2 * kMargin;
    QPixmap pixmap(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(kMargin, kMargin, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(circle);
    painter.setPen(QPen(GitColors::withOpacity(color, 0.35), kRing));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(-kRing / 2, -kRing / 2, kRing / 2, kRing / 2));
    painter.setPen(Qt::white);
    painter.setFont(CVDesignTokens::systemFont(diameter / 2, CVDesignTokens::Weight::bold));
    painter.drawText(circle, Qt::AlignCenter, letter);
    return pixmap;
}

} // namespace

void paint(QPainter &painter, const QPointF &centre, qreal diameter, const QString &email,
           const QColor &color)
{
    // Letters times lane colours: small enough to keep for good.
    static QHash<QString, QPixmap> cache;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString letter = email.isEmpty() ? QStringLiteral("?") : email.left(1).toUpper();
    const QString key = letter + QLatin1Char('|') + QString::number(color.rgba64(), 16) + QLatin1Char('|') +
                        QString::number(diameter) + QLatin1Char('|') + QString::number(ratio);
    auto found = cache.constFind(key);
    if (found == cache.constEnd())
        found = cache.insert(key, render(diameter, letter, color, ratio));
    const qreal half = diameter / 2 + kMargin;
    QPointF topLeft(centre.x() - half, centre.y() - half);
    // On whole device pixels, so that the copy needs no resampling.
    const QTransform &transform = painter.worldTransform();
    if (transform.type() <= QTransform::TxTranslate) {
        const QPointF device = transform.map(topLeft);
        topLeft = transform.inverted().map(
            QPointF(std::round(device.x() * ratio) / ratio, std::round(device.y() * ratio) / ratio));
    }
    painter.drawPixmap(topLeft, *found);
}

} // namespace corvane::GraphAvatar
