#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "Services/CoordinationReader.h"

namespace corvane {

class ClaudeTerminalSplitViewModel;

// What the cockpit shows, from the loaded agents, the open panes and the broker's queue.
// Pure functions of their arguments; main thread or any.
namespace CockpitModel {

inline constexpr qint64 kActiveWindowSeconds = 300;
inline constexpr qint64 kPruneAgeSeconds = 604800;

struct RepoInfo
{
    QString name;
    QString path;
    bool operator==(const RepoInfo &) const = default;
};

struct RepoGroup
{
    QString id; // the repository path; empty for agents without one
    QString name;
    QList<CockpitAgent> agents;
};

// One reload: agents in repository order, each listed once, with its repository.
struct Load
{
    QList<CockpitAgent> agents;
    QHash<QString, RepoInfo> repoByAgent;
};

// Every pane's id, lower case; empty without a model.
QSet<QString> livePaneIds(const ClaudeTerminalSplitViewModel *model);
// The panes' repositories in workspace and pane order, then the current one; each once.
QStringList repoPaths(const ClaudeTerminalSplitViewModel *model, const QString &currentRepoPath);
// The name of a repository: its folder's name.
QString repoName(const QString &path);

// Reads each repository's folder (worker thread) and joins the results.
Load load(const QStringList &repoPaths, const QDateTime &now = QDateTime::currentDateTimeUtc());

// The active agents in load order, then card-only agents of pending requests that
// match none of them (ids ascending).
QList<CockpitAgent> displayAgents(const QList<CockpitAgent> &agents, const QSet<QString> &livePaneIds,
                                  const QStringList &pendingAgentIds, const QDateTime &now);
RepoInfo repoInfo(const QString &agentId, const QHash<QString, RepoInfo> &repoByAgent,
                  const QString &currentRepoPath);
QList<RepoGroup> groupedAgents(const QList<CockpitAgent> &display, const QHash<QString, RepoInfo> &repoByAgent,
                               const QString &currentRepoPath);

} // namespace CockpitModel
} // namespace corvane
