#pragma once

#include <QList>
#include <QString>

#include "Models/MCPServer.h"

namespace corvane {

// The MCP server entries of the default agent's settings files (read side). Stateless and
// synchronous; callers run it off the GUI thread. A repository path is empty when none is open.
class MCPService
{
public:
    MCPService() = delete;

    static QString settingsURL(MCPSource source, const QString &repoPath);
    // The repository's two files (with a repository), the home folder's two, then the enabled
    // plug-ins; each group sorted by name. Missing or unreadable files add nothing.
    static QList<MCPServer> listServers(const QString &repoPath);
    static QList<MCPServer> readServers(const QString &path, MCPSource source);
    static QList<MCPServer> readPlugins();
};

} // namespace corvane
