#pragma once

#include <QString>

namespace corvane {

// The user's choices about notifications and sounds, read from the settings at every
// decision (the settings window writes the same keys). A value of another type than
// Bool counts as absent.
namespace NotificationSettings {

inline const QString soundsKey = QStringLiteral("notif.sounds");
inline const QString permissionWaitingKey = QStringLiteral("notif.permissionWaiting");
inline const QString presenceNeedsInputKey = QStringLiteral("notif.presence.needsInput");
inline const QString presenceFinishedKey = QStringLiteral("notif.presence.finished");
inline const QString presenceCrashedKey = QStringLiteral("notif.presence.crashed");
inline const QString todoRemindersKey = QStringLiteral("notif.todoReminders");
inline const QString muteApprovalSoundsKey = QStringLiteral("muteApprovalSounds");
inline const QString legacyPresenceKey = QStringLiteral("presenceNotificationsEnabled");

bool soundsEnabled();       // off when absent
bool permissionWaiting();   // on when absent, as the four below
bool presenceNeedsInput();
bool presenceFinished();
bool presenceCrashed();
bool todoReminders();
bool muteApprovalSounds();  // off when absent
// The notification sound to ask for: the desktop's default message sound while sounds are
// on, none (empty) otherwise.
QString bannerSound();

// Copies the old single presence switch into each of the three presence switches that holds
// no value of any kind; the old key stays as it is.
void migrateLegacyKeysIfNeeded();

} // namespace NotificationSettings

} // namespace corvane
