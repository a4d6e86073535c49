#pragma once

#include <QString>

#include "Models/GitHubModels.h"

namespace corvane {

// The hosted-Git inbox's preferences, read from the standard user defaults each time (the
// settings window writes them). An absent key, or one holding no Bool, counts as on.
class NotificationsStore
{
public:
    NotificationsStore() = delete;

    static inline const QString reasonKeyPrefix = QStringLiteral("inbox.show.");
    static inline const QString notifyOnNewKey = QStringLiteral("inbox.notifyOnNew");

    // "inbox.show." followed by the reason's raw value.
    static QString reasonKey(GitHubNotificationReason reason);
    // Whether the toolbar inbox shows notifications of the reason; always for other.
    static bool isReasonEnabled(GitHubNotificationReason reason);
    // Whether newly arrived notifications also post a desktop notification.
    static bool notifyOnNewEnabled();
};

} // namespace corvane
