#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvane::test {

// Writes an executable shell script (0755), creating its folder. Tests use it
// for stand-ins of outside tools (agent CLIs, login shells) on a temporary PATH.
QString writeScript(const QString &path, const QByteArray &body);

// True when no process with that pid is alive (gone, or a zombie awaiting its reaper).
bool processIsGone(qint64 pid);

// While it lives, only `folders` stand for the fixed folders searched for the
// agents' tools (and added to PATH), so a tool installed on this machine never
// stands in for a test's stub. Tool lookups are forgotten on both ends.
class ToolFolders
{
public:
    explicit ToolFolders(const QStringList &folders);
    ~ToolFolders();
    ToolFolders(const ToolFolders &) = delete;
    ToolFolders &operator=(const ToolFolders &) = delete;
};

} // namespace corvane::test
