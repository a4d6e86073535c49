/*
 * Reads and edits MCP server entries kept in JSON files in the user's home folder and the open
 * repository. Reading gathers entries from the agent's files (~/.claude.json and the repository's
 * .mcp.json) and from the settings files under .claude/, tagging each server with its source and
 * with whether the agent's file held it. Writing first resolves a Location (file, key path to
 * "mcpServers", and for repository files a root the path must stay inside) and goes through
 * editServers, which walks or creates the key path, applies an edit callback and hands the new
 * root to StateFile::updateJsonObject. Unreadable files read as empty; write problems come back as
 * a StateFile::Error.
 */
#include "Services/MCPService.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include "Platform/TextTools.h"

namespace corvane {

namespace {

const QString kServers = QStringLiteral("mcpServers");

// A missing, unreadable or non-object file reads as an empty object, so callers see no servers
// rather than an error.
QJsonObject readObject(const QString &path)
{
    const StateFile::JsonReadResult read = StateFile::readJsonFile(path, StateFile::JsonShape::Object);
    return read.status == StateFile::JsonStatus::Ok ? read.document.object() : QJsonObject();
}

// Follows each key but the last through objects, a missing or non-object step becoming empty, then
// returns the value at the last key; keys {"projects", "/repo", "mcpServers"} give
// root.projects["/repo"].mcpServers, and no keys return the object itself.
QJsonValue valueAt(QJsonObject object, const QStringList &keys)
{
    for (qsizetype i = 0; i + 1 < keys.size(); ++i)
        object = object.value(keys.at(i)).toObject();
    return keys.isEmpty() ? QJsonValue(object) : object.value(keys.last());
}

void sortByName(QList<MCPServer> &servers)
{
    // Stable, so servers whose names compare equal keep their order from the file.
    std::stable_sort(servers.begin(), servers.end(), [](const MCPServer &a, const MCPServer &b) {
        return TextTools::compareNames(a.name, b.name) < 0;
    });
}

QList<MCPServer> parseEntries(const QJsonValue &value, MCPSource source, bool readByAgent)
{
    QList<MCPServer> servers;
    const QJsonObject entries = value.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // An entry that is not an object is skipped rather than listed as an empty server.
        if (!it->isObject())
            continue;
        const QJsonObject entry = it->toObject();
        MCPServer server;
        server.name = it.key();
        server.command = entry.value(QStringLiteral("command")).toString();
        const QJsonValue args = entry.value(QStringLiteral("args"));
        const QJsonArray argList = args.toArray();
        // args and env are all or nothing: one non-string element leaves the whole list or map
        // empty rather than partly filled.
        if (args.isArray() &&
            std::all_of(argList.begin(), argList.end(), [](const QJsonValue &v) { return v.isString(); })) {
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
        server.readByAgent = readByAgent;
        servers << server;
    }
    return servers;
}

// A URL entry has a text "url" and no command, or an empty one.
bool isURLEntry(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("url")).isString() &&
           entry.value(QStringLiteral("command")).toString().isEmpty();
}

// The entry for server; keys of the old entry that the record does not hold ("type", "headers" …)
// are carried over, "type" only while the entry stays a command or a URL server.
QJsonObject buildEntry(const MCPServer &server, QJsonObject entry = {})
{
    // For example, an old {"type":"stdio","command":"x","headers":{}} saved as a URL server loses
    // "stdio", gains "type":"http" and keeps "headers".
    const bool hadEntry = !entry.isEmpty();
    if (hadEntry && isURLEntry(entry) != server.isURLBased())
        entry.remove(QStringLiteral("type"));
    // These four keys are always rebuilt from the record, so a cleared args list or env map leaves
    // the file instead of lingering.
    for (const char *key : {"command", "args", "env", "url"})
        entry.remove(QLatin1String(key));
    if (server.isURLBased()) {
        entry.insert(QStringLiteral("url"), *server.url);
        // The agent takes an entry without a type for a command server.
        if (!entry.contains(QStringLiteral("type")))
            entry.insert(QStringLiteral("type"), QStringLiteral("http"));
    } else {
        entry.insert(QStringLiteral("command"), server.command);
        if (!server.args.isEmpty())
            entry.insert(QStringLiteral("args"), QJsonArray::fromStringList(server.args));
    }
    if (!server.env.isEmpty()) {
        QJsonObject env;
        for (auto it = server.env.begin(); it != server.env.end(); ++it)
            env.insert(it.key(), *it);
        entry.insert(QStringLiteral("env"), env);
    }
    return entry;
}

MCPService::Change refused(const QString &path, const QString &message)
{
    return std::unexpected(StateFile::Error{path, message});
}

// Edits the "mcpServers" object at location; edit answers whether it changed anything.
MCPService::Change editServers(const MCPService::Location &location,
                               const std::function<bool(QJsonObject &servers)> &edit)
{
    // For repository files the resolved write path must lie under the repository's canonical path;
    // a root that does not resolve, or a path that leads elsewhere, is refused before anything is
    // written.
    if (!location.repoRoot.isEmpty()) {
        const QString base = QFileInfo(location.repoRoot).canonicalFilePath();
        const QString target = StateFile::resolvedWritePath(location.path);
        if (base.isEmpty() || !target.startsWith(base + QLatin1Char('/')))
            return refused(location.path, QStringLiteral("Refusing to write %1: it leads to %2, outside %3")
                                              .arg(location.path, target, location.repoRoot));
    }
    if (QFileInfo(location.path).isDir())
        return refused(location.path, QStringLiteral("%1 is a folder, not a file").arg(location.path));
    QString problem;
    const auto updated = StateFile::updateJsonObject(location.path, [&](QJsonObject &root) {
        // Cleared at the start of the callback so only a problem found in this run is reported.
        problem.clear();
        // The objects on the way to "mcpServers", each made when missing.
        QList<QJsonObject> chain{root};
        QString where;
        // chain[i] holds the object reached through the first i keys; a missing key yields an
        // empty object to be created, while a present non-object value, null included, stops the
        // edit with a message naming the path, e.g. "projects" → "/repo".
        for (const QString &key : location.keys) {
            const QJsonValue value = chain.last().value(key);
            where +=
                where.isEmpty() ? QStringLiteral("\"%1\"").arg(key) : QStringLiteral(" → \"%1\"").arg(key);
            if (!value.isUndefined() && !value.isObject()) {
                problem = QStringLiteral("%1 in %2 is not an object; the file was left as it is")
                              .arg(where, location.path);
                return false;
            }
            chain << value.toObject();
        }
        if (!edit(chain.last()))
            return false;
        // The chain holds copies, so after the edit each level is written back into its parent
        // from the deepest up: with three keys chain[2] gets the servers, chain[1] gets chain[2],
        // chain[0] gets chain[1].
        for (qsizetype i = location.keys.size() - 1; i >= 0; --i)
            chain[i].insert(location.keys.at(i), chain.at(i + 1));
        root = chain.first();
        return true;
    });
    // A walk stopped by a non-object is reported with its own message, ahead of whatever
    // updateJsonObject returned.
    if (!problem.isEmpty())
        return refused(location.path, problem);
    if (!updated)
        return std::unexpected(updated.error());
    return {};
}

MCPService::Location settingsLocation(MCPSource source, const QString &repoPath)
{
    // Only repository settings files get a root to stay inside.
    const bool project = source == MCPSource::project || source == MCPSource::projectLocal;
    return {MCPService::settingsURL(source, repoPath), {kServers}, project ? repoPath : QString()};
}

std::expected<MCPService::Location, StateFile::Error> locationFor(MCPSource source, const QString &repoPath,
                                                                  bool readByAgent)
{
    const bool project = source == MCPSource::project || source == MCPSource::projectLocal;
    // Repository scopes cannot be written without an open repository.
    if (project && repoPath.isEmpty())
        return std::unexpected(StateFile::Error{QString(), QStringLiteral("No repository is open.")});
    if (!readByAgent)
        return settingsLocation(source, repoPath);
    // agentLocation has a value here, since its only empty cases, repository sources without a
    // path, were refused above.
    return *MCPService::agentLocation(source, repoPath);
}

} // namespace

