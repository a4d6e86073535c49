/*
 * Derives display text for a catalogue plug-in: a symbol name chosen from its category, and a
 * compact install count.
 */
#include "Models/MarketplacePlugin.h"

#include <QHash>

namespace corvane {

QString MarketplacePlugin::categoryIcon() const
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("development"), QStringLiteral("hammer")},
        {QStringLiteral("productivity"), QStringLiteral("bolt")},
        {QStringLiteral("deployment"), QStringLiteral("cloud")},
        {QStringLiteral("security"), QStringLiteral("lock.shield")},
        {QStringLiteral("design"), QStringLiteral("paintbrush")},
        {QStringLiteral("testing"), QStringLiteral("checkmark.seal")},
        {QStringLiteral("database"), QStringLiteral("cylinder")},
        {QStringLiteral("monitoring"), QStringLiteral("chart.xyaxis.line")},
        {QStringLiteral("automation"), QStringLiteral("gearshape.2")},
        {QStringLiteral("learning"), QStringLiteral("graduationcap")},
        {QStringLiteral("migration"), QStringLiteral("arrow.right.arrow.left")},
        {QStringLiteral("location"), QStringLiteral("mappin")},
    };
    // Unknown categories, including the default "other" and names with different case such as
    // "Design", get the puzzle-piece symbol.
    return icons.value(category, QStringLiteral("puzzlepiece.extension"));
}

QString MarketplacePlugin::formattedInstalls() const
{
    return formatInstalls(installs);
}

QString MarketplacePlugin::formatInstalls(qint64 installs)
{
    // Counts below 1000 are printed whole, negative counts included. 1500 gives "1.5K" and 2500000
    // gives "2.5M", while 999999 prints as "1000.0K" because it is still under a million.
    if (installs < 1000)
        return QString::number(installs);
    if (installs < 1000000)
        return QString::asprintf("%.1fK", double(installs) / 1000.0);
    return QString::asprintf("%.1fM", double(installs) / 1000000.0);
}

} // namespace corvane
