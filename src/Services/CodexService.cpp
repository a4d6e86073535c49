#include "Services/CodexService.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include "Services/ClaudeCodeService.h"

namespace corvane {

namespace {
QMutex g_lock;
std::optional<QString> g_path;
bool g_resolved = false;
} // namespace

std::optional<QString> CodexService::codexPath()
{
    QMutexLocker locker(&g_lock);
    if (g_resolved)
        return g_path;
    const QString home = QDir::homePath();
    g_path = ClaudeCodeService::locateTool(
        QStringLiteral("codex"),
        {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin"),
         home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.npm-global/bin"),
         QStringLiteral("/usr/bin"), ClaudeCodeService::linuxbrewBinFolder(),
         ClaudeCodeService::npmGlobalBinFolder()});
    g_resolved = true;
    return g_path;
}

void CodexService::invalidateCache()
{
    QMutexLocker locker(&g_lock);
    g_path.reset();
    g_resolved = false;
}

} // namespace corvane
