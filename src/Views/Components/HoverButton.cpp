/*
 * A button base that tracks whether the pointer is over it and repaints on entry and exit.
 */
#include "Views/Components/HoverButton.h"

namespace corvane {

void HoverButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace corvane
