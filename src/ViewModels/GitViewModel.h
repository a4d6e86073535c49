#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "Models/GitHubModels.h"
#include "Models/GitModels.h"
#include "Services/GitService.h"
#include "Platform/MainThread.h"

class QTimer;

namespace corvane {

// The observable state of the open repository and the home of every user-level Git
// action on it. Lives on the main thread; every Git command runs on GitService's pool and
// its outcome is applied back here. Create it with create() so that running actions keep
// it alive (and still show their toasts) after the application has let go of it.
class GitViewModel : public QObject, public std::enable_shared_from_this<GitViewModel>
{
    Q_OBJECT
    Q_PROPERTY(QString repoURL READ repoURL CONSTANT)
    Q_PROPERTY(QString currentBranch READ currentBranch NOTIFY currentBranchChanged)
    Q_PROPERTY(bool hasRemote READ hasRemote NOTIFY hasRemoteChanged)
    Q_PROPERTY(int aheadCount READ aheadCount NOTIFY aheadCountChanged)
    Q_PROPERTY(int behindCount READ behindCount NOTIFY behindCountChanged)
    Q_PROPERTY(QList<corvane::GitFileStatus> stagedFiles READ stagedFiles NOTIFY stagedFilesChanged)
    Q_PROPERTY(QList<corvane::GitFileStatus> unstagedFiles READ unstagedFiles NOTIFY unstagedFilesChanged)
    Q_PROPERTY(QString commitMessage READ commitMessage WRITE setCommitMessage NOTIFY commitMessageChanged)
    Q_PROPERTY(QString commitDescription READ commitDescription WRITE setCommitDescription NOTIFY
                   commitDescriptionChanged)
    Q_PROPERTY(QList<corvane::GitBranch> branches READ branches NOTIFY branchesChanged)
    Q_PROPERTY(bool showStashSwitchAlert READ showStashSwitchAlert WRITE setShowStashSwitchAlert NOTIFY
                   showStashSwitchAlertChanged)
    Q_PROPERTY(bool showPopStashAlert READ showPopStashAlert WRITE setShowPopStashAlert NOTIFY
                   showPopStashAlertChanged)
    Q_PROPERTY(QList<corvane::GitCommitLog> commits READ commits NOTIFY commitsChanged)
    Q_PROPERTY(corvane::GitCommitHistory graphCommits READ graphCommits WRITE setGraphCommits NOTIFY
                   graphCommitsChanged)
    Q_PROPERTY(bool isLoadingGraph READ isLoadingGraph NOTIFY isLoadingGraphChanged)
    Q_PROPERTY(QList<corvane::GitStashEntry> stashes READ stashes NOTIFY stashesChanged)
    Q_PROPERTY(QList<corvane::GitWorktree> worktrees READ worktrees NOTIFY worktreesChanged)
    Q_PROPERTY(bool isSyncingWorktrees READ isSyncingWorktrees NOTIFY isSyncingWorktreesChanged)
    Q_PROPERTY(
        QList<corvane::WorktreeSyncResult> lastSyncResults READ lastSyncResults NOTIFY lastSyncResultsChanged)
    Q_PROPERTY(
        bool showSyncResults READ showSyncResults WRITE setShowSyncResults NOTIFY showSyncResultsChanged)
    Q_PROPERTY(QList<corvane::GitTag> richTags READ richTags NOTIFY richTagsChanged)
    Q_PROPERTY(bool isPushing READ isPushing NOTIFY isPushingChanged)
    Q_PROPERTY(bool isPulling READ isPulling NOTIFY isPullingChanged)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY isFetchingChanged)
    Q_PROPERTY(bool isCommitting READ isCommitting NOTIFY isCommittingChanged)
    Q_PROPERTY(QList<corvane::GitCommitLog> branchCommits READ branchCommits NOTIFY branchCommitsChanged)
    Q_PROPERTY(bool isLoadingBranchCommits READ isLoadingBranchCommits NOTIFY isLoadingBranchCommitsChanged)
    Q_PROPERTY(bool showBranchOperationDialog READ showBranchOperationDialog WRITE
                   setShowBranchOperationDialog NOTIFY showBranchOperationDialogChanged)
    Q_PROPERTY(bool isGeneratingMessage READ isGeneratingMessage NOTIFY isGeneratingMessageChanged)
    Q_PROPERTY(bool showHardResetAlert READ showHardResetAlert WRITE setShowHardResetAlert NOTIFY
                   showHardResetAlertChanged)
    Q_PROPERTY(bool showForceRemoveWorktreeAlert READ showForceRemoveWorktreeAlert WRITE
                   setShowForceRemoveWorktreeAlert NOTIFY showForceRemoveWorktreeAlertChanged)

public:
    static constexpr int kRefreshIntervalMs = 3000;
    static constexpr int kSaveDraftDelayMs = 500;
    static constexpr int kRefreshLogLimit = 20;
    static constexpr int kHistoryLimit = 50;
    static constexpr int kGraphLimit = 300;
    static constexpr int kBranchCommitsLimit = 50;
    static constexpr int kFileLogCount = 50;
    static constexpr qsizetype kGeneratedMessageLength = 72;
    static constexpr qsizetype kPromptChangesLength = 3000;

