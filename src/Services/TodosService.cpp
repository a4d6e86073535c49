#include "Services/TodosService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "Platform/StateFile.h"

namespace corvane {

namespace TodosService {

QString fileURL()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Corvane Lite/todos.json");
}

QList<TodoTask> loadAll()
{
    const StateFile::JsonReadResult read = StateFile::readJsonFile(fileURL(), StateFile::JsonShape::Array);
    if (read.status != StateFile::JsonStatus::Ok)
        return {};
    QList<TodoTask> tasks;
    for (const QJsonValue &value : read.document.array()) {
        const QJsonObject task = value.toObject();
        const QUuid id = QUuid::fromString(task.value(QStringLiteral("id")).toString());
        const QJsonValue title = task.value(QStringLiteral("title"));
        const QJsonValue completed = task.value(QStringLiteral("isCompleted"));
        if (!value.isObject() || id.isNull() || !title.isString() || !completed.isBool())
            return {};
        tasks.append({id, title.toString(), completed.toBool()});
    }
    return tasks;
}

} // namespace TodosService

} // namespace corvane
