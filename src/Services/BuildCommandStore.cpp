#include "Services/BuildCommandStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "Platform/StateFile.h"

namespace corvane::BuildCommandStore {

namespace {

QString fileURL()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Corvane Lite/buildCommands.json");
}

QJsonObject &table()
{
    static QJsonObject commands = [] {
        const std::optional<QJsonDocument> document = StateFile::readJson(fileURL(), StateFile::JsonShape::Object);
        return document ? document->object() : QJsonObject();
    }();
    return commands;
}

} // namespace

QString command(const QString &repoPath)
{
    return table().value(QDir::cleanPath(repoPath)).toString();
}

void setCommand(const QString &command, const QString &repoPath)
{
    const QString trimmed = command.trimmed();
    const QString key = QDir::cleanPath(repoPath);
    if (trimmed.isEmpty())
        table().remove(key);
    else
        table().insert(key, trimmed);
    (void)StateFile::writeAtomically(fileURL(), QJsonDocument(table()).toJson(QJsonDocument::Indented));
}

} // namespace corvane::BuildCommandStore
