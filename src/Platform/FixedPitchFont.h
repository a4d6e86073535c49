#pragma once

#include <functional>

#include <QFont>
#include <QString>
#include <QStringList>

namespace corvane::FixedPitchFont {

// The desktop's fixed font when it really is fixed-pitch. Font configuration resolves the
// generic "monospace" by its own rules, and with more fonts installed it can land on a
// proportional family; then a known monospaced family that is installed, else any installed
// fixed-pitch family. Asked once per process; the GUI application must exist.
QFont font();
QString family();

// Known monospaced families, best first.
const QStringList &fallbacks();

// The choice itself, over a family list and a test of pitch: `resolved` when it is fixed, else
// the first fallback installed and fixed, else the first installed fixed family, else
// `resolved`.
QString choose(const QString &resolved, const QStringList &installed,
               const std::function<bool(const QString &)> &isFixedPitch);

} // namespace corvane::FixedPitchFont
