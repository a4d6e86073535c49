#pragma once

class QPropertyAnimation;
class QScrollArea;
class QWidget;

namespace corvane {

// Scrolls the area, eased over a quarter second, until the child's top is at the top of its
// view (or as far as the area goes).
void animateScrollToTop(QScrollArea *area, QWidget *child);
// The same to a position of the area's content (for lists whose rows are not all built).
QPropertyAnimation *animateScrollTo(QScrollArea *area, int top);

} // namespace corvane
