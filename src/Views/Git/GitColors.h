#pragma once

#include <QColor>
#include <QString>

#include "Models/GitModels.h"

namespace corvane {

// The system colours the Git screens mark changes and statuses with.
namespace GitColors {

inline QColor red() { return QColor(255, 59, 48); }
inline QColor green() { return QColor(52, 199, 89); }
inline QColor orange() { return QColor(255, 149, 0); }
inline QColor blue() { return QColor(0, 122, 255); }
inline QColor gray() { return QColor(142, 142, 147); }

inline QColor withOpacity(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

// A colour as style sheets read it, alpha included.
inline QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// The colour of a file status badge.
QColor statusColor(GitFileStatusType type);

} // namespace GitColors

} // namespace corvane
