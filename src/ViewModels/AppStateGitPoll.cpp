/*
 * Polls the connected repository's git state on a timer and publishes the change, ahead, behind
 * and worktree counts, and fetches the open pull request count every twentieth tick. Each poll
 * runs off the GUI thread and returns a GitPollResult. A generation number bumped by start and
 * stop makes late results from an earlier run be dropped. A running flag keeps at most one poll in
 * flight. When the ahead count falls to zero outside the quiet period after lastSelfPush, a
 * "Pushed to remote" toast is shown.
 */
#include "ViewModels/AppState.h"

#include <QTimer>

#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "ViewModels/ToastManager.h"
#include "Platform/MainThread.h"

namespace corvane {

// The figures of one complete poll of one repository.
struct AppState::GitPollResult
{
    // Copied from the state when the poll starts; applyGitPoll drops the result if the state's
    // generation has moved on.
    quint64 generation = 0;
    QString repo;
    int changes = 0;
    std::optional<std::pair<int, int>> aheadBehind; // none: no upstream, or the query failed
    int worktrees = 0;
};

namespace {
constexpr int kPullRequestEvery = 20;
constexpr qint64 kSelfPushQuietMs = 8000;
} // namespace

// Replaces any existing timer and bumps the generation so that an in-flight result is discarded.
// The running flag is reset because that discarded result will never clear it. The tick goes back
// to 0 so the immediate first poll also fetches the pull request count.
void AppState::startGitPolling()
{
    delete m_gitPollTimer;
    ++m_gitPollGeneration;
    m_gitPollRunning = false;
    assign(m_gitPollTick, 0, &AppState::gitPollTickChanged);
    assign(m_openPRCount, 0, &AppState::openPRCountChanged);
    m_gitPollTimer = new QTimer(this);
    m_gitPollTimer->setInterval(m_gitPollInterval);
    connect(m_gitPollTimer, &QTimer::timeout, this, &AppState::pollGitStatus);
    m_gitPollTimer->start();
    pollGitStatus();
}

void AppState::stopGitPolling()
{
    delete m_gitPollTimer;
    m_gitPollTimer = nullptr;
    ++m_gitPollGeneration;
    m_gitPollRunning = false;
    assign(m_gitChangeCount, 0, &AppState::gitChangeCountChanged);
    assign(m_gitAheadCount, 0, &AppState::gitAheadCountChanged);
    assign(m_gitBehindCount, 0, &AppState::gitBehindCountChanged);
    assign(m_worktreeCount, 0, &AppState::worktreeCountChanged);
    assign(m_openPRCount, 0, &AppState::openPRCountChanged);
}

void AppState::pollGitStatus()
{
    // A slow repository must not pile up git processes: the tick waits for the last poll.
    if (!hasRepo() || m_gitPollRunning)
        return;
    // The tick is read before it is incremented, so ticks 0, 20, 40 and so on fetch pull requests,
    // including the first poll after a start.
    if (m_gitPollTick % kPullRequestEvery == 0)
        refreshOpenPRCount();
    assign(m_gitPollTick, m_gitPollTick + 1, &AppState::gitPollTickChanged);
    m_gitPollRunning = true;
    GitService::async([generation = m_gitPollGeneration, repo = m_currentRepoPath] {
        GitPollResult result;
        result.generation = generation;
        result.repo = repo;
        const auto status = GitService::status(repo);
        result.changes = status ? int(status->size()) : 0;
        result.aheadBehind = GitService::aheadBehind(repo);
        result.worktrees = int(GitService::worktreeList(repo).size());
        return result;
    }).then(MainThread::anchor(), MainThread::guarded(this, [this](const GitPollResult &result) {
                applyGitPoll(result);
            }));
}

void AppState::applyGitPoll(const GitPollResult &result)
{
    // A stale result returns before touching the running flag; start and stop have already reset
    // it.
    if (result.generation != m_gitPollGeneration)
        return; // the poll was restarted or stopped meanwhile
    m_gitPollRunning = false;
    // After a repository switch without a restart, the flag is still cleared so the next tick
    // polls, but the old repository's counts are never shown.
    if (result.repo != m_currentRepoPath)
        return;
    const int ahead = result.aheadBehind ? result.aheadBehind->first : 0;
    const int behind = result.aheadBehind ? result.aheadBehind->second : 0;
    if (result.aheadBehind) {
        // Example: the last poll saw 2 ahead for this repository, this one sees 0, and the last
        // own push was 10000 ms ago; 10000 exceeds 8000, so the toast shows. A result without
        // upstream information resets the memory, so the next poll cannot count as a drop from
        // ahead.
        const bool wasAhead = m_lastKnownAhead && m_lastKnownAhead->first == result.repo &&
                              m_lastKnownAhead->second > 0;
        if (wasAhead && ahead == 0 &&
            lastSelfPush.msecsTo(QDateTime::currentDateTimeUtc()) > kSelfPushQuietMs)
            ToastManager::shared().show(QStringLiteral("Pushed to remote"), std::nullopt,
                                        ToastManager::Style::success, ToastManager::kDefaultDuration);
        m_lastKnownAhead = std::pair(result.repo, ahead);
    } else {
        m_lastKnownAhead.reset();
    }
    assign(m_gitChangeCount, result.changes, &AppState::gitChangeCountChanged);
    assign(m_gitAheadCount, ahead, &AppState::gitAheadCountChanged);
    assign(m_gitBehindCount, behind, &AppState::gitBehindCountChanged);
    assign(m_worktreeCount, result.worktrees, &AppState::worktreeCountChanged);
}

// The count is applied only if the same repository is still connected when the fetch completes.
void AppState::refreshOpenPRCount()
{
    if (!hasRepo())
        return;
    const QString repo = m_currentRepoPath;
    GitHubService::fetchPullRequestsResult(repo, QStringLiteral("open"))
        .then(MainThread::anchor(),
              MainThread::guarded(this, [this, repo](const GitHubService::PRFetchResult &result) {
                  if (repo == m_currentRepoPath)
                      assign(m_openPRCount, int(result.pullRequests.size()), &AppState::openPRCountChanged);
              }));
}

} // namespace corvane
