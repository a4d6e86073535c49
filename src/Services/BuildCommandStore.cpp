#include "Services/BuildCommandStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "Platform/StateFile.h"

namespace corvane::BuildCommandStore {

namespace {

struct Table
{
    QString path;
    QJsonObject commands;
};

Table &table()
{
    static Table current;
    const QString path = fileURL();
    if (current.path != path) {
        // A file that cannot be read or parsed is moved aside before the first save could replace it.
        if (StateFile::read(path).status == StateFile::ReadStatus::Unreadable)
            StateFile::setAside(path);
        const std::optional<QJsonDocument> document = StateFile::readJson(path, StateFile::JsonShape::Object);
        current = {path, document ? document->object() : QJsonObject()};
    }
    return current;
}

} // namespace

QString fileURL()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Corvane Lite/buildCommands.json");
}

QByteArray encode(const QJsonObject &commands)
{
    // The stored form escapes every slash; in compact JSON a slash only occurs inside strings.
    QByteArray data = QJsonDocument(commands).toJson(QJsonDocument::Compact);
    data.replace("/", "\\/");
    return data;
}

QString command(const QString &repoPath)
{
    return table().commands.value(QDir::cleanPath(repoPath)).toString();
}

bool setCommand(const QString &command, const QString &repoPath)
{
    const QString trimmed = command.trimmed();
    const QString key = QDir::cleanPath(repoPath);
    Table &current = table();
    if (trimmed.isEmpty())
        current.commands.remove(key);
    else
        current.commands.insert(key, trimmed);
    return StateFile::writeAtomically(current.path, encode(current.commands)).has_value();
}

} // namespace corvane::BuildCommandStore
