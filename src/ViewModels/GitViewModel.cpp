/*
 * Presents one repository's git state to the views: the branch, remote counts, staged and unstaged
 * files, branches, commits and stashes, plus flags for dialogs and running actions. runGit takes
 * two functions. The first does the git work and is given only the repository path; the second is
 * a continuation that applies the result to this object. Every read takes a number from the shared
 * m_loadSequence, and a continuation drops its result when a newer read of the same kind has
 * started. m_statusWrittenBy holds the number of the last read that wrote the branch, counts and
 * file lists, so an older full refresh cannot overwrite a newer status tick. The comparison
 * helpers keep unchanged status reads from reaching observers.
 */
#include "ViewModels/GitViewModel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "ViewModels/ToastManager.h"

namespace corvane {

namespace {

// Everything a full refresh reads, in one background run.
struct RefreshSnapshot
{
    QString branch;
    bool hasRemote = false;
    // Both stay 0 when there is no remote or the counts cannot be read.
    int ahead = 0;
    int behind = 0;
    QList<GitFileStatus> status;
    QList<GitBranch> branches;
    QList<GitCommitLog> commits;
    QList<GitStashEntry> stashes;
};

// What a status tick reads.
struct StatusSnapshot
{
    QString branch;
    // Absent when the tick did not ask for remote counts; the tick then leaves the stored counts
    // alone.
    std::optional<std::pair<int, int>> counts;
    // Absent when the status read failed, so the last good file lists stay on show.
    std::optional<QList<GitFileStatus>> status;
};

QString branchOrHead(const QString &repo)
{
    // Any failure to name the current branch shows as "HEAD".
    return GitService::currentBranch(repo).value_or(QStringLiteral("HEAD"));
}

// Equal content: every read gives its records new identities.
bool sameFileStatuses(const QList<GitFileStatus> &a, const QList<GitFileStatus> &b)
{
    // Compares element by element in order, so the same entries in a different order count as a
    // change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const GitFileStatus &x, const GitFileStatus &y) {
                          return x.path == y.path && x.indexStatus == y.indexStatus &&
                                 x.workingStatus == y.workingStatus && x.originalPath == y.originalPath;
                      });
}

