#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QObject>
#include <QUuid>

#include "Models/TodoModels.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/ReminderScheduler.h"

namespace corvane {

// To-do reminders: one pending reminder per task ("todo-<UUID>"), armed in our own scheduler
// and delivered as a desktop notification with the reminder sound. A reminder that fell due
// while the application was closed is delivered once at the next start. Main thread.
class TodoNotificationService : public QObject
{
    Q_OBJECT
public:
    using Deliver = std::function<void(const QString &identifier, const DesktopNotifications::Content &content)>;

    static TodoNotificationService &shared();
    explicit TodoNotificationService(ReminderScheduler::Clock clock = {}, QObject *parent = nullptr);

    // Where fired reminders go (the application's notification delegate); dropped while unset.
    void setDeliver(Deliver deliver) { m_deliver = std::move(deliver); }

    static QString identifier(const QUuid &id);
    static QVariantMap userInfo(const QUuid &id);
    static bool shouldSchedule(const std::optional<QDateTime> &reminder, TodoRepeat repeat, bool isCompleted,
                               bool remindersEnabled, const QDateTime &now);
    static DesktopNotifications::Content content(const TodoTask &task);
    // Where the instant up to which reminders were delivered is kept.
    static QString coveredPath();

    // Withdraws the task's reminder and arms the new one when it should fire.
    void reconcile(const TodoTask &task);
    void cancel(const QUuid &id);
    // Arms every task; delivers once what fell due between the instant last covered and now.
    // On a first start nothing old is delivered.
    void start(const QList<TodoTask> &tasks);
    // Records now as covered (quit).
    void recordCovered();

    ReminderScheduler &scheduler() { return m_scheduler; }

private:
    void onFired(const QString &identifier, const QDateTime &instant);
    void deliver(const TodoTask &task);
    std::optional<QDateTime> readCovered() const;
    void writeCovered(const QDateTime &instant);

    ReminderScheduler::Clock m_clock;
    ReminderScheduler m_scheduler;
    QHash<QString, TodoTask> m_tasks;
    Deliver m_deliver;
};

} // namespace corvane