    static inline const QString kNoRemoteMessage =
        QStringLiteral("No remote configured — add a remote first");
    static inline const QString kAutoStashPrefix = QStringLiteral("auto-stash: ");
    static inline const QString kRemoteName = QStringLiteral("origin");

    // The shared form every caller should use: running actions hold the model until they end.
    static std::shared_ptr<GitViewModel> create(const QString &repoURL);
    // An empty repoURL is "no repository": every Git operation is then a silent no-op.
    explicit GitViewModel(const QString &repoURL, QObject *parent = nullptr);
    ~GitViewModel() override;

    // --- Repository state (refresh, status tick, toasts) ---
    QString repoURL() const { return m_repoURL; }
    QString currentBranch() const { return m_currentBranch; }
    bool hasRemote() const { return m_hasRemote; }
    int aheadCount() const { return m_aheadCount; }
    int behindCount() const { return m_behindCount; }
    QList<GitFileStatus> stagedFiles() const { return m_stagedFiles; }
    QList<GitFileStatus> unstagedFiles() const { return m_unstagedFiles; }
    bool hasChanges() const { return !m_stagedFiles.isEmpty() || !m_unstagedFiles.isEmpty(); }
    bool canPull() const { return m_behindCount > 0 && m_hasRemote; }
    bool isAutoRefreshing() const { return m_refreshTimer != nullptr; }
    // Takes effect at the next startAutoRefresh().
    void setRefreshInterval(std::chrono::milliseconds interval) { m_refreshInterval = interval; }

    void refresh();
    void refreshStatus();
    void startAutoRefresh();
    void stopAutoRefresh();
    void showBanner(const QString &title, const std::optional<QString> &subtitle, bool isError);
    void showCommitBanner(const QString &title, const std::optional<QString> &subtitle, bool isError);
    void openPRInBrowser(const GitHubPullRequest &pullRequest);
    static QString shortName(const QString &path);

    // --- Staging and working-tree files ---
    void stageFile(const GitFileStatus &file);
    void unstageFile(const GitFileStatus &file);
    // finished runs on the main thread when the command has ended, whatever its outcome.
    void stageAll(std::function<void()> finished = {});
    void unstageAll(std::function<void()> finished = {});
    void discardChanges(const GitFileStatus &file);
    void addToGitignore(const GitFileStatus &file);
    void deleteFile(const GitFileStatus &file);
    // The .gitignore text with the entry appended as its own line; none when the line is already there.
    static std::optional<QString> gitignoreWithEntry(const QString &text, const QString &entry);
    // The .gitignore line that matches exactly this path (relative to the top folder) and no
    // other file; none for a name .gitignore cannot hold (a line break in it).
    static std::optional<QString> gitignoreEntry(const QString &path);

    // --- Commit drafts, commits, generated messages ---
    QString commitMessage() const { return m_commitMessage; }
    QString commitDescription() const { return m_commitDescription; }
    void setCommitMessage(const QString &message);
    void setCommitDescription(const QString &description);
    bool canCommit() const { return !m_stagedFiles.isEmpty() && !m_commitMessage.isEmpty(); }
    QString fullCommitMessage() const;
    bool isCommitting() const { return m_isCommitting; }
    bool isGeneratingMessage() const { return m_isGeneratingMessage; }
    void loadDraft();
    void commit();
    void commitAndPush();
    void generateAICommitMessage();
    QString draftKey() const;
    QString descriptionDraftKey() const;
    static QString commitMessagePrompt(const QString &changes);
    static QString cleanGeneratedMessage(const QString &output);
    // git's trimmed standard output; empty on failure or when it is not UTF-8. Blocks its caller.
    static QString runGitSync(const QString &folder, const QStringList &args);

