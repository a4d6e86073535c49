// Branch list, branch operations and branch switching with an automatic stash.
#include "ViewModels/GitViewModel.h"

#include "Services/GitHubService.h"

namespace corvane {

namespace {

// The stash list shows a stash's message after git's "On <branch>: " prefix; branch names
// cannot hold ':', so the text after the first ": " is the message exactly.
bool hasStashMessage(const GitStashEntry &entry, const QString &message)
{
    const qsizetype separator = entry.message.indexOf(QStringLiteral(": "));
    return separator >= 0 && QStringView(entry.message).mid(separator + 2) == message;
}

// The index the stash has now: by its commit when known, else the newest with the exact message.
// A record whose stash saved nothing (an empty commit) matches no entry.
std::optional<int> currentStashIndex(const QList<GitStashEntry> &list, const std::optional<QString> &commit,
                                     const QString &message)
{
    if (commit && commit->isEmpty())
        return std::nullopt;
    for (const GitStashEntry &entry : list) {
        if (commit ? entry.commit == *commit : hasStashMessage(entry, message))
            return entry.index;
    }
    return std::nullopt;
}

QString newestStashCommit(const QList<GitStashEntry> &list)
{
    return list.isEmpty() ? QString() : list.first().commit;
}

} // namespace

// MARK: - Branch list

QList<GitBranch> GitViewModel::localBranches() const
{
    QList<GitBranch> result;
    for (const GitBranch &branch : m_branches) {
        if (!branch.isRemote)
            result.append(branch);
    }
    return result;
}

QList<GitBranch> GitViewModel::remoteBranches() const
{
    QList<GitBranch> result;
    for (const GitBranch &branch : m_branches) {
        if (branch.isRemote)
            result.append(branch);
    }
    return result;
}

void GitViewModel::loadBranches()
{
    if (m_repoURL.isEmpty())
        return;
    const quint64 generation = ++m_loadSequence;
    m_branchesGeneration = generation;
    const bool withRemote = m_hasRemote;
    runGit([repo = m_repoURL] { return GitService::listBranches(repo).value_or(QList<GitBranch>()); },
           [this, generation, withRemote](QList<GitBranch> branches) {
               if (generation != m_branchesGeneration)
                   return;
               setBranches(branches);
               if (!withRemote)
                   return;
               await(GitHubService::fetchPullRequests(m_repoURL, QStringLiteral("open")),
                     [this, generation](QList<GitHubPullRequest> pullRequests) {
                         if (generation != m_branchesGeneration)
                             return;
                         QMap<QString, GitHubPullRequest> byBranch;
                         for (const GitHubPullRequest &pr : pullRequests)
                             byBranch.insert(pr.headRefName, pr);
                         setBranchPRs(byBranch);
                     });
           });
}

void GitViewModel::selectBranch(const GitBranch &branch)
{
    setSelectedBranch(branch);
    loadBranchCommits(branch);
}

void GitViewModel::loadBranchCommits(const GitBranch &branch)
{
    if (m_repoURL.isEmpty())
        return;
    const quint64 generation = ++m_loadSequence;
    m_branchCommitsGeneration = generation;
    setIsLoadingBranchCommits(true);
    runGit(
        [repo = m_repoURL, name = branch.name] {
            return GitService::branchLog(name, repo, kBranchCommitsLimit).value_or(QList<GitCommitLog>());
        },
        [this, generation](QList<GitCommitLog> commits) {
            // A newer load clears the flag when it ends.
            if (generation != m_branchCommitsGeneration)
                return;
            setBranchCommits(commits);
            setIsLoadingBranchCommits(false);
        });
}

// MARK: - Branch operations

void GitViewModel::createBranch(const QString &name, const std::optional<QString> &from, bool checkout)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL, name, from,
            checkout] { return GitService::createBranch(name, from, checkout, repo); },
           [this, name](GitResult<void> result) {
               finishAction(result, QStringLiteral("Created branch: ") + name,
                            QStringLiteral("Failed to create branch"));
           });
}

void GitViewModel::publishBranch(const QString &branch)
{
    if (m_repoURL.isEmpty())
        return;
    setIsPushing(true);
    runGit([repo = m_repoURL, branch] { return GitService::pushSetUpstream(kRemoteName, branch, repo); },
           [this, branch](GitResult<void> result) {
               finishAction(result, QStringLiteral("Published branch: ") + branch,
                            QStringLiteral("Failed to publish"));
               setIsPushing(false);
           });
}

void GitViewModel::pushBranch(const QString &branch)
{
    if (!remoteActionReady())
        return;
    if (branch == m_currentBranch) {
        push();
        return;
    }
    setIsPushing(true);
    runGit([repo = m_repoURL, branch] { return GitService::pushBranch(branch, kRemoteName, repo); },
           [this, branch](GitResult<void> result) {
               if (result) {
                   refresh();
                   showBanner(QStringLiteral("Pushed to remote"),
                              branch + QStringLiteral(" → ") + kRemoteName, false);
               } else {
                   showBanner(QStringLiteral("Push failed"), result.error().description(), true);
               }
               setIsPushing(false);
           });
}

