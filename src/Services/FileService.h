#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// Listings of the file browser. Blocking: callers run them off the GUI thread.
class FileService
{
public:
    FileService() = delete;

    // Every regular file below the folder, as absolute paths, in the locale's path order
    // (letter case ignored). Hidden entries are skipped unless asked
    // for; the folders ".git", "node_modules", ".claude", "DerivedData", ".build" and "build"
    // are never entered, nor are symbolic links to folders. A missing folder or a file gives
    // an empty list.
    static QStringList listFiles(const QString &folder, bool showHidden);
};

} // namespace corvane
