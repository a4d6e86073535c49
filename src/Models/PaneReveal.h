#pragma once

#include <optional>

namespace corvane {

// Where the agent pane row scrolls to bring one pane into view. Pure.
namespace PaneReveal {

// The new scroll origin, or none for a negative index or a length of 0 or less.
// A pane wider than the visible part is aligned by its far edge.
std::optional<double> origin(int index, double paneLength, double spacing, double padding, double visibleLength,
                             double contentLength, double currentOrigin);

// The length of one pane along a row of `count` panes (12 padding each end, 8 between).
double paneLength(double container, int count, double minimum);

} // namespace PaneReveal

} // namespace corvane
