#pragma once

#include <QPoint>

class QWidget;

namespace corvane::PopupPlacement {

// Where a popup opens below its control: its left edge at the control's, kept on screen.
QPoint belowAnchor(QWidget *popup, QWidget *anchor);
// Below its control and centred on it (a popover's arrow on the control's bottom edge), kept
// on screen.
QPoint centredBelowAnchor(QWidget *popup, QWidget *anchor);
// Moves a popup frame below its control and shows it.
void showBelow(QWidget *popup, QWidget *anchor);

} // namespace corvane::PopupPlacement
