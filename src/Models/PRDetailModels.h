#pragma once

#include <expected>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include "Models/GitHubModels.h"

namespace corvane {

// The records of one pull request's detail, decoded from the hosted-Git service's REST replies.
// A record fails as a whole when a required member is missing, null or of another type, or
// when a present optional member has the wrong type.

struct PRLabel
{
    QString name;
    QString color; // six hexadecimal digits, no "#"

    QString id() const { return name; }
    bool operator==(const PRLabel &) const = default;
    static std::expected<PRLabel, GitHubDecodeError> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

struct PRDetailInfo
{
    qint64 number = 0;
    QString title;
    std::optional<QString> body;
    QString state;
    std::optional<bool> draft;
    std::optional<bool> mergeable;
    std::optional<bool> merged;
    std::optional<QString> mergeableState;
    std::optional<QString> headRefName;
    std::optional<QString> baseRefName;
    std::optional<QString> headSha;
    std::optional<GitHubUser> user;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<qint64> additions;
    std::optional<qint64> deletions;
    std::optional<qint64> changedFiles;
    bool autoMergeEnabled = false;
    QList<PRLabel> labels;

    static std::expected<PRDetailInfo, GitHubDecodeError> fromJson(const QJsonValue &value);
    // Branch names go out as plain text; the head commit and auto-merge are not written.
    QJsonObject toJson() const;
};

struct PRReview
{
    qint64 id = 0;
    std::optional<GitHubUser> user;
    std::optional<QString> body;
    QString state; // "APPROVED", "CHANGES_REQUESTED", "COMMENTED", "PENDING" …
    std::optional<QDateTime> submittedAt;

    static std::expected<PRReview, GitHubDecodeError> fromJson(const QJsonValue &value);
};

struct PRComment
{
    qint64 id = 0;
    std::optional<GitHubUser> user;
    QString body;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;

    static std::expected<PRComment, GitHubDecodeError> fromJson(const QJsonValue &value);
};

struct PRCheck
{
    qint64 id = 0;
    QString name;
    QString status;
    std::optional<QString> conclusion;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> completedAt;
    std::optional<QString> htmlUrl;

    bool isRunning() const;
    bool isPassing() const;
    bool isFailing() const;
    static std::expected<PRCheck, GitHubDecodeError> fromJson(const QJsonValue &value);
};

struct CheckRunsResponse
{
    QList<PRCheck> checkRuns;
    static std::expected<CheckRunsResponse, GitHubDecodeError> fromJson(const QJsonValue &value);
};

struct PRCommit
{
    struct CommitAuthor
    {
        QString name;
        std::optional<QDateTime> date;
    };
    struct CommitDetail
    {
        QString message;
        std::optional<CommitAuthor> author;
    };
    QString sha;
    CommitDetail commit;

    QString id() const { return sha; }
    static std::expected<PRCommit, GitHubDecodeError> fromJson(const QJsonValue &value);
};

struct PRFile
{
    std::optional<QString> sha;
    QString filename;
    QString status;
    qint64 additions = 0;
    qint64 deletions = 0;
    qint64 changes = 0;
    std::optional<QString> patch;

    QString id() const { return filename; }
    bool operator==(const PRFile &) const = default;
    static std::expected<PRFile, GitHubDecodeError> fromJson(const QJsonValue &value);
};

struct PRReviewComment
{
    qint64 id = 0;
    std::optional<GitHubUser> user;
    QString body;
    QString path;
    std::optional<qint64> line;
    std::optional<QString> side;
    std::optional<QString> commitId;
    QDateTime createdAt;
    std::optional<qint64> inReplyToId;
    std::optional<qint64> pullRequestReviewId;
    std::optional<QString> diffHunk;
    std::optional<qint64> originalLine;

    static std::expected<PRReviewComment, GitHubDecodeError> fromJson(const QJsonValue &value);
};

// A whole list reply: one element that does not decode fails the list.
template <typename Record> std::expected<QList<Record>, GitHubDecodeError> decodeList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::unexpected(GitHubDecodeError{QStringLiteral("list")});
    QList<Record> records;
    for (const QJsonValue &element : value.toArray()) {
        auto record = Record::fromJson(element);
        if (!record)
            return std::unexpected(record.error());
        records.append(*record);
    }
    return records;
}

enum class MergeStrategy
{
    merge,
    squash,
    rebase,
};

QString rawValue(MergeStrategy strategy);
QString displayName(MergeStrategy strategy);
QString shortName(MergeStrategy strategy);
std::optional<MergeStrategy> mergeStrategyFromRaw(const QString &raw);
QList<MergeStrategy> allMergeStrategies();

// One entry of a pull request's conversation.
struct PRTimelineEvent
{
    enum class Type
    {
        commit,
        comment,
        reviewed,
        reviewRequested,
        label,
        merged,
        closed,
        reopened,
        forcePushed,
        renamed,
    };
    // The payload of every kind in one record; each kind reads its own members.
    struct Kind
    {
        Type type = Type::comment;
        QString sha, message, authorName;  // commit
        qint64 id = 0;                     // comment id, review id
        std::optional<GitHubUser> user;    // comment, reviewed
        QString body;                      // comment
        std::optional<QString> reviewBody; // reviewed: absent when empty
        bool isBot = false;                // comment
        QString state;                     // reviewed
        std::optional<QString> actor;      // the events a person did
        QString name;                      // reviewer of reviewRequested, label name
        bool added = false;                // label
        QString from, to;                  // renamed
    };

    QString id;
    std::optional<QDateTime> sortDate;
    Kind kind;
    std::optional<QString> htmlUrl;

    // A reduced timeline from the comments and the submitted reviews, oldest first.
    static QList<PRTimelineEvent> fallback(const QList<PRComment> &comments, const QList<PRReview> &reviews);
};

// One inline discussion on a line of the diff.
struct PRReviewThread
{
    struct ResolveState
    {
        QString threadId;
        bool isResolved = false;
        bool isOutdated = false;
    };

    qint64 id = 0;
    PRReviewComment rootComment;
    QList<PRReviewComment> replies;
    std::optional<QString> graphQLThreadId;
    bool isResolved = false;
    bool isOutdated = false;

    QString path() const { return rootComment.path; }
    std::optional<qint64> line() const { return rootComment.line; }
    std::optional<qint64> displayLine() const;
    QList<PRReviewComment> allComments() const;
    PRReviewThread withResolveState(const QHash<qint64, ResolveState> &states) const;

    // Replies join their top-level parent; every other comment opens a thread. Nothing is dropped.
    static QList<PRReviewThread> buildThreads(const QList<PRReviewComment> &comments);
    // The code lines of a diff hunk without its "@@" header and trailing blank lines.
    static QStringList hunkLines(const std::optional<QString> &hunk);
};

struct PRDetail
{
    PRDetailInfo pr;
    QList<PRReview> reviews;
    QList<PRComment> comments;
    QList<PRCheck> checks;
    QList<PRCommit> commits;
    QList<PRFile> files;
    QList<PRReviewComment> reviewComments;
    bool allowAutoMerge = false;
    QList<PRTimelineEvent> timeline;
};

} // namespace corvane
