/*
 * Eased vertical scrolling of a QScrollArea, either to a child's top or to a content position.
 */
#include "Views/Components/ScrollToChild.h"

#include <algorithm>

#include <QLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

namespace corvane {

void animateScrollToTop(QScrollArea *area, QWidget *child)
{
    if (!area || !child || !area->widget())
        return;
    // A child just unfolded has its place only after the layout ran.
    if (QLayout *layout = area->widget()->layout())
        layout->activate();
    // The child's y in the area's content widget is the scroll value that puts it at the top.
    animateScrollTo(area, child->mapTo(area->widget(), QPoint(0, 0)).y());
}

QPropertyAnimation *animateScrollTo(QScrollArea *area, int top)
{
    if (!area)
        return nullptr;
    QScrollBar *bar = area->verticalScrollBar();
    auto *animation = new QPropertyAnimation(bar, "value", area);
    animation->setDuration(250);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Clamped to the bar's range: a top of 900 with a maximum of 600 ends at 600.
    animation->setEndValue(std::clamp(top, 0, bar->maximum()));
    // The animation deletes itself when it stops, so the returned pointer is valid only until
    // then.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace corvane
