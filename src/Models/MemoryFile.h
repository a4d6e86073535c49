#pragma once

#include <QFileInfo>
#include <QString>

namespace corvane {

// One of the default agent's memory notes of a project, identified by its path.
struct MemoryFile
{
    QString url;

    QString id() const { return url; }
    // The file name without its extension.
    QString name() const { return QFileInfo(url).completeBaseName(); }
    QString fileName() const { return QFileInfo(url).fileName(); }
    bool isIndex() const { return fileName() == QStringLiteral("MEMORY.md"); }

    bool operator==(const MemoryFile &other) const = default;
};

} // namespace corvane
