#pragma once

#include <QString>

namespace corvane {

// Where a new login shell starts: the active repository, or the home folder.
namespace TerminalStartDirectory {

inline const QString kPreferActiveRepoKey = QStringLiteral("startTerminalInActiveRepo");

// "startTerminalInActiveRepo"; true when absent or not a Bool.
bool preferActiveRepo();

// `activeRepo` is the current repository's folder, empty when none is open.
QString path(const QString &activeRepo);

} // namespace TerminalStartDirectory
} // namespace corvane
