#pragma once

#include <functional>

#include <QString>

#include "Platform/DesktopNotifications.h"

namespace corvane {

// The one alert raised when an agent needs the user: a desktop notification while the
// application is in the background, and a short chime (at most one per 2 s, silenced by
// "muteApprovalSounds"). Main thread.
namespace WaitingAlert {

using ContentMaker = std::function<DesktopNotifications::Content()>;

// In front, or with the caller's switch off: only the chime. Otherwise the notification
// (its own sound when "notif.sounds" is on, which then replaces the chime); without a
// notification service, the chime.
void fire(bool notificationEnabled, const QString &identifier, const ContentMaker &makeContent,
          DesktopNotifications &center = DesktopNotifications::shared());

// Plays "agent_waiting" unless muted or within 2 s of the last chime; answers whether it played.
bool playChime();

} // namespace WaitingAlert

} // namespace corvane
