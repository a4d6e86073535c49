/*
 * Paints a flat tool button and a filled panel directly with QPainter, both through a shared
 * helper that fills a rectangle with rounded corners (all four, or only the top two). FlatButton
 * paints in a fixed order: the fill, a translucent press shade, an inner border, then the icon and
 * the elided text. It also computes its own size hints from the icon, the text and the Look's
 * padding. setLook and setFill repaint only when a value actually changes, and FlatButton
 * recomputes its geometry only when the padding changes.
 */
#include "Views/Components/FlatButton.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace corvane {

namespace {

constexpr int kIconTextSpacing = 4;

} // namespace

// If the fill is invalid, fully transparent or the rectangle empty, it draws nothing; a radius of
// zero or less becomes a plain fillRect.
void paintRoundedFill(QPainter &painter, const QRectF &rect, const QColor &fill, qreal radius,
                      bool topCornersOnly)
{
    if (!fill.isValid() || fill.alpha() == 0 || rect.isEmpty())
        return;
    // The radius is capped at half the shorter side: a 100 × 30 rectangle with radius 20 is drawn
    // with radius 15, a pill shape.
    radius = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (radius <= 0) {
        painter.fillRect(rect, fill);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    if (topCornersOnly) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        // The rounded rectangle is merged with a plain rectangle that starts one radius down.
        // Winding fill and simplified() turn the two into a single outline, so where they overlap
        // no seam or doubled alpha appears.
        path.addRect(rect.adjusted(0, radius, 0, 0)); // squares the bottom corners
        path.setFillRule(Qt::WindingFill);
        painter.drawPath(path.simplified());
    } else {
        painter.drawRoundedRect(rect, radius, radius);
    }
    painter.restore();
}

FlatButton::FlatButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
}

void FlatButton::setLook(const Look &look)
{
    if (look == m_look)
        return;
    // Only the padding changes the size hints, so only then is the layout asked to recompute them.
    const bool resized = look.padding != m_look.padding;
    m_look = look;
    if (resized)
        updateGeometry();
    update();
}

bool FlatButton::showsIcon() const
{
    return !icon().isNull() && toolButtonStyle() != Qt::ToolButtonTextOnly;
}

bool FlatButton::showsText() const
{
    return !text().isEmpty() && toolButtonStyle() != Qt::ToolButtonIconOnly;
}

QSize FlatButton::sizeHint() const
{
    // Without an icon nothing is added for it (an empty QSize is -1 wide: text-only buttons came
    // out a pixel short and elided their last letters).
    const QSize icon = showsIcon() ? iconSize() : QSize(0, 0);
    int width = icon.width();
    int height = icon.height();
    if (showsText()) {
        const QFontMetrics metrics = fontMetrics();
        width += (showsIcon() ? kIconTextSpacing : 0) + metrics.horizontalAdvance(text());
        height = std::max(height, metrics.height());
    }
    // Example: a 16 × 16 icon, text 40 px wide and 14 px high, and padding of 6 on every side give
    // 16 + 4 + 40 + 12 = 72 by max(16, 14) + 12 = 28. The 1 × 1 floor keeps an empty button from
    // reporting a zero size.
    return QSize(width + m_look.padding.left() + m_look.padding.right(),
                 height + m_look.padding.top() + m_look.padding.bottom())
        .expandedTo(QSize(1, 1));
}

QSize FlatButton::minimumSizeHint() const
{
    // Text gives way (elided) before the icon does.
    const QSize icon = showsIcon() ? iconSize() : QSize(0, fontMetrics().height());
    // The width counts only the icon and the padding, so a layout can shrink the text to nothing.
    // The height still leaves room for a line of text when the button shows any.
    return QSize(icon.width() + m_look.padding.left() + m_look.padding.right(),
                 std::max(icon.height(), showsText() ? fontMetrics().height() : 0) + m_look.padding.top() +
                     m_look.padding.bottom());
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds = QRectF(rect());
    const QColor ink = m_look.text.isValid() ? m_look.text : palette().color(QPalette::ButtonText);
    paintRoundedFill(painter, bounds, m_look.fill, m_look.radius, m_look.topCornersOnly);
    if (isDown() || isChecked()) {
        // A press shades the button with a touch of its text colour.
        QColor press = ink;
        press.setAlphaF(0.12f);
        // The shade has a radius of at least 4, so a square button still shows a softly rounded
        // press.
        paintRoundedFill(painter, bounds, press, std::max(m_look.radius, 4), m_look.topCornersOnly);
    }
    if (m_look.border.isValid() && m_look.border.alpha() > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_look.border, m_look.borderWidth));
        painter.setBrush(Qt::NoBrush);
        // Half the pen width is inset so that the stroke lies wholly inside the widget rather than
        // being clipped at its edge.
        const qreal inset = m_look.borderWidth / 2.0;
        const QRectF line = bounds.adjusted(inset, inset, -inset, -inset);
        const qreal radius = std::min({qreal(m_look.radius), line.width() / 2, line.height() / 2});
        painter.drawRoundedRect(line, radius, radius);
        painter.restore();
    }
    // The reduced opacity is set after the fills and border, so a disabled button dims only its
    // icon and text.
    if (!isEnabled())
        painter.setOpacity(0.4);

    const QRect inner = rect().marginsRemoved(m_look.padding);
    const bool icon = showsIcon();
    const bool label = showsText();
    const QSize size = icon ? iconSize() : QSize();
    // Right to left puts the icon after the text (a count before its chevron).
    const bool iconLast = icon && label && layoutDirection() == Qt::RightToLeft;
    QRect textRect = inner;
    if (icon) {
        int left = inner.left();
        // An icon alone is centred horizontally; beside text it sits at the left, or at the right
        // in right-to-left layouts, and the text gets what remains.
        if (!label)
            left += (inner.width() - size.width()) / 2;
        else if (iconLast)
            left = inner.right() + 1 - size.width();
        const QPixmap pixmap =
            this->icon().pixmap(size, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        painter.drawPixmap(QRect(QPoint(left, inner.top() + (inner.height() - size.height()) / 2), size),
                           pixmap);
        if (iconLast)
            textRect.setRight(left - kIconTextSpacing - 1);
        else
            textRect.setLeft(left + size.width() + kIconTextSpacing);
    }
    // The text rectangle can shrink to nothing beside a large icon; then no text is drawn.
    // Otherwise the text is laid out left to right and elided at the right end.
    if (label && textRect.width() > 0) {
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextForceLeftToRight,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }
}

void FilledPanel::setFill(const QColor &fill, int radius, const QColor &border, int borderWidth)
{
    // Unchanged values return early and skip the repaint.
    if (fill == m_fill && radius == m_radius && border == m_border && borderWidth == m_borderWidth)
        return;
    m_fill = fill;
    m_radius = radius;
    m_border = border;
    m_borderWidth = borderWidth;
    update();
}

void FilledPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintRoundedFill(painter, QRectF(rect()), m_fill, m_radius);
    if (m_border.isValid() && m_border.alpha() > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_border, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        // Stroked inside the edge.
        const qreal inset = m_borderWidth / 2.0;
        const QRectF line = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        const qreal radius = std::min({qreal(m_radius), line.width() / 2, line.height() / 2});
        painter.drawRoundedRect(line, radius, radius);
    }
}

} // namespace corvane
