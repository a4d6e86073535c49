#include "Services/MCPService.h"

#include <algorithm>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include "Platform/StateFile.h"
#include "Platform/TextTools.h"

namespace corvane {

namespace {

QJsonObject readObject(const QString &path)
{
    const StateFile::JsonReadResult read = StateFile::readJsonFile(path, StateFile::JsonShape::Object);
    return read.status == StateFile::JsonStatus::Ok ? read.document.object() : QJsonObject();
}

void sortByName(QList<MCPServer> &servers)
{
    std::stable_sort(servers.begin(), servers.end(), [](const MCPServer &a, const MCPServer &b) {
        return TextTools::compareNames(a.name, b.name) < 0;
    });
}

} // namespace

QString MCPService::settingsURL(MCPSource source, const QString &repoPath)
{
    const QString home = QDir::homePath() + QStringLiteral("/.claude/");
    const QString project = repoPath.isEmpty() ? home : QDir(repoPath).filePath(QStringLiteral(".claude/"));
    switch (source) {
    case MCPSource::project:
        return project + QStringLiteral("settings.json");
    case MCPSource::projectLocal:
        return project + QStringLiteral("settings.local.json");
    case MCPSource::globalLocal:
        return home + QStringLiteral("settings.local.json");
    case MCPSource::global:
    case MCPSource::plugin:
        break;
    }
    return home + QStringLiteral("settings.json");
}

QList<MCPServer> MCPService::readServers(const QString &path, MCPSource source)
{
    QList<MCPServer> servers;
    const QJsonObject entries = readObject(path).value(QStringLiteral("mcpServers")).toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it->isObject())
            continue;
        const QJsonObject entry = it->toObject();
        MCPServer server;
        server.name = it.key();
        server.command = entry.value(QStringLiteral("command")).toString();
        const QJsonValue args = entry.value(QStringLiteral("args"));
        const QJsonArray argList = args.toArray();
        if (args.isArray() && std::all_of(argList.begin(), argList.end(), [](const QJsonValue &v) { return v.isString(); })) {
            for (const QJsonValue &arg : argList)
                server.args << arg.toString();
        }
        const QJsonObject env = entry.value(QStringLiteral("env")).toObject();
        if (std::all_of(env.begin(), env.end(), [](const QJsonValue &v) { return v.isString(); })) {
            for (auto e = env.begin(); e != env.end(); ++e)
                server.env.insert(e.key(), e->toString());
        }
        if (const QJsonValue url = entry.value(QStringLiteral("url")); url.isString())
            server.url = url.toString();
        server.source = source;
        servers << server;
    }
    sortByName(servers);
    return servers;
}

QList<MCPServer> MCPService::readPlugins()
{
    QList<MCPServer> servers;
    const QJsonValue enabled = readObject(settingsURL(MCPSource::plugin, {})).value(QStringLiteral("enabledPlugins"));
    const QJsonObject plugins = enabled.toObject();
    if (!enabled.isObject()
        || !std::all_of(plugins.begin(), plugins.end(), [](const QJsonValue &v) { return v.isBool(); }))
        return {};
    for (auto it = plugins.begin(); it != plugins.end(); ++it) {
        if (it->toBool())
            servers << MCPServer{it.key(), {}, {}, {}, std::nullopt, MCPSource::plugin};
    }
    sortByName(servers);
    return servers;
}

QList<MCPServer> MCPService::listServers(const QString &repoPath)
{
    QList<MCPServer> servers;
    if (!repoPath.isEmpty()) {
        servers << readServers(settingsURL(MCPSource::project, repoPath), MCPSource::project);
        servers << readServers(settingsURL(MCPSource::projectLocal, repoPath), MCPSource::projectLocal);
    }
    servers << readServers(settingsURL(MCPSource::global, {}), MCPSource::global);
    servers << readServers(settingsURL(MCPSource::globalLocal, {}), MCPSource::globalLocal);
    servers << readPlugins();
    return servers;
}

} // namespace corvane
