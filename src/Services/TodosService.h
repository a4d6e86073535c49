#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include "Models/TodoModels.h"

namespace corvane {

// "todos.json" in "Corvane Lite" of the data folder: every task, as one JSON array.
namespace TodosService {

QString todosDirectory();
QString fileURL();

// The tasks in file order; none when the file is missing, unreadable or any task is malformed.
// Never moves the file (other readers call this).
QList<TodoTask> loadAll();

struct LoadResult
{
    QList<TodoTask> tasks;
    // Where an unreadable file was set aside before anything could write over it; empty otherwise.
    QString setAsidePath;
};
// loadAll for the one writer: an unreadable file is first set aside.
LoadResult loadForEditing();

QByteArray encode(const QList<TodoTask> &tasks);
// Writes the whole list at once, atomically; failures are ignored.
void saveAll(const QList<TodoTask> &tasks);

} // namespace TodosService

// The one writer of "todos.json" off the GUI thread: each save hands over the whole list and
// only the newest list still waiting is written. A store that holds a change back for a moment
// (typing) says so with hold(); flush() first has every held change handed over, then waits for
// the last write (quit, SIGTERM, tests).
class TodosWriter
{
public:
    static TodosWriter &shared();
    TodosWriter();
    ~TodosWriter();

    void enqueue(const QList<TodoTask> &tasks);
    void flush();

    // handOver is called on the thread that calls flush() (the GUI thread).
    void hold(const void *holder, std::function<void()> handOver);
    void release(const void *holder);

private:
    void drain();

    QThreadPool m_pool;
    QMutex m_mutex;
    std::optional<std::pair<QString, QList<TodoTask>>> m_pending;
    bool m_running = false;
    QHash<const void *, std::function<void()>> m_held;
};

} // namespace corvane
