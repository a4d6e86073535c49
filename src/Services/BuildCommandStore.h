#pragma once

#include <QJsonObject>
#include <QString>

namespace corvane {

// The build command saved per repository ("buildCommands.json" in the data
// folder, a map from the repository's path to its command), read once per data
// folder and then kept in memory. Main thread.
namespace BuildCommandStore {

QString fileURL();
QString command(const QString &repoPath);
// Trims the command; an empty one removes the entry. Writes the whole table;
// false when the file could not be written (the table in memory keeps the change).
bool setCommand(const QString &command, const QString &repoPath);
// The table as stored: compact, every "/" written "\/".
QByteArray encode(const QJsonObject &commands);

} // namespace BuildCommandStore

} // namespace corvane
