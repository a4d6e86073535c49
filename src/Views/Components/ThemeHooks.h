#pragma once

#include <functional>

class QWidget;

namespace corvane {

struct AppTheme;

// Theme-dependent styling that can be applied again in place. A view binds each piece of its
// styling that reads the theme (a palette, a style sheet, an icon's tint, a painted widget's
// copy of the theme); a theme change then re-applies those pieces to the living widgets instead
// of building the screen anew, so scroll positions, selections and typed text stay.
namespace ThemeHooks {

// Applies `apply` with `theme` now, and again on every restyle of a tree holding `widget`.
// The binding lives as long as the widget.
void bind(QWidget *widget, const AppTheme &theme, std::function<void(const AppTheme &)> apply);

// Re-applies every binding in the tree under `root` (root included), in the order they were
// made, then repaints the tree.
void restyle(QWidget *root, const AppTheme &theme);

} // namespace ThemeHooks

} // namespace corvane
