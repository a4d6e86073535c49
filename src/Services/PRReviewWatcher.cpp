/*
 * Reads the switch fresh from the standard user defaults on every call.
 */
#include "Services/PRReviewWatcher.h"

#include "Platform/UserDefaults.h"

namespace corvane {

bool PRReviewWatcher::reviewNotificationsEnabled()
{
    return UserDefaults::standard().boolValue(reviewNotificationsKey, true);
}

} // namespace corvane
