/*
 * Returns the active repository's folder when the setting allows it and one is open, otherwise the
 * home folder.
 */
#include "Services/TerminalStartDirectory.h"

#include <QDir>

#include "Platform/UserDefaults.h"

namespace corvane::TerminalStartDirectory {

bool preferActiveRepo()
{
    return UserDefaults::standard().boolean(kPreferActiveRepoKey).value_or(true);
}

QString path(const QString &activeRepo)
{
    if (preferActiveRepo() && !activeRepo.isEmpty())
        return activeRepo;
    return QDir::homePath();
}

} // namespace corvane::TerminalStartDirectory
