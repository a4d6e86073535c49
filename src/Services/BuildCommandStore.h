#pragma once

#include <QString>

namespace corvane {

// The build command saved per repository ("buildCommands.json" in the data
// folder, a map from the repository's path to its command), read once and then
// kept in memory. Main thread.
namespace BuildCommandStore {

QString command(const QString &repoPath);
// Trims the command; an empty one removes the entry. Writes the whole table.
void setCommand(const QString &command, const QString &repoPath);

} // namespace BuildCommandStore

} // namespace corvane
