/*
 * Decides, on the main thread, whether a waiting agent is announced by a desktop notification or
 * by a chime, and spaces chimes through one shared timestamp. fire() falls back to playChime()
 * whenever no banner can be shown, and also when the banner it posts carries no sound.
 */
#include "Services/WaitingAlert.h"

#include <limits>

#include <QDeadlineTimer>
#include <QGuiApplication>

#include "Services/AppSounds.h"
#include "Services/NotificationSettings.h"

namespace corvane::WaitingAlert {

namespace {
constexpr qint64 kChimeSpacingMs = 2000;
// Monotonic milliseconds: a change of the wall clock does not disturb the spacing.
qint64 lastChimeAt = std::numeric_limits<qint64>::min() / 2;
} // namespace

bool playChime()
{
    if (NotificationSettings::muteApprovalSounds())
        return false;
    const qint64 now = QDeadlineTimer::current().deadline();
    if (now - lastChimeAt < kChimeSpacingMs)
        return false; // dropped, not postponed
    lastChimeAt = now;
    AppSounds::play(QStringLiteral("agent_waiting"));
    return true;
}

void fire(bool notificationEnabled, const QString &identifier, const ContentMaker &makeContent,
          DesktopNotifications &center)
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive || !notificationEnabled ||
        !center.isAuthorized()) {
        playChime();
        return;
    }
    DesktopNotifications::Content content = makeContent();
    content.soundName = NotificationSettings::bannerSound();
    center.post(identifier, content);
    if (content.soundName.isEmpty())
        playChime();
}

} // namespace corvane::WaitingAlert
