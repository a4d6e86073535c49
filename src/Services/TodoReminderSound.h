#pragma once

#include <QFuture>
#include <QString>

namespace corvane {

// The to-do reminder's sound: installed into the user's sounds folder
// ("$XDG_DATA_HOME/sounds/todo_reminder.wav") so the desktop's notification service can
// play it, and played inside the application.
namespace TodoReminderSound {

inline const QString kFileName = QStringLiteral("todo_reminder.wav");

// Where the installed copy lives.
QString installedPath();
// Puts the sound file in place when it is missing or differs, at most once per run; a
// failure is silent and tried again at the next call. Touches the disk: worker threads.
void ensureInstalled();
// ensureInstalled() on a worker thread.
QFuture<void> ensureInstalledInBackground();
// Whether the file is known to be in place in this run.
bool isInstalled();
// Tests: the next ensureInstalled() looks at the file again.
void forgetInstalledForTesting();
// Plays the reminder inside the application.
void playInApp();

} // namespace TodoReminderSound

} // namespace corvane
