/*
 * Keeps one repository's memory notes as files in a "memory" folder under the project directory
 * that ClaudeSessionService gives for that repository. loadFiles lists and sorts them, and create,
 * read, save and remove each act on a single MemoryFile path. Every write goes through
 * StateFile::writeAtomically, and every failure comes back as a StateFile::Error rather than an
 * exception.
 */
#include "Services/MemoryService.h"

#include <algorithm>

#include <QDir>
#include <QFile>

#include "Platform/TextTools.h"
#include "Services/ClaudeSessionService.h"

namespace corvane {

QString MemoryService::memoryDirectory(const QString &repoPath)
{
    return ClaudeSessionService::projectDirectory(repoPath) + QStringLiteral("/memory");
}

QList<MemoryFile> MemoryService::loadFiles(const QString &repoPath)
{
    QList<MemoryFile> files;
    // Hidden and system entries are listed too, and entries are not sorted here because the sort
    // below decides the order; a missing folder gives an empty list.
    const QFileInfoList entries = QDir(memoryDirectory(repoPath))
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot,
                                                     QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        // The length test skips an entry named only ".md".
        if (entry.fileName().endsWith(QStringLiteral(".md")) && entry.fileName().size() > 3)
            files << MemoryFile{entry.filePath()};
    }
    // A stable sort keeps listing order between names that compare equal with case ignored.
    std::stable_sort(files.begin(), files.end(), [](const MemoryFile &a, const MemoryFile &b) {
        if (a.isIndex() != b.isIndex())
            return a.isIndex();
        return TextTools::compareIgnoringCase(a.name(), b.name()) < 0;
    });
    return files;
}

std::expected<MemoryFile, StateFile::Error> MemoryService::create(const QString &name, const QString &repoPath)
{
    // A blank name falls back to "memory", which becomes "memory.md".
    QString fileName = name.trimmed();
    if (fileName.isEmpty())
        fileName = QStringLiteral("memory");
    // Checked before ".md" is added, so "." and ".." are refused and never become "..md" or
    // "...md"; the error quotes the name as given.
    if (fileName.contains(u'/') || fileName.contains(QChar(u'\0')) || fileName.startsWith(u'-')
        || fileName == u"." || fileName == u"..") {
        return std::unexpected(StateFile::Error{name, QStringLiteral("“%1” cannot name a memory file.").arg(name)});
    }
    if (!fileName.endsWith(QStringLiteral(".md")))
        fileName += QStringLiteral(".md");
    const QString folder = memoryDirectory(repoPath);
    // A failed mkpath is not checked here; it surfaces as the write error below.
    QDir().mkpath(folder);
    const MemoryFile file{folder + QLatin1Char('/') + fileName};
    const QFileInfo existing(file.url);
    // exists() follows links, so isSymLink also catches a dangling link; in both cases the file is
    // handed back untouched, never emptied.
    if (existing.exists() || existing.isSymLink())
        return file;
    if (auto written = StateFile::writeAtomically(file.url, QByteArray()); !written)
        return std::unexpected(written.error());
    return file;
}

StateFile::TextReadResult MemoryService::read(const MemoryFile &file)
{
    return StateFile::readUtf8(file.url);
}

std::expected<void, StateFile::Error> MemoryService::save(const QString &text, const MemoryFile &file)
{
    return StateFile::writeAtomically(file.url, text.toUtf8());
}

std::expected<void, StateFile::Error> MemoryService::remove(const MemoryFile &file)
{
    QFile target(file.url);
    // QFile::remove failing, such as for a missing file, becomes an error carrying Qt's reason.
    if (!target.remove())
        return std::unexpected(StateFile::Error{
            file.url, QStringLiteral("Could not delete %1: %2").arg(file.url, target.errorString())});
    return {};
}

} // namespace corvane
