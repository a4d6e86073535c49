#pragma once

#include <QList>
#include <QString>
#include <QUuid>

namespace corvane {

// A to-do as the command palette lists it.
struct TodoTask
{
    QUuid id;
    QString title;
    bool isCompleted = false;
};

// Reads "todos.json" in "Corvane Lite" of the data folder. Read-only here.
namespace TodosService {

QString fileURL();
// The tasks in file order; none when the file is missing, unreadable or any task is malformed.
QList<TodoTask> loadAll();

} // namespace TodosService

} // namespace corvane
