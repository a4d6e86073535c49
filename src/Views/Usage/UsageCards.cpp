/*
 * Provides the dashboard's building blocks: an outline-only rounded card whose vertical layout
 * callers fill, factories for plain-text labels, card headings, stat cards and a refresh button,
 * and ShapeButton, a hand-painted button. Every size is given in points and passed through pt(),
 * so each one grows with the shared zoom. The factories create widgets without a parent, and the
 * layout they are added to takes them over. ShapeButton draws either a text label or a symbol,
 * with the label winning when one is set.
 */
#include "Views/Usage/UsageCards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {
// Converts points to pixels with the shared zoom; at zoom 1.5, pt(20) is 30.
double pt(double points)
{
    return points * CVDesignTokens::shared().zoom();
}
// Only Medium, DemiBold and Bold have token matches, so Normal, Light or any other QFont weight
// falls back to regular.
CVDesignTokens::Weight weightOf(int weight)
{
    switch (weight) {
    case QFont::Medium:
        return CVDesignTokens::Weight::medium;
    case QFont::DemiBold:
        return CVDesignTokens::Weight::semibold;
    case QFont::Bold:
        return CVDesignTokens::Weight::bold;
    default:
        return CVDesignTokens::Weight::regular;
    }
}
} // namespace

DashboardCard::DashboardCard(const QColor &border, QWidget *parent) : QFrame(parent), m_border(border)
{
    m_content = new QVBoxLayout(this);
    // Twenty points on every side, truncated to whole pixels after zoom.
    const int pad = int(pt(20));
    m_content->setContentsMargins(pad, pad, pad, pad);
    m_content->setSpacing(0);
}

// Draws only the outline, so the parent's background shows through the card.
void DashboardCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = pt(0.5);
    QPainterPath path;
    // A stroke is centred on its path, so insetting by half the line width keeps the whole stroke
    // inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), pt(12), pt(12));
    painter.strokePath(path, QPen(m_border, line));
}

namespace UsageCards {

QLabel *text(const QString &value, double points, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    // The shared zoom is passed so the font scales like every other size. The colour goes through
    // WindowText, the palette role QLabel draws its text with.
    label->setFont(CVDesignTokens::systemFont(points, weightOf(weight), false, CVDesignTokens::shared().zoom()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QWidget *heading(const QString &title, const QString &subtitle, bool dark)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(pt(4)));
    column->addWidget(text(title, 15, QFont::DemiBold, CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, dark)));
    column->addWidget(text(subtitle, 11, QFont::Normal, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark)));
    return box;
}

DashboardCard *overviewStatCard(const QString &label, const QString &value, const QString &subtitle,
                                const QColor &subtitleColor, const QString &icon, const QColor &accent,
                                const QColor &border, bool dark)
{
    auto *card = new DashboardCard(border);
    // The object name joins a fixed prefix with the caller's label, e.g. "statCard.TOKENS", so
    // each card can be found by name.
    card->setObjectName(QStringLiteral("statCard.") + label);
    card->setAccessibleName(label);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    QLabel *name = text(label.toUpper(), 10, QFont::DemiBold, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark));
    QFont font = name->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, pt(1));
    name->setFont(font);
    name->setObjectName(QStringLiteral("statLabel"));
    top->addWidget(name);
    top->addStretch(1);
    auto *symbol = new QLabel;
    QColor iconColor = accent;
    // The icon keeps 60% of the accent's own opacity: an opaque accent yields alpha 0.6, and an
    // accent already at 0.5 yields 0.3.
    iconColor.setAlphaF(accent.alphaF() * 0.6f);
    const int size = int(pt(12));
    symbol->setPixmap(SymbolIcon::icon(icon, iconColor).pixmap(size, size));
    top->addWidget(symbol);
    card->content()->addLayout(top);
    card->content()->addSpacing(int(pt(14)));
    QLabel *valueLabel = text(value, 32, QFont::Bold, CVDesignTokens::textColor(CVDesignTokens::TextStyle::primary, dark));
    valueLabel->setObjectName(QStringLiteral("statValue"));
    card->content()->addWidget(valueLabel);
    card->content()->addSpacing(int(pt(6)));
    QLabel *subtitleLabel = text(subtitle, 11, QFont::Normal, subtitleColor);
    subtitleLabel->setObjectName(QStringLiteral("statSubtitle"));
    card->content()->addWidget(subtitleLabel);
    return card;
}