QString MCPService::agentConfigPath()
{
    return QDir::homePath() + QStringLiteral("/.claude.json");
}

std::optional<MCPService::Location> MCPService::agentLocation(MCPSource source, const QString &repoPath)
{
    switch (source) {
    case MCPSource::project:
        if (repoPath.isEmpty())
            return std::nullopt;
        // .mcp.json lives in the repository and so is guarded by its root; the private
        // per-repository entries sit in ~/.claude.json under the repository's path as a key.
        return Location{QDir(repoPath).filePath(QStringLiteral(".mcp.json")), {kServers}, repoPath};
    case MCPSource::projectLocal:
        if (repoPath.isEmpty())
            return std::nullopt;
        return Location{agentConfigPath(), {QStringLiteral("projects"), repoPath, kServers}, {}};
    case MCPSource::global:
    case MCPSource::globalLocal:
    case MCPSource::plugin:
        break;
    }
    // global, globalLocal and plugin all use the top-level "mcpServers" of ~/.claude.json.
    return Location{agentConfigPath(), {kServers}, {}};
}

QString MCPService::settingsURL(MCPSource source, const QString &repoPath)
{
    const QString home = QDir::homePath() + QStringLiteral("/.claude/");
    // Without a repository the repository scopes fall back to the home folder's files.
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
    // global and plugin share ~/.claude/settings.json.
    return home + QStringLiteral("settings.json");
}

QList<MCPServer> MCPService::readServers(const QString &path, MCPSource source)
{
    // Entries from a settings file are marked as not read by the agent.
    QList<MCPServer> servers = parseEntries(readObject(path).value(kServers), source, false);
    sortByName(servers);
    return servers;
}

