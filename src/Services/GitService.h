#pragma once

#include <expected>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/GitCommitHistory.h"
#include "Models/GitModels.h"

class QThreadPool;

namespace corvane {

// The error of every Git operation; description() is the text toasts and banners show.
class GitServiceError
{
public:
    enum class Kind
    {
        commandFailed, // git ran and failed; message is its trimmed error output
        gitNotFound,   // no executable at /usr/bin/git
        launchFailed,  // the process could not be started; message is the system's reason
    };

    static GitServiceError commandFailed(const QString &message) { return {Kind::commandFailed, message}; }
    static GitServiceError gitNotFound() { return {Kind::gitNotFound, {}}; }
    static GitServiceError launchFailed(const QString &message) { return {Kind::launchFailed, message}; }

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString description() const;

    bool operator==(const GitServiceError &) const = default;

private:
    GitServiceError(Kind kind, const QString &message) : m_kind(kind), m_message(message) {}

    Kind m_kind;
    QString m_message;
};

template <typename T> using GitResult = std::expected<T, GitServiceError>;

// Both streams of a finished git run.
struct GitOutput
{
    QByteArray standardOutput;
    QByteArray standardError;
};

// Extra settings of one git run beyond the standard environment.
struct GitRunOptions
{
    double timeout = 60.0; // seconds
    // Variables set (or, with an empty value, removed) for this run only; e.g. LC_ALL=C.UTF-8
    // where git's human-language output is read.
    QList<std::pair<QString, QString>> environment;
    // For commands that report failures on standard output (a pull's conflicts): a failure's
    // message then holds both streams.
    bool failureIncludesOutput = false;
    // Paths name files exactly (GIT_LITERAL_PATHSPECS): "*", "[a]" or ":x" match no other file.
    bool literalPaths = false;

    static GitRunOptions withLiteralPaths()
    {
        GitRunOptions options;
        options.literalPaths = true;
        return options;
    }
};

// Added and deleted lines of one file in a comparison.
struct GitLineCounts
{
    int additions = 0;
    int deletions = 0;
    bool operator==(const GitLineCounts &) const = default;
};

// Runs the system git for every repository operation. Stateless and thread-safe: every
// operation blocks its caller until git has ended, so long-lived callers run them on
// threadPool() (see async()) and apply the result on the main thread.
class GitService
{
public:
    static constexpr double kDefaultTimeout = 60.0;
    static QString executablePath() { return QStringLiteral("/usr/bin/git"); }

    using Output = GitOutput;
    using RunOptions = GitRunOptions;

    // Runs /usr/bin/git -C <repo> <arguments>; answers stdout on exit status 0.
    static GitResult<QString> run(const QStringList &arguments, const QString &repo,
                                  double timeout = kDefaultTimeout);
    static GitResult<QString> run(const QStringList &arguments, const QString &repo,
                                  const RunOptions &options);
    // As run(), for commands whose output is of no interest: only success or git's error.
    static GitResult<void> runAction(const QStringList &arguments, const QString &repo,
                                     const RunOptions &options = GitRunOptions());
    // As run(), with both streams as raw bytes (for NUL-separated output and paths in any encoding).
    static GitResult<Output> execute(const QStringList &arguments, const QString &repo,
                                     const RunOptions &options = GitRunOptions());

    // The working-tree root of a folder, or none outside a repository.
    static std::optional<QString> topLevel(const QString &folder);
    // The main repository's root, also from inside a linked worktree; runs no process.
    static std::optional<QString> findMainRepoRoot(const QString &fileOrFolder);

    // Strict ISO 8601 internet date-time ("2024-05-01T10:20:30+02:00" or "...Z", no fractions).
    static std::optional<QDateTime> parseIsoDate(QStringView text);

    // The environment of a git run, built from the application's own: prompts off (a credential
    // prompt fails), the inherited repository overrides removed, the search path completed,
    // and, with a hosted-Git token, a credential helper scoped to the hosted-Git host.
    static QProcessEnvironment environment(const QProcessEnvironment &base,
                                           const std::optional<QString> &token);
    // Whether a git command line may talk to a remote (fetch, pull, push, ls-remote, clone,
    // submodule, and the remote subcommands that query one): only those get the token.
    static bool talksToRemote(const QStringList &arguments);
    // The PATH rule: the environment's PATH (or the system default) with the missing
    // well-known tool folders appended.
    static QString searchPath(const std::optional<QString> &path);

