#pragma once

#include <chrono>
#include <expected>
#include <optional>

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "Models/MCPServer.h"
#include "Models/MarketplacePlugin.h"
#include "Platform/StateFile.h"

namespace corvane {

// The default agent's MCP server entries and plug-ins. Stateless; every call reads the files
// afresh. File work is synchronous and blocking: callers run it off the GUI thread. A repository
// path is empty when none is open.
//
// The agent reads its servers from "<repo>/.mcp.json" (Project), from "~/.claude.json" under
// "projects" → <repo> (Project (Local)) and from "~/.claude.json" itself (Global). Entries kept in
// its ".claude/settings{,.local}.json" files are listed too, marked as not read by the agent.
class MCPService
{
public:
    MCPService() = delete;

    using Change = std::expected<void, StateFile::Error>;

    // Where the agent reads one scope's servers: a JSON file and the keys that lead to its
    // "mcpServers" object. A file inside the repository is written only within it.
    struct Location
    {
        QString path;
        QStringList keys;
        QString repoRoot;
    };

    static QString agentConfigPath();
    // None for a project scope while no repository is open.
    static std::optional<Location> agentLocation(MCPSource source, const QString &repoPath);
    // The ".claude/settings{,.local}.json" file a source names (home folder for global ones).
    static QString settingsURL(MCPSource source, const QString &repoPath);

    // Project, Project (Local) (with a repository), Global, Global (Local), then the enabled
    // plug-ins; each group sorted by name. Missing or unreadable files add nothing.
    static QList<MCPServer> listServers(const QString &repoPath);
    // The "mcpServers" entries of one of the settings files (not read by the agent).
    static QList<MCPServer> readServers(const QString &path, MCPSource source);
    static QList<MCPServer> readPlugins();

    // Writes go where the agent reads the server's source (plug-in: as Global). An update or a
    // deletion of an entry with readByAgent false edits the settings file it was found in. Every
    // other key of the file stays as it was; a file that is no JSON object, or whose
    // "mcpServers" is no object, is refused and left byte for byte.
    static Change addServer(const MCPServer &server, const QString &repoPath);
    static Change updateServer(const QString &oldName, const MCPServer &server, const QString &repoPath);
    static Change deleteServer(const QString &name, MCPSource source, const QString &repoPath,
                               bool readByAgent = true);
    // Moves an entry found in a settings file to where the agent reads its scope, the entry's
    // keys as they are.
    static Change moveToAgent(const MCPServer &server, const QString &repoPath);

    // ---- plug-ins ----
    static inline const QString kMarketplace = QStringLiteral("claude-plugins-official");

    struct PluginActionResult
    {
        bool success = false;
        std::optional<QString> errorMessage;
        bool operator==(const PluginActionResult &) const = default;
    };

    static QString marketplacePath();
    static QString installCountsPath();
    static QString installedPluginsPath();
    // The official catalogue, most installed first (stable).
    static QList<MarketplacePlugin> loadMarketplace();
    static QHash<QString, qint64> loadInstallCounts();
    static QSet<QString> loadInstalledPluginNames();

    // A catalogue name that can be handed to the tool: not empty, no leading "-", no "@", no
    // white space or control character.
    static bool isValidPluginName(const QString &name);
    // Run the agent's tool on ClaudeCodeService::threadPool(); one result each.
    static QFuture<PluginActionResult> installPlugin(const QString &name);
    static QFuture<PluginActionResult> uninstallPlugin(const QString &name);
    // Blocking: the tool with these arguments, its group killed at the deadline.
    static PluginActionResult runClaudePlugin(const QStringList &arguments);
    static void setPluginTimeout(std::chrono::milliseconds timeout);
    static QString notFoundMessage();
};

} // namespace corvane
