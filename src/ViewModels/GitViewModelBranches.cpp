// Branch list, branch operations and branch switching with an automatic stash.
#include "ViewModels/GitViewModel.h"

#include <algorithm>

#include "Services/GitHubService.h"

namespace corvane {

namespace {

// The stash list shows a stash's message after git's "On <branch>: " prefix; branch names
// cannot hold ':', so the text after the first ": " is the message exactly.
bool hasStashMessage(const GitStashEntry &entry, const QString &message)
{
    // The text after the first ": " is compared whole. For example, "On main: auto-stash: main"
    // has its separator at 7, so mid(9) is "auto-stash: main", and the ": " inside the message
    // itself does no harm.
    const qsizetype separator = entry.message.indexOf(QStringLiteral(": "));
    // An entry with no ": " at all (separator -1) never matches.
    return separator >= 0 && QStringView(entry.message).mid(separator + 2) == message;
}

// The index the stash has now: by its commit when known, else the newest with the exact message.
// A record whose stash saved nothing (an empty commit) matches no entry.
std::optional<int> currentStashIndex(const QList<GitStashEntry> &list, const std::optional<QString> &commit,
                                     const QString &message)
{
    // A missing commit (nullopt) is not the same case: it falls through to the lookup by message.
    if (commit && commit->isEmpty())
        return std::nullopt;
    // The list is read newest first, as newestStashCommit also assumes, so the first message match
    // is the newest stash with that message.
    for (const GitStashEntry &entry : list) {
        if (commit ? entry.commit == *commit : hasStashMessage(entry, message))
            return entry.index;
    }
    // No entry matched: callers treat this as a stash they cannot find again.
    return std::nullopt;
}

// The first entry is taken as the newest. An empty list gives an empty string, so two empty lists
// compare equal in switchWithAutoStash.
QString newestStashCommit(const QList<GitStashEntry> &list)
{
    return list.isEmpty() ? QString() : list.first().commit;
}

} // namespace

// MARK: - Branch list

QList<GitBranch> GitViewModel::localBranches() const
{
    // Keeps the order of m_branches, with local and remote split only by isRemote.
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

// Loads the branch list and, when a remote was known at call time, maps open pull requests by head
// branch.
void GitViewModel::loadBranches()
{
    // With no repository, nothing runs and the lists stay as they are.
    if (m_repoURL.isEmpty())
        return;
    // Taking the next number of the shared counter and recording it as latest makes every earlier
    // branch load still in flight drop its result.
    const quint64 generation = ++m_loadSequence;
    m_branchesGeneration = generation;
    // hasRemote is read now. A remote added while the list loads is not used for the pull-request
    // fetch until the next call.
    const bool withRemote = m_hasRemote;
    runGit([repo = m_repoURL] { return GitService::listBranches(repo).value_or(QList<GitBranch>()); },
           [this, generation, withRemote](QList<GitBranch> branches) {
               // Stale result: a newer loadBranches() owns the list.
               if (generation != m_branchesGeneration)
                   return;
               setBranches(branches);
               if (!withRemote)
                   return;
               // Pull requests are fetched only after the list is applied. The generation is
               // checked again because a newer load can start during this second request.
               await(GitHubService::fetchPullRequests(m_repoURL, QStringLiteral("open")),
                     [this, generation](QList<GitHubPullRequest> pullRequests) {
                         if (generation != m_branchesGeneration)
                             return;
                         // Keyed by headRefName. QMap::insert replaces, so of two open pull
                         // requests from the same branch, the later one in the list stays.
                         QMap<QString, GitHubPullRequest> byBranch;
                         for (const GitHubPullRequest &pr : pullRequests)
                             byBranch.insert(pr.headRefName, pr);
                         setBranchPRs(byBranch);
                     });
           });
}

void GitViewModel::selectBranch(const GitBranch &branch)
{
    // The selection is set before the commits arrive, so the view names the branch while they
    // load.
    setSelectedBranch(branch);
    loadBranchCommits(branch);
}

void GitViewModel::loadBranchCommits(const GitBranch &branch)
{
    if (m_repoURL.isEmpty())
        return;
    // Same generation scheme as loadBranches, with its own latest counter.
    const quint64 generation = ++m_loadSequence;
    m_branchCommitsGeneration = generation;
    // The flag stays true until the newest load ends. Older loads return before touching it.
    setIsLoadingBranchCommits(true);
    runGit(
        [repo = m_repoURL, name = branch.name] {
            // A failed log reads as an empty list, so an error shows as a branch with no commits.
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
    // finishAction refreshes and toasts on success, or shows the error toast.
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
    // The pushing flag is set before the run and cleared after finishAction on both outcomes.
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
    // remoteActionReady has already shown the no-remote toast when it returns false.
    if (!remoteActionReady())
        return;
    // The checked-out branch is handed to push(). Only other branches take the explicit pushBranch
    // path below.
    if (branch == m_currentBranch) {
        push();
        return;
    }
    setIsPushing(true);
    runGit([repo = m_repoURL, branch] { return GitService::pushBranch(branch, kRemoteName, repo); },
           [this, branch](GitResult<void> result) {
               // Only success refreshes, which updates the ahead and behind counts. The subtitle
               // reads like "feature → origin".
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
               // A rename has no success toast (nullopt); the refresh inside finishAction shows
               // the new name.
               finishAction(result, std::nullopt, QStringLiteral("Couldn't rename branch to ") + newName);
           });
}

std::optional<std::pair<QString, QString>> GitViewModel::splitRemoteBranch(const QString &remoteBranch,
                                                                           const QStringList &remotes)
{
    // Example: with remotes {"up", "up/stream"}, "up/stream/main" matches both prefixes. The
    // longer one wins, giving ("up/stream", "main").
    std::optional<std::pair<QString, QString>> best;
    for (const QString &remote : remotes) {
        const QString prefix = remote + QLatin1Char('/');
        // An empty remote would give the prefix "/". A name equal to the prefix would leave an
        // empty branch. Both are skipped.
        if (remote.isEmpty() || !remoteBranch.startsWith(prefix) || remoteBranch.size() == prefix.size())
            continue;
        // The comparison is strict, so between equal lengths the first remote of the list is kept.
        if (!best || remote.size() > best->first.size())
            best = std::pair(remote, remoteBranch.mid(prefix.size()));
    }
    return best;
}

void GitViewModel::deleteRemoteBranch(const QString &remoteBranch)
{
    if (m_repoURL.isEmpty())
        return;
    runGit(
        [repo = m_repoURL, remoteBranch]() -> GitResult<void> {
            // The branch is deleted on the remote its name starts with, never on another.
            const auto split = splitRemoteBranch(remoteBranch, GitService::remoteNames(repo));
            // No matching remote becomes a failure result, so finishAction shows the delete-remote
            // error toast.
            if (!split)
                return std::unexpected(GitServiceError::commandFailed(
                    QStringLiteral("No remote of this repository holds %1.").arg(remoteBranch)));
            // The fully qualified refs/heads/ name keeps git from resolving the branch name to
            // some other ref on the remote.
            return GitService::runAction({QStringLiteral("push"), split->first, QStringLiteral("--delete"),
                                          QStringLiteral("refs/heads/") + split->second},
                                         repo);
        },
        [this, remoteBranch](GitResult<void> result) {
            finishAction(result, QStringLiteral("Deleted remote branch: ") + remoteBranch,
                         QStringLiteral("Delete remote failed"));
        });
}

void GitViewModel::checkoutBranch(const QString &name)
{
    if (m_repoURL.isEmpty())
        return;
    // A direct switch: unlike switchBranch, it neither checks for changes nor stashes.
    runGit([repo = m_repoURL, name] { return GitService::switchBranch(name, repo); },
           [this, name](GitResult<void> result) {
               finishAction(result, QStringLiteral("Checked out ") + name, QStringLiteral("Checkout failed"));
           });
}

void GitViewModel::cherryPickLatest(const QString &branch)
{
    if (m_repoURL.isEmpty())
        return;
    runGit(
        [repo = m_repoURL, branch]() -> std::pair<QString, GitResult<void>> {
            // The branch tip is resolved when the command runs. "^{commit}" requires a commit, and
            // --end-of-options keeps a name beginning with '-' from being read as an option.
            const auto tip = GitService::run({QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                              QStringLiteral("--end-of-options"), branch + QStringLiteral("^{commit}")},
                                             repo);
            // The empty hash goes with the error; only the failure toast is shown then.
            if (!tip)
                return {QString(), std::unexpected(tip.error())};
            // trimmed() drops the newline rev-parse prints after the hash.
            const QString hash = tip->trimmed();
            return {hash, GitService::cherryPick(hash, repo)};
        },
        [this](std::pair<QString, GitResult<void>> outcome) {
            finishAction(outcome.second, QStringLiteral("Cherry-picked ") + shortHash(outcome.first),
                         QStringLiteral("Cherry-pick failed"));
        });
}

// MARK: - Switching with an automatic stash

void GitViewModel::switchBranch(const QString &target)
{
    if (m_repoURL.isEmpty())
        return;
    // Untracked files go along with a switch by themselves (git refuses one it would
    // overwrite): only changes to tracked files need the stash.
    if (hasChangesToStash()) {
        // The switch waits for the alert: stashAndSwitch() or cancelSwitch() answers it.
        setPendingSwitchTarget(target);
        setShowStashSwitchAlert(true);
        return;
    }
    performSwitch(target);
}

bool GitViewModel::hasChangesToStash() const
{
    // Any staged entry counts. Unstaged entries count unless they are untracked.
    return !m_stagedFiles.isEmpty() ||
           std::any_of(m_unstagedFiles.cbegin(), m_unstagedFiles.cend(), [](const GitFileStatus &file) {
               return file.workingStatus != GitFileStatusType::untracked;
           });
}

void GitViewModel::stashAndSwitch()
{
    // Runs only as the answer to a pending switch set by switchBranch.
    if (m_repoURL.isEmpty() || !m_pendingSwitchTarget)
        return;
    const QString target = *m_pendingSwitchTarget;
    // The leaving branch is captured now, so the record is stored under the branch the changes
    // came from. The message reads like "auto-stash: main".
    const QString leaving = m_currentBranch;
    const QString message = kAutoStashPrefix + leaving;
    runGit([repo = m_repoURL, target, message] { return switchWithAutoStash(repo, target, message); },
           [this, target, leaving, message](AutoStashSwitch outcome) {
               // The pending target is cleared on every outcome.
               setPendingSwitchTarget(std::nullopt);
               // The stash failed: no switch was tried and nothing is remembered.
               if (!outcome.stashed) {
                   showBanner(QStringLiteral("Stash failed"), outcome.stashed.error().description(), true);
                   return;
               }
               // stashCommit is empty when git saved nothing and nullopt when it could not be read
               // back.
               const BranchStash record{message, outcome.stashCommit};
               if (outcome.switched) {
                   // On success the record is stored under the branch that was left, so coming
                   // back to it offers the restore.
                   m_branchStashes.insert(leaving, record);
                   switchSucceeded(target);
                   return;
               }
               // When restored is nullopt (nothing was stashed, or the switch succeeded), only
               // git's error is shown.
               QString detail = outcome.switched.error().description();
               // Changes back in the working tree: no record is kept.
               if (outcome.restored && *outcome.restored) {
                   detail += **outcome.restored == GitService::StashRestore::withIndex
                                 ? QStringLiteral("\nYour changes were put back as they were.")
                                 : QStringLiteral("\nYour changes were put back, but unstaged: git could "
                                                  "not restore what was staged.");
               } else if (outcome.restored) {
                   // The pop failed or the stash was lost: the record is kept so that
                   // popBranchStash() can try again later.
                   m_branchStashes.insert(leaving, record);
                   detail += QStringLiteral("\nYour changes are kept in %1 (“%2”): %3")
                                 .arg(outcome.keptIn, message, outcome.restored->error().description());
               }
               // A refresh follows even a failed switch, because the stash and pop changed the
               // working tree.
               refresh();
               showBanner(QStringLiteral("Switch failed"), detail, true);
           });
}

GitViewModel::AutoStashSwitch GitViewModel::switchWithAutoStash(const QString &repo, const QString &target,
                                                                const QString &message)
{
    // Runs entirely on the pool, and each GitService call blocks until git ends.
    AutoStashSwitch outcome;
    // The list before the stash lets a new entry be told apart from an existing one.
    const auto before = GitService::stashList(repo);
    outcome.stashed = GitService::stash(message, repo);
    if (!outcome.stashed)
        return outcome;
    // Remember the stash by its commit, so that no other stash (an older one with the same
    // message, or one left by another branch) is ever taken for it. When git saved nothing,
    // the record matches no stash at all.
    const auto after = GitService::stashList(repo);
    // When either list read fails, stashCommit stays nullopt and later lookups go by message.
    if (before && after) {
        const QString newest = newestStashCommit(*after);
        // An unchanged newest commit means git added no stash. For example, two empty lists give
        // "" == "", which marks the record as having saved nothing.
        if (newest == newestStashCommit(*before))
            outcome.stashCommit = QString();
        else if (hasStashMessage(after->first(), message))
            outcome.stashCommit = newest;
        // else another stash came in between: it is looked up by message
    }

    outcome.switched = GitService::switchBranch(target, repo);
    // Restoring is skipped after a good switch, or when nothing was stashed; restored then stays
    // nullopt.
    if (outcome.switched || (outcome.stashCommit && outcome.stashCommit->isEmpty()))
        return outcome;

    // The switch failed with the changes in the stash: put them back at once.
    const auto list = GitService::stashList(repo);
    // Without a list, the stash cannot be located; it is named by its message.
    if (!list) {
        outcome.restored = std::unexpected(list.error());
        outcome.keptIn = message;
        return outcome;
    }
    const auto index = currentStashIndex(*list, outcome.stashCommit, message);
    if (!index) {
        outcome.restored = std::unexpected(
            GitServiceError::commandFailed(QStringLiteral("the stash could not be found again.")));
        outcome.keptIn = message;
        return outcome;
    }
    // Pops with the index so staged changes come back staged when git can manage it.
    outcome.restored = GitService::stashPopRestoringIndex(*index, repo);
    // On failure the stash is named by its current index, e.g. "stash@{2}".
    if (!*outcome.restored)
        outcome.keptIn = QStringLiteral("stash@{%1}").arg(*index);
    return outcome;
}

void GitViewModel::performSwitch(const QString &target)
{
    // Used when there is nothing to stash, so the switch runs as a single git command.
    runGit([repo = m_repoURL, target] { return GitService::switchBranch(target, repo); },
           [this, target](GitResult<void> result) {
               if (result)
                   switchSucceeded(target);
               else
                   showBanner(QStringLiteral("Switch failed"), result.error().description(), true);
           });
}

void GitViewModel::switchSucceeded(const QString &target)
{
    // The restore offer acts on the current branch: it must name the new one before the refresh lands.
    setCurrentBranch(target);
    // The refresh then reloads status and the other lists for the new branch.
    refresh();
    showBanner(QStringLiteral("Switched to ") + target, std::nullopt, false);
    // The restore offer appears only for a branch that has a remembered automatic stash.
    if (m_branchStashes.contains(target))
        setShowPopStashAlert(true);
}

void GitViewModel::cancelSwitch()
{
    // Only the target is cleared. The alert flag is left to its own setter.
    setPendingSwitchTarget(std::nullopt);
}

void GitViewModel::popBranchStash()
{
    if (m_repoURL.isEmpty())
        return;
    // The branch is captured now, so the record removed afterwards belongs to the branch the
    // restore was asked for, even if the checkout changes meanwhile.
    const QString branch = m_currentBranch;
    const auto record = m_branchStashes.constFind(branch);
    // No record for this branch: there is nothing to restore.
    if (record == m_branchStashes.cend())
        return;
    runGit(
        [repo = m_repoURL,
         stashRecord = *record]() -> std::optional<GitResult<GitService::StashRestore>> {
            // A failed list read or a stash that cannot be found gives nullopt, which ends
            // silently with no toast.
            const auto list = GitService::stashList(repo);
            if (!list)
                return std::nullopt;
            const auto index = currentStashIndex(*list, stashRecord.commit, stashRecord.message);
            if (!index)
                return std::nullopt;
            // With the staging: staged renames, deletions and partly staged files come back as they were.
            return GitService::stashPopRestoringIndex(*index, repo);
        },
        [this, branch](std::optional<GitResult<GitService::StashRestore>> popped) {
            if (popped && *popped) {
                refresh();
                // withoutIndex means the changes came back but all unstaged; the subtitle says so.
                const bool unstaged = **popped == GitService::StashRestore::withoutIndex;
                showBanner(QStringLiteral("Restored changes for ") + branch,
                           unstaged ? std::optional<QString>(QStringLiteral(
                                          "git could not restore what was staged: every change is unstaged."))
                                    : std::nullopt,
                           false);
            } else if (popped) {
                showBanner(QStringLiteral("Pop failed"), popped->error().description(), true);
            }
            // The record is forgotten on every outcome, failure included, so the offer is not made
            // again.
            m_branchStashes.remove(branch);
        });
}

void GitViewModel::dismissPopStash()
{
    // Only the remembered record is dropped. The stash itself stays in git's stash list.
    m_branchStashes.remove(m_currentBranch);
}

} // namespace corvane