    // --- Push, pull, fetch, publishing ---
    bool isPushing() const { return m_isPushing; }
    bool isPulling() const { return m_isPulling; }
    bool isFetching() const { return m_isFetching; }
    void push();
    void pull();
    void pullBranch(const QString &branch);
    void fetch();
    void pushForceWithLease();
    // Under the organisation when one is given, else under the signed-in account.
    void publishToGitHub(const QString &name, const QString &description, bool isPrivate,
                         const std::optional<QString> &orgName = std::nullopt);
    static std::optional<QString> pullSummary(const QString &output);
    std::optional<GitHubPullRequest> prForBranch(const QString &branch) const;

    // --- Branch list and branch operations ---
    QList<GitBranch> branches() const { return m_branches; }
    QList<GitBranch> localBranches() const;
    QList<GitBranch> remoteBranches() const;
    QMap<QString, GitHubPullRequest> branchPRs() const { return m_branchPRs; }
    std::optional<GitBranch> selectedBranch() const { return m_selectedBranch; }
    void setSelectedBranch(const std::optional<GitBranch> &branch);
    QList<GitCommitLog> branchCommits() const { return m_branchCommits; }
    bool isLoadingBranchCommits() const { return m_isLoadingBranchCommits; }
    void loadBranches();
    void selectBranch(const GitBranch &branch);
    void loadBranchCommits(const GitBranch &branch);
    void createBranch(const QString &name, const std::optional<QString> &from, bool checkout);
    void publishBranch(const QString &branch);
    void pushBranch(const QString &branch);
    void deleteBranch(const QString &name, bool force);
    void renameBranch(const QString &oldName, const QString &newName);
    // remoteBranch is "<remote>/<branch>" for one of the repository's remotes.
    void deleteRemoteBranch(const QString &remoteBranch);
    // Cherry-picks the newest commit of the branch (resolved when the command runs).
    void cherryPickLatest(const QString &branch);
    // The remote a remote-tracking branch name starts with, and the branch on it; none when no
    // remote of the list matches (the longest name wins: remotes may hold "/").
    static std::optional<std::pair<QString, QString>> splitRemoteBranch(const QString &remoteBranch,
                                                                        const QStringList &remotes);

    // --- Branch switching with an automatic stash ---
    std::optional<QString> pendingSwitchTarget() const { return m_pendingSwitchTarget; }
    bool showStashSwitchAlert() const { return m_showStashSwitchAlert; }
    void setShowStashSwitchAlert(bool show);
    bool showPopStashAlert() const { return m_showPopStashAlert; }
    void setShowPopStashAlert(bool show);
    void switchBranch(const QString &target);
    // A plain checkout of a local branch (no stash, nothing created); toasts the outcome.
    void checkoutBranch(const QString &name);
    void stashAndSwitch();
    void cancelSwitch();
    void popBranchStash();
    void dismissPopStash();
    // True when the branch has a remembered automatic stash (the restore offer can be made).
    bool hasBranchStash(const QString &branch) const { return m_branchStashes.contains(branch); }

