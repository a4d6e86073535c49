#pragma once

#include <QColor>
#include <QString>

#include "Models/AppTheme.h"

class QLabel;
class QWidget;

namespace corvane {

// Small pieces the branch screen's rows and headers are made of.
namespace BranchBadges {

// A label showing a symbol (the "square" symbol when the table lacks it) at a size, in a colour.
QLabel *icon(const QString &symbol, const QColor &color, int size, QWidget *parent);
// A capsule: optional symbol and text in one colour on a fill of that colour at an opacity.
QWidget *capsule(const QString &symbol, const QString &text, const QColor &color, double fillOpacity,
                 const QString &objectName, QWidget *parent);
// A plain label in the system font.
QLabel *text(const QString &text, double points, int weight, const QColor &color, QWidget *parent,
             bool monospaced = false);

// A one-point horizontal line in the theme's subtle border colour.
QWidget *divider(const QColor &color, QWidget *parent);
// A divider in the theme's subtle border colour that follows theme changes.
QWidget *themedDivider(const AppTheme &theme, QWidget *parent);

} // namespace BranchBadges

} // namespace corvane
