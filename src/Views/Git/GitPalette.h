#pragma once

#include <QColor>
#include <QString>

namespace corvane {

// The named system colours the history screens mark authors and lanes with, each an sRGB pair
// for the light and the dark appearance.
namespace GitPalette {

enum class Named
{
    cyan,
    mint,
    pink,
    orange,
    purple,
    yellow,
    green,
    indigo,
    blue,
    red,
    teal,
};

QColor color(Named named, bool isDark);

// The author colour: the sum of the name's UTF-8 bytes picks one of cyan, mint, pink, orange,
// purple, yellow, green, indigo.
Named authorColorName(const QString &author);
QColor colorForAuthor(const QString &author, bool isDark);

// The colour of lane i: cyan, blue, purple, pink, red, orange, green, teal, indigo, mint, yellow,
// over again from lane 11; any integer has one.
Named laneColorName(int lane);
QColor laneColor(int lane, bool isDark);

} // namespace GitPalette

} // namespace corvane
