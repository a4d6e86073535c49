/*
 * Wraps the git worktree commands for one repository. Listing parses porcelain output into
 * GitWorktree records, and add and remove build argument lists for runAction. The status helpers
 * combine status, aheadBehind and the last log entry into one summary, with async variants that
 * return QFutures. syncWorktree moves one worktree onto a base branch: it tries a fast-forward
 * before a rebase and skips worktrees that are mid-operation, detached or dirty.
 */
#include "Services/GitService.h"

#include <QRegularExpression>

namespace corvane {

QList<GitWorktree> GitService::worktreeList(const QString &repo)
{
    const auto result =
        run({QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain")}, repo);
    // A failed git run gives an empty list, the same as finding no worktrees.
    return result ? parseWorktrees(*result) : QList<GitWorktree>();
}

QList<GitWorktree> GitService::parseWorktrees(const QString &output)
{
    // Worktrees are separated by blank lines, and a line holding only whitespace also counts as
    // blank.
    static const QRegularExpression blankLine(QStringLiteral("\\n\\s*\\n"));
    // A marker is the bare word or the word, a space and a reason, e.g. "locked" or "locked in
    // use"; "lockedx" does not match.
    auto isMark = [](const QString &line, QLatin1StringView word) {
        return line == word || line.startsWith(word + QLatin1Char(' '));
    };
    QList<GitWorktree> worktrees;
    for (const QString &rawBlock : output.split(blankLine)) {
        const QString block = rawBlock.trimmed();
        if (block.isEmpty())
            continue;
        GitWorktree worktree;
        for (const QString &line : block.split(QLatin1Char('\n'))) {
            // Other lines, such as "bare" or "detached", are ignored. HEAD keeps its first 7
            // characters, and "branch refs/heads/feat" gives "feat".
            if (line.startsWith(QLatin1StringView("worktree ")))
                worktree.path = line.mid(9);
            else if (line.startsWith(QLatin1StringView("HEAD ")))
                worktree.commitHash = line.mid(5).left(7);
            else if (line.startsWith(QLatin1StringView("branch ")))
                worktree.branch = line.mid(7).remove(QStringLiteral("refs/heads/"));
            else if (isMark(line, QLatin1StringView("locked")))
                worktree.isLocked = true;
            else if (isMark(line, QLatin1StringView("prunable")))
                worktree.isPrunable = true;
        }
        if (worktree.path.isEmpty())
            continue;
        // The first block that has a path is marked main, since git lists the main worktree first.
        worktree.isMain = worktrees.isEmpty();
        worktrees << worktree;
    }
    return worktrees;
}

GitResult<void> GitService::worktreeAdd(const QString &path, const QString &branch, const QString &base,
                                        const QString &repo)
{
    // "--" keeps a path starting with "-" from being read as an option. For example, ("../wt",
    // "feat", "main") runs: worktree add -b feat -- ../wt main.
    QStringList arguments{QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-b"), branch,
                          QStringLiteral("--"), path};
    if (!base.isEmpty())
        arguments << base;
    return runAction(arguments, repo);
}

GitResult<void> GitService::worktreeRemove(const QString &path, bool force, const QString &repo)
{
    QStringList arguments{QStringLiteral("worktree"), QStringLiteral("remove")};
    if (force)
        arguments << QStringLiteral("--force");
    // --force has to come before "--" to still be read as an option.
    arguments << QStringLiteral("--") << path;
    return runAction(arguments, repo);
}

WorktreeStatus GitService::worktreeStatus(const QString &path)
{
    WorktreeStatus summary;
    // Each field is filled only when its query succeeds; otherwise it keeps WorktreeStatus's
    // default.
    if (const auto changes = status(path))
        summary.dirtyCount = int(changes->size());
    if (const auto counts = aheadBehind(path)) {
        summary.ahead = counts->first;
        summary.behind = counts->second;
    }
    const auto last =
        run({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s%x1f%cr")}, path);
    if (last) {
        // The format joins subject and relative date with 0x1f, so one split gives both; value()
        // turns a missing piece into an empty string.
        const QStringList pieces = last->trimmed().split(QChar(0x1f));
        summary.lastSubject = pieces.value(0);
        summary.lastRelative = pieces.value(1);
    }
    return summary;
}

QFuture<QHash<QString, WorktreeStatus>> GitService::worktreeStatuses(const QStringList &paths)
{
    return async([paths] {
        QHash<QString, WorktreeStatus> summaries;
        for (const QString &path : paths)
            summaries.insert(path, worktreeStatus(path));
        return summaries;
    });
}

QFuture<QList<GitFileStatus>> GitService::worktreeChangedFiles(const QString &path)
{
    return async([path] { return status(path).value_or(QList<GitFileStatus>()); });
}

QFuture<QList<GitCommitLog>> GitService::worktreeLog(const QString &path, int limit)
{
    return async([path, limit] { return log(path, limit).value_or(QList<GitCommitLog>()); });
}

WorktreeSyncResult GitService::syncWorktree(const QString &path, const QString &base)
{
    using Outcome = WorktreeSyncResult::Outcome;
    auto result = [&](const QString &branch, Outcome outcome, const QString &detail) {
        return WorktreeSyncResult{path, branch, outcome, detail};
    };

    const auto current = currentBranch(path);
    // Checked before the branch, so a stopped rebase, which leaves HEAD detached, reports as in
    // progress rather than as detached.
    if (operationInProgress(path))
        return result(current.value_or(QString()), Outcome::skipped,
                      QStringLiteral("Rebase/merge in progress"));
    if (!current)
        return result(QString(), Outcome::skipped, QStringLiteral("Detached HEAD"));
    // Only a non-empty change list skips the worktree; a failed status query lets the sync
    // continue.
    if (const auto changes = status(path); changes && !changes->isEmpty())
        return result(*current, Outcome::skippedDirty, QStringLiteral("Uncommitted changes"));

    const auto before = headHash(path);
    if (run({QStringLiteral("merge"), QStringLiteral("--ff-only"), base}, path)) {
        // A successful ff-only merge doesn't say whether it moved, so HEAD is compared before and
        // after.
        if (headHash(path) == before)
            return result(*current, Outcome::upToDate, QStringLiteral("Already up to date"));
        return result(*current, Outcome::fastForwarded, QStringLiteral("Fast-forwarded to ") + base);
    }
    // Reached when the fast-forward is refused, e.g. the branch has diverged from base.
    const auto rebase = run({QStringLiteral("rebase"), base}, path);
    if (rebase)
        return result(*current, Outcome::rebased, QStringLiteral("Rebased onto ") + base);
    // Only a rebase that stopped part-way is a conflict; one that never started (an unknown
    // base, say) is a failure with git's reason.
    if (operationInProgress(path))
        return result(*current, Outcome::conflict, QStringLiteral("Conflict — resolve in the worktree"));
    return result(*current, Outcome::failed, rebase.error().description());
}

} // namespace corvane
