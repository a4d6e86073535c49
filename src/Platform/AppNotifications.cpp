/*
 * Holds the one process-wide hub and turns each post into an emission of its posted signal.
 */
#include "Platform/AppNotifications.h"

namespace corvane {

AppNotifications &AppNotifications::instance()
{
    static AppNotifications hub;
    return hub;
}

void AppNotifications::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    Q_EMIT posted(name, object, userInfo);
}

} // namespace corvane
