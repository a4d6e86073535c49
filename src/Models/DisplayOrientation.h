#pragma once

#include <QRectF>

namespace corvane {

// Whether the screen in use is taller than wide; picks the diff layout when the user has
// made no choice.
namespace DisplayOrientation {

// The screen of the focused window, else the primary screen; false when there is none.
bool isPortrait();
// A square is not portrait.
bool isPortrait(const QRectF &frame);

} // namespace DisplayOrientation
} // namespace corvane
