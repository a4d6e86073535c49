#pragma once

#include <vector>

#include <QCollator>
#include <QString>
#include <QStringList>

namespace corvane {

// Listings of the file browser. Blocking: callers run them off the GUI thread.
class FileService
{
public:
    FileService() = delete;

    // Every regular file below the folder, as absolute paths, in the locale's path order
    // (letter case ignored, numbers by value). Hidden entries are skipped unless asked
    // for; the folders ".git", "node_modules", ".claude", "DerivedData", ".build" and "build"
    // are never entered; symbolic links are neither followed nor listed. A missing folder or a file gives
    // an empty list.
    static QStringList listFiles(const QString &folder, bool showHidden);
    // Letter case ignored, runs of digits by value (file2 before file10).
    static QCollator pathCollator();
    // The path collation key of each text from its character `skip` on, made in parallel.
    static std::vector<QCollatorSortKey> sortKeys(const QStringList &texts, qsizetype skip = 0);
};

} // namespace corvane