    // Host of the hosted-Git service whose token is lent to git.
    // The hosted-Git web host, from GitHubService::webBaseUrl() ("github.com").
    static QString hostedGitHost();
    // Name of the variable through which the credential helper receives the token, so the
    // token itself never appears in command text or configuration.
    static QString tokenVariable() { return QStringLiteral("CORVANE_GIT_TOKEN"); }

    // ---- Actions of the repository model (GitServiceActions.cpp) ----
    // Each runs one git command (literal paths after "--") and passes git's error on.

    static GitResult<void> stage(const QStringList &files, const QString &repo);
    static GitResult<void> unstage(const QStringList &files, const QString &repo);
    static GitResult<void> stageAll(const QString &repo);
    static GitResult<void> unstageAll(const QString &repo);
    static GitResult<void> discardChanges(const QStringList &files, const QString &repo);
    static GitResult<void> commit(const QString &message, const QString &repo);

    static GitResult<void> fetchAll(const QString &repo); // all remotes, without pruning
    // Creates the hosted repository, adds it as origin and pushes the checked-out branch to it.
    static QFuture<GitResult<void>> publishToGitHub(const QString &name, const QString &description,
                                                    bool isPrivate, const std::optional<QString> &orgName,
                                                    const QString &repo);
    static QFuture<QStringList> listGitHubOrgs();

    static GitResult<void> switchBranch(const QString &branch, const QString &repo);
    static GitResult<void> cherryPick(const QString &commitHash, const QString &repo);
    static GitResult<void> revertCommit(const QString &hash, const QString &repo);
    static GitResult<void> resetTo(const QString &commit, const QString &mode, const QString &repo);
    static GitResult<void> merge(const QString &branch, const QString &repo);
    static GitResult<void> rebase(const QString &onto, const QString &repo);

    // ---- Working-tree status and repository state ----

    // The checked-out branch; none on a detached HEAD (also mid-rebase) or on failure.
    static std::optional<QString> currentBranch(const QString &repo);
    // The changed paths; never takes the index lock, so agents' own git commands never collide with it.
    static GitResult<QList<GitFileStatus>> status(const QString &repo);
    // Reads NUL-separated porcelain v1 status (-z): renames carry their original path.
    static QList<GitFileStatus> parseStatus(const QByteArray &nulSeparated);
    // (ahead, behind) of HEAD against its upstream; none without an upstream.
    static std::optional<std::pair<int, int>> aheadBehind(const QString &repo);
    static bool hasRemote(const QString &repo);
    static bool hasUpstream(const QString &repo);
    static std::optional<QString> headHash(const QString &repo);
    // A rebase, merge, cherry-pick or revert is under way.
    static bool operationInProgress(const QString &repo);
    // The patch of one file, staged or not; empty when that side has no change.
    static GitResult<QString> diff(const QString &file, bool staged, const QString &repo);
    // What a working-tree file view shows for one entry: git's patch of the chosen side, or for an
    // untracked file its text as an all-added new file. Empty when there is nothing to show.
    static GitResult<QString> workingFilePatch(const GitFileStatus &file, bool staged, const QString &repo);
    // The new-file patch of a text; a text ending in a line feed gets a last empty added line.
    static QString newFilePatch(const QString &path, const QString &text);
    // The text of a file in the work tree as git would diff it: a regular file's UTF-8 content, a
    // symbolic link's target; none for anything else (folder, FIFO, device) or text that is not
    // UTF-8. Larger than kMaxPatchFileBytes: an error.
    static GitResult<std::optional<QString>> workingFileText(const QString &absolutePath);
    static constexpr qint64 kMaxPatchFileBytes = 4 * 1024 * 1024;

    // ---- Push, pull, upstream and remote defaults ----

    struct BaseStaleness
    {
        int behind = 0;
        bool remoteMoved = false;
        bool isStale() const { return behind > 0 || remoteMoved; }
        bool operator==(const BaseStaleness &) const = default;
    };

    static GitResult<void> pushSetUpstream(const QString &remote, const QString &branch, const QString &repo);
    static GitResult<void> pushBranch(const QString &branch, const QString &remote, const QString &repo);
    // Fast-forwards a local branch from the remote without checking it out.
    static GitResult<void> pullBranch(const QString &branch, const QString &remote, const QString &repo);
    // Pushes the checked-out branch, setting its upstream on "origin" when it has none.
    static GitResult<void> smartPush(const QString &repo);
    // "pull --autostash"; answers git's output. A pull whose stash could not be re-applied cleanly
    // fails with git's explanation (the changes are kept in the stash).
    static GitResult<QString> pull(const QString &repo);
    static GitResult<void> fetch(const QString &repo);
    static GitResult<void> pushForceWithLease(const QString &repo);

