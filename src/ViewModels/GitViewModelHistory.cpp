// History, graph and commit operations of GitViewModel.
#include "ViewModels/GitViewModel.h"

namespace corvane {

namespace {

// Names the one mode that needs the user's confirmation. It is shared by the mode check in
// resetCheckedOutBranch and the branch in resetTo.
constexpr auto kHardMode = "--hard";

QString modeName(QString mode)
{
    // Works on its own copy and removes every "--", so "--soft" becomes "soft" for the banner
    // text.
    return mode.remove(QStringLiteral("--"));
}

// The reset moves the checked-out branch only, and only back to (or along) its own history.
GitResult<void> resetCheckedOutBranch(const QString &repo, const QString &commit, const QString &mode,
                                      const QString &expectedBranch)
{
    // Only the three known modes pass; anything else fails before git is called.
    if (mode != QLatin1String("--soft") && mode != QLatin1String("--mixed") &&
        mode != QLatin1String(kHardMode))
        return std::unexpected(GitServiceError::commandFailed(
            QStringLiteral("Unknown reset mode %1; nothing was reset.").arg(mode)));
    // expectedBranch was recorded when the reset was requested, so this catches a branch switch
    // made since then, such as while the hard-reset alert was open.
    const std::optional<QString> checkedOut = GitService::currentBranch(repo);
    if (!checkedOut)
        return std::unexpected(
            GitServiceError::commandFailed(QStringLiteral("No branch is checked out; nothing was reset.")));
    const QString branch = *checkedOut;
    if (branch != expectedBranch)
        return std::unexpected(GitServiceError::commandFailed(
            QStringLiteral("The checked-out branch changed to %1; nothing was reset.").arg(branch)));
    // git merge-base --is-ancestor exits non-zero unless the commit is HEAD or one of its
    // ancestors. The ^{commit} suffix makes anything that is not a commit fail too.
    auto reachable = GitService::run({QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"),
                                      commit + QStringLiteral("^{commit}"), QStringLiteral("HEAD")},
                                     repo);
    if (!reachable)
        return std::unexpected(GitServiceError::commandFailed(
            QStringLiteral("%1 is not a commit of the checked-out branch %2; nothing was reset.")
                .arg(GitViewModel::shortHash(commit), branch)));
    return GitService::resetTo(commit, mode, repo);
}

} // namespace

QString GitViewModel::shortHash(const QString &hash)
{
    // Returns the first 7 characters; a shorter input comes back whole.
    return hash.left(7);
}

// MARK: - Loads

void GitViewModel::loadCommits()
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL] { return GitService::log(repo, kHistoryLimit); },
           [this](GitResult<QList<GitCommitLog>> result) {
               // A failed load is ignored and the previous list stays.
               if (result)
                   setCommits(*result);
           });
}

void GitViewModel::loadGraph()
{
    if (m_repoURL.isEmpty())
        return;
    setIsLoadingGraph(true);
    // The loading flag is cleared in the completion whether or not the load worked; a failed load
    // keeps the old graph.
    runGit([repo = m_repoURL] { return GitService::commitGraph(repo, kGraphLimit); },
           [this](GitResult<GitCommitHistory> result) {
               if (result)
                   setGraphCommits(std::move(*result));
               setIsLoadingGraph(false);
           });
}

void GitViewModel::loadGraph(const QString &head, const QString &base)
{
    if (m_repoURL.isEmpty())
        return;
    // With either ref empty or both refs equal there is no range, so the full graph is loaded
    // instead.
    if (head.isEmpty() || base.isEmpty() || head == base) {
        loadGraph();
        return;
    }
    setIsLoadingGraph(true);
    // commitGraph takes base before head, the reverse of this method's parameter order.
    runGit([repo = m_repoURL, head, base] { return GitService::commitGraph(base, head, repo, kGraphLimit); },
           [this](GitResult<GitCommitHistory> result) {
               if (result)
                   setGraphCommits(std::move(*result));
               setIsLoadingGraph(false);
           });
}

// MARK: - Queries (thread-safe: they read only the fixed repository folder)

QList<GitCommitLog> GitViewModel::getFileLog(const QString &path) const
{
    // These queries call GitService directly and return its result. An empty URL returns an empty
    // value without running git.
    return m_repoURL.isEmpty() ? QList<GitCommitLog>() : GitService::fileLog(path, m_repoURL, kFileLogCount);
}

QList<BlameLine> GitViewModel::getFileBlame(const QString &path) const
{
    return m_repoURL.isEmpty() ? QList<BlameLine>() : GitService::fileBlame(path, m_repoURL);
}

QList<std::pair<QString, QString>> GitViewModel::getCommitChangedFiles(const QString &hash) const
{
    return m_repoURL.isEmpty() ? QList<std::pair<QString, QString>>()
                               : GitService::commitChangedFiles(hash, m_repoURL);
}

QString GitViewModel::getCommitFileDiff(const QString &hash, const QString &file) const
{
    return m_repoURL.isEmpty() ? QString() : GitService::commitFileDiff(hash, file, m_repoURL);
}

// MARK: - Commit and branch actions

void GitViewModel::runHistoryAction(std::function<GitResult<void>(const QString &)> work,
                                    const QString &successTitle, const QString &failureTitle,
                                    bool refreshOnFailure)
{
    // Shared runner for history actions: the work closure receives the repository path, and the
    // completion optionally refreshes on failure before finishAction reports with the matching
    // title.
    runGit([repo = m_repoURL, work = std::move(work)] { return work(repo); },
           [this, successTitle, failureTitle, refreshOnFailure](GitResult<void> result) {
               if (!result && refreshOnFailure)
                   refresh();
               finishAction(result, successTitle, failureTitle);
           });
}

