#pragma once

#include <expected>

#include <QList>
#include <QString>

#include "Models/MemoryFile.h"
#include "Platform/StateFile.h"

namespace corvane {

// The default agent's memory notes of a repository: the ".md" files in "memory" inside the
// agent's own folder of that project. Stateless and synchronous; callers run it off the GUI
// thread.
class MemoryService
{
public:
    MemoryService() = delete;

    static QString memoryDirectory(const QString &repoPath);
    // MEMORY.md first, then by name with case ignored; empty when the folder is missing.
    static QList<MemoryFile> loadFiles(const QString &repoPath);
    // Makes the folder and an empty file of that name unless it exists, and gives the file.
    // Refuses a name that would leave the folder or read as an option.
    static std::expected<MemoryFile, StateFile::Error> create(const QString &name, const QString &repoPath);
    // NotText: the file is not UTF-8 and must not be written back.
    static StateFile::TextReadResult read(const MemoryFile &file);
    static std::expected<void, StateFile::Error> save(const QString &text, const MemoryFile &file);
    static std::expected<void, StateFile::Error> remove(const MemoryFile &file);
};

} // namespace corvane
