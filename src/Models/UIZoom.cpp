/*
 * Keeps the interface zoom factor on a one-decimal grid between kMinimum and kMaximum. Stepping up
 * or down goes through clamp, stored values are clamped again on load, and the terminal font size
 * scales with the factor.
 */
#include "Models/UIZoom.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>

#include "Platform/FixedPitchFont.h"
#include "Platform/UserDefaults.h"

namespace corvane::UIZoom {

double clamp(double factor)
{
    if (std::isnan(factor))
        return kDefault;
    // Example: 1.04 becomes 10.4, which rounds to 10, giving 1.0; stepUp from 2.0 gives 2.1, which
    // the next line brings back to 2.0.
    const double rounded = std::round(factor * 10) / 10;
    return std::min(std::max(rounded, kMinimum), kMaximum);
}

double stepUp(double factor)
{
    return clamp(factor + kStep);
}

double stepDown(double factor)
{
    return clamp(factor - kStep);
}

double load(const UserDefaults &defaults)
{
    const std::optional<double> stored = defaults.number(kDefaultsKey);
    return stored ? clamp(*stored) : kDefault;
}

void save(double factor, UserDefaults &defaults)
{
    defaults.setValue(kDefaultsKey, factor);
}

QFont terminalFont(double factor)
{
    QFont font = FixedPitchFont::font();
    font.setPointSizeF(kTerminalFontSize * factor);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace corvane::UIZoom
