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
        if (entry.isSymLink())
            continue; // never followed (a link may loop back up the tree) nor listed
        if (entry.isDir()) {
            if (!isSkippedFolder(entry.fileName()))
                collect(entry.filePath(), showHidden, files);
        } else if (entry.isFile()) {
            files.append(entry.absoluteFilePath());
        }
    }
}

} // namespace

QCollator FileService::pathCollator()
{
    // The C locale has no collation rules: numbers would sort as text there.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

QStringList FileService::listFiles(const QString &folder, bool showHidden)
{
    QStringList files;
    if (!QFileInfo(folder).isDir())
        return files;
    collect(QDir(folder).absolutePath(), showHidden, files);
    // One key per path, compared as bytes: far cheaper than collating every comparison.
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    const QCollator collator = pathCollator();
    keys.reserve(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
        keys.emplace_back(collator.sortKey(files.at(i)), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    QStringList sorted;
    sorted.reserve(files.size());
    for (const auto &key : keys)
        sorted.append(files.at(key.second));
    return sorted;
}

} // namespace corvane
