/*
 * Small helpers for the MCP views: a label in the system font at the current zoom, and the top of
 * an empty-page column holding a centred symbol. It also provides a frame that reports pointer
 * entry, exit and clicks through optional callbacks. Each event handler calls its callback only
 * when one is set, then passes the event on to QFrame.
 */
#include "Views/MCP/MCPViewParts.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "Views/Components/SymbolIcon.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane::MCPViewParts {

QLabel *text(const QString &value, double points, CVDesignTokens::Weight weight, const QColor &color,
             QWidget *parent, bool monospaced)
{
    auto *label = new QLabel(value, parent);
    label->setFont(CVDesignTokens::systemFont(points, weight, monospaced, CVDesignTokens::shared().zoom()));
    if (color.isValid())
        ThemeStyle::setTextColor(label, color);
    return label;
}

QVBoxLayout *emptyPage(QWidget *page, const QString &symbol, double symbolPoints, double spacing,
                       const QColor &tint)
{
    const CVDesignTokens &t = CVDesignTokens::shared();
    auto *column = new QVBoxLayout(page);
    column->setSpacing(t.px(spacing));
    column->addStretch(1);
    auto *glyph = new QLabel(page);
    glyph->setPixmap(SymbolIcon::icon(symbol, tint).pixmap(t.px(symbolPoints), t.px(symbolPoints)));
    glyph->setAlignment(Qt::AlignCenter);
    column->addWidget(glyph);
    return column;
}

void HoverRow::enterEvent(QEnterEvent *event)
{
    if (onHover)
        onHover(true);
    QFrame::enterEvent(event);
}

void HoverRow::leaveEvent(QEvent *event)
{
    if (onHover)
        onHover(false);
    QFrame::leaveEvent(event);
}

void HoverRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click counts only for a left-button release still inside the row, so pressing and dragging
    // out cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
    QFrame::mouseReleaseEvent(event);
}

} // namespace corvane::MCPViewParts
