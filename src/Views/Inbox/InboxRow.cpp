/*
 * Draws inbox rows and their mark-read dot. The row constructor lays out an icon, a title, a
 * detail line and an optional time. It adds a MarkReadDot only for unread content and forwards the
 * dot's click as markReadRequested. The row paints its own rounded background, tracks hover to
 * tint it, and turns a left-button press and release inside its bounds into activated. The dot is
 * a button that accepts its own presses, so a click on it does not reach the row's press handlers.
 */
#include "Views/Inbox/InboxRow.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/SymbolIcon.h"

namespace corvane {

namespace {

// Shared by the fill and the border, so both follow the same outline.
constexpr qreal kCornerRadius = 6;

// Sets the colour through the label's WindowText palette role rather than a style sheet.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Titles come from the hosted service: shown as text, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

} // namespace

MarkReadDot::MarkReadDot(const QColor &color, QWidget *parent) : QAbstractButton(parent), m_color(color)
{
    setObjectName(QStringLiteral("inboxMarkReadDot"));
    setAccessibleName(QStringLiteral("Mark as read"));
    setToolTip(QStringLiteral("Mark as read"));
    setFixedSize(16, 16);
    setCursor(Qt::PointingHandCursor);
}

void MarkReadDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (m_hovering) {
        // On hover, a 13×13 check mark is centred on the widget. With the 16×16 size, the centre
        // is (8, 8), so the box starts at (2, 2).
        SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), m_color)
            .paint(&painter, QRect(QPoint(int(centre.x()) - 6, int(centre.y()) - 6), QSize(13, 13)));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // At rest, a 7 px filled circle is drawn with no outline.
    painter.drawEllipse(centre, 3.5, 3.5);
}

void MarkReadDot::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    // Repaints so the paint event switches between the dot and the check mark.
    update();
    QAbstractButton::enterEvent(event);
}

void MarkReadDot::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

InboxRow::InboxRow(const Content &content, const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_title(content.title)
{
    setObjectName(QStringLiteral("inboxRow"));
    setAccessibleName(content.title);
    setAccessibleDescription(content.detail);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);

    const QColor accent = theme.accentColor.color();
    const QColor text = theme.editorText.color();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);

    auto *icon = new QLabel(this);
    icon->setFixedWidth(16);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The symbol is tinted with the accent colour and drawn at 11×11 in a 16-px-wide column,
    // aligned to the top.
    icon->setPixmap(SymbolIcon::icon(content.icon, accent).pixmap(11, 11));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel *title = plainLabel(content.title, CVDesignTokens::systemFont(12, CVDesignTokens::Weight::regular), text, this);
    title->setObjectName(QStringLiteral("inboxRowTitle"));
    title->setWordWrap(true);
    // At most two lines.
    title->setMaximumHeight(2 * title->fontMetrics().lineSpacing());
    column->addWidget(title);
    auto *detail = new QHBoxLayout;
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(6);
    detail->addWidget(plainLabel(content.detail, CVFont::tiny(),
                                 CVDesignTokens::textColor(CVDesignTokens::TextStyle::secondary, theme.isDark), this));
    if (content.time)
        detail->addWidget(plainLabel(QStringLiteral("\u00b7 ") + *content.time, CVFont::tiny(),
                                     CVDesignTokens::textColor(CVDesignTokens::TextStyle::tertiary, theme.isDark),
                                     this));
    detail->addStretch(1);
    column->addLayout(detail);
    row->addLayout(column, 1);

    // Read rows get no dot, and `m_dot` stays null for them.
    if (content.unread) {
        m_dot = new MarkReadDot(accent, this);
        auto *dotColumn = new QVBoxLayout;
        dotColumn->setContentsMargins(0, 2, 0, 0);
        dotColumn->addWidget(m_dot);
        dotColumn->addStretch(1);
        row->addLayout(dotColumn);
        // The signal-to-signal connection passes the dot's click straight out as the row's
        // request.
        connect(m_dot, &MarkReadDot::clicked, this, &InboxRow::markReadRequested);
    }
}

void InboxRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The quarter-pixel inset keeps the 0.5 px border inside the widget: half of the pen's 0.5
    // width falls outside the path.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath shape;
    shape.addRoundedRect(box, kCornerRadius, kCornerRadius);
    // The hover tint is filled first and the surface colour is laid over it, so the tint shows
    // only as far as that surface colour is translucent.
    if (m_hovered)
        painter.fillPath(shape, CVDesignTokens::withOpacity(m_theme.editorText.color(), m_theme.isDark ? 0.08 : 0.06));
    painter.fillPath(shape, m_theme.surfaceSecondary());
    painter.setPen(QPen(m_theme.borderSubtle(), 0.5));
    painter.drawPath(shape);
}

void InboxRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void InboxRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void InboxRow::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a click. Accepting the press keeps it from propagating to the parent.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void InboxRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press on this row and a left release inside it, so dragging off the row
    // before releasing cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT activated();
}

} // namespace corvane