QList<MCPServer> MCPService::readPlugins()
{
    QList<MCPServer> servers;
    const QJsonValue enabled =
        readObject(settingsURL(MCPSource::plugin, {})).value(QStringLiteral("enabledPlugins"));
    const QJsonObject plugins = enabled.toObject();
    // One non-boolean value in "enabledPlugins" lists no plugins at all; otherwise each plugin set
    // to true becomes a server holding only its name and the plugin source.
    if (!enabled.isObject() ||
        !std::all_of(plugins.begin(), plugins.end(), [](const QJsonValue &v) { return v.isBool(); }))
        return {};
    for (auto it = plugins.begin(); it != plugins.end(); ++it) {
        if (it->toBool()) {
            MCPServer server;
            server.name = it.key();
            server.source = MCPSource::plugin;
            servers << server;
        }
    }
    sortByName(servers);
    return servers;
}

QList<MCPServer> MCPService::listServers(const QString &repoPath)
{
    // ~/.claude.json is read once for its two scopes.
    const QJsonObject agentConfig = readObject(agentConfigPath());
    // For one source: the agent file's entries, marked readByAgent, followed when asked by the
    // settings file's entries, all sorted together by name.
    const auto group = [&](MCPSource source, bool withSettings) {
        QList<MCPServer> servers;
        if (const std::optional<Location> location = agentLocation(source, repoPath)) {
            const QJsonObject file =
                location->path == agentConfigPath() ? agentConfig : readObject(location->path);
            servers << parseEntries(valueAt(file, location->keys), source, true);
        }
        if (withSettings)
            servers << parseEntries(readObject(settingsURL(source, repoPath)).value(kServers), source, false);
        sortByName(servers);
        return servers;
    };
    QList<MCPServer> servers;
    // Order: project, project-local (only with a repository), global, global-local (settings file
    // only), then plugins; sorting happens per group, not across the whole list.
    if (!repoPath.isEmpty()) {
        servers << group(MCPSource::project, true);
        servers << group(MCPSource::projectLocal, true);
    }
    servers << group(MCPSource::global, true);
    servers << readServers(settingsURL(MCPSource::globalLocal, {}), MCPSource::globalLocal);
    servers << readPlugins();
    return servers;
}

MCPService::Change MCPService::addServer(const MCPServer &server, const QString &repoPath)
{
    // New servers always go to the agent's file for their source; an entry already under that name
    // is replaced whole, losing keys buildEntry does not write.
    const auto location = locationFor(server.source, repoPath, true);
    if (!location)
        return std::unexpected(location.error());
    return editServers(*location, [&](QJsonObject &servers) {
        const QJsonObject entry = buildEntry(server);
        if (servers.value(server.name) == entry)
            return false;
        servers.insert(server.name, entry);
        return true;
    });
}

MCPService::Change MCPService::updateServer(const QString &oldName, const MCPServer &server,
                                            const QString &repoPath)
{
    const auto location = locationFor(server.source, repoPath, server.readByAgent);
    if (!location)
        return std::unexpected(location.error());
    return editServers(*location, [&](QJsonObject &servers) {
        const QJsonObject old = servers.value(oldName).toObject();
        const QJsonObject entry = buildEntry(server, old);
        // Unchanged only when the name stays and the rebuilt entry equals the stored one; a rename
        // removes the old key, and an entry already under the new name is overwritten.
        if (oldName == server.name && servers.value(oldName) == entry)
            return false;
        servers.remove(oldName);
        servers.insert(server.name, entry);
        return true;
    });
}

MCPService::Change MCPService::deleteServer(const QString &name, MCPSource source, const QString &repoPath,
                                            bool readByAgent)
{
    // A source that MCPServer::isEditable rejects answers success without touching any file.
    if (!MCPServer::isEditable(source))
        return {};
    const auto location = locationFor(source, repoPath, readByAgent);
    if (!location)
        return std::unexpected(location.error());
    return editServers(*location, [&](QJsonObject &servers) {
        if (!servers.contains(name))
            return false;
        servers.remove(name);
        return true;
    });
}

MCPService::Change MCPService::moveToAgent(const MCPServer &server, const QString &repoPath)
{
    // Already in the agent's file or not editable: nothing to move, reported as success.
    if (server.readByAgent || !MCPServer::isEditable(server.source))
        return {};
    const auto from = locationFor(server.source, repoPath, false);
    const auto to = locationFor(server.source, repoPath, true);
    if (!from || !to)
        return std::unexpected(from ? to.error() : from.error());
    // The entry is copied as stored, extra keys included, not rebuilt from the record.
    const QJsonValue entry = valueAt(readObject(from->path), from->keys).toObject().value(server.name);
    if (!entry.isObject())
        return refused(from->path, QStringLiteral("%1 no longer holds \"%2\"").arg(from->path, server.name));
    // Written where the agent reads it first, so a failure loses nothing.
    if (Change written = editServers(*to,
                                     [&](QJsonObject &servers) {
                                         servers.insert(server.name, entry);
                                         return true;
                                     });
        !written)
        return written;
    // If this removal fails the entry stays in both files, since the agent's copy is already
    // written.
    return editServers(*from, [&](QJsonObject &servers) {
        servers.remove(server.name);
        return true;
    });
}

} // namespace corvane
