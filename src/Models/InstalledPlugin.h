#pragma once

#include <QList>
#include <QString>

namespace corvane {

// One plug-in in the default agent's registry of installed plug-ins.
struct InstalledPlugin
{
    QString id;
    QString name;
    QString marketplace;
    QString version;
    QString scope;
    QString installPath;

    bool operator==(const InstalledPlugin &other) const = default;

    static QString registryPath();
    // Sorted by name with case ignored; empty when the registry is missing or unreadable.
    // Reads a file: not on the GUI thread.
    static QList<InstalledPlugin> loadAll();
    static QList<InstalledPlugin> parse(const QByteArray &registry);
};

} // namespace corvane
