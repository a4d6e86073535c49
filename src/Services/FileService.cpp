#include "Services/FileService.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <dirent.h>
#include <sys/stat.h>

namespace corvane {

namespace {

bool isSkippedFolder(const QString &name)
{
    static const QSet<QString> skipped{QStringLiteral(".git"),        QStringLiteral("node_modules"),
                                       QStringLiteral(".claude"),     QStringLiteral("DerivedData"),
                                       QStringLiteral(".build"),      QStringLiteral("build")};
    return skipped.contains(name);
}

// Entries by their directory-entry type (no stat unless the file system does not say).
void collect(const QByteArray &folder, bool showHidden, QStringList &files)
{
    DIR *stream = ::opendir(folder.constData());
    if (!stream)
        return;
    while (const dirent *entry = ::readdir(stream)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (!showHidden || name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        const QByteArray path = folder + '/' + name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::lstat(path.constData(), &info) != 0)
                continue;
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        // Links are never followed (one may loop back up the tree) nor listed.
        if (type == DT_DIR) {
            if (!isSkippedFolder(QFile::decodeName(name)))
                collect(path, showHidden, files);
        } else if (type == DT_REG) {
            files.append(QFile::decodeName(path));
        }
    }
    ::closedir(stream);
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

std::vector<QCollatorSortKey> FileService::sortKeys(const QStringList &texts, qsizetype skip)
{
    std::vector<std::optional<QCollatorSortKey>> made(size_t(texts.size()));
    constexpr qsizetype kRun = 4096;
    QList<qsizetype> runs;
    for (qsizetype from = 0; from < texts.size(); from += kRun)
        runs << from;
    // One collator per run: a collator is not shared between threads.
    QtConcurrent::blockingMap(runs, [&](qsizetype from) {
        const QCollator collator = pathCollator();
        for (qsizetype i = from; i < std::min(texts.size(), from + kRun); ++i)
            made[size_t(i)] = collator.sortKey(skip > 0 ? texts.at(i).mid(skip) : texts.at(i));
    });
    std::vector<QCollatorSortKey> keys;
    keys.reserve(made.size());
    for (std::optional<QCollatorSortKey> &key : made)
        keys.push_back(std::move(*key));
    return keys;
}

QStringList FileService::listFiles(const QString &folder, bool showHidden)
{
    QStringList files;
    if (!QFileInfo(folder).isDir())
        return files;
    const QString root = QDir(folder).absolutePath();
    collect(QFile::encodeName(root), showHidden, files);
    // One key per path, compared as bytes: far cheaper than collating every comparison. Every
    // path starts with the folder, so the rest decides; the keys are made in parallel, one
    // collator per run of paths.
    std::vector<QCollatorSortKey> made = sortKeys(files, root.size() + 1);
    std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
    keys.reserve(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
        keys.emplace_back(std::move(made[size_t(i)]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    QStringList sorted;
    sorted.reserve(files.size());
    for (const auto &key : keys)
        sorted.append(files.at(key.second));
    return sorted;
}

} // namespace corvane
