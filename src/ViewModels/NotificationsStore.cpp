#include "ViewModels/NotificationsStore.h"

#include "Platform/UserDefaults.h"

namespace corvane {

QString NotificationsStore::reasonKey(GitHubNotificationReason reason)
{
    return reasonKeyPrefix + rawValue(reason);
}

bool NotificationsStore::isReasonEnabled(GitHubNotificationReason reason)
{
    if (reason == GitHubNotificationReason::other)
        return true;
    return UserDefaults::standard().boolValue(reasonKey(reason), true);
}

bool NotificationsStore::notifyOnNewEnabled()
{
    return UserDefaults::standard().boolValue(notifyOnNewKey, true);
}

} // namespace corvane