void GitViewModel::deleteBranch(const QString &name, bool force)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL, name, force] { return GitService::deleteBranch(name, force, repo); },
           [this, name](GitResult<void> result) {
               finishAction(result, QStringLiteral("Deleted branch: ") + name,
                            QStringLiteral("Delete failed"));
           });
}

void GitViewModel::renameBranch(const QString &oldName, const QString &newName)
{
    if (m_repoURL.isEmpty())
        return;
    runGit([repo = m_repoURL, oldName, newName] { return GitService::renameBranch(oldName, newName, repo); },
           [this, newName](GitResult<void> result) {
               finishAction(result, std::nullopt, QStringLiteral("Couldn't rename branch to ") + newName);
           });
}

void GitViewModel::deleteRemoteBranch(const QString &remoteBranch)
{
    if (m_repoURL.isEmpty())
        return;
    const QString prefix = kRemoteName + QLatin1Char('/');
    const QString onRemote = remoteBranch.startsWith(prefix) ? remoteBranch.mid(prefix.size()) : remoteBranch;
    runGit(
        [repo = m_repoURL, onRemote] {
            return GitService::runAction(
                {QStringLiteral("push"), kRemoteName, QStringLiteral("--delete"), onRemote}, repo);
        },
        [this, remoteBranch](GitResult<void> result) {
            finishAction(result, QStringLiteral("Deleted remote branch: ") + remoteBranch,
                         QStringLiteral("Delete remote failed"));
        });
}

// MARK: - Switching with an automatic stash

void GitViewModel::switchBranch(const QString &target)
{
    if (m_repoURL.isEmpty())
        return;
    if (hasChanges()) {
        setPendingSwitchTarget(target);
        setShowStashSwitchAlert(true);
        return;
    }
    performSwitch(target);
}

void GitViewModel::stashAndSwitch()
{
    if (m_repoURL.isEmpty() || !m_pendingSwitchTarget)
        return;
    const QString target = *m_pendingSwitchTarget;
    const QString leaving = m_currentBranch;
    const QString message = kAutoStashPrefix + leaving;
    runGit(
        [repo = m_repoURL, message]() -> GitResult<std::optional<QString>> {
            const auto before = GitService::stashList(repo);
            auto stashed = GitService::stash(message, repo);
            if (!stashed)
                return std::unexpected(stashed.error());
            // Remember the stash by its commit, so that no other stash (an older one with the same
            // message, or one left by another branch) is ever taken for it. When git saved nothing
            // (only untracked files), the record matches no stash at all.
            const auto after = GitService::stashList(repo);
            if (!before || !after)
                return std::optional<QString>();
            const QString newest = newestStashCommit(*after);
            if (newest == newestStashCommit(*before))
                return std::optional<QString>(QString());
            if (!hasStashMessage(after->first(), message))
                return std::optional<QString>(); // another stash came in between: look it up by message
            return std::optional<QString>(newest);
        },
        [this, target, leaving, message](GitResult<std::optional<QString>> stashed) {
            if (!stashed) {
                showBanner(QStringLiteral("Stash failed"), stashed.error().description(), true);
                setPendingSwitchTarget(std::nullopt);
                return;
            }
            m_branchStashes.insert(leaving, BranchStash{message, *stashed});
            performSwitch(target, [this] { setPendingSwitchTarget(std::nullopt); });
        });
}

void GitViewModel::performSwitch(const QString &target, std::function<void()> then)
{
    runGit([repo = m_repoURL, target] { return GitService::switchBranch(target, repo); },
           [this, target, then = std::move(then)](GitResult<void> result) {
               if (result) {
                   refresh();
                   showBanner(QStringLiteral("Switched to ") + target, std::nullopt, false);
                   if (m_branchStashes.contains(target))
                       setShowPopStashAlert(true);
               } else {
                   showBanner(QStringLiteral("Switch failed"), result.error().description(), true);
               }
               if (then)
                   then();
           });
}

void GitViewModel::cancelSwitch()
{
    setPendingSwitchTarget(std::nullopt);
}

void GitViewModel::popBranchStash()
{
    if (m_repoURL.isEmpty())
        return;
    const QString branch = m_currentBranch;
    const auto record = m_branchStashes.constFind(branch);
    if (record == m_branchStashes.cend())
        return;
    runGit(
        [repo = m_repoURL, stashRecord = *record]() -> std::optional<GitResult<void>> {
            const auto list = GitService::stashList(repo);
            if (!list)
                return std::nullopt;
            const auto index = currentStashIndex(*list, stashRecord.commit, stashRecord.message);
            if (!index)
                return std::nullopt;
            return GitService::stashPop(*index, repo);
        },
        [this, branch](std::optional<GitResult<void>> popped) {
            if (popped && *popped) {
                refresh();
                showBanner(QStringLiteral("Restored changes for ") + branch, std::nullopt, false);
            } else if (popped) {
                showBanner(QStringLiteral("Pop failed"), popped->error().description(), true);
            }
            m_branchStashes.remove(branch);
        });
}

void GitViewModel::dismissPopStash()
{
    m_branchStashes.remove(m_currentBranch);
}

} // namespace corvane
