/*
 * Pure scroll arithmetic for a row of equal panes.
 */
#include "Models/PaneReveal.h"

#include <algorithm>

namespace corvane::PaneReveal {

std::optional<double> origin(int index, double paneLength, double spacing, double padding, double visibleLength,
                             double contentLength, double currentOrigin)
{
    if (index < 0 || visibleLength <= 0 || paneLength <= 0)
        return std::nullopt;
    // Index 2 with panes of 300, spacing 8 and padding 12 starts at 628 and ends at 928; seen
    // through 800 from origin 0, the row scrolls to 928 - 800 + 12 = 140, then is clamped to the
    // content.
    const double start = index * (paneLength + spacing) + padding;
    const double end = start + paneLength;
    double target = currentOrigin;
    if (currentOrigin + visibleLength < end)
        target = end - visibleLength + padding;
    else if (start < currentOrigin)
        target = start - padding;
    return std::min(std::max(target, 0.0), std::max(contentLength - visibleLength, 0.0));
}

double paneLength(double container, int count, double minimum)
{
    // A container of 1000 with 3 panes gives (1000 - 24 - 16) / 3 = 320; a count of 0 divides by
    // 1.
    return std::max((container - 24 - 8 * std::max(count - 1, 0)) / std::max(count, 1), minimum);
}

} // namespace corvane::PaneReveal
