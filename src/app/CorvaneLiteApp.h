#pragma once

namespace corvane {

class AppState;
class KeybindingStore;
class UserDefaults;

// Start-up and termination work of the application entry besides the main window.
namespace CorvaneLiteApp {

// The three registered defaults: "NSInitialToolTipDelay" 100 (ms before a tool
// tip shows), "autoLearn" true and "analyticsEnabled" true. Registered values
// are never written to disk, and a value the user stored wins.
void registerDefaults(UserDefaults &defaults);

// The start-up sequence after the application state exists: the defaults are
// registered; then, outside the test harness only, the crash handler is installed, analytics
// configured, "app_launched" sent and the pending crash reports collected, the login shell's PATH
// capture starts in the background and the obsolete "buildPermissionMode"
// setting is removed.
void startUp(UserDefaults &defaults);

// Registers the settings window's panes and installs the window, which the menu and the
// sidebar then open.
void installSettings(AppState &appState, KeybindingStore &keybindings);

// The main window's first-show task: the old presence-notification setting is carried over
// into the per-state settings, and the reminder sound is installed into the user's sounds
// folder. (The desktop's notification service asks no permission.)
void launchTask();

// The application became active: the shown section's dwell span starts (or goes on), and
// the queued permission requests of visible agent panes are settled.
void applicationBecameActive(AppState &appState);

// The quit work, run once whichever way the application ends (window closed,
// menu, SIGTERM, SIGINT): the running dwell span is reported, the agent workspaces
// are saved, the agents' temporary files removed and the settings written out.
// Safe to run twice.
void terminate(AppState &appState);

} // namespace CorvaneLiteApp

} // namespace corvane
