#pragma once

#include "Models/Keyboard/KeyAction.h"

namespace corvane {

class AppState;

// The one place a key action is carried out, whichever way it came: a chord, a menu item or the
// palette. Workspace and pane actions work on the shell workspaces in the terminal section and
// on the agent workspaces everywhere else. Main thread.
namespace KeyboardActionDispatcher {

void run(const KeyAction &action, AppState &appState);
// Whether the monitor takes the scope's chords now: never while a Git view shows.
bool scopeIsActive(KeyScope scope, const AppState &appState);

} // namespace KeyboardActionDispatcher

} // namespace corvane
