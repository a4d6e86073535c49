#pragma once

#include <functional>

class QWidget;

namespace corvane {

// A zoom step applied to living widgets instead of building the screen anew, so scroll
// positions, selections, typed text and open rows stay. The walk rescales every font a widget
// set for itself and every fixed height from a base kept on the widget (a step back restores
// the sizes exactly); views that paint their own text bind a hook that re-makes their fonts and
// metrics. Item views lay their rows out again afterwards.
namespace ZoomHooks {

// Runs `apply` with the new zoom on every rezoom of a tree holding `widget`, after the walk.
// The binding lives as long as the widget.
void bind(QWidget *widget, std::function<void(double zoom)> apply);

// Takes the tree under `root` (root included), made at zoom `from`, to zoom `to`.
void rezoom(QWidget *root, double from, double to);

// A length in logical pixels at zoom 1, at `zoom`.
int scaled(int length, double zoom);

} // namespace ZoomHooks

} // namespace corvane
