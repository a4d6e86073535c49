#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QUuid>

#include "Platform/DesktopNotifications.h"

namespace corvane {

class AppState;

// Decides how our desktop notifications are shown while the application is in front, and
// what a click on one does: a to-do reminder opens its to-do, an agent's notice brings its
// pane to the front, anything else only raises the window. Main thread.
class AppNotificationDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppNotificationDelegate(DesktopNotifications &center = DesktopNotifications::shared(),
                                     QObject *parent = nullptr);

    // Held weakly: every action first checks that the state still exists.
    void setAppState(AppState *state) { m_appState = state; }
    AppState *appState() const { return m_appState; }
    DesktopNotifications &center() const { return m_center; }

    // Shows a notification. In front, a to-do reminder becomes the in-app reminder (sound and
    // toast, no banner) and any other notification sounds only while sounds are on.
    void deliver(const QString &identifier, DesktopNotifications::Content content);

    // "todoId" read as a UUID, or none.
    static std::optional<QUuid> todoId(const QVariantMap &userInfo);

private:
    void handleAction(const QString &identifier, const QVariantMap &userInfo, const QString &actionKey);
    void routeToPane(const std::optional<QString> &agentId);

    DesktopNotifications &m_center;
    QPointer<AppState> m_appState;
};

} // namespace corvane