void GitViewModel::cherryPick(const QString &commitHash)
{
    if (m_repoURL.isEmpty())
        return;
    // Banner titles are built when the action is requested, e.g. "Cherry-picked abc1234".
    runHistoryAction([commitHash](const QString &repo) { return GitService::cherryPick(commitHash, repo); },
                     QStringLiteral("Cherry-picked ") + shortHash(commitHash),
                     QStringLiteral("Cherry-pick failed"), false);
}

void GitViewModel::revertCommit(const QString &hash)
{
    if (m_repoURL.isEmpty())
        return;
    runHistoryAction([hash](const QString &repo) { return GitService::revertCommit(hash, repo); },
                     QStringLiteral("Reverted ") + shortHash(hash), QStringLiteral("Revert failed"), false);
}

void GitViewModel::resetTo(const QString &commit, const QString &mode)
{
    if (m_repoURL.isEmpty())
        return;
    // A hard reset is deferred: the request stores the commit and the current branch, and only
    // confirmHardReset runs it.
    if (mode == QLatin1String(kHardMode)) {
        // A hard reset throws away uncommitted work: the view confirms it first.
        setPendingHardReset(HardResetRequest{commit, m_currentBranch});
        setShowHardResetAlert(true);
        return;
    }
    runReset(commit, mode, m_currentBranch);
}

void GitViewModel::confirmHardReset()
{
    // Does nothing unless a request is pending, so a second confirm is ignored.
    if (m_repoURL.isEmpty() || !m_pendingHardReset)
        return;
    // Copied first because setPendingHardReset(std::nullopt) empties the optional that holds it.
    const HardResetRequest request = *m_pendingHardReset;
    setPendingHardReset(std::nullopt);
    setShowHardResetAlert(false);
    // Passes the branch recorded at request time, so the reset fails if the user switched branches
    // in between.
    runReset(request.commit, QString::fromLatin1(kHardMode), request.branch);
}

void GitViewModel::cancelHardReset()
{
    // Drops the request and hides the alert; no git command runs.
    setPendingHardReset(std::nullopt);
    setShowHardResetAlert(false);
}

void GitViewModel::runReset(const QString &commit, const QString &mode, const QString &expectedBranch)
{
    // Every reset, soft, mixed or hard, goes through resetCheckedOutBranch's checks. Its title
    // reads like "Reset mixed to abc1234".
    runHistoryAction(
        [commit, mode, expectedBranch](const QString &repo) {
            return resetCheckedOutBranch(repo, commit, mode, expectedBranch);
        },
        QStringLiteral("Reset ") + modeName(mode) + QStringLiteral(" to ") + shortHash(commit),
        QStringLiteral("Reset failed"), false);
}

void GitViewModel::merge(const QString &branch)
{
    if (m_repoURL.isEmpty())
        return;
    runHistoryAction([branch](const QString &repo) { return GitService::merge(branch, repo); },
                     QStringLiteral("Merged ") + branch, QStringLiteral("Merge failed"), false);
}

void GitViewModel::rebase(const QString &onto)
{
    if (m_repoURL.isEmpty())
        return;
    runHistoryAction([onto](const QString &repo) { return GitService::rebase(onto, repo); },
                     QStringLiteral("Rebased onto ") + onto, QStringLiteral("Rebase failed"), false);
}

// MARK: - Drag and drop of one branch onto another

void GitViewModel::requestBranchOperation(const QString &source, const QString &target)
{
    // Keeps the source and target until the user picks merge or rebase in the dialog.
    setPendingMergeSource(source);
    setPendingMergeTarget(target);
    setShowBranchOperationDialog(true);
}

void GitViewModel::cancelBranchOperation()
{
    // Clears both branches but leaves the dialog flag alone.
    setPendingMergeSource(std::nullopt);
    setPendingMergeTarget(std::nullopt);
}

void GitViewModel::performDragMerge()
{
    performDragOperation(false);
}

void GitViewModel::performDragRebase()
{
    performDragOperation(true);
}

void GitViewModel::performDragOperation(bool rebase)
{
    // Needs both branches. Because they are cleared just below, a second perform call is ignored.
    if (m_repoURL.isEmpty() || !m_pendingMergeSource || !m_pendingMergeTarget)
        return;
    const QString source = *m_pendingMergeSource;
    const QString target = *m_pendingMergeTarget;
    cancelBranchOperation();
    // A merge brings the source into the target; a rebase moves the source onto the target.
    runHistoryAction(
        [source, target, rebase](const QString &repo) -> GitResult<void> {
            // Dragging feature onto main runs "switch to main, merge feature" as a merge, or
            // "switch to feature, rebase onto main" as a rebase. If the switch fails, its error is
            // returned and nothing else runs.
            if (auto checkedOut = GitService::switchBranch(rebase ? source : target, repo); !checkedOut)
                return checkedOut;
            // The switch may succeed before the merge or rebase fails, changing the checked-out
            // branch, so these operations ask for a refresh on failure.
            return rebase ? GitService::rebase(target, repo) : GitService::merge(source, repo);
        },
        (rebase ? QStringLiteral("Rebased %1 onto %2") : QStringLiteral("Merged %1 into %2"))
            .arg(source, target),
        rebase ? QStringLiteral("Rebase failed") : QStringLiteral("Merge failed"), true);
}

} // namespace corvane