    // --- History, graph and commit operations ---
    QList<GitCommitLog> commits() const { return m_commits; }
    const GitCommitHistory &graphCommits() const { return m_graphCommits; }
    // The history screen empties the rows when the repository changes.
    void setGraphCommits(GitCommitHistory rows);
    bool isLoadingGraph() const { return m_isLoadingGraph; }
    std::optional<QString> pendingMergeSource() const { return m_pendingMergeSource; }
    std::optional<QString> pendingMergeTarget() const { return m_pendingMergeTarget; }
    bool showBranchOperationDialog() const { return m_showBranchOperationDialog; }
    void setShowBranchOperationDialog(bool show);
    void loadCommits();
    void loadGraph();
    void loadGraph(const QString &head, const QString &base);
    QList<GitCommitLog> getFileLog(const QString &path) const;
    QList<BlameLine> getFileBlame(const QString &path) const;
    QList<std::pair<QString, QString>> getCommitChangedFiles(const QString &hash) const;
    QString getCommitFileDiff(const QString &hash, const QString &file) const;
    void cherryPick(const QString &commitHash);
    void revertCommit(const QString &hash);
    // Moves the checked-out branch to a commit reachable from it. A hard reset first asks:
    // it sets pendingHardResetCommit and showHardResetAlert, answered by confirmHardReset()
    // or cancelHardReset().
    void resetTo(const QString &commit, const QString &mode);
    std::optional<QString> pendingHardResetCommit() const
    {
        return m_pendingHardReset ? std::optional(m_pendingHardReset->commit) : std::nullopt;
    }
    bool showHardResetAlert() const { return m_showHardResetAlert; }
    void setShowHardResetAlert(bool show);
    void confirmHardReset();
    void cancelHardReset();
    void merge(const QString &branch);
    void rebase(const QString &onto);
    void requestBranchOperation(const QString &source, const QString &target);
    void performDragMerge();
    void performDragRebase();
    void cancelBranchOperation();
    static QString shortHash(const QString &hash);

    // --- Stashes and tags ---
    QList<GitStashEntry> stashes() const { return m_stashes; }
    QList<GitTag> richTags() const { return m_richTags; }
    void stash(const std::optional<QString> &message);
    void stashFiles(const QStringList &paths, const std::optional<QString> &message);
    // finished runs on the main thread once the action has ended, whatever its outcome.
    void stashPop(int index, std::function<void()> finished = {});
    void stashApply(int index, std::function<void()> finished = {});
    void stashDrop(int index, std::function<void()> finished = {});
    // Both run git and block their caller until it ends: keep them off the GUI thread.
    QList<std::pair<QString, QString>> getStashFiles(int index) const;
    std::optional<QString> getStashFileDiff(int index, const QString &file) const;
    void loadTags();
    // finished (on the main thread) tells whether the tag command succeeded.
    void createTag(const QString &name, const std::optional<QString> &message,
                   const std::optional<QString> &at, std::function<void(bool)> finished = {});
    void deleteTag(const GitTag &tag);
    void pushTag(const GitTag &tag);
    void deleteRemoteTag(const GitTag &tag, std::function<void(bool)> finished = {});
    void checkoutTag(const QString &name);

    // --- Worktrees ---
    QList<GitWorktree> worktrees() const { return m_worktrees; }
    bool isSyncingWorktrees() const { return m_isSyncingWorktrees; }
    QList<WorktreeSyncResult> lastSyncResults() const { return m_lastSyncResults; }
    bool showSyncResults() const { return m_showSyncResults; }
    void setShowSyncResults(bool show);
    int extraWorktreeCount() const;
    std::optional<QString> defaultSyncBase() const;
    static std::optional<QString> defaultCompareBase(const QStringList &names);
    void loadWorktrees();
    // Without force, a removal git refuses (local changes) is reported and then offered with
    // force: pendingForceRemoveWorktree and showForceRemoveWorktreeAlert are set, answered by
    // confirmForceRemoveWorktree() or cancelForceRemoveWorktree().
    void removeWorktree(const QString &path, bool force);
    std::optional<QString> pendingForceRemoveWorktree() const { return m_pendingForceRemoveWorktree; }
    QString forceRemoveWorktreeReason() const { return m_forceRemoveWorktreeReason; }
    bool showForceRemoveWorktreeAlert() const { return m_showForceRemoveWorktreeAlert; }
    void setShowForceRemoveWorktreeAlert(bool show);
    void confirmForceRemoveWorktree();
    void cancelForceRemoveWorktree();
    void rebaseWorktree(const QString &path, const QString &onto);
    void syncWorktree(const QString &path, const QString &onto);
    void syncAllWorktrees(const QString &onto, bool includeMain);
    static QString syncSummary(const QList<WorktreeSyncResult> &results);

Q_SIGNALS:
    void currentBranchChanged();
    void hasRemoteChanged();
    void aheadCountChanged();
    void behindCountChanged();
    void stagedFilesChanged();
    void unstagedFilesChanged();
    void commitMessageChanged();
    void commitDescriptionChanged();
    void branchesChanged();
    void branchPRsChanged();
    void pendingSwitchTargetChanged();
    void showStashSwitchAlertChanged();
    void showPopStashAlertChanged();
    void commitsChanged();
    void graphCommitsChanged();
    void isLoadingGraphChanged();
    void stashesChanged();
    void worktreesChanged();
    void isSyncingWorktreesChanged();
    void lastSyncResultsChanged();
    void showSyncResultsChanged();
    void richTagsChanged();
    void isPushingChanged();
    void isPullingChanged();
    void isFetchingChanged();
    void isCommittingChanged();
    void selectedBranchChanged();
    void branchCommitsChanged();
    void isLoadingBranchCommitsChanged();
    void pendingMergeSourceChanged();
    void pendingMergeTargetChanged();
    void showBranchOperationDialogChanged();
    void isGeneratingMessageChanged();
    void pendingHardResetCommitChanged();
    void showHardResetAlertChanged();
    void pendingForceRemoveWorktreeChanged();
    void showForceRemoveWorktreeAlertChanged();

private:
    struct HardResetRequest
    {
        QString commit;
        QString branch; // the checked-out branch when the reset was asked for
    };

