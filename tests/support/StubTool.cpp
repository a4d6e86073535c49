/*
 * Helpers for tests that replace outside tools: writing executable stub scripts, checking through
 * /proc whether a process has ended, and a scoped override of the folders the agent services
 * search. ToolFolders clears both services' lookup caches when it is created and when it is
 * destroyed, so no path found outside the override is reused inside it, or the reverse.
 */
#include "support/StubTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Services/ClaudeCodeService.h"
#include "Services/CodexService.h"

namespace corvane::test {

QString writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write stub %s", qPrintable(path));
    file.write(body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    return path;
}

bool processIsGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state follows the command name in parentheses, which may hold spaces.
    const qsizetype close = line.lastIndexOf(')');
    // Example: for "123 (my tool) S 1 ..." the character two places after the last ')' is 'S', so
    // the process is alive. A 'Z' (zombie) or 'X' (dead) counts as gone, and so does a stat file
    // that cannot be opened.
    return close >= 0 && line.size() > close + 2 && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

ToolFolders::ToolFolders(const QStringList &folders)
{
    ClaudeCodeService::setToolFoldersForTesting(folders);
    ClaudeCodeService::invalidatePathCaches();
    CodexService::invalidateCache();
}

ToolFolders::~ToolFolders()
{
    ClaudeCodeService::setToolFoldersForTesting(std::nullopt);
    ClaudeCodeService::invalidatePathCaches();
    CodexService::invalidateCache();
}

} // namespace corvane::test