    // A remote's default branch as known locally, such as "origin/main" ("origin" asked first).
    static std::optional<QString> defaultBranchRef(const QString &repo);
    // As defaultBranchRef(), asking the remote once (10 s) when nothing is known locally.
    static std::optional<QString> resolveDefaultBranchRef(const QString &repo);
    static QString baseBranchName(const QString &base);
    // The hash ls-remote output lists for a ref.
    static std::optional<QString> remoteHeadSHA(const QString &lsRemoteOutput, const QString &ref);
    static BaseStaleness baseStaleness(const QString &base, const QString &repo, bool probeRemote);

    // ---- Branches ----

    static GitResult<QList<GitBranch>> listBranches(const QString &repo);
    // Reads the listing of listBranches() (one branch per line, NUL-separated fields).
    static QList<GitBranch> parseBranches(const QString &output);
    static GitResult<void> createBranch(const QString &name, const std::optional<QString> &startPoint,
                                        bool checkout, const QString &repo);
    static GitResult<void> deleteBranch(const QString &name, bool force, const QString &repo);
    static GitResult<void> renameBranch(const QString &oldName, const QString &newName, const QString &repo);
    // The text resolves to a commit.
    static bool refExists(const QString &ref, const QString &repo);
    // The lines of "git remote", trimmed, empty ones dropped; empty when git fails.
    static QStringList remoteNames(const QString &repo);

    // ---- Worktrees (GitServiceWorktree.cpp) ----

    // Empty when git fails.
    static QList<GitWorktree> worktreeList(const QString &repo);
    // Reads "worktree list --porcelain"; the first record is the main worktree.
    static QList<GitWorktree> parseWorktrees(const QString &output);
    // A worktree at path on the new branch, started at base (the main worktree's HEAD when empty).
    static GitResult<void> worktreeAdd(const QString &path, const QString &branch, const QString &base,
                                       const QString &repo);
    static GitResult<void> worktreeRemove(const QString &path, bool force, const QString &repo);
    // Changed paths, ahead/behind and the last commit of one worktree; each part falls back on its own.
    static WorktreeStatus worktreeStatus(const QString &path);
    static QFuture<QHash<QString, WorktreeStatus>> worktreeStatuses(const QStringList &paths);
    static QFuture<QList<GitFileStatus>> worktreeChangedFiles(const QString &path);
    // The worktree's recent commits (the commit list of log()); empty when git fails.
    static QFuture<QList<GitCommitLog>> worktreeLog(const QString &path, int limit);
    // Brings a clean worktree up to date with a base: fast-forward, else rebase. Never fails:
    // every path ends in an outcome.
    static WorktreeSyncResult syncWorktree(const QString &path, const QString &base);

    // ---- Base comparison and diff statistics (GitServiceCompare.cpp) ----
    // The branch forms compare base...head (head's commits since it left base); the working-tree
    // forms compare the merge base of base and HEAD with the working tree (tracked files only).
    // None of them fails: failures give empty results.

    static QList<GitFileStatus> branchChangedFiles(const QString &base, const QString &head,
                                                   const QString &repo);
    static QHash<QString, GitLineCounts> branchDiffStat(const QString &base, const QString &head,
                                                        const QString &repo);
    static QString branchFileDiff(const QString &base, const QString &head, const QString &file,
                                  const QString &repo);
    static QList<GitFileStatus> workingTreeChangedFiles(const QString &base, const QString &repo);
    static QHash<QString, GitLineCounts> workingTreeDiffStat(const QString &base, const QString &repo);
    static QString workingTreeFileDiff(const QString &base, const QString &file, const QString &repo);
    // An opaque token that changes when base or head moves and, when head is checked out, when
    // the working tree's changes do (a changed file saved again included).
    static QString comparisonRevision(const QString &base, const QString &head, const QString &repo);
    // Readers of "diff --name-status -z" and "diff --numstat -z" (pure).
    static QList<GitFileStatus> parseNameStatus(const QByteArray &nulSeparated);
    static QHash<QString, GitLineCounts> parseNumstat(const QByteArray &nulSeparated);

    // The pool on which asynchronous Git work runs (never the GUI thread).
    static QThreadPool *threadPool();
    template <typename F> static auto async(F &&work)
    {
        return QtConcurrent::run(threadPool(), std::forward<F>(work));
    }

    // ---- Commit history, graph log, blame and commit diffs (GitServiceHistory.cpp) ----

