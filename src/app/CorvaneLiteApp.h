#pragma once

namespace corvane {

class UserDefaults;

// Start-up work of the application entry besides the main window.
namespace CorvaneLiteApp {

// The three registered defaults: "NSInitialToolTipDelay" 100 (ms before a tool
// tip shows), "autoLearn" true and "analyticsEnabled" true. Registered values
// are never written to disk, and a value the user stored wins.
void registerDefaults(UserDefaults &defaults);

} // namespace CorvaneLiteApp

} // namespace corvane