bool samePullRequests(const QMap<QString, GitHubPullRequest> &a, const QMap<QString, GitHubPullRequest> &b)
{
    // A QMap iterates in key order, so two maps of equal size can be walked side by side. Only the
    // listed fields are compared, so a change elsewhere in a pull request emits nothing.
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt) {
        if (it.key() != jt.key() || it->number != jt->number || it->title != jt->title ||
            it->state != jt->state || it->draft != jt->draft || it->htmlUrl != jt->htmlUrl ||
            it->baseRefName != jt->baseRefName || it->mergedAt != jt->mergedAt ||
            it->user.login != jt->user.login)
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<GitViewModel> GitViewModel::create(const QString &repoURL)
{
    // Released on the main thread's event loop, never from inside one of its own continuations.
    // While the application object is torn down, a queued continuation that held the last
    // reference is being destroyed with the event queue locked: posting then would deadlock, and
    // no loop would run the deletion anyway.
    return std::shared_ptr<GitViewModel>(new GitViewModel(repoURL), [](GitViewModel *model) {
        // Deletes at once only when on the model's own thread and no application exists or it is
        // closing down; every other release is deferred to the event loop.
        if (model->thread() == QThread::currentThread() &&
            (!QCoreApplication::instance() || QCoreApplication::closingDown()))
            delete model;
        else
            model->deleteLater();
    });
}

GitViewModel::GitViewModel(const QString &repoURL, QObject *parent) : QObject(parent), m_repoURL(repoURL)
{
    // A model with no repository never reads anything; refresh and refreshStatus make the same
    // check.
    if (m_repoURL.isEmpty())
        return;
    refresh();
    loadDraft();
}

GitViewModel::~GitViewModel() = default;

// MARK: - Refresh and status tick

void GitViewModel::refresh()
{
    if (m_repoURL.isEmpty())
        return;
    // Refreshes and status ticks share one counter, so m_statusWrittenBy can compare their ages
    // directly.
    const quint64 generation = ++m_loadSequence;
    m_refreshGeneration = generation;
    runGit(
        [repo = m_repoURL]() -> GitResult<RefreshSnapshot> {
            RefreshSnapshot snapshot;
            snapshot.branch = branchOrHead(repo);
            snapshot.hasRemote = GitService::hasRemote(repo);
            // Ahead and behind are read only when there is a remote. Failing to read them keeps 0
            // and does not fail the refresh.
            if (snapshot.hasRemote) {
                if (const auto counts = GitService::aheadBehind(repo)) {
                    snapshot.ahead = counts->first;
                    snapshot.behind = counts->second;
                }
            }
            auto status = GitService::status(repo);
            // A failure of status, branches, log or stashes fails the whole snapshot, and the
            // continuation then changes nothing.
            if (!status)
                return std::unexpected(status.error());
            snapshot.status = std::move(*status);
            auto branches = GitService::listBranches(repo);
            if (!branches)
                return std::unexpected(branches.error());
            snapshot.branches = std::move(*branches);
            auto commits = GitService::log(repo, kRefreshLogLimit);
            if (!commits)
                return std::unexpected(commits.error());
            snapshot.commits = std::move(*commits);
            auto stashes = GitService::stashList(repo);
            if (!stashes)
                return std::unexpected(stashes.error());
            snapshot.stashes = std::move(*stashes);
            return snapshot;
        },
        [this, generation](GitResult<RefreshSnapshot> result) {
            // Drops the result of a refresh superseded by a later one, and any failed refresh.
            if (generation != m_refreshGeneration || !result)
                return;
            // A status tick that started after this refresh has already written newer values.
            if (generation > m_statusWrittenBy) {
                // Example: refresh 5 starts, then tick 6 finishes and sets m_statusWrittenBy to 6.
                // When refresh 5 lands, only hasRemote is taken from its status fields.
                m_statusWrittenBy = generation;
                setCurrentBranch(result->branch);
                setHasRemote(result->hasRemote);
                setAheadCount(result->ahead);
                setBehindCount(result->behind);
                setStatusLists(result->status);
            } else {
                setHasRemote(result->hasRemote);
            }
            setBranches(result->branches);
            // The refresh reads only the newest commits: when the history has loaded more, it is
            // read again in full instead of being cut back to them.
            if (m_commits.size() > result->commits.size() && result->commits.size() == kRefreshLogLimit)
                loadCommits();
            else
                setCommits(result->commits);
            setStashes(result->stashes);
            // The selected branch's own commit list is reloaded, since the refresh may have moved
            // that branch.
            if (m_selectedBranch)
                loadBranchCommits(*m_selectedBranch);
        });
}

void GitViewModel::refreshStatus()
{
    if (m_repoURL.isEmpty())
        return;
    const quint64 generation = ++m_loadSequence;
    m_statusGeneration = generation;
    // Whether to read remote counts is decided from the state when the tick starts, not when it
    // runs.
    const bool withRemote = m_hasRemote;
    ++m_statusReadsRunning;
    runGit(
        [repo = m_repoURL, withRemote] {
            StatusSnapshot snapshot;
            snapshot.branch = branchOrHead(repo);
            // A failed count read shows as 0 ahead and 0 behind.
            if (withRemote)
                snapshot.counts = GitService::aheadBehind(repo).value_or(std::pair{0, 0});
            if (auto status = GitService::status(repo))
                snapshot.status = std::move(*status);
            return snapshot;
        },
        [this, generation](StatusSnapshot snapshot) {
            // Counted down for every result, stale or not, so the guard in startAutoRefresh cannot
            // stay blocked.
            --m_statusReadsRunning;
            // Dropped when a later tick has started, when stopAutoRefresh has cancelled this one,
            // or when a later refresh has already written the status.
            if (generation != m_statusGeneration || generation < m_statusWrittenBy)
                return;
            m_statusWrittenBy = generation;
            setCurrentBranch(snapshot.branch);
            if (snapshot.counts) {
                setAheadCount(snapshot.counts->first);
                setBehindCount(snapshot.counts->second);
            }
            if (snapshot.status)
                setStatusLists(*snapshot.status);
        });
}

void GitViewModel::startAutoRefresh()
{
    // Only one timer runs: starting again replaces the old one.
    stopAutoRefresh();
    m_refreshTimer = new QTimer(this);
    // The interval is read when the timer is created, so a later change to m_refreshInterval takes
    // effect only on the next start.
    m_refreshTimer->setInterval(m_refreshInterval);
    // A tick never supersedes a read still running: on a slow repository each
    // tick would drop the one before and no status would ever arrive.
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_statusReadsRunning == 0)
            refreshStatus();
    });
    m_refreshTimer->start();
}

