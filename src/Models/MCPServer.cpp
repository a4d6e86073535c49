/*
 * Maps each MCP server source to the label, file names, icon and badge colour that the settings
 * views show, and names an entry's launch type. In each mapping switch the plugin case breaks out
 * to the trailing return, so every path returns a string.
 */
#include "Models/MCPServer.h"

namespace corvane {

// The label is also the prefix of id(), so renaming a label changes every server id of that
// source.
QString MCPServer::rawValue(MCPSource source)
{
    switch (source) {
    case MCPSource::project:
        return QStringLiteral("Project");
    case MCPSource::projectLocal:
        return QStringLiteral("Project (Local)");
    case MCPSource::global:
        return QStringLiteral("Global");
    case MCPSource::globalLocal:
        return QStringLiteral("Global (Local)");
    case MCPSource::plugin:
        break;
    }
    return QStringLiteral("Plugin");
}

QList<MCPSource> MCPServer::allSources()
{
    return {MCPSource::project, MCPSource::projectLocal, MCPSource::global, MCPSource::globalLocal,
            MCPSource::plugin};
}

QString MCPServer::description(MCPSource source)
{
    switch (source) {
    case MCPSource::project:
        return QStringLiteral(".claude/settings.json");
    case MCPSource::projectLocal:
        return QStringLiteral(".claude/settings.local.json");
    case MCPSource::global:
        return QStringLiteral("~/.claude/settings.json");
    case MCPSource::globalLocal:
        return QStringLiteral("~/.claude/settings.local.json");
    case MCPSource::plugin:
        break;
    }
    return QStringLiteral("Built-in plugin");
}

// Only the two project scopes have a file of their own. The two global scopes and plug-ins all map
// to the user-wide file.
QString MCPServer::agentFile(MCPSource source)
{
    switch (source) {
    case MCPSource::project:
        return QStringLiteral(".mcp.json");
    case MCPSource::projectLocal:
        return QStringLiteral("~/.claude.json (this repository)");
    case MCPSource::global:
    case MCPSource::globalLocal:
    case MCPSource::plugin:
        break;
    }
    return QStringLiteral("~/.claude.json");
}

QString MCPServer::icon(MCPSource source)
{
    switch (source) {
    case MCPSource::project:
        return QStringLiteral("folder");
    case MCPSource::projectLocal:
        return QStringLiteral("folder.badge.person.crop");
    case MCPSource::global:
        return QStringLiteral("globe");
    case MCPSource::globalLocal:
        return QStringLiteral("globe.badge.chevron.backward");
    case MCPSource::plugin:
        break;
    }
    return QStringLiteral("puzzlepiece.extension");
}

// The scopes share colours in pairs: both project scopes get accent and both global scopes get
// orange.
QString MCPServer::badgeColor(MCPSource source)
{
    switch (source) {
    case MCPSource::project:
    case MCPSource::projectLocal:
        return QStringLiteral("accent");
    case MCPSource::global:
    case MCPSource::globalLocal:
        return QStringLiteral("orange");
    case MCPSource::plugin:
        break;
    }
    return QStringLiteral("purple");
}

// The checks run in order. A plug-in entry is "Plugin" even when it has a URL or a command, and an
// entry counts as "URL" only when its command is empty. Command names must match exactly, so
// "/usr/bin/node" or "Python3" fall through to "Command".
QString MCPServer::displayType() const
{
    if (source == MCPSource::plugin)
        return QStringLiteral("Plugin");
    if (isURLBased())
        return QStringLiteral("URL");
    if (command == QLatin1String("npx"))
        return QStringLiteral("npx");
    if (command == QLatin1String("uvx"))
        return QStringLiteral("uvx");
    if (command == QLatin1String("node"))
        return QStringLiteral("Node");
    if (command == QLatin1String("python") || command == QLatin1String("python3"))
        return QStringLiteral("Python");
    if (command == QLatin1String("docker"))
        return QStringLiteral("Docker");
    return QStringLiteral("Command");
}

} // namespace corvane
