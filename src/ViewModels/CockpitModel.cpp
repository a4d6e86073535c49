/*
 * Turns the split view's panes and the agents read from each repository into the cockpit's grouped
 * list. repoPaths and livePaneIds gather their input from the workspaces. load reads agents per
 * repository and records each agent's repository in repoByAgent. displayAgents keeps the active
 * agents and adds placeholder rows for pending ids, and groupedAgents buckets that result by
 * repository path using the same map.
 */
#include "ViewModels/CockpitModel.h"

#include <algorithm>

#include <QFileInfo>

#include "ViewModels/ClaudeTerminalSplitViewModel.h"

namespace corvane::CockpitModel {

QSet<QString> livePaneIds(const ClaudeTerminalSplitViewModel *model)
{
    QSet<QString> ids;
    if (!model)
        return ids;
    for (const auto &workspace : model->workspaces())
        for (const auto &pane : workspace.panes)
            ids.insert(ClaudeTerminalSplitViewModel::agentIdText(pane.id).toLower());
    return ids;
}

QStringList repoPaths(const ClaudeTerminalSplitViewModel *model, const QString &currentRepoPath)
{
    QStringList paths;
    if (model)
        for (const auto &workspace : model->workspaces())
            for (const auto &pane : workspace.panes)
                if (pane.repoPath && !pane.repoPath->isEmpty() && !paths.contains(*pane.repoPath))
                    paths.append(*pane.repoPath);
    if (!currentRepoPath.isEmpty() && !paths.contains(currentRepoPath))
        paths.append(currentRepoPath);
    return paths;
}

QString repoName(const QString &path)
{
    QString trimmed = path;
    // Trailing slashes are cut so the folder name can be found, e.g. "/src/app//" gives "app"; a
    // lone "/" is kept.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return QFileInfo(trimmed).fileName();
}

Load load(const QStringList &repoPaths, const QDateTime &now)
{
    Load result;
    QSet<QString> seen;
    for (const QString &path : repoPaths) {
        const RepoInfo info{repoName(path), path};
        for (const CockpitAgent &agent : CoordinationReader::agents(path, now)) {
            // An agent listed by several repositories is kept only with the first, in repoPaths
            // order; the id match is case-sensitive here.
            if (seen.contains(agent.id))
                continue;
            seen.insert(agent.id);
            result.agents.append(agent);
            result.repoByAgent.insert(agent.id, info);
        }
    }
    return result;
}

QList<CockpitAgent> displayAgents(const QList<CockpitAgent> &agents, const QSet<QString> &livePaneIds,
                                  const QStringList &pendingAgentIds, const QDateTime &now)
{
    QList<CockpitAgent> shown;
    QSet<QString> shownIds; // lower case
    for (const CockpitAgent &agent : agents) {
        if (!CoordinationReader::isActive(agent, livePaneIds, now, kActiveWindowSeconds))
            continue;
        shown.append(agent);
        shownIds.insert(agent.id.toLower());
    }
    QStringList cardOnly;
    // Pending ids already shown match in any letter case, but duplicates among the pending ids are
    // dropped only when spelled exactly the same.
    for (const QString &id : pendingAgentIds)
        if (!shownIds.contains(id.toLower()) && !cardOnly.contains(id))
            cardOnly.append(id);
    std::sort(cardOnly.begin(), cardOnly.end());
    for (const QString &id : cardOnly) {
        CockpitAgent agent;
        agent.id = id;
        // Placeholder rows carry only the id and a label made from its first six characters.
        agent.label = QStringLiteral("Agent ") + id.left(6);
        shown.append(agent);
    }
    return shown;
}

RepoInfo repoInfo(const QString &agentId, const QHash<QString, RepoInfo> &repoByAgent, const QString &currentRepoPath)
{
    // Agent ids are matched ignoring case by a linear walk. An unmatched agent falls back to the
    // current repository, and then to "Unknown" with an empty path.
    for (auto it = repoByAgent.cbegin(); it != repoByAgent.cend(); ++it)
        if (it.key().compare(agentId, Qt::CaseInsensitive) == 0)
            return it.value();
    if (!currentRepoPath.isEmpty())
        return {repoName(currentRepoPath), currentRepoPath};
    return {QStringLiteral("Unknown"), QString()};
}

QList<RepoGroup> groupedAgents(const QList<CockpitAgent> &display, const QHash<QString, RepoInfo> &repoByAgent,
                               const QString &currentRepoPath)
{
    QList<RepoGroup> groups;
    for (const CockpitAgent &agent : display) {
        const QString path = repoInfo(agent.id, repoByAgent, currentRepoPath).path;
        // Groups appear in the order of their first agent in display, and agents keep display
        // order within a group.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const RepoGroup &g) { return g.id == path; });
        if (group == groups.end()) {
            groups.append(RepoGroup{path, path.isEmpty() ? QStringLiteral("Unknown") : repoName(path), {}});
            group = groups.end() - 1;
        }
        group->agents.append(agent);
    }
    return groups;
}

} // namespace corvane::CockpitModel
