#pragma once

#include <functional>

#include <QColor>
#include <QString>

#include "Models/AppTheme.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace corvane {

// Pieces the stash and tag screens share: the header bar, the count capsule, plain buttons and
// the centred empty states.
namespace GitScreenParts {

// A colour that follows the theme.
using ThemeColorOf = std::function<QColor(const AppTheme &)>;

void setTextColor(QWidget *widget, const QColor &color);
// The text colour of `color` for the theme, set again on each theme change.
void themeTextColor(QWidget *widget, const AppTheme &theme, ThemeColorOf color);
QColor secondaryText(const AppTheme &theme);
QColor tertiaryText(const AppTheme &theme);
QColor accent(const AppTheme &theme);
// A bar (shared bar fill) whose row has the given padding; the row is returned in `row`.
QWidget *headerBar(const QString &id, int horizontal, int vertical, int spacing, QHBoxLayout **row,
                   QWidget *parent = nullptr);
// An icon label drawn from the symbol table.
QLabel *symbolLabel(const QString &symbol, const QColor &color, int size, QWidget *parent = nullptr);
// The same, tinted again on each theme change.
QLabel *themedSymbolLabel(const QString &symbol, const AppTheme &theme, ThemeColorOf color, int size,
                          QWidget *parent = nullptr);
// Small secondary text on a capsule of the theme's badge fill; it follows theme changes.
QLabel *countBadge(const QString &id, const AppTheme &theme, QWidget *parent = nullptr);
// A borderless button with an optional symbol before its text; background may be transparent.
QToolButton *plainButton(const QString &id, const QString &text, const QString &symbol, const QColor &color,
                         const QColor &background = Qt::transparent, QWidget *parent = nullptr);
// Gives a plain button its symbol (when not empty) and colours again, as on a theme change.
void styleButton(QToolButton *button, const QString &symbol, const QColor &color,
                 const QColor &background = Qt::transparent);
// A plain button in the theme's `color`, on `opacity` of it (0: no fill), that follows theme changes.
QToolButton *themedButton(const QString &id, const QString &text, const QString &symbol, const AppTheme &theme,
                          ThemeColorOf color, double opacity, QWidget *parent = nullptr);
// A borderless vertical scroll area over a column of rows that ends in a stretch; new rows go
// before the stretch of the layout returned in `rows`.
QScrollArea *rowScrollArea(const QString &id, const QString &accessibleName, int margin, QVBoxLayout **rows,
                           QWidget *parent = nullptr);
// A vertical 1-point line of the system gray at 30 %.
QWidget *separatorLine(QWidget *parent = nullptr);
// A horizontal divider.
QWidget *divider(QWidget *parent = nullptr);

} // namespace GitScreenParts

} // namespace corvane
