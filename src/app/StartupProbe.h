#pragma once

class QWidget;

namespace corvane {

// For the start-up benchmark: with CORVANE_STARTUP_PROBE set, the process prints
// "first-expose <nanoseconds since the Unix epoch>" when the window is first
// exposed on screen, then quits. Does nothing otherwise.
namespace StartupProbe {

inline constexpr const char *kEnvironmentVariable = "CORVANE_STARTUP_PROBE";

// Call after the window was shown.
void installIfRequested(QWidget *window);

} // namespace StartupProbe

} // namespace corvane
