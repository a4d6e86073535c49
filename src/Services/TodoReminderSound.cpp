/*
 * Copies the bundled reminder clip into the user's sounds folder so desktop notifications can name
 * it as a file, and plays the same clip inside the application. The atomic flag is the only shared
 * state: set after a matching or freshly written file, and read by isInstalled from any thread.
 */
#include "Services/TodoReminderSound.h"

#include <atomic>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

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
    // With no bundled clip nothing is written and the flag stays false.
    if (clip.isEmpty())
        return;
    // A copy already in place is left alone: no rewrite and no sync at every launch.
    QFile current(installedPath());
    // Sizes are compared first, so a file of another size is never read whole.
    if (current.open(QIODevice::ReadOnly) && current.size() == clip.size() && current.readAll() == clip) {
        g_installed = true;
        return;
    }
    current.close();
    // The flag is set only when the write succeeds, so a failed write is tried again at the next
    // call.
    if (StateFile::writeAtomically(installedPath(), clip))
        g_installed = true;
}

QFuture<void> ensureInstalledInBackground()
{
    return QtConcurrent::run(&ensureInstalled);
}

bool isInstalled()
{
    return g_installed;
}

void forgetInstalledForTesting()
{
    g_installed = false;
}

void playInApp()
{
    AppSounds::play(QStringLiteral("todo_reminder"));
}

} // namespace corvane::TodoReminderSound
