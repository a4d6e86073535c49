/*
 * Keeps one armed reminder per to-do in the scheduler and hands each fired one to the deliver
 * callback as a desktop notification. reconcile() is the entry point for a changed task: it keeps
 * m_tasks and the scheduler in step, so m_tasks holds the tasks whose reminder is armed and
 * onFired can find the latest task text by identifier. A JSON state file records the instant up to
 * which reminders were delivered. start() reads it to deliver what fell due while closed, and
 * onFired and recordCovered move it forward. Times come from the injected clock when one is set,
 * else from the system clock.
 */
#include "Services/TodoNotificationService.h"

#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>

#include "Platform/ReferenceDate.h"
#include "Platform/StateFile.h"
#include "Services/NotificationSettings.h"
#include "Services/TodoReminderSound.h"

namespace corvane {

namespace {

// Maps each to-do repeat rule onto the scheduler's enum one to one; the trailing return covers a
// value outside the listed cases.
ReminderRepeat toRepeat(TodoRepeat rule)
{
    switch (rule) {
    case TodoRepeat::none: return ReminderRepeat::none;
    case TodoRepeat::daily: return ReminderRepeat::daily;
    case TodoRepeat::weekly: return ReminderRepeat::weekly;
    case TodoRepeat::monthly: return ReminderRepeat::monthly;
    case TodoRepeat::yearly: return ReminderRepeat::yearly;
    }
    return ReminderRepeat::none;
}

} // namespace

// Built on first call and never deleted, with no clock, so its times come from the system clock.
TodoNotificationService &TodoNotificationService::shared()
{
    static auto *service = new TodoNotificationService();
    return *service;
}

TodoNotificationService::TodoNotificationService(ReminderScheduler::Clock clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_scheduler(clock)
{
    // Fired reminders come back through onFired, which looks the task up by its identifier.
    connect(&m_scheduler, &ReminderScheduler::fired, this, &TodoNotificationService::onFired);
}

QString TodoNotificationService::identifier(const QUuid &id)
{
    return QStringLiteral("todo-") + id.toString(QUuid::WithoutBraces).toUpper();
}

QVariantMap TodoNotificationService::userInfo(const QUuid &id)
{
    return {{QStringLiteral("todoId"), id.toString(QUuid::WithoutBraces).toUpper()}};
}

bool TodoNotificationService::shouldSchedule(const std::optional<QDateTime> &reminder, TodoRepeat repeat,
                                             bool isCompleted, bool remindersEnabled, const QDateTime &now)
{
    // A repeating reminder is scheduled even when its set time is already past; a one-shot one
    // only when strictly later than now, so one equal to now is not scheduled.
    return remindersEnabled && !isCompleted && reminder && (repeat != TodoRepeat::none || *reminder > now);
}

DesktopNotifications::Content TodoNotificationService::content(const TodoTask &task)
{
    DesktopNotifications::Content content;
    content.title = task.title.isEmpty() ? tr("Todo") : task.title;
    if (task.dueDate)
        content.body = tr("Due ") + QLocale().toString(task.dueDate->toLocalTime().date(), QLocale::ShortFormat);
    content.userInfo = userInfo(task.id);
    // The installed sound file is used once it is known to be in place, otherwise the named sound
    // "message-new-instant"; exactly one of the two is set.
    content.soundFile = TodoReminderSound::isInstalled() ? TodoReminderSound::installedPath() : QString();
    content.soundName = content.soundFile.isEmpty() ? QStringLiteral("message-new-instant") : QString();
    return content;
}

QString TodoNotificationService::coveredPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Corvane Lite/todo-reminders.json");
}

void TodoNotificationService::reconcile(const TodoTask &task)
{
    const QString id = identifier(task.id);
    // Same time, rule and state (a title typed): the armed reminder stands, its text follows.
    const auto armed = m_tasks.find(id);
    // Keeping the armed reminder also needs a pending fire in the scheduler and reminders still
    // enabled, so a spent one-shot or a disabled setting falls through to the full path below.
    if (armed != m_tasks.end() && armed->reminder == task.reminder && armed->repeatRule == task.repeatRule
        && armed->isCompleted == task.isCompleted && m_scheduler.pendingFire(id)
        && NotificationSettings::todoReminders()) {
        *armed = task;
        return;
    }
    // The old fire is disarmed first, so a changed time or rule does not leave it armed beside the
    // new one.
    m_scheduler.disarm(id);
    m_tasks.remove(id);
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    if (!shouldSchedule(task.reminder, task.repeatRule, task.isCompleted, NotificationSettings::todoReminders(), now))
        return;
    // The task is kept only once it passes the check, so m_tasks does not hold a task with nothing
    // armed.
    m_tasks.insert(id, task);
    m_scheduler.arm(id, *task.reminder, toRepeat(task.repeatRule));
}

void TodoNotificationService::cancel(const QUuid &id)
{
    m_scheduler.disarm(identifier(id));
    m_tasks.remove(identifier(id));
}

void TodoNotificationService::start(const QList<TodoTask> &tasks)
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    // Empty on a first start or when the state file cannot be read, so nothing missed is delivered
    // then.
    const std::optional<QDateTime> covered = readCovered();
    for (const TodoTask &task : tasks) {
        if (covered && NotificationSettings::todoReminders() && !task.isCompleted && task.reminder) {
            // The next fire counted from the covered instant; if it is not after now, it fell due
            // while closed and is delivered once, even when several repeats were missed.
            const auto missed = ReminderScheduler::nextFire(*task.reminder, toRepeat(task.repeatRule), *covered);
            if (missed && *missed <= now)
                deliver(task);
        }
        // Runs for every task after the missed-reminder check, so each is disarmed or re-armed
        // from its current state.
        reconcile(task);
    }
    // Recording now closes the window, so a reminder delivered here is not delivered again at the
    // next start.
    writeCovered(now);
}

void TodoNotificationService::recordCovered()
{
    writeCovered(m_clock ? m_clock() : QDateTime::currentDateTime());
}

void TodoNotificationService::onFired(const QString &identifier, const QDateTime &instant)
{
    const auto found = m_tasks.constFind(identifier);
    // An identifier no longer in m_tasks (cancelled or reconciled away) is ignored.
    if (found == m_tasks.constEnd())
        return;
    // Copied before the removal below, which would otherwise leave found pointing at a removed
    // entry.
    const TodoTask task = *found;
    if (!m_scheduler.pendingFire(identifier))
        m_tasks.remove(identifier); // a one-shot reminder is spent
    // The covered instant moves to the fire's own instant before the notification goes out.
    writeCovered(instant);
    deliver(task);
}

void TodoNotificationService::deliver(const TodoTask &task)
{
    // With no deliver callback set, the notification is dropped.
    if (m_deliver)
        m_deliver(identifier(task.id), content(task));
}

std::optional<QDateTime> TodoNotificationService::readCovered() const
{
    // None when the file is missing or not a JSON object, or when coveredUntil is not a number.
    const auto document = StateFile::readJson(coveredPath(), StateFile::JsonShape::Object);
    if (!document)
        return std::nullopt;
    const QJsonValue seconds = document->object().value(QStringLiteral("coveredUntil"));
    if (!seconds.isDouble())
        return std::nullopt;
    return ReferenceDate::fromSeconds(seconds.toDouble());
}

void TodoNotificationService::writeCovered(const QDateTime &instant)
{
    const QJsonObject object{{QStringLiteral("coveredUntil"), ReferenceDate::toSeconds(instant)}};
    (void)StateFile::writeAtomically(coveredPath(), QJsonDocument(object).toJson());
}

} // namespace corvane
