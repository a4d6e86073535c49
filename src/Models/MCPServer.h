#pragma once

#include <optional>

#include <QMap>
#include <QString>
#include <QStringList>

namespace corvane {

// Where an MCP server entry lives: one of the default agent's four settings files, or an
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

    bool operator==(const MCPServer &other) const = default;

    static QString rawValue(MCPSource source);
    QString id() const { return rawValue(source) + QLatin1Char('-') + name; }
};

} // namespace corvane
