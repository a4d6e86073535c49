#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "Models/AppTheme.h"

class QFrame;
class QWidget;

namespace corvane {

// Turns an AppTheme into what Qt widgets draw with. The application follows
// its own theme, never the desktop's colour scheme.
namespace ThemeStyle {

inline const QString kToolTipDelayKey = QStringLiteral("NSInitialToolTipDelay");

QPalette palette(const AppTheme &theme);
// Fusion style (it honours the palette on every desktop) and the palette for
// the whole application, tool tips included. No application-wide style sheet:
// one would pin the palette of already polished widgets across theme changes.
// Tool tips wait the kToolTipDelayKey milliseconds of the user defaults, if any.
// Needs a QApplication.
void applyToApplication(const AppTheme &theme);

// Bars and headers: marks the widget so its background is painted with the
// bar colour of the nearest themed ancestor (see setThemedBarBackground), else
// a dark material in a dark palette, else white.
void setBarBackground(QWidget *bar);
// Sets the bar colour for the whole subtree from the theme: none for dark
// themes, the chat panel background for light ones. Repaints the subtree.
void setThemedBarBackground(QWidget *root, const AppTheme &theme);
// The widget's palette is a dark one (its window colour is dark).
bool isDarkPalette(const QWidget *w);
// The colour a bar-background widget is filled with right now.
QColor barBackgroundFill(const QWidget *bar);

// A one-pixel rule under a header, in the palette's Mid colour (the theme's subtle border),
// never the text colour a plain line takes.
QFrame *divider(QWidget *parent);

// Sets a widget's own style sheet unless it already has that one: Qt polishes the widget and
// its whole subtree again on every call, even with the same text.
void setStyleSheet(QWidget *widget, const QString &sheet);

// Sets the colour a label's or field's text is drawn in through its palette: no style sheet,
// so nothing is repolished. An invalid colour goes back to the inherited one.
void setTextColor(QWidget *widget, const QColor &color);

// The translucent dark surface bars get when no bar colour is set in a dark palette.
inline const QColor kDarkBarMaterial = QColor(30, 30, 32, 217);

} // namespace ThemeStyle

} // namespace corvane
