#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace corvane {

// Where an MCP server entry lives: one of the default agent's four settings scopes, or an
// enabled plug-in.
enum class MCPSource
{
    project,
    projectLocal,
    global,
    globalLocal,
    plugin
};

// One MCP server entry of the default agent's settings.
struct MCPServer
{
    QString name;
    QString command;
    QStringList args;
    QMap<QString, QString> env;
    std::optional<QString> url;
    MCPSource source = MCPSource::project;
    // False for an entry found in a settings file the agent does not read its servers from
    // (".claude/settings.json" and its local twin); such an entry can be moved to where it is read.
    bool readByAgent = true;

    bool operator==(const MCPServer &other) const = default;

    static QString rawValue(MCPSource source);
    static QList<MCPSource> allSources();
    // The settings file the source stands for, as the user knows it ("~/.claude/settings.json").
    static QString description(MCPSource source);
    // Where the agent reads the source's servers, as the user knows it ("~/.claude.json").
    static QString agentFile(MCPSource source);
    static QString icon(MCPSource source);
    // A colour word: "accent", "orange" or "purple".
    static QString badgeColor(MCPSource source);
    static bool isEditable(MCPSource source) { return source != MCPSource::plugin; }

    QString id() const { return rawValue(source) + QLatin1Char('-') + name; }
    bool isURLBased() const { return url.has_value() && command.isEmpty(); }
    QString displayType() const;
};

} // namespace corvane
