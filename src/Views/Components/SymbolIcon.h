#pragma once

#include <optional>

#include <QColor>
#include <QIcon>
#include <QString>

namespace corvane {

// The interface names icons by the platform's symbol names ("note.text") or by
// asset names ("icon-agent"); src/resources/icons/symbols.txt maps each to an
// embedded Lucide SVG. Main thread (like every QIcon use).
namespace SymbolIcon {

// The icon drawn in the given colour; a null icon for a name the table lacks.
QIcon icon(const QString &name, const QColor &color);

// An asset in its own colour from the table (e.g. the toast "success" image);
// assets without one take the fallback colour.
QIcon asset(const QString &name, const QColor &fallback = Qt::black);

bool contains(const QString &name);
// The Lucide icon a name maps to.
QString lucideName(const QString &name);
// The fixed colour of an asset, when the table gives one.
std::optional<QColor> assetColor(const QString &name);

} // namespace SymbolIcon

} // namespace corvane
