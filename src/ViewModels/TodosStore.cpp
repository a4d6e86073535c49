#include "ViewModels/TodosStore.h"

#include <algorithm>

#include "Services/TodoAttachmentsService.h"
#include "Services/TodoNotificationService.h"
#include "Services/TodosService.h"

namespace corvane {

TodosStore::TodosStore(Save save, Reminders reminders, QObject *parent)
    : QObject(parent), m_save(std::move(save)), m_reminders(std::move(reminders))
{
    if (!m_save)
        m_save = [](const QList<TodoTask> &tasks) { TodosWriter::shared().enqueue(tasks); };
    if (!m_reminders.reconcile)
        m_reminders.reconcile = [](const TodoTask &task) { TodoNotificationService::shared().reconcile(task); };
    if (!m_reminders.cancel)
        m_reminders.cancel = [](const QUuid &id) { TodoNotificationService::shared().cancel(id); };
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &TodosStore::flushSave);
}

TodosStore::~TodosStore()
{
    flushSave();
}

void TodosStore::setSaveDelay(int ms)
{
    // A negative delay is treated as 0; a delay of 0 or less also saves what is already held,
    // since persist saves inline from then on.
    m_saveTimer.setInterval(std::max(ms, 0));
    if (ms <= 0)
        flushSave();
}

void TodosStore::flushSave()
{
    m_saveTimer.stop();
    // With nothing held there is no save and no hold to release.
    if (!m_unsaved)
        return;
    m_unsaved = false;
    // Releases the hold persist took on the writer before the list is saved.
    TodosWriter::shared().release(this);
    m_save(m_tasks);
}

void TodosStore::setTasks(const QList<TodoTask> &tasks)
{
    if (tasks == m_tasks)
        return;
    m_tasks = tasks;
    Q_EMIT tasksChanged();
}

QList<TodoTask> TodosStore::ongoing() const
{
    QList<TodoTask> open;
    for (const TodoTask &task : m_tasks)
        if (!task.isCompleted)
            open.append(task);
    // The stable sort keeps tasks with the same creation time in their list order.
    std::stable_sort(open.begin(), open.end(),
                     [](const TodoTask &a, const TodoTask &b) { return a.createdAt > b.createdAt; });
    return open;
}

QList<TodoTask> TodosStore::done() const
{
    QList<TodoTask> completed;
    for (const TodoTask &task : m_tasks)
        if (task.isCompleted)
            completed.append(task);
    // An undated task never goes first, and a dated one goes before an undated one: completion
    // times 5, none, 9 sort as 9, 5, none.
    std::stable_sort(completed.begin(), completed.end(), [](const TodoTask &a, const TodoTask &b) {
        if (!a.completedAt)
            return false;
        return !b.completedAt || *a.completedAt > *b.completedAt;
    });
    return completed;
}

std::optional<TodoTask> TodosStore::addTask(const QString &title)
{
    // A blank or whitespace-only title adds nothing, saves nothing and answers nullopt.
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const TodoTask task = TodoTask::withTitle(trimmed);
    m_tasks.append(task);
    persist();
    Q_EMIT tasksChanged();
    return task;
}

void TodosStore::toggleCompleted(const QUuid &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    TodoTask &task = m_tasks[index];
    task.isCompleted = !task.isCompleted;
    // Reopening a task clears its completion time.
    task.completedAt = task.isCompleted ? std::optional(QDateTime::currentDateTimeUtc()) : std::nullopt;
    // A copy, so reconcile gets a value rather than a reference into m_tasks.
    const TodoTask updated = task;
    persist();
    if (m_reminders.reconcile)
        m_reminders.reconcile(updated);
    Q_EMIT tasksChanged();
}

void TodosStore::deleteTask(const QUuid &id)
{
    const qsizetype index = indexOf(id);
    if (index >= 0) {
        // Attachments and the reminder are removed only for a found task; an unknown id still
        // saves and emits tasksChanged.
        for (const TodoAttachment &attachment : m_tasks.at(index).attachments)
            TodoAttachmentsService::remove(attachment);
        if (m_reminders.cancel)
            m_reminders.cancel(id);
    }
    // Removes every task with this id, not only the first one.
    m_tasks.removeIf([&](const TodoTask &task) { return task.id == id; });
    persist();
    Q_EMIT tasksChanged();
}

std::optional<TodoTask> TodosStore::task(const QUuid &id) const
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    return m_tasks.at(index);
}

void TodosStore::updateTask(const QUuid &id, const TodoTask &value)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    const TodoTask &before = m_tasks.at(index);
    // Only these three fields move a task between or within the lists, so a title edit emits
    // taskChanged while toggling completion emits tasksChanged.
    const bool samePlace = before.isCompleted == value.isCompleted && before.createdAt == value.createdAt
                           && before.completedAt == value.completedAt;
    m_tasks[index] = value;
    persist();
    if (m_reminders.reconcile)
        m_reminders.reconcile(value);
    if (samePlace)
        Q_EMIT taskChanged(id);
    else
        Q_EMIT tasksChanged();
}

qsizetype TodosStore::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_tasks.size(); ++i)
        if (m_tasks.at(i).id == id)
            return i;
    return -1;
}

void TodosStore::persist()
{
    // An interval of 0 comes from setSaveDelay(0) and saves inline without marking anything held.
    if (m_saveTimer.interval() == 0) {
        m_save(m_tasks);
        return;
    }
    // The timer is not restarted: steady typing still saves every moment, so a crash loses at
    // most the last one.
    m_unsaved = true;
    // Only the first change starts the timer: edits at 0, 100 and 200 ms are all saved at 250 ms,
    // and an edit at 300 ms starts a new window.
    if (!m_saveTimer.isActive()) {
        TodosWriter::shared().hold(this, [this] { flushSave(); });
        m_saveTimer.start();
    }
}

} // namespace corvane