    using ChangedFile = std::pair<QString, QString>; // (status, path)

    static GitResult<QList<GitCommitLog>> log(const QString &repo, int limit);
    // The branch's commits not on the first of main, master, develop that exists (never the
    // branch itself); its whole history when none does.
    static GitResult<QList<GitCommitLog>> branchLog(const QString &branch, const QString &repo, int limit);
    // Empty on any failure.
    static QList<GitCommitLog> fileLog(const QString &file, const QString &repo, int count);
    // The history of the branches, remote branches, tags and HEAD in date order (never the
    // stash's own commits).
    static GitResult<GitCommitHistory> commitGraph(const QString &repo, int limit);
    // Both sides since base and head diverged, plus their merge base.
    static GitResult<GitCommitHistory> commitGraph(const QString &base, const QString &head,
                                                   const QString &repo, int limit);
    // Empty on any failure (untracked or missing file).
    static QList<BlameLine> fileBlame(const QString &file, const QString &repo);
    // Empty on any failure; the root commit lists its files too.
    static QList<ChangedFile> commitChangedFiles(const QString &commit, const QString &repo);
    // git show of one file (header and patch) or of the whole commit (patch only); empty on failure.
    static QString commitFileDiff(const QString &commit, const QString &file, const QString &repo);
    static QString commitDiff(const QString &commit, const QString &repo);

    // The log formats and their parsers (pure).
    static QString commitListFormat();
    static QString graphFormat();
    // Parsers read git's raw UTF-8 output.
    static QList<GitCommitLog> parseCommitLog(QByteArrayView output);
    static GitCommitHistory parseGraphCommits(QByteArrayView output);
    // Reads a %D field of full ref names (--decorate=full).
    static QList<GitRef> parseDecorations(QStringView field);
    static QList<BlameLine> parseBlame(QStringView output);
    // NUL-separated name-status output (-z): renames and copies give their new path.
    static QList<ChangedFile> parseNameStatusZ(const QByteArray &output);
    // One record of that output: the letters (a rename's or copy's with its score), the path,
    // and for a rename or copy the path it came from.
    struct NameStatusRecord
    {
        QString status;
        QString path;
        QString originalPath;
    };
    static QList<NameStatusRecord> parseNameStatusRecords(const QByteArray &output);

    // ---- Stashes and tags (GitServiceStash.cpp) ----

    static GitResult<QList<GitStashEntry>> stashList(const QString &repo);
    // With a message (even an empty one) git gets "-m" and the message.
    static GitResult<void> stash(const std::optional<QString> &message, const QString &repo);
    static GitResult<void> stashFiles(const QStringList &paths, const std::optional<QString> &message,
                                      const QString &repo);
    static GitResult<void> stashPop(int index, const QString &repo);
    // How stashPopRestoringIndex() brought the changes back.
    enum class StashRestore
    {
        withIndex,   // staging as it was when stashed
        withoutIndex // git could not restore the staging: every change is unstaged
    };
    // Pops with the staging (--index); only when git refuses to restore the staging does it pop
    // the changes alone. git's error when neither works (the stash is then kept).
    static GitResult<StashRestore> stashPopRestoringIndex(int index, const QString &repo);
    static GitResult<void> stashApply(int index, const QString &repo);
    static GitResult<void> stashDrop(int index, const QString &repo);
    // Empty on failure.
    static QList<ChangedFile> stashShowFiles(int index, const QString &repo);
    // The stashed change of one file; none on failure.
    static std::optional<QString> stashShowFileDiff(int index, const QString &filePath, const QString &repo);
    // Newest first, each marked when origin has a tag of that name; empty on failure.
    static QList<GitTag> listTagsRich(const QString &repo);
    // Annotated when the message is not empty; at HEAD without a commit (an empty one is passed on).
    static GitResult<void> createTag(const QString &name, const std::optional<QString> &message,
                                     const std::optional<QString> &commit, const QString &repo);
    static GitResult<void> deleteTag(const QString &name, const QString &repo);
    static GitResult<void> pushTag(const QString &name, const QString &remote, const QString &repo);
    static GitResult<void> deleteRemoteTag(const QString &name, const QString &remote, const QString &repo);
    // Leaves HEAD detached at the tag.
    static GitResult<void> checkoutTag(const QString &name, const QString &repo);

    static QList<GitStashEntry> parseStashList(QStringView output);
    static QSet<QString> parseRemoteTagNames(QStringView output);
    static QList<GitTag> parseTagList(QStringView output, const QSet<QString> &pushed);
};

} // namespace corvane
