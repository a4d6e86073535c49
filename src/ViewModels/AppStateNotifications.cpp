#include "ViewModels/AppState.h"

#include <QPointer>

#include "Services/TodoReminderSound.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/ToastManager.h"

namespace corvane {

void AppState::installAgentPaneRouting()
{
    m_agentPaneRouting.reveal = [this](const QUuid &paneId) {
        ClaudeTerminalSplitViewModel *panes = m_claudeTerminalSplitVM;
        if (!panes)
            return false;
        for (const auto &workspace : panes->workspaces()) {
            for (const auto &pane : workspace.panes) {
                if (pane.id == paneId) {
                    panes->reveal(paneId);
                    return true;
                }
            }
        }
        return false;
    };
    m_agentPaneRouting.focusTerminal = [this](const QUuid &paneId) {
        if (m_claudeTerminalSplitVM)
            m_claudeTerminalSplitVM->focusTerminal(paneId);
    };
}

void AppState::presentTodoReminder(QUuid todoId, const QString &title)
{
    TodoReminderSound::playInApp();
    QPointer<AppState> self(this);
    ToastManager::shared().show(title.isEmpty() ? QStringLiteral("Todo") : title, QStringLiteral("Reminder"),
                                ToastManager::Style::reminder, 6.0, [self, todoId] {
                                    if (self)
                                        self->openTodoFromReminder(todoId);
                                });
}

} // namespace corvane
