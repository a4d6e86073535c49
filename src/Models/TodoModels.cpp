/*
 * Holds the repeat-rule names and labels, step counting and the JSON form of a task. encode writes
 * an OrderedJson with its keys in a fixed order, UUIDs as upper-case text without braces and dates
 * as numbers through ReferenceDate. decode reverses this. It rejects the whole task on a missing
 * or mistyped required key, an unparsable UUID, an unknown repeat rule, a non-numeric date, or a
 * bad step or attachment.
 */
#include "Models/TodoModels.h"

#include <QJsonArray>
#include <QJsonObject>

#include "Platform/OrderedJson.h"
#include "Platform/ReferenceDate.h"

namespace corvane {

namespace TodoRepeats {

QList<TodoRepeat> allCases()
{
    // fromRawValue scans the cases in this order.
    return {TodoRepeat::none, TodoRepeat::daily, TodoRepeat::weekly, TodoRepeat::monthly, TodoRepeat::yearly};
}

QString rawValue(TodoRepeat rule)
{
    switch (rule) {
    case TodoRepeat::none: return QStringLiteral("none");
    case TodoRepeat::daily: return QStringLiteral("daily");
    case TodoRepeat::weekly: return QStringLiteral("weekly");
    case TodoRepeat::monthly: return QStringLiteral("monthly");
    case TodoRepeat::yearly: return QStringLiteral("yearly");
    }
    // Reached only for a value outside the enum, which is written as "none".
    return QStringLiteral("none");
}

// Matching is exact and case-sensitive: "Daily" gives nothing, and decode then rejects the task.
std::optional<TodoRepeat> fromRawValue(const QString &raw)
{
    for (TodoRepeat rule : allCases())
        if (rawValue(rule) == raw)
            return rule;
    return std::nullopt;
}

QString label(TodoRepeat rule)
{
    switch (rule) {
    case TodoRepeat::none: return QObject::tr("Never");
    case TodoRepeat::daily: return QObject::tr("Daily");
    case TodoRepeat::weekly: return QObject::tr("Weekly");
    case TodoRepeat::monthly: return QObject::tr("Monthly");
    case TodoRepeat::yearly: return QObject::tr("Yearly");
    }
    // A value outside the enum gets an empty label.
    return {};
}

} // namespace TodoRepeats

int TodoTask::completedStepCount() const
{
    // Counts steps only; the task's own isCompleted is not included.
    return int(std::count_if(steps.begin(), steps.end(), [](const TodoStep &step) { return step.isCompleted; }));
}

namespace {

QString uuidText(const QUuid &id)
{
    // This is the text encode writes for every id; readUuid parses it back with QUuid::fromString.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonValue seconds(const QDateTime &date)
{
    // Dates are stored as the numeric seconds that ReferenceDate defines, and decode reads them
    // back through fromSeconds.
    return ReferenceDate::toSeconds(date);
}

std::optional<QUuid> readUuid(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    const QUuid id = QUuid::fromString(value.toString());
    // Both a non-string value and a string that QUuid::fromString cannot parse make the id absent.
    if (!value.isString() || id.isNull())
        return std::nullopt;
    return id;
}

// Missing or null reads as absent; anything but a number makes the task unreadable.
bool readOptionalDate(const QJsonObject &object, const QString &key, std::optional<QDateTime> &out)
{
    const QJsonValue value = object.value(key);
    // An absent key leaves out untouched, so in decode the field stays nullopt.
    if (value.isUndefined() || value.isNull())
        return true;
    // A date given as a string or a bool fails the whole task.
    if (!value.isDouble())
        return false;
    out = ReferenceDate::fromSeconds(value.toDouble());
    return true;
}

} // namespace

namespace TodoJson {

OrderedJson encode(const TodoTask &task)
{
    // The arrays are built first so they can be moved in at their fixed key positions.
    OrderedJson steps = OrderedJson::array();
    for (const TodoStep &step : task.steps)
        steps.append(std::move(OrderedJson::object()
                                   .insert(QStringLiteral("id"), QJsonValue(uuidText(step.id)))
                                   .insert(QStringLiteral("title"), QJsonValue(step.title))
                                   .insert(QStringLiteral("isCompleted"), QJsonValue(step.isCompleted))));
    OrderedJson attachments = OrderedJson::array();
    for (const TodoAttachment &attachment : task.attachments)
        attachments.append(std::move(OrderedJson::object()
                                         .insert(QStringLiteral("id"), QJsonValue(uuidText(attachment.id)))
                                         .insert(QStringLiteral("name"), QJsonValue(attachment.name))
                                         .insert(QStringLiteral("path"), QJsonValue(attachment.path))));
    OrderedJson object = OrderedJson::object();
    object.insert(QStringLiteral("id"), QJsonValue(uuidText(task.id)))
        .insert(QStringLiteral("title"), QJsonValue(task.title))
        .insert(QStringLiteral("isCompleted"), QJsonValue(task.isCompleted))
        .insert(QStringLiteral("isImportant"), QJsonValue(task.isImportant))
        .insert(QStringLiteral("steps"), std::move(steps));
    // Absent optional dates are left out rather than written as null; decode accepts either form.
    if (task.reminder)
        object.insert(QStringLiteral("reminder"), seconds(*task.reminder));
    if (task.dueDate)
        object.insert(QStringLiteral("dueDate"), seconds(*task.dueDate));
    object.insert(QStringLiteral("repeatRule"), QJsonValue(TodoRepeats::rawValue(task.repeatRule)))
        .insert(QStringLiteral("attachments"), std::move(attachments))
        .insert(QStringLiteral("note"), QJsonValue(task.note))
        .insert(QStringLiteral("createdAt"), seconds(task.createdAt));
    if (task.completedAt)
        object.insert(QStringLiteral("completedAt"), seconds(*task.completedAt));
    return object;
}

std::optional<TodoTask> decode(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // The default constructor makes a new UUID and the current time. Both are overwritten below
    // once validation passes.
    TodoTask task;
    const auto id = readUuid(object, QStringLiteral("id"));
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue completed = object.value(QStringLiteral("isCompleted"));
    const QJsonValue important = object.value(QStringLiteral("isImportant"));
    const QJsonValue steps = object.value(QStringLiteral("steps"));
    const QJsonValue rule = object.value(QStringLiteral("repeatRule"));
    const QJsonValue attachments = object.value(QStringLiteral("attachments"));
    const QJsonValue note = object.value(QStringLiteral("note"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    // Every required key is checked before any field is assigned. Only the three optional dates
    // may be missing.
    if (!id || !title.isString() || !completed.isBool() || !important.isBool() || !steps.isArray()
        || !rule.isString() || !attachments.isArray() || !note.isString() || !created.isDouble())
        return std::nullopt;
    // An unknown rule text rejects the task instead of falling back to none.
    const auto repeat = TodoRepeats::fromRawValue(rule.toString());
    if (!repeat)
        return std::nullopt;
    task.id = *id;
    task.title = title.toString();
    task.isCompleted = completed.toBool();
    task.isImportant = important.toBool();
    task.repeatRule = *repeat;
    task.note = note.toString();
    task.createdAt = ReferenceDate::fromSeconds(created.toDouble());
    // Checks stop at the first malformed date.
    if (!readOptionalDate(object, QStringLiteral("reminder"), task.reminder)
        || !readOptionalDate(object, QStringLiteral("dueDate"), task.dueDate)
        || !readOptionalDate(object, QStringLiteral("completedAt"), task.completedAt))
        return std::nullopt;
    for (const QJsonValue &stepValue : steps.toArray()) {
        // toObject on a non-object gives an empty object, so the lookups below just miss, and the
        // isObject check rejects it.
        const QJsonObject step = stepValue.toObject();
        const auto stepId = readUuid(step, QStringLiteral("id"));
        const QJsonValue stepTitle = step.value(QStringLiteral("title"));
        const QJsonValue stepDone = step.value(QStringLiteral("isCompleted"));
        if (!stepValue.isObject() || !stepId || !stepTitle.isString() || !stepDone.isBool())
            return std::nullopt;
        // Steps keep their array order.
        task.steps.append({*stepId, stepTitle.toString(), stepDone.toBool()});
    }
    // Attachments follow the same rules as steps: one bad entry rejects the whole task.
    for (const QJsonValue &attachmentValue : attachments.toArray()) {
        const QJsonObject attachment = attachmentValue.toObject();
        const auto attachmentId = readUuid(attachment, QStringLiteral("id"));
        const QJsonValue name = attachment.value(QStringLiteral("name"));
        const QJsonValue path = attachment.value(QStringLiteral("path"));
        if (!attachmentValue.isObject() || !attachmentId || !name.isString() || !path.isString())
            return std::nullopt;
        task.attachments.append({*attachmentId, name.toString(), path.toString()});
    }
    return task;
}

} // namespace TodoJson

} // namespace corvane
