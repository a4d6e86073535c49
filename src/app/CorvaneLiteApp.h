#pragma once

namespace corvane {

class AppState;
class UserDefaults;

// Start-up and termination work of the application entry besides the main window.
namespace CorvaneLiteApp {

// The three registered defaults: "NSInitialToolTipDelay" 100 (ms before a tool
// tip shows), "autoLearn" true and "analyticsEnabled" true. Registered values
// are never written to disk, and a value the user stored wins.
void registerDefaults(UserDefaults &defaults);

// The start-up sequence after the application state exists: the defaults are
// registered; then, outside the test harness only, the login shell's PATH
// capture starts in the background and the obsolete "buildPermissionMode"
// setting is removed.
void startUp(UserDefaults &defaults);

// The quit work, run once whichever way the application ends (window closed,
// menu, SIGTERM, SIGINT): the agent workspaces are saved, the agents'
// temporary files removed and the settings written out. Safe to run twice.
void terminate(AppState &appState);

} // namespace CorvaneLiteApp

} // namespace corvane
