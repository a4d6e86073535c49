#include "ViewModels/AppState.h"

#include <QPointer>

#include "Services/TodoReminderSound.h"
#include "ViewModels/ToastManager.h"

namespace corvane {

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
