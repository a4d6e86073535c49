/*
 * A translucent layer that covers its parent, holds one reparented panel in its centre, and
 * reports presses that land outside the panel. The constructor filters the parent's events, so
 * each parent resize calls follow(). follow() stretches the layer over the parent and re-centres
 * the panel at its current size.
 */
#include "Views/Keyboard/OverlayBackdrop.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvane {

OverlayBackdrop::OverlayBackdrop(QWidget *panel, double dim, std::function<void()> onClickOutside, QWidget *parent)
    : QWidget(parent), m_panel(panel), m_dim(dim), m_onClickOutside(std::move(onClickOutside))
{
    setObjectName(QStringLiteral("overlayBackdrop"));
    setAccessibleName(QStringLiteral("Backdrop"));
    panel->setParent(this);
    // parent must be non-null here. This filter is the only path by which parent resizes reach
    // follow().
    parent->installEventFilter(this);
    follow();
    // Raised after sizing, so the layer lies above the parent's other children.
    raise();
}

bool OverlayBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        follow();
    return QWidget::eventFilter(watched, event);
}

void OverlayBackdrop::follow()
{
    setGeometry(parentWidget()->rect());
    QRect frame(QPoint(), m_panel->size());
    frame.moveCenter(rect().center());
    m_panel->setGeometry(frame);
}

void OverlayBackdrop::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A press the panel does not handle propagates up to the backdrop. The contains check keeps
    // such presses from counting as outside clicks.
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_onClickOutside)
        m_onClickOutside();
}

void OverlayBackdrop::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // dim scales to an alpha value; for example, 0.4 gives 102 out of 255.
    painter.fillRect(rect(), QColor(0, 0, 0, int(m_dim * 255)));
}

} // namespace corvane
