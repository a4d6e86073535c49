/*
 * Creates a project folder under a parent directory and runs git init in it, returning the
 * folder's path or a message for the user. The name is checked first, then the folder is made or
 * an existing one reused, then git runs inside it.
 */
#include "ViewModels/AppState.h"

#include <QDir>
#include <QFileInfo>

#include "Services/GitService.h"

namespace corvane {

std::expected<QString, QString> AppState::createNewProject(const QString &name, const QString &parentDirectory)
{
    // Such names would resolve to the location itself, its parent or a folder elsewhere.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(u'\0')))
        return std::unexpected(QStringLiteral("“%1” is not a valid folder name.").arg(name));
    const QString folder = QDir(parentDirectory).filePath(name);
    const QFileInfo existing(folder);
    if (existing.exists() && !existing.isDir())
        return std::unexpected(QStringLiteral("A file named “%1” already exists in that location.").arg(name));
    // mkpath also succeeds when the directory already exists, so only a file in the way is
    // refused.
    if (!QDir().mkpath(folder))
        return std::unexpected(QStringLiteral("The folder “%1” could not be created.").arg(folder));
    if (const auto result = GitService::runAction({QStringLiteral("init")}, folder); !result)
        return std::unexpected(result.error().description());
    return folder;
}

} // namespace corvane
