// Worktree actions of GitViewModel.
#include "ViewModels/GitViewModel.h"

#include <QFileInfo>

namespace corvane {

namespace {

using Outcome = WorktreeSyncResult::Outcome;

QString baseNotFound(const QString &base)
{
    return QStringLiteral("Base ‘%1’ not found").arg(base);
}

// Only conflict and failed count as errors; the skipped and successful outcomes do not.
bool isErrorOutcome(Outcome outcome)
{
    return outcome == Outcome::conflict || outcome == Outcome::failed;
}

} // namespace

// Counts only linked worktrees; the main worktree is excluded.
int GitViewModel::extraWorktreeCount() const
{
    return static_cast<int>(std::count_if(m_worktrees.cbegin(), m_worktrees.cend(),
                                          [](const GitWorktree &worktree) { return !worktree.isMain; }));
}

// Tries "develop", "main" and "master" in that order, each local name before its "origin/" form.
// For example, names ["origin/develop", "main"] give "origin/develop", because develop is checked
// first.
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

// Prefers the remote-tracking form of the default base. For example, branches "main" and
// "origin/main" give "main" from defaultCompareBase, then "origin/main" here, since a remote
// branch exists.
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

// skippedDirty and skipped are counted together, and the failed part is appended only when
// nonzero. For example, results fastForwarded, conflict and failed give "Synced 1 · rebased 0 · 1
// conflicts · 0 skipped · 1 failed".
QString GitViewModel::syncSummary(const QList<WorktreeSyncResult> &results)
{
    const auto count = [&](std::initializer_list<Outcome> outcomes) {
        return std::count_if(results.cbegin(), results.cend(), [&](const WorktreeSyncResult &result) {
            return std::find(outcomes.begin(), outcomes.end(), result.outcome) != outcomes.end();
        });
    };
    QString summary = QStringLiteral("Synced %1 · rebased %2 · %3 conflicts · %4 skipped")
                          .arg(count({Outcome::fastForwarded}))
                          .arg(count({Outcome::rebased}))
                          .arg(count({Outcome::conflict}))
                          .arg(count({Outcome::skippedDirty, Outcome::skipped}));
    // Worktrees whose sync failed outright are not hidden behind the other counts.
    if (const auto failed = count({Outcome::failed}); failed > 0)
        summary += QStringLiteral(" · %1 failed").arg(failed);
    return summary;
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

// The removal runs in the worker. Only when a non-forced attempt fails does the worker check
// whether the path is still a linked worktree. That check decides whether the user is offered a
// forced retry.
void GitViewModel::runWorktreeRemoval(const QString &path, bool force)
{
    struct Removal
    {
        GitResult<void> result;
        bool forceMayHelp = false; // the refused path is still a linked worktree
    };
    runGit(
        [repo = m_repoURL, path, force] {
            Removal removal{GitService::worktreeRemove(path, force, repo)};
            if (!removal.result && !force) {
                // An empty canonical path, as for a path that no longer exists, makes forceMayHelp
                // false. Comparing canonical paths lets different spellings of the same folder
                // match.
                const QString wanted = QFileInfo(path).canonicalFilePath();
                const auto worktrees = GitService::worktreeList(repo);
                removal.forceMayHelp =
                    !wanted.isEmpty() &&
                    std::any_of(worktrees.cbegin(), worktrees.cend(), [&](const GitWorktree &w) {
                        return !w.isMain && QFileInfo(w.path).canonicalFilePath() == wanted;
                    });
            }
            return removal;
        },
        [this, path](Removal removal) {
            if (removal.result) {
                loadWorktrees();
                showBanner(QStringLiteral("Removed worktree"), std::nullopt, false);
                return;
            }
            const QString reason = removal.result.error().description();
            showBanner(QStringLiteral("Couldn't remove worktree: ") + reason, std::nullopt, true);
            // Forcing deletes the worktree's uncommitted and untracked work: only the user may choose it.
            if (removal.forceMayHelp) {
                // The path is kept so that confirmForceRemoveWorktree can retry it; the reason is
                // kept for the alert.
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
    // Copied before cancelForceRemoveWorktree clears the pending path.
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
    // The rebase runs in the worktree's own path, without the repository check the other actions
    // make.
    runGit([path, onto] { return GitService::rebase(onto, path); },
           [this, onto](GitResult<void> result) {
               // Reloaded whether or not the rebase succeeded.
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
            // The banner text is the result's own detail, and its error styling comes from the
            // outcome.
            showBanner(result.detail, std::nullopt, isErrorOutcome(result.outcome));
        });
}

void GitViewModel::syncAllWorktrees(const QString &onto, bool includeMain)
{
    // A second sync-all while one is running is ignored; the flag is cleared only in the
    // completion callback.
    if (m_repoURL.isEmpty() || m_isSyncingWorktrees)
        return;
    setIsSyncingWorktrees(true);
    struct SyncAll
    {
        QList<WorktreeSyncResult> results;
        bool baseMissing = false;
    };
    runGit(
        [repo = m_repoURL, onto, includeMain] {
            SyncAll sync;
            (void)GitService::fetchAll(repo);
            if (!GitService::refExists(onto, repo)) {
                sync.baseMissing = true;
                // A single failed result, labelled with the repository path, stands for the whole
                // run.
                sync.results.append({repo, QString(), Outcome::failed,
                                     baseNotFound(onto) + QStringLiteral(" — nothing synced")});
                return sync;
            }
            // Worktrees are handled one after another. The main one is skipped unless includeMain
            // is set. Locked ones are recorded as skipped without any attempt.
            for (const GitWorktree &worktree : GitService::worktreeList(repo)) {
                if (worktree.isMain && !includeMain)
                    continue;
                if (worktree.isLocked)
                    sync.results.append(
                        {worktree.path, worktree.branch, Outcome::skipped, QStringLiteral("Locked")});
                else
                    sync.results.append(GitService::syncWorktree(worktree.path, onto));
            }
            return sync;
        },
        [this](SyncAll sync) {
            loadWorktrees();
            setIsSyncingWorktrees(false);
            setLastSyncResults(sync.results);
            setShowSyncResults(true);
            // A sync that could not run at all is a failure, not "Synced 0".
            if (sync.baseMissing) {
                // first() is present here, because the base-missing path always appends exactly
                // one result.
                showBanner(sync.results.first().detail, std::nullopt, true);
                return;
            }
            const bool anyProblem =
                std::any_of(sync.results.cbegin(), sync.results.cend(),
                            [](const WorktreeSyncResult &r) { return isErrorOutcome(r.outcome); });
            showBanner(syncSummary(sync.results), std::nullopt, anyProblem);
        });
}

} // namespace corvane