QAbstractButton *refreshButton(const QString &objectName, const QString &accessibleName, double symbolSize,
                               double padding, double radius, const QColor &border, bool dark)
{
    // No label is set, so the button paints the symbol. The fill is transparent, so only the
    // outline and the icon show, and equal padding on both axes makes the button square.
    auto *button = new ShapeButton;
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setLook(Qt::transparent, border, CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, dark),
                    radius, padding, padding);
    button->setSymbol(QStringLiteral("arrow.clockwise"), symbolSize);
    return button;
}

} // namespace UsageCards

ShapeButton::ShapeButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not move keyboard focus onto the button.
    setFocusPolicy(Qt::TabFocus);
}

void ShapeButton::setLook(const QColor &fill, const QColor &outline, const QColor &foreground, double radius,
                          double padX, double padY)
{
    m_fill = fill;
    m_outline = outline;
    m_foreground = foreground;
    m_radius = radius;
    m_padX = padX;
    m_padY = padY;
    // Padding feeds sizeHint, so the layout is told the size may have changed.
    updateGeometry();
    update();
}

void ShapeButton::setSymbol(const QString &symbol, double size)
{
    m_symbol = symbol;
    m_symbolSize = size;
    updateGeometry();
}

void ShapeButton::setLabel(const QString &label, const QFont &font)
{
    m_label = label;
    m_font = font;
    // setText keeps QAbstractButton's own text in step with the painted label.
    setText(label);
    updateGeometry();
    update();
}

QSize ShapeButton::sizeHint() const
{
    // Example: with no label, symbol size 12 and padding 6 at zoom 1 give 12 + 2·6 = 24 on both
    // sides. With a label, the inner size is the text's advance and line height in m_font, which
    // is not zoom-scaled here, while the padding still is.
    QSizeF inner;
    if (!m_label.isEmpty()) {
        const QFontMetricsF metrics(m_font);
        inner = {metrics.horizontalAdvance(m_label), metrics.height()};
    } else {
        inner = {pt(m_symbolSize), pt(m_symbolSize)};
    }
    return QSizeF(inner.width() + 2 * pt(m_padX), inner.height() + 2 * pt(m_padY)).toSize();
}

void ShapeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), pt(m_radius), pt(m_radius));
    // A colour with zero alpha skips its pass entirely.
    if (m_fill.alpha() > 0)
        painter.fillPath(path, m_fill);
    if (m_outline.alpha() > 0) {
        const double line = pt(0.5);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), pt(m_radius), pt(m_radius));
        painter.strokePath(inner, QPen(m_outline, line));
    }
    // A 1-pixel ring in the palette's highlight colour marks keyboard focus, drawn on the outer
    // path.
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        painter.strokePath(path, QPen(ring, 1));
    }
    // A non-empty label wins, and the symbol is not drawn at all.
    if (!m_label.isEmpty()) {
        painter.setFont(m_font);
        painter.setPen(m_foreground);
        painter.drawText(rect(), Qt::AlignCenter, m_label);
        return;
    }
    const int size = int(pt(m_symbolSize));
    const QPixmap pixmap = SymbolIcon::icon(m_symbol, m_foreground).pixmap(size, size);
    // Centres the icon, keeping any half-pixel offset as a fraction.
    painter.drawPixmap(QPointF((width() - size) / 2.0, (height() - size) / 2.0), pixmap);
}

} // namespace corvane
