/*
 * A QGraphicsEffect that brightens its widget, and may also scale it up about its centre, while
 * the pointer is over it. Enter, Leave and Hide events on the target drive a hovered flag. That
 * flag starts a 0 → 1 progress animation, and each step of it updates the effect's bounding rect
 * and repaints. draw() turns the progress into an added white tint and a scale factor.
 */
#include "Views/Components/HoverBrighten.h"

#include <algorithm>

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace corvane {

HoverBrighten::HoverBrighten(double amount, double scale, QWidget *target)
    : QGraphicsEffect(target), m_amount(amount), m_scale(scale)
{
    m_animation.setDuration(kDurationMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        updateBoundingRect();
        update();
    });
    // WA_Hover makes sure the widget gets the hover events this effect listens for.
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

void HoverBrighten::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // The animation restarts from the current progress, so leaving halfway through the fade-in
    // fades out from that point with no jump.
    m_animation.stop();
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(hovered ? 1.0 : 0.0);
    m_animation.start();
}

bool HoverBrighten::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        setHovered(true);
        break;
    case QEvent::Leave:
    // A hidden widget gets no Leave event, so Hide also clears the hover state.
    case QEvent::Hide:
        setHovered(false);
        break;
    default:
        break;
    }
    return QGraphicsEffect::eventFilter(watched, event);
}

QRectF HoverBrighten::boundingRectFor(const QRectF &rect) const
{
    // For example, scale 1.03 at progress 0.5 gives s = 1.015, so a 100 × 40 area grows to 101.5 ×
    // 40.6 about its centre. Reporting this grown rect makes repaints cover the enlarged drawing.
    const double s = 1.0 + (m_scale - 1.0) * m_progress;
    if (s <= 1.0)
        return rect;
    const QSizeF grown = rect.size() * s;
    return QRectF(rect.center() - QPointF(grown.width(), grown.height()) / 2, grown);
}

void HoverBrighten::draw(QPainter *painter)
{
    // At rest the effect draws the source unchanged and skips the image work.
    if (m_progress <= 0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;

    // Brightness adds the amount to every colour component of what is drawn.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage lift(image.size(), QImage::Format_ARGB32_Premultiplied);
    lift.fill(Qt::transparent);
    {
        QPainter p(&lift);
        p.drawImage(0, 0, image);
        // SourceIn keeps the source's alpha and replaces its colour with translucent white, so
        // only the drawn pixels are lifted; transparent areas stay transparent.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(lift.rect(),
                   QColor::fromRgbF(1, 1, 1, float(std::clamp(m_amount * m_progress, 0.0, 1.0))));
    }
    {
        QPainter p(&image);
        // Plus adds the lift to each channel. With amount 0.08 at full progress, an opaque pixel
        // gains about 0.08 × 255 ≈ 20 per component, clamped at 255.
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.drawImage(0, 0, lift);
    }
    image.setDevicePixelRatio(source.devicePixelRatio());

    const double s = 1.0 + (m_scale - 1.0) * m_progress;
    const QRectF target(offset, QSizeF(image.size()) / image.devicePixelRatio());
    painter->save();
    painter->translate(target.center());
    painter->scale(s, s);
    painter->translate(-target.center());
    // Smooth filtering is used only when the image is actually scaled.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, s != 1.0);
    painter->drawImage(target.topLeft(), image);
    painter->restore();
}

HoverBrighten *hoverBrighten(QWidget *widget, double amount, double scale)
{
    auto *effect = new HoverBrighten(amount, scale, widget);
    widget->setGraphicsEffect(effect);
    return effect;
}

} // namespace corvane
