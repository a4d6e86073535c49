/*
 * Turns a frame's raw events into the row's signals. A left press emits clicked at press time, not
 * on release, and is accepted so it stops here; other buttons go on to QFrame. Entering and
 * leaving emit hoverChanged, and a context menu request emits its global position and is accepted
 * so it goes no further.
 */
#include "Views/Git/ListRow.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace corvane {

void ListRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT clicked();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void ListRow::enterEvent(QEnterEvent *event)
{
    Q_EMIT hoverChanged(true);
    QFrame::enterEvent(event);
}

void ListRow::leaveEvent(QEvent *event)
{
    Q_EMIT hoverChanged(false);
    QFrame::leaveEvent(event);
}

void ListRow::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT menuRequested(event->globalPos());
    event->accept();
}

} // namespace corvane