    // Runs work on GitService's pool and hands its result to done on the main thread. The
    // continuation holds the model (when it is shared), so a replaced model still finishes.
    template <typename Work, typename Done> void runGit(Work &&work, Done &&done)
    {
        await(GitService::async(std::forward<Work>(work)), std::forward<Done>(done));
    }
    // Hands a future's result to done on the main thread, holding the model meanwhile.
    template <typename T, typename Done> void await(QFuture<T> future, Done &&done)
    {
        future.then(
            MainThread::anchor(),
            MainThread::guarded(this, [keep = weak_from_this().lock(), done = std::forward<Done>(done)](
                                          T result) mutable { done(std::move(result)); }));
    }
    // The check of the actions that need a remote: false (after the no-remote toast) when they cannot run.
    bool remoteActionReady();
    // The common ending of an action: refresh and success toast, or the error toast.
    void finishAction(const GitResult<void> &result, const std::optional<QString> &successTitle,
                      const QString &failureTitle);

    // Setters: store and notify only when the value differs (records are compared by content).
    void setCurrentBranch(const QString &value);
    void setHasRemote(bool value);
    void setAheadCount(int value);
    void setBehindCount(int value);
    void setStatusLists(const QList<GitFileStatus> &entries);
    void setBranches(const QList<GitBranch> &value);
    void setBranchPRs(const QMap<QString, GitHubPullRequest> &value);
    void setPendingSwitchTarget(const std::optional<QString> &value);
    void setCommits(const QList<GitCommitLog> &value);
    void setIsLoadingGraph(bool value);
    void setStashes(const QList<GitStashEntry> &value);
    void setWorktrees(const QList<GitWorktree> &value);
    void setIsSyncingWorktrees(bool value);
    void setLastSyncResults(const QList<WorktreeSyncResult> &value);
    void setRichTags(const QList<GitTag> &value);
    void setIsPushing(bool value);
    void setIsPulling(bool value);
    void setIsFetching(bool value);
    void setIsCommitting(bool value);
    void setBranchCommits(const QList<GitCommitLog> &value);
    void setIsLoadingBranchCommits(bool value);
    void setPendingMergeSource(const std::optional<QString> &value);
    void setPendingMergeTarget(const std::optional<QString> &value);
    void setIsGeneratingMessage(bool value);
    void setPendingHardReset(const std::optional<HardResetRequest> &value);
    void setPendingForceRemoveWorktree(const std::optional<QString> &value);

    // Draft bookkeeping.
    void scheduleSaveDraft();
    void saveDraft();
    void clearDraft();

