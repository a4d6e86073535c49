#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace corvane {

// One-letter codes of git's porcelain status columns; the order of the cases is fixed.
enum class GitFileStatusType
{
    modified,
    added,
    deleted,
    renamed,
    copied,
    untracked,
    ignored,
    unmerged
};

// The letter git prints for the case ("M", "A", "D", "R", "C", "?", "!", "U").
QString gitFileStatusTypeRawValue(GitFileStatusType type);
// The case for exactly one of the eight letters; anything else (" ", "T", "") gives none.
std::optional<GitFileStatusType> gitFileStatusTypeFromRawValue(QStringView text);

// One changed path of the working tree (or of a comparison).
struct GitFileStatus
{
    QUuid id = QUuid::createUuid();
    QString path;
    std::optional<GitFileStatusType> indexStatus;
    std::optional<GitFileStatusType> workingStatus;
    // For a rename or copy: the path it came from; empty otherwise.
    QString originalPath;

    bool isStaged() const
    {
        return indexStatus && *indexStatus != GitFileStatusType::untracked &&
               *indexStatus != GitFileStatusType::unmerged;
    }
    bool isConflicted() const
    {
        return indexStatus == GitFileStatusType::unmerged || workingStatus == GitFileStatusType::unmerged;
    }
    bool hasUnstagedChanges() const { return workingStatus.has_value(); }
    // The status a list shows: the index side in the staged list, the work-tree side in the
    // other; modified when that side has none.
    GitFileStatusType displayStatus(bool staged) const
    {
        return (staged ? indexStatus : workingStatus).value_or(GitFileStatusType::modified);
    }
    // The last component of the path.
    QString filename() const
    {
        const QStringView trimmed = path.endsWith(QLatin1Char('/')) ? QStringView(path).chopped(1) : path;
        return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1).toString();
    }
};

// A local or remote-tracking branch.
struct GitBranch
{
    QString name;
    bool isCurrent = false;
    bool isRemote = false;
    std::optional<QDateTime> lastCommitDate;
    QString lastCommitAuthor;
    QString lastCommitEmail;
    bool hasUpstream = false;
    int ahead = 0;
    int behind = 0;

    // "local:<name>" or "remote:<name>": a local and a remote-tracking branch never share one.
    QString id() const { return (isRemote ? QStringLiteral("remote:") : QStringLiteral("local:")) + name; }
    bool isUnpublished() const { return !isRemote && !hasUpstream; }

    bool operator==(const GitBranch &) const = default;
};

// One commit of a history list.
struct GitCommitLog
{
    QString id; // full hash
    QString shortHash;
    QString message;
    QString author;
    QString email;
    QDateTime date;

    bool operator==(const GitCommitLog &) const = default;
};

// One ref decoration of a graph commit.
struct GitRef
{
    enum class Kind
    {
        head,
        localBranch,
        remoteBranch,
        tag
    };

    QString name;
    Kind kind = Kind::localBranch;

    static QString kindName(Kind kind);
    // The kind's case name, "|", then the name: "localBranch|main", "tag|beta", "head|HEAD".
    QString id() const { return kindName(kind) + QLatin1Char('|') + name; }

    bool operator==(const GitRef &) const = default;
};

inline size_t qHash(const GitRef &ref, size_t seed = 0)
{
    return qHashMulti(seed, ref.name, static_cast<int>(ref.kind));
}

// One commit of the commit graph.
struct GitGraphCommit
{
    QString id; // full hash
    QString shortHash;
    QString message;
    QString author;
    QString email;
    QDateTime date;
    QStringList parents; // first parent first; empty for a root commit
    QList<GitRef> refs;

    GitCommitLog asLog() const { return {id, shortHash, message, author, email, date}; }
    bool operator==(const GitGraphCommit &) const = default;
};

// One tag with details.
struct GitTag
{
    QString name;
    QString shortHash;
    QString message;
    QDateTime date;
    bool isPushed = false;

    QString id() const { return name; }
    bool operator==(const GitTag &) const = default;
};

// One stash entry; index n as in stash@{n}.
struct GitStashEntry
{
    int index = 0;
    QString message;
    QString branch;
    // The stash commit's full hash: it names the same stash after pops and drops renumber the list.
    QString commit;

    int id() const { return index; }
    bool operator==(const GitStashEntry &) const = default;
};

// One worktree of a repository.
struct GitWorktree
{
    QString path;
    QString commitHash; // first 7 characters; empty for a bare entry
    QString branch;     // short name; empty when detached or bare
    bool isMain = false;
    bool isLocked = false;
    bool isPrunable = false;

    QString id() const { return path; }
    bool operator==(const GitWorktree &) const = default;
};

// The summary shown on a worktree's card.
struct WorktreeStatus
{
    int dirtyCount = 0;
    int ahead = 0;
    int behind = 0;
    QString lastSubject;
    QString lastRelative;
};

// The outcome of syncing one worktree onto a base branch.
struct WorktreeSyncResult
{
    enum class Outcome
    {
        upToDate,
        fastForwarded,
        rebased,
        conflict,
        skippedDirty,
        skipped,
        failed
    };

    QString path;
    QString branch;
    Outcome outcome = Outcome::skipped;
    QString detail;

    QString id() const { return path; }
    bool operator==(const WorktreeSyncResult &) const = default;
};

// One line of a file's blame.
struct BlameLine
{
    QUuid id = QUuid::createUuid();
    int lineNumber = 0;
    QString shortHash;
    QString author;
    QString content;
};

} // namespace corvane