void GitViewModel::stopAutoRefresh()
{
    if (m_refreshTimer) {
        m_refreshTimer->stop();
        m_refreshTimer->deleteLater();
        m_refreshTimer = nullptr;
    }
    // Cancels a running tick: its result no longer matches the latest generation.
    m_statusGeneration = ++m_loadSequence;
}

// MARK: - Toasts and small helpers

void GitViewModel::showBanner(const QString &title, const std::optional<QString> &subtitle, bool isError)
{
    ToastManager::shared().show(
        title, subtitle, isError ? ToastManager::Toast::Style::error : ToastManager::Toast::Style::success);
}

void GitViewModel::showCommitBanner(const QString &title, const std::optional<QString> &subtitle,
                                    bool isError)
{
    showBanner(title, subtitle, isError);
}

void GitViewModel::openPRInBrowser(const GitHubPullRequest &pullRequest)
{
    // StrictMode rejects malformed addresses instead of repairing them, so the isValid check below
    // fails for them.
    const QUrl url(pullRequest.url(), QUrl::StrictMode);
    // The address comes from the hosted service: only a web page is opened, never a local file or program.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return;
    QDesktopServices::openUrl(url);
}

QString GitViewModel::shortName(const QString &path)
{
    // "src/ui/main.cpp" gives "main.cpp". A trailing slash is ignored, and a path made only of
    // slashes comes back unchanged.
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

void GitViewModel::finishAction(const GitResult<void> &result, const std::optional<QString> &successTitle,
                                const QString &failureTitle)
{
    // Only a successful action triggers a refresh; a failure shows its error and leaves the
    // displayed state as it was.
    if (result) {
        refresh();
        if (successTitle)
            showBanner(*successTitle, std::nullopt, false);
    } else {
        showBanner(failureTitle, result.error().description(), true);
    }
}

// MARK: - Setters

void GitViewModel::setCurrentBranch(const QString &value)
{
    assign(m_currentBranch, value, &GitViewModel::currentBranchChanged);
}

void GitViewModel::setHasRemote(bool value)
{
    assign(m_hasRemote, value, &GitViewModel::hasRemoteChanged);
}

void GitViewModel::setAheadCount(int value)
{
    assign(m_aheadCount, value, &GitViewModel::aheadCountChanged);
}

void GitViewModel::setBehindCount(int value)
{
    assign(m_behindCount, value, &GitViewModel::behindCountChanged);
}

void GitViewModel::setStatusLists(const QList<GitFileStatus> &entries)
{
    QList<GitFileStatus> staged;
    QList<GitFileStatus> unstaged;
    for (const GitFileStatus &entry : entries) {
        // A file with both staged and unstaged changes appears in both lists.
        if (entry.isStaged())
            staged.append(entry);
        if (entry.hasUnstagedChanges())
            unstaged.append(entry);
    }
    // Every read makes records with new identities; an unchanged list keeps its old records (and
    // their identities), so an idle repository's status ticks reach no observer.
    if (!sameFileStatuses(m_stagedFiles, staged)) {
        // Only the list that differs is replaced and signalled; the other keeps its existing
        // records.
        m_stagedFiles = staged;
        Q_EMIT stagedFilesChanged();
    }
    if (!sameFileStatuses(m_unstagedFiles, unstaged)) {
        m_unstagedFiles = unstaged;
        Q_EMIT unstagedFilesChanged();
    }
}

void GitViewModel::setBranches(const QList<GitBranch> &value)
{
    assign(m_branches, value, &GitViewModel::branchesChanged);
}

void GitViewModel::setBranchPRs(const QMap<QString, GitHubPullRequest> &value)
{
    // Compared field by field, so a new fetch of identical pull requests emits nothing.
    if (samePullRequests(m_branchPRs, value))
        return;
    m_branchPRs = value;
    Q_EMIT branchPRsChanged();
}

void GitViewModel::setPendingSwitchTarget(const std::optional<QString> &value)
{
    assign(m_pendingSwitchTarget, value, &GitViewModel::pendingSwitchTargetChanged);
}

void GitViewModel::setShowStashSwitchAlert(bool show)
{
    assign(m_showStashSwitchAlert, show, &GitViewModel::showStashSwitchAlertChanged);
}

void GitViewModel::setShowPopStashAlert(bool show)
{
    assign(m_showPopStashAlert, show, &GitViewModel::showPopStashAlertChanged);
}

void GitViewModel::setCommits(const QList<GitCommitLog> &value)
{
    assign(m_commits, value, &GitViewModel::commitsChanged);
}

void GitViewModel::setGraphCommits(GitCommitHistory rows)
{
    // Takes the rows by value so they can be moved into place.
    if (m_graphCommits == rows)
        return;
    m_graphCommits = std::move(rows);
    Q_EMIT graphCommitsChanged();
}

void GitViewModel::setIsLoadingGraph(bool value)
{
    assign(m_isLoadingGraph, value, &GitViewModel::isLoadingGraphChanged);
}

void GitViewModel::setStashes(const QList<GitStashEntry> &value)
{
    assign(m_stashes, value, &GitViewModel::stashesChanged);
}

void GitViewModel::setWorktrees(const QList<GitWorktree> &value)
{
    assign(m_worktrees, value, &GitViewModel::worktreesChanged);
}

void GitViewModel::setIsSyncingWorktrees(bool value)
{
    assign(m_isSyncingWorktrees, value, &GitViewModel::isSyncingWorktreesChanged);
}

void GitViewModel::setLastSyncResults(const QList<WorktreeSyncResult> &value)
{
    assign(m_lastSyncResults, value, &GitViewModel::lastSyncResultsChanged);
}

void GitViewModel::setShowSyncResults(bool show)
{
    assign(m_showSyncResults, show, &GitViewModel::showSyncResultsChanged);
}

void GitViewModel::setRichTags(const QList<GitTag> &value)
{
    assign(m_richTags, value, &GitViewModel::richTagsChanged);
}

void GitViewModel::setIsPushing(bool value)
{
    assign(m_isPushing, value, &GitViewModel::isPushingChanged);
}

void GitViewModel::setIsPulling(bool value)
{
    assign(m_isPulling, value, &GitViewModel::isPullingChanged);
}

void GitViewModel::setIsFetching(bool value)
{
    assign(m_isFetching, value, &GitViewModel::isFetchingChanged);
}

void GitViewModel::setIsCommitting(bool value)
{
    assign(m_isCommitting, value, &GitViewModel::isCommittingChanged);
}

void GitViewModel::setSelectedBranch(const std::optional<GitBranch> &branch)
{
    assign(m_selectedBranch, branch, &GitViewModel::selectedBranchChanged);
}

void GitViewModel::setBranchCommits(const QList<GitCommitLog> &value)
{
    assign(m_branchCommits, value, &GitViewModel::branchCommitsChanged);
}

void GitViewModel::setIsLoadingBranchCommits(bool value)
{
    assign(m_isLoadingBranchCommits, value, &GitViewModel::isLoadingBranchCommitsChanged);
}

void GitViewModel::setPendingMergeSource(const std::optional<QString> &value)
{
    assign(m_pendingMergeSource, value, &GitViewModel::pendingMergeSourceChanged);
}

void GitViewModel::setPendingMergeTarget(const std::optional<QString> &value)
{
    assign(m_pendingMergeTarget, value, &GitViewModel::pendingMergeTargetChanged);
}

void GitViewModel::setShowBranchOperationDialog(bool show)
{
    assign(m_showBranchOperationDialog, show, &GitViewModel::showBranchOperationDialogChanged);
}

void GitViewModel::setIsGeneratingMessage(bool value)
{
    assign(m_isGeneratingMessage, value, &GitViewModel::isGeneratingMessageChanged);
}

void GitViewModel::setPendingHardReset(const std::optional<HardResetRequest> &value)
{
    // The request is reduced to its commit and branch joined by a newline. A change in either one
    // emits the signal; a change in the request's other fields alone does not.
    const auto commitOf = [](const std::optional<HardResetRequest> &r) {
        return r ? std::optional(r->commit + QLatin1Char('\n') + r->branch) : std::nullopt;
    };
    if (commitOf(m_pendingHardReset) == commitOf(value))
        return;
    m_pendingHardReset = value;
    Q_EMIT pendingHardResetCommitChanged();
}

void GitViewModel::setShowHardResetAlert(bool show)
{
    assign(m_showHardResetAlert, show, &GitViewModel::showHardResetAlertChanged);
}

void GitViewModel::setPendingForceRemoveWorktree(const std::optional<QString> &value)
{
    assign(m_pendingForceRemoveWorktree, value, &GitViewModel::pendingForceRemoveWorktreeChanged);
}

void GitViewModel::setShowForceRemoveWorktreeAlert(bool show)
{
    assign(m_showForceRemoveWorktreeAlert, show, &GitViewModel::showForceRemoveWorktreeAlertChanged);
}

} // namespace corvane