    // Branch switching.
    // Staged or unstaged changes of tracked files (the ones a switch stashes first).
    bool hasChangesToStash() const;
    void performSwitch(const QString &target);
    void switchSucceeded(const QString &target);
    // A switch behind an automatic stash, run off the main thread as one sequence.
    struct AutoStashSwitch
    {
        GitResult<void> stashed;            // a failure stops the sequence
        std::optional<QString> stashCommit; // as BranchStash::commit
        GitResult<void> switched;
        // After a failed switch with changes stashed: how they came back, or why they did not.
        std::optional<GitResult<GitService::StashRestore>> restored;
        QString keptIn; // names the stash still holding them when they did not come back
    };
    static AutoStashSwitch switchWithAutoStash(const QString &repo, const QString &target,
                                               const QString &message);
    // Commit and branch actions of the history.
    void runHistoryAction(std::function<GitResult<void>(const QString &)> work, const QString &successTitle,
                          const QString &failureTitle, bool refreshOnFailure);
    void performDragOperation(bool rebase);
    void runReset(const QString &commit, const QString &mode, const QString &expectedBranch);
    // Stash actions identified by the stash commit the user saw.
    enum class StashVerb
    {
        pop,
        apply,
        drop
    };
    void runStashAction(int index, StashVerb verb, std::function<void()> finished);
    void runTagAction(std::function<GitResult<void>(const QString &)> work, const QString &failureTitle,
                      std::function<void(bool)> finished = {});
    void runWorktreeRemoval(const QString &path, bool force);

    // Assigns and notifies only when the value differs.
    template <typename T>
    void assign(T &member, const std::type_identity_t<T> &value, void (GitViewModel::*changed)())
    {
        if (member == value)
            return;
        member = value;
        Q_EMIT(this->*changed)();
    }

    const QString m_repoURL;

    QString m_currentBranch;
    bool m_hasRemote = false;
    int m_aheadCount = 0;
    int m_behindCount = 0;
    QList<GitFileStatus> m_stagedFiles;
    QList<GitFileStatus> m_unstagedFiles;
    QString m_commitMessage;
    QString m_commitDescription;
    QTimer *m_saveDraftTimer = nullptr;
    QList<GitBranch> m_branches;
    QMap<QString, GitHubPullRequest> m_branchPRs;
    std::optional<QString> m_pendingSwitchTarget;
    bool m_showStashSwitchAlert = false;
    bool m_showPopStashAlert = false;
    // Automatic stash by the branch it was made on: its message and its commit (none when it could
    // not be read back, empty when git saved nothing).
    struct BranchStash
    {
        QString message;
        std::optional<QString> commit;
    };
    QHash<QString, BranchStash> m_branchStashes;
    QList<GitCommitLog> m_commits;
    GitCommitHistory m_graphCommits;
    bool m_isLoadingGraph = false;
    QList<GitStashEntry> m_stashes;
    QList<GitWorktree> m_worktrees;
    bool m_isSyncingWorktrees = false;
    QList<WorktreeSyncResult> m_lastSyncResults;
    bool m_showSyncResults = false;
    QList<GitTag> m_richTags;
    std::chrono::milliseconds m_refreshInterval{kRefreshIntervalMs};
    QTimer *m_refreshTimer = nullptr;
    bool m_isPushing = false;
    bool m_isPulling = false;
    bool m_isFetching = false;
    bool m_isCommitting = false;
    std::optional<GitBranch> m_selectedBranch;
    QList<GitCommitLog> m_branchCommits;
    bool m_isLoadingBranchCommits = false;
    std::optional<QString> m_pendingMergeSource;
    std::optional<QString> m_pendingMergeTarget;
    bool m_showBranchOperationDialog = false;
    bool m_isGeneratingMessage = false;
    std::optional<HardResetRequest> m_pendingHardReset;
    bool m_showHardResetAlert = false;
    std::optional<QString> m_pendingForceRemoveWorktree;
    QString m_forceRemoveWorktreeReason;
    bool m_showForceRemoveWorktreeAlert = false;

    // Load generations: a result whose generation is no longer the latest of its kind is dropped.
    quint64 m_loadSequence = 0;       // shared counter; every load takes the next number
    quint64 m_refreshGeneration = 0;  // latest full refresh
    quint64 m_statusGeneration = 0;   // latest status tick
    quint64 m_statusWrittenBy = 0;    // load that last wrote branch, counts and status lists
    int m_statusReadsRunning = 0;
    quint64 m_branchesGeneration = 0; // latest loadBranches()
    quint64 m_branchCommitsGeneration = 0;
    quint64 m_tagsGeneration = 0; // latest loadTags()
    // Stash commits with a pop or drop under way: a second click on them does nothing.
    QSet<QString> m_stashCommitsInFlight;
};

} // namespace corvane
