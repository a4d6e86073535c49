#pragma once

#include <QString>

namespace corvane {

// One plug-in of the default agent's official marketplace catalogue.
struct MarketplacePlugin
{
    QString name;
    QString description;
    QString category = QStringLiteral("other");
    QString homepage;
    qint64 installs = 0;
    bool isInstalled = false;

    bool operator==(const MarketplacePlugin &other) const = default;

    QString id() const { return name; }
    // A symbol name for the category (exact, case-sensitive match).
    QString categoryIcon() const;
    // 999, 1.0K, 12.3K, 1.0M …
    QString formattedInstalls() const;
    static QString formatInstalls(qint64 installs);
};

} // namespace corvane
