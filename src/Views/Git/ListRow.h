#pragma once

#include <QFrame>

namespace corvane {

// A row of a Git screen's list: a left click, the pointer entering or leaving, and a request for
// its context menu, each as a signal. Buttons inside the row take their own clicks.
class ListRow : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;

Q_SIGNALS:
    void clicked();
    void hoverChanged(bool hovering);
    void menuRequested(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

} // namespace corvane
