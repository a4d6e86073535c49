/*
 * Reads each notification switch from the standard user defaults through one helper that supplies
 * the switch's fallback, so nothing is cached and a value the settings window writes counts at the
 * next read. Until migrateLegacyKeysIfNeeded has run, an untouched presence switch reads as on,
 * whatever the old switch held.
 */
#include "Services/NotificationSettings.h"

#include "Platform/UserDefaults.h"

namespace corvane::NotificationSettings {

namespace {
bool flag(const QString &key, bool fallback)
{
    return UserDefaults::standard().boolValue(key, fallback);
}
} // namespace

bool soundsEnabled()
{
    return flag(soundsKey, false);
}

bool permissionWaiting()
{
    return flag(permissionWaitingKey, true);
}

bool presenceNeedsInput()
{
    return flag(presenceNeedsInputKey, true);
}

bool presenceFinished()
{
    return flag(presenceFinishedKey, true);
}

bool presenceCrashed()
{
    return flag(presenceCrashedKey, true);
}

bool todoReminders()
{
    return flag(todoRemindersKey, true);
}

bool muteApprovalSounds()
{
    return flag(muteApprovalSoundsKey, false);
}

QString bannerSound()
{
    // The freedesktop sound-naming theme's name for a new notification.
    return soundsEnabled() ? QStringLiteral("message-new-instant") : QString();
}

void migrateLegacyKeysIfNeeded()
{
    UserDefaults &defaults = UserDefaults::standard();
    const std::optional<bool> legacy = defaults.boolean(legacyPresenceKey);
    if (!legacy)
        return;
    for (const QString &key : {presenceNeedsInputKey, presenceFinishedKey, presenceCrashedKey}) {
        // A key holding a non-Bool value counts as present here and is kept, even though the
        // getters read it as absent.
        if (!defaults.contains(key))
            defaults.setValue(key, *legacy);
    }
}

} // namespace corvane::NotificationSettings
