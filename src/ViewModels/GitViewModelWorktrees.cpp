// Worktree actions of GitViewModel.
#include "ViewModels/GitViewModel.h"

namespace corvane {

namespace {

using Outcome = WorktreeSyncResult::Outcome;

QString baseNotFound(const QString &base)
{
    return QStringLiteral("Base ‘%1’ not found").arg(base);
}

bool isErrorOutcome(Outcome outcome)
{
    return outcome == Outcome::conflict || outcome == Outcome::failed;
}

} // namespace

int GitViewModel::extraWorktreeCount() const
{
    return static_cast<int>(std::count_if(m_worktrees.cbegin(), m_worktrees.cend(),
                                          [](const GitWorktree &worktree) { return !worktree.isMain; }));
}

std::optional<QString> GitViewModel::defaultCompareBase(const QStringList &names)
{
    for (const char *candidate : {"develop", "main", "master"}) {
        const QString name = QString::fromLatin1(candidate);
        if (names.contains(name))
            return name;
        const QString remote = QStringLiteral("origin/") + name;
        if (names.contains(remote))
            return remote;
    }
    return std::nullopt;
}

std::optional<QString> GitViewModel::defaultSyncBase() const
{
    QStringList names;
    bool anyRemote = false;
    for (const GitBranch &branch : m_branches) {
        names.append(branch.name);
        anyRemote = anyRemote || branch.isRemote;
    }
    const auto base = defaultCompareBase(names);
    if (!base)
        return std::nullopt;
    if (base->startsWith(QStringLiteral("origin/")))
        return base;
    const QString remote = QStringLiteral("origin/") + *base;
    if (anyRemote && names.contains(remote))
        return remote;
    return base;
}

QString GitViewModel::syncSummary(const QList<WorktreeSyncResult> &results)
{
    const auto count = [&](std::initializer_list<Outcome> outcomes) {
        return std::count_if(results.cbegin(), results.cend(), [&](const WorktreeSyncResult &result) {
            return std::find(outcomes.begin(), outcomes.end(), result.outcome) != outcomes.end();
        });
    };
    return QStringLiteral("Synced %1 · rebased %2 · %3 conflicts · %4 skipped")
        .arg(count({Outcome::fastForwarded}))
        .arg(count({Outcome::rebased}))
        .arg(count({Outcome::conflict}))
        .arg(count({Outcome::skippedDirty, Outcome::skipped}));
}

void GitViewModel::loadWorktrees()
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL] { return GitService::worktreeList(repo); },
           [this](QList<GitWorktree> worktrees) { setWorktrees(worktrees); });
}

void GitViewModel::removeWorktree(const QString &path, bool force)
{
    if (m_repoURL.isEmpty())
        return;
    runWorktreeRemoval(path, force);
}

void GitViewModel::runWorktreeRemoval(const QString &path, bool force)
{
    runGit([repo = m_repoURL, path, force] { return GitService::worktreeRemove(path, force, repo); },
           [this, path, force](GitResult<void> result) {
               if (result) {
                   loadWorktrees();
                   showBanner(QStringLiteral("Removed worktree"), std::nullopt, false);
                   return;
               }
               const QString reason = result.error().description();
               showBanner(QStringLiteral("Couldn't remove worktree: ") + reason, std::nullopt, true);
               // Forcing deletes the worktree's uncommitted and untracked work: only the user may choose it.
               if (!force) {
                   m_forceRemoveWorktreeReason = reason;
                   setPendingForceRemoveWorktree(path);
                   setShowForceRemoveWorktreeAlert(true);
               }
           });
}

void GitViewModel::confirmForceRemoveWorktree()
{
    if (m_repoURL.isEmpty() || !m_pendingForceRemoveWorktree)
        return;
    const QString path = *m_pendingForceRemoveWorktree;
    cancelForceRemoveWorktree();
    runWorktreeRemoval(path, true);
}

void GitViewModel::cancelForceRemoveWorktree()
{
    m_forceRemoveWorktreeReason.clear();
    setPendingForceRemoveWorktree(std::nullopt);
    setShowForceRemoveWorktreeAlert(false);
}

void GitViewModel::rebaseWorktree(const QString &path, const QString &onto)
{
    runGit([path, onto] { return GitService::rebase(onto, path); },
           [this, onto](GitResult<void> result) {
               loadWorktrees();
               if (result)
                   showBanner(QStringLiteral("Rebased onto ") + onto, std::nullopt, false);
               else
                   showBanner(QStringLiteral("Rebase onto %1 failed — resolve in the worktree").arg(onto),
                              std::nullopt, true);
           });
}

void GitViewModel::syncWorktree(const QString &path, const QString &onto)
{
    if (m_repoURL.isEmpty())
        return;
    runGit(
        [repo = m_repoURL, path, onto] {
            (void)GitService::fetchAll(repo);
            if (!GitService::refExists(onto, repo))
                return WorktreeSyncResult{path, QString(), Outcome::failed, baseNotFound(onto)};
            return GitService::syncWorktree(path, onto);
        },
        [this](WorktreeSyncResult result) {
            loadWorktrees();
            showBanner(result.detail, std::nullopt, isErrorOutcome(result.outcome));
        });
}

void GitViewModel::syncAllWorktrees(const QString &onto, bool includeMain)
{
    if (m_repoURL.isEmpty() || m_isSyncingWorktrees)
        return;
    setIsSyncingWorktrees(true);
    runGit(
        [repo = m_repoURL, onto, includeMain] {
            QList<WorktreeSyncResult> results;
            (void)GitService::fetchAll(repo);
            if (!GitService::refExists(onto, repo)) {
                results.append({repo, QString(), Outcome::failed,
                                baseNotFound(onto) + QStringLiteral(" — nothing synced")});
                return results;
            }
            for (const GitWorktree &worktree : GitService::worktreeList(repo)) {
                if (worktree.isMain && !includeMain)
                    continue;
                if (worktree.isLocked)
                    results.append(
                        {worktree.path, worktree.branch, Outcome::skipped, QStringLiteral("Locked")});
                else
                    results.append(GitService::syncWorktree(worktree.path, onto));
            }
            return results;
        },
        [this](QList<WorktreeSyncResult> results) {
            loadWorktrees();
            setIsSyncingWorktrees(false);
            setLastSyncResults(results);
            setShowSyncResults(true);
            const auto failed =
                std::find_if(results.cbegin(), results.cend(),
                             [](const WorktreeSyncResult &r) { return r.outcome == Outcome::failed; });
            // A sync that could not run at all is reported as a failure, not as "Synced 0".
            if (failed != results.cend()) {
                showBanner(failed->detail, std::nullopt, true);
                return;
            }
            const bool anyConflict =
                std::any_of(results.cbegin(), results.cend(),
                            [](const WorktreeSyncResult &r) { return r.outcome == Outcome::conflict; });
            showBanner(syncSummary(results), std::nullopt, anyConflict);
        });
}

} // namespace corvane
