#include "Services/TodoReminderSound.h"

#include <atomic>

#include <QDir>
#include <QStandardPaths>

#include "Platform/StateFile.h"
#include "Services/AppSounds.h"

namespace corvane::TodoReminderSound {

namespace {
std::atomic<bool> g_installed{false};
}

QString installedPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("sounds/") + kFileName);
}

void ensureInstalled()
{
    if (g_installed)
        return;
    const QByteArray clip = AppSounds::data(QStringLiteral("todo_reminder"));
    if (clip.isEmpty())
        return;
    if (StateFile::writeAtomically(installedPath(), clip))
        g_installed = true;
}

bool isInstalled()
{
    return g_installed;
}

void playInApp()
{
    AppSounds::play(QStringLiteral("todo_reminder"));
}

} // namespace corvane::TodoReminderSound
