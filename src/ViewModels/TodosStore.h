#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include "Models/TodoModels.h"

namespace corvane {

// Every task behind the to-do board. Changes are saved together a moment after the first of
// them (typing hands over one list, not one per key), held ones at once by flushSave(), the
// store's end or the writer's flush() at quit; the changed task's reminder is brought in line
// at once. Main thread.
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
    // The list is handed to save after changes. Left empty, the one writer of "todos.json" and
    // the application's reminders serve.
    using Save = std::function<void(const QList<TodoTask> &)>;
    static constexpr int kSaveDelayMs = 250;

    explicit TodosStore(Save save = {}, Reminders reminders = {}, QObject *parent = nullptr);
    ~TodosStore() override;

    // How long changes are held back before one save takes them all; 0 saves each at once.
    void setSaveDelay(int ms);
    // Hands a held-back change to save now.
    void flushSave();
    bool hasUnsavedChanges() const { return m_unsaved; }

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
    // Tasks came, went, or moved between or within the open and completed lists.
    void tasksChanged();
    // One task changed in place: still in the same list, at the same place.
    void taskChanged(const QUuid &id);

private:
    qsizetype indexOf(const QUuid &id) const;
    void persist();

    QList<TodoTask> m_tasks;
    Save m_save;
    Reminders m_reminders;
    QTimer m_saveTimer;
    bool m_unsaved = false;
};

} // namespace corvane
