#pragma once

#include <QString>

namespace corvane {

// The review-decision watcher's preference, read from the standard user defaults each time.
class PRReviewWatcher
{
public:
    PRReviewWatcher() = delete;

    static inline const QString reviewNotificationsKey = QStringLiteral("inbox.show.reviewDecision");

    // Whether approvals and change requests of watched pull requests are notified; on when
    // the key is absent or holds no Bool.
    static bool reviewNotificationsEnabled();
};

} // namespace corvane
