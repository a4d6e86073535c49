#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

namespace corvane {

class OrderedJson;

enum class TodoRepeat { none, daily, weekly, monthly, yearly };

namespace TodoRepeats {
QList<TodoRepeat> allCases();
QString rawValue(TodoRepeat rule);
std::optional<TodoRepeat> fromRawValue(const QString &raw);
// "Never", "Daily", …
QString label(TodoRepeat rule);
} // namespace TodoRepeats

struct TodoStep
{
    QUuid id;
    QString title;
    bool isCompleted = false;
    bool operator==(const TodoStep &) const = default;
};

// One attached file: the user's name for it and our private copy.
struct TodoAttachment
{
    QUuid id;
    QString name;
    QString path;
    bool operator==(const TodoAttachment &) const = default;
};

struct TodoTask
{
    QUuid id = QUuid::createUuid();
    QString title;
    bool isCompleted = false;
    bool isImportant = false;
    QList<TodoStep> steps;
    std::optional<QDateTime> reminder;
    std::optional<QDateTime> dueDate;
    TodoRepeat repeatRule = TodoRepeat::none;
    QList<TodoAttachment> attachments;
    QString note;
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    std::optional<QDateTime> completedAt;

    static TodoTask withTitle(const QString &title)
    {
        TodoTask task;
        task.title = title;
        return task;
    }
    int completedStepCount() const;
    bool operator==(const TodoTask &) const = default;
};

namespace TodoJson {
// A task as "todos.json" holds it, keys in field order, absent dates left out.
OrderedJson encode(const TodoTask &task);
// Nothing when a required key is missing or of the wrong type.
std::optional<TodoTask> decode(const QJsonValue &value);
} // namespace TodoJson

} // namespace corvane
