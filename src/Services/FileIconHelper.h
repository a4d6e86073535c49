#pragma once

#include <QColor>
#include <QString>

namespace corvane {

// The symbol and the tint before a file's name, from its name (letter case ignored).
namespace FileIconHelper {

QString icon(const QString &fileName);
QColor iconColor(const QString &fileName, const QColor &accentColor, const QColor &secondaryColor);

} // namespace FileIconHelper

} // namespace corvane
