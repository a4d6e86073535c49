#pragma once

#include <functional>

class QWidget;

namespace corvane {

// Where File › Save (Ctrl+S) goes: the active window, when that window registered a save of
// its own (the file-editor window, the main window while its files section shows). Elsewhere there is nothing to save: the menu item is
// disabled and the chord goes on to the focused widget.
namespace SaveTarget {

// The window saves through `save` (while `available` says so, when given); the registration
// ends with the window.
void install(QWidget *window, std::function<void()> save, std::function<bool()> available = {});
// The save of the active window, or none.
std::function<void()> active();
// Saves the active window's file; false when there is none to save.
bool saveActive();

} // namespace SaveTarget

} // namespace corvane
