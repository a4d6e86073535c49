#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace corvane {

// Where the agents of one repository coordinate: a folder per repository
// under the application's "Coordination" folder, served to each default agent by
// the generated coordination server.
class CoordinationServerService
{
public:
    CoordinationServerService() = delete;

    // "Coordination" in the application's data folder.
    static QString coordinationBaseDirectory();
    // The one form of a repository path that names its folder: symbolic links
    // resolved (a missing folder: the cleaned absolute path), no trailing "/".
    static QString canonicalRepoPath(const QString &repoPath);
    // The first 16 lower-case hex digits of the SHA-256 of the canonical path.
    static QString repoKey(const QString &repoPath);
    // The base folder and the repository key; nothing is created or moved here.
    static QString coordinationDirectory(const QString &repoPath);
    // Moves each repository's folder kept under the key of the path as given (before paths were
    // made canonical) to the canonical key, unless that one exists. Called once at start-up,
    // before any agent starts; returns how many moved.
    static int migrateLegacyFolders(const QStringList &repoPaths);

    // Writes "coordination-server.mjs"; its path when a copy exists afterwards.
    static std::optional<QString> serverScriptURL();
    // The MCP configuration handed to the default agent with --mcp-config; none
    // without a repository or without the script. Main thread.
    static std::optional<QString> mcpConfigJSON(const QString &repoPath, const QString &agentId,
                                                const QString &label);

    static inline const QString allowRule = QStringLiteral("mcp__corvane-coordination");
    static inline const QString disabledExtraAllowRulesKey = QStringLiteral("disabledExtraAllowRules");

    // Test seam: the allow rule is ensured again at the next configuration.
    static void resetAllowlistFlagForTesting();
    static bool didEnsureAllowlistForTesting();

private:
    static void ensureCoordinationToolsAllowlisted();
};

} // namespace corvane
