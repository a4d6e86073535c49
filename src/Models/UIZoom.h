#pragma once

#include <QFont>
#include <QString>

namespace corvane {

class UserDefaults;

// The rules of the interface zoom, shared by every writer of the factor.
namespace UIZoom {

inline constexpr double kMinimum = 0.8;
inline constexpr double kMaximum = 2.0;
inline constexpr double kStep = 0.1;
inline constexpr double kDefault = 1.0;
inline constexpr double kTerminalFontSize = 13;
inline const QString kDefaultsKey = QStringLiteral("uiZoomLevel");

// Rounded to one decimal (halves away from zero), then kept within the limits.
double clamp(double factor);
double stepUp(double factor);
double stepDown(double factor);

// The saved factor, clamped; kDefault when nothing (or no number) is stored.
double load(const UserDefaults &defaults);
void save(double factor, UserDefaults &defaults);

// The monospaced system font at kTerminalFontSize × factor points, regular weight.
QFont terminalFont(double factor);

} // namespace UIZoom

} // namespace corvane
