#include "Services/FileService.h"

#include <algorithm>

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace corvane {

namespace {

bool isSkippedFolder(const QString &name)
{
    static const QSet<QString> skipped{QStringLiteral(".git"),        QStringLiteral("node_modules"),
                                       QStringLiteral(".claude"),     QStringLiteral("DerivedData"),
                                       QStringLiteral(".build"),      QStringLiteral("build")};
    return skipped.contains(name);
}

void collect(const QString &folder, bool showHidden, QStringList &files)
{
    QDir::Filters filters = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System;
    if (showHidden)
        filters |= QDir::Hidden;
    const QFileInfoList entries = QDir(folder).entryInfoList(filters, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() && entry.isDir())
            continue; // a link may loop back up the tree
        if (entry.isDir()) {
            if (!isSkippedFolder(entry.fileName()))
                collect(entry.filePath(), showHidden, files);
        } else if (entry.isFile()) {
            files.append(entry.absoluteFilePath());
        }
    }
}

} // namespace

QStringList FileService::listFiles(const QString &folder, bool showHidden)
{
    QStringList files;
    if (!QFileInfo(folder).isDir())
        return files;
    collect(QDir(folder).absolutePath(), showHidden, files);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(files.begin(), files.end(),
              [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return files;
}

} // namespace corvane
