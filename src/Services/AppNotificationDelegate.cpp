/*
 * Routes desktop notifications between the notification center and the application state.
 * deliver() either posts a notification to the center or, for a to-do reminder while the
 * application is active, hands it to AppState on the next event-loop turn. Clicks come back
 * through the center's actionInvoked signal to handleAction. It raises the first suitable window,
 * then opens the reminder's to-do or reveals the agent's pane. AppState is held through a
 * QPointer, so each path checks it before use.
 */
#include "Services/AppNotificationDelegate.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "Services/NotificationSettings.h"
#include "ViewModels/AppState.h"

namespace corvane {

namespace {
// Only the first visible top-level window of type Qt::Window is restored from minimised, raised
// and activated; dialogs and tool windows are skipped, and later windows are left alone.
void bringApplicationToFront()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::Window) {
            if (window->windowState() & Qt::WindowMinimized)
                window->showNormal();
            window->raise();
            window->requestActivate();
            return;
        }
    }
}
} // namespace

AppNotificationDelegate::AppNotificationDelegate(DesktopNotifications &center, QObject *parent)
    : QObject(parent), m_center(center)
{
    connect(&m_center, &DesktopNotifications::actionInvoked, this, &AppNotificationDelegate::handleAction);
}

std::optional<QUuid> AppNotificationDelegate::todoId(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QStringLiteral("todoId"));
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    const QUuid id = QUuid::fromString(value.toString());
    return id.isNull() ? std::nullopt : std::optional(id);
}

void AppNotificationDelegate::deliver(const QString &identifier, DesktopNotifications::Content content)
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        if (const auto todo = todoId(content.userInfo)) {
            // Deferred with a zero-delay single shot, so the reminder is presented after deliver
            // returns. The lambda copies the id and title and checks m_appState again, as the
            // state may be gone by then.
            QTimer::singleShot(0, this, [this, todo = *todo, title = content.title] {
                if (m_appState)
                    m_appState->presentTodoReminder(todo, title);
            });
            return;
        }
        // In front but not a to-do reminder: the banner-sound setting replaces the content's
        // sound. In the background the content's own sound is kept.
        content.soundName = NotificationSettings::bannerSound();
    }
    m_center.post(identifier, content);
}

void AppNotificationDelegate::handleAction(const QString &, const QVariantMap &userInfo, const QString &actionKey)
{
    // Only the default action, a click on the notification itself, does anything; every other
    // action key is ignored.
    if (actionKey != DesktopNotifications::defaultAction)
        return;
    bringApplicationToFront();
    if (const auto todo = todoId(userInfo)) {
        if (m_appState)
            m_appState->openTodoFromReminder(*todo);
        return;
    }
    const QVariant agent = userInfo.value(QStringLiteral("agentId"));
    // An "agentId" counts only when stored as a string; any other type routes nothing.
    routeToPane(agent.metaType().id() == QMetaType::QString ? std::optional(agent.toString()) : std::nullopt);
}

void AppNotificationDelegate::routeToPane(const std::optional<QString> &agentId)
{
    if (!agentId || !m_appState)
        return;
    // A string that isn't a UUID gives a null UUID and routes nothing.
    const QUuid pane = QUuid::fromString(*agentId);
    if (pane.isNull())
        return;
    const AppState::AgentPaneRouting &panes = m_appState->agentPaneRouting();
    if (!panes.reveal || !panes.reveal(pane))
        return; // no agent-pane model, or the pane was closed
    // The sidebar switches only after reveal succeeded. Clearing the git section keeps it from
    // covering the chat section.
    m_appState->setSelectedSection(SidebarSection::chat);
    m_appState->setSelectedGitSection(std::nullopt);
    if (panes.focusTerminal)
        panes.focusTerminal(pane);
}

} // namespace corvane
