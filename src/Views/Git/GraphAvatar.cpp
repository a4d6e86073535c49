#include "Views/Git/GraphAvatar.h"

#include <algorithm>
#include <cmath>

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "Services/AvatarService.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Git/GitColors.h"

namespace corvane::GraphAvatar {

namespace {

constexpr qreal kRing = 1.5;
// The ring's outer edge lies this far outside the circle.
constexpr qreal kMargin = kRing + 0.5;

// A transparent square for an avatar `diameter` across with its ring.
QPixmap blank(qreal diameter, qreal ratio)
{
    const qreal side = diameter + 2 * kMargin;
    QPixmap pixmap(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap render(qreal diameter, const QString &letter, const QColor &color, qreal ratio)
{
    QPixmap pixmap = blank(diameter, ratio);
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
    painter.setFont(CVDesignTokens::zoomedFont(diameter / 2, CVDesignTokens::Weight::bold));
    painter.drawText(circle, Qt::AlignCenter, letter);
    return pixmap;
}

// The author's picture filling the circle (cropped to a centred square), with a ring in
// `color` at 60 %.
QPixmap renderPicture(qreal diameter, const QImage &picture, const QColor &color, qreal ratio)
{
    QPixmap pixmap = blank(diameter, ratio);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF circle(kMargin, kMargin, diameter, diameter);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    const int edge = std::min(picture.width(), picture.height());
    const QRect square((picture.width() - edge) / 2, (picture.height() - edge) / 2, edge, edge);
    painter.drawImage(circle, picture, square);
    painter.setClipping(false);
    painter.setPen(QPen(GitColors::withOpacity(color, 0.60), kRing));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(-kRing / 2, -kRing / 2, kRing / 2, kRing / 2));
    return pixmap;
}

} // namespace

void paint(QPainter &painter, const QPointF &centre, qreal diameter, const QString &email,
           const QColor &color)
{
    // Letters (or authors with a picture) times lane colours: small enough to keep for good,
    // as the avatar service keeps a picture for good once it has one.
    static QHash<QString, QPixmap> cache;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString look = QLatin1Char('|') + QString::number(color.rgba64(), 16) + QLatin1Char('|') +
                         QString::number(diameter) + QLatin1Char('|') + QString::number(ratio);
    // Asked at twice the diameter in pixels; until the picture is in, the initial stands in.
    const QImage picture =
        email.isEmpty() ? QImage() : AvatarService::shared().avatar(email, int(std::lround(diameter * 2)));
    const QString letter = email.isEmpty() ? QStringLiteral("?") : email.left(1).toUpper();
    const QString key = picture.isNull() ? QString(letter + look)
                                         : QString(QLatin1Char('@') + AvatarService::normalized(email) + look);
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        found = cache.insert(key, picture.isNull() ? render(diameter, letter, color, ratio)
                                                   : renderPicture(diameter, picture, color, ratio));
    }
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
