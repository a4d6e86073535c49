#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QUuid>

#include "Models/TodoModels.h"

namespace corvane {

// Every task behind the to-do board. Each change is handed at once to the one writer of
// "todos.json" and the changed task's reminder is brought in line. Main thread.
class TodosStore : public QObject
{
    Q_OBJECT
public:
    // How a change reaches the reminders (a task to schedule or withdraw, an id to cancel).
    struct Reminders
    {
        std::function<void(const TodoTask &)> reconcile;
        std::function<void(const QUuid &)> cancel;
    };
    // The list is handed to save after every change. Left empty, the one writer of "todos.json"
    // and the application's reminders serve.
    using Save = std::function<void(const QList<TodoTask> &)>;

    explicit TodosStore(Save save = {}, Reminders reminders = {}, QObject *parent = nullptr);

    const QList<TodoTask> &tasks() const { return m_tasks; }
    // Replaces the list without saving (the board's load); an equal list changes nothing.
    void setTasks(const QList<TodoTask> &tasks);

    // Open tasks, newest first; completed ones, last completed first (undated last).
    QList<TodoTask> ongoing() const;
    QList<TodoTask> done() const;

    std::optional<TodoTask> addTask(const QString &title);
    void toggleCompleted(const QUuid &id);
    void deleteTask(const QUuid &id);
    // The first task with this id.
    std::optional<TodoTask> task(const QUuid &id) const;
    // Replaces the first task with this id, saves and reconciles; ignored for an unknown id.
    void updateTask(const QUuid &id, const TodoTask &value);

Q_SIGNALS:
    void tasksChanged();

private:
    qsizetype indexOf(const QUuid &id) const;
    void persist();

    QList<TodoTask> m_tasks;
    Save m_save;
    Reminders m_reminders;
};

} // namespace corvane
