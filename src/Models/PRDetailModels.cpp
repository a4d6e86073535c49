/*
 * Decodes the records of one pull request's detail from JSON, and writes the label and detail
 * records back. Each record's fromJson rejects a non-object first and then, except for the
 * check-run list, reads its members through GitHubJsonReader, whose state is checked after
 * reading, so a failing member fails the record. The merge strategy names all come from one table
 * through EnumTable. A fallback timeline is built from comments and reviews, and review comments
 * are grouped into threads; both are ordered through sortByDate, and resolve states are laid over
 * threads by thread id afterwards.
 */
#include "Models/PRDetailModels.h"

#include <algorithm>

#include <QSet>

#include "Models/EnumTable.h"
#include "Models/GitHubJsonReader.h"

namespace corvane {

namespace {

// Consulted after every member has been read, so a failure at any member rejects the whole record
// and the partly filled record is dropped.
template <typename Record> std::expected<Record, GitHubDecodeError> finish(const GitHubJsonReader &reader, Record record)
{
    if (!reader.ok())
        return std::unexpected(reader.error());
    return record;
}

// The error names the kind of record that was expected, such as "label", rather than a member key.
std::unexpected<GitHubDecodeError> notAnObject(const QString &what)
{
    return std::unexpected(GitHubDecodeError{what});
}

// A disengaged value leaves the key out altogether instead of writing null.
void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

void putOptional(QJsonObject &object, const QString &key, const std::optional<bool> &value)
{
    if (value)
        object.insert(key, *value);
}

void putOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(key, *value);
}

void putOptional(QJsonObject &object, const QString &key, const std::optional<QDateTime> &value)
{
    // Dates are written in UTC as ISO 8601 text.
    if (value)
        object.insert(key, value->toUTC().toString(Qt::ISODate));
}

// The "head" or "base" of a detail: an object with "ref" (and maybe "sha"), else plain text.
void readRef(const QJsonValue &value, std::optional<QString> &ref, std::optional<QString> *sha)
{
    // Only an object whose members all read well overwrites the outputs; a bad object, or a value
    // that is neither object nor string, leaves them unchanged and no error reaches the caller.
    if (value.isObject()) {
        GitHubJsonReader reader(value.toObject());
        const QString name = reader.text(QStringLiteral("ref"));
        const std::optional<QString> commit = reader.optionalText(QStringLiteral("sha"));
        if (reader.ok()) {
            ref = name;
            // The base passes nullptr because its commit is not kept.
            if (sha)
                *sha = commit;
        }
        return;
    }
    if (value.isString())
        ref = value.toString();
}

struct StrategyEntry
{
    MergeStrategy value;
    const char *raw;
    const char *display;
};

// One row per strategy, holding its raw value and its display text; every strategy lookup below
// reads this table.
constexpr StrategyEntry kStrategies[] = {
    {MergeStrategy::merge, "merge", "Merge"},
    {MergeStrategy::squash, "squash", "Squash and Merge"},
    {MergeStrategy::rebase, "rebase", "Rebase and Merge"},
};

// Earliest first, stable; an absent date counts as before every real one.
template <typename T, typename DateOf> void sortByDate(QList<T> &items, DateOf dateOf)
{
    // Two absent dates compare equal, since a missing db returns false first, and an absent date
    // sorts before a present one; this keeps a strict weak order, and stable_sort keeps input
    // order among ties, so in fallback a comment and a review stamped with the same time stay
    // comments first.
    std::stable_sort(items.begin(), items.end(), [&](const T &a, const T &b) {
        const std::optional<QDateTime> da = dateOf(a), db = dateOf(b);
        if (!db)
            return false;
        if (!da)
            return true;
        return *da < *db;
    });
}

} // namespace

std::expected<PRLabel, GitHubDecodeError> PRLabel::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return notAnObject(QStringLiteral("label"));
    GitHubJsonReader reader(value.toObject());
    PRLabel label;
    label.name = reader.text(QStringLiteral("name"));
    label.color = reader.text(QStringLiteral("color"));
    return finish(reader, label);
}

QJsonObject PRLabel::toJson() const
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("color"), color}};
}

std::expected<PRDetailInfo, GitHubDecodeError> PRDetailInfo::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return notAnObject(QStringLiteral("pull request"));
    const QJsonObject object = value.toObject();
    GitHubJsonReader reader(object);
    PRDetailInfo info;
    info.number = reader.integer(QStringLiteral("number"));
    info.title = reader.text(QStringLiteral("title"));
    info.body = reader.optionalText(QStringLiteral("body"));
    info.state = reader.text(QStringLiteral("state"));
    info.draft = reader.optionalBool(QStringLiteral("draft"));
    info.mergeable = reader.optionalBool(QStringLiteral("mergeable"));
    info.merged = reader.optionalBool(QStringLiteral("merged"));
    info.mergeableState = reader.optionalText(QStringLiteral("mergeable_state"));
    info.user = reader.optionalUser(QStringLiteral("user"));
    info.createdAt = reader.optionalDate(QStringLiteral("created_at"));
    info.updatedAt = reader.optionalDate(QStringLiteral("updated_at"));
    info.additions = reader.optionalInteger(QStringLiteral("additions"));
    info.deletions = reader.optionalInteger(QStringLiteral("deletions"));
    info.changedFiles = reader.optionalInteger(QStringLiteral("changed_files"));
    // Only the members read so far can fail the detail; auto_merge, labels, head and base below
    // are read leniently.
    if (!reader.ok())
        return std::unexpected(reader.error());

    const QJsonValue autoMerge = object.value(QStringLiteral("auto_merge"));
    // Any auto_merge value that isAbsent does not treat as absent counts as enabled, whatever its
    // contents.
    info.autoMergeEnabled = !GitHubJsonReader::isAbsent(autoMerge);
    // A missing labels member, or a single bad element, gives an empty list instead of failing the
    // detail.
    info.labels = decodeList<PRLabel>(object.value(QStringLiteral("labels"))).value_or(QList<PRLabel>());
    readRef(object.value(QStringLiteral("head")), info.headRefName, &info.headSha);
    readRef(object.value(QStringLiteral("base")), info.baseRefName, nullptr);
    return info;
}

QJsonObject PRDetailInfo::toJson() const
{
    QJsonObject object{{QStringLiteral("number"), number}, {QStringLiteral("title"), title}};
    putOptional(object, QStringLiteral("body"), body);
    object.insert(QStringLiteral("state"), state);
    putOptional(object, QStringLiteral("draft"), draft);
    putOptional(object, QStringLiteral("mergeable"), mergeable);
    putOptional(object, QStringLiteral("merged"), merged);
    putOptional(object, QStringLiteral("mergeable_state"), mergeableState);
    // Branch names go out as plain strings, which readRef accepts, so fromJson reads them back
    // from this output.
    putOptional(object, QStringLiteral("head"), headRefName);
    putOptional(object, QStringLiteral("base"), baseRefName);
    if (user)
        object.insert(QStringLiteral("user"), user->toJson());
    putOptional(object, QStringLiteral("created_at"), createdAt);
    putOptional(object, QStringLiteral("updated_at"), updatedAt);
    putOptional(object, QStringLiteral("additions"), additions);
    putOptional(object, QStringLiteral("deletions"), deletions);
    putOptional(object, QStringLiteral("changed_files"), changedFiles);
    QJsonArray labelArray;
    // The labels array is written even when it is empty.
    for (const PRLabel &label : labels)
        labelArray.append(label.toJson());
    object.insert(QStringLiteral("labels"), labelArray);
    return object;
}

std::expected<PRReview, GitHubDecodeError> PRReview::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return notAnObject(QStringLiteral("review"));
    GitHubJsonReader reader(value.toObject());
    PRReview review;
    review.id = reader.integer(QStringLiteral("id"));
    review.user = reader.optionalUser(QStringLiteral("user"));
    review.body = reader.optionalText(QStringLiteral("body"));
    review.state = reader.text(QStringLiteral("state"));
    review.submittedAt = reader.optionalDate(QStringLiteral("submitted_at"));
    return finish(reader, review);
}

std::expected<PRComment, GitHubDecodeError> PRComment::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return notAnObject(QStringLiteral("comment"));
    GitHubJsonReader reader(value.toObject());
    PRComment comment;
    comment.id = reader.integer(QStringLiteral("id"));
    comment.user = reader.optionalUser(QStringLiteral("user"));
    comment.body = reader.text(QStringLiteral("body"));
    comment.createdAt = reader.date(QStringLiteral("created_at"));
    comment.updatedAt = reader.optionalDate(QStringLiteral("updated_at"));
    return finish(reader, comment);
}

bool PRCheck::isRunning() const
{
    // Any other status is not running.
    return status == QLatin1String("in_progress") || status == QLatin1String("queued");
}

bool PRCheck::isPassing() const
{
    // A disengaged conclusion compares unequal, so a check without one is neither passing nor
    // failing, as is any conclusion other than these two.
    return conclusion == QStringLiteral("success");
}

bool PRCheck::isFailing() const
{
    return conclusion == QStringLiteral("failure");
}

std::expected<PRCheck, GitHubDecodeError> PRCheck::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return notAnObject(QStringLiteral("check run"));
    GitHubJsonReader reader(value.toObject());
    PRCheck check;
    check.id = reader.integer(QStringLiteral("id"));
    check.name = reader.text(QStringLiteral("name"));
    check.status = reader.text(QStringLiteral("status"));
    check.conclusion = reader.optionalText(QStringLiteral("conclusion"));
    check.startedAt = reader.optionalDate(QStringLiteral("started_at"));
    check.completedAt = reader.optionalDate(QStringLiteral("completed_at"));
    check.htmlUrl = reader.optionalText(QStringLiteral("html_url"));
    return finish(reader, check);
}

std::expected<CheckRunsResponse, GitHubDecodeError> CheckRunsResponse::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return notAnObject(QStringLiteral("check runs"));
    auto runs = decodeList<PRCheck>(value.toObject().value(QStringLiteral("check_runs")));
    // The element's own error is replaced by the fixed key "check_runs", for a missing array and a
    // bad element alike.
    if (!runs)
        return std::unexpected(GitHubDecodeError{QStringLiteral("check_runs")});
    return CheckRunsResponse{*runs};
}

std::expected<PRCommit, GitHubDecodeError> PRCommit::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return notAnObject(QStringLiteral("commit"));
    GitHubJsonReader reader(value.toObject());
    PRCommit commit;
    commit.sha = reader.text(QStringLiteral("sha"));
    // The commit member gets a second reader, so its failures are kept apart from those of the
    // outer one.
    GitHubJsonReader detail(reader.object(QStringLiteral("commit")));
    commit.commit.message = detail.text(QStringLiteral("message"));
    // The author is fetched from the raw JSON so that an absent author can be told apart from a
    // malformed one.
    const QJsonValue author = value.toObject().value(QStringLiteral("commit")).toObject().value(QStringLiteral("author"));
    if (!GitHubJsonReader::isAbsent(author)) {
        // A non-object author fails the detail; reading then goes on over an empty object, whose
        // name read fails as well.
        if (!author.isObject())
            detail.fail(QStringLiteral("author"));
        GitHubJsonReader authorReader(author.toObject());
        PRCommit::CommitAuthor who{authorReader.text(QStringLiteral("name")),
                                   authorReader.optionalDate(QStringLiteral("date"))};
        if (!authorReader.ok())
            detail.fail(authorReader.error().key);
        commit.commit.author = who;
    }
    // Outer failures are reported first: a bad sha wins over a bad message or author.
    if (!reader.ok())
        return std::unexpected(reader.error());
    return finish(detail, commit);
}

std::expected<PRFile, GitHubDecodeError> PRFile::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return notAnObject(QStringLiteral("file"));
    GitHubJsonReader reader(value.toObject());
    PRFile file;
    file.sha = reader.optionalText(QStringLiteral("sha"));
    file.filename = reader.text(QStringLiteral("filename"));
    file.status = reader.text(QStringLiteral("status"));
    file.additions = reader.integer(QStringLiteral("additions"));
    file.deletions = reader.integer(QStringLiteral("deletions"));
    file.changes = reader.integer(QStringLiteral("changes"));
    file.patch = reader.optionalText(QStringLiteral("patch"));
    return finish(reader, file);
}

std::expected<PRReviewComment, GitHubDecodeError> PRReviewComment::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return notAnObject(QStringLiteral("review comment"));
    GitHubJsonReader reader(value.toObject());
    PRReviewComment comment;
    comment.id = reader.integer(QStringLiteral("id"));
    comment.user = reader.optionalUser(QStringLiteral("user"));
    comment.body = reader.text(QStringLiteral("body"));
    comment.path = reader.text(QStringLiteral("path"));
    comment.line = reader.optionalInteger(QStringLiteral("line"));
    comment.side = reader.optionalText(QStringLiteral("side"));
    comment.commitId = reader.optionalText(QStringLiteral("commit_id"));
    comment.createdAt = reader.date(QStringLiteral("created_at"));
    comment.inReplyToId = reader.optionalInteger(QStringLiteral("in_reply_to_id"));
    comment.pullRequestReviewId = reader.optionalInteger(QStringLiteral("pull_request_review_id"));
    comment.diffHunk = reader.optionalText(QStringLiteral("diff_hunk"));
    comment.originalLine = reader.optionalInteger(QStringLiteral("original_line"));
    return finish(reader, comment);
}

QString rawValue(MergeStrategy strategy)
{
    return EnumTable::rawOf(kStrategies, strategy);
}

QString displayName(MergeStrategy strategy)
{
    return QLatin1String(EnumTable::rowOf(kStrategies, strategy).display);
}

QString shortName(MergeStrategy strategy)
{
    // The short name is the raw value itself.
    return rawValue(strategy);
}

std::optional<MergeStrategy> mergeStrategyFromRaw(const QString &raw)
{
    return EnumTable::valueOf(kStrategies, raw);
}

QList<MergeStrategy> allMergeStrategies()
{
    return EnumTable::valuesOf(kStrategies);
}

QList<PRTimelineEvent> PRTimelineEvent::fallback(const QList<PRComment> &comments, const QList<PRReview> &reviews)
{
    QList<PRTimelineEvent> events;
    for (const PRComment &comment : comments) {
        PRTimelineEvent event;
        // The prefixes keep a comment and a review with the same numeric id from sharing an event
        // id.
        event.id = QStringLiteral("fallback-comment-%1").arg(comment.id);
        event.sortDate = comment.createdAt;
        event.kind.type = Type::comment;
        event.kind.id = comment.id;
        event.kind.user = comment.user;
        event.kind.body = comment.body;
        events.append(event);
    }
    for (const PRReview &review : reviews) {
        // A pending review is left out; a review in any other state becomes an event.
        if (review.state == QLatin1String("PENDING"))
            continue;
        PRTimelineEvent event;
        event.id = QStringLiteral("fallback-review-%1").arg(review.id);
        // A review without submittedAt has no date and so sorts before every dated event.
        event.sortDate = review.submittedAt;
        event.kind.type = Type::reviewed;
        event.kind.id = review.id;
        event.kind.state = review.state;
        event.kind.user = review.user;
        // An empty body leaves reviewBody disengaged, as that field's rule requires.
        if (review.body && !review.body->isEmpty())
            event.kind.reviewBody = review.body;
        events.append(event);
    }
    sortByDate(events, [](const PRTimelineEvent &event) { return event.sortDate; });
    return events;
}

std::optional<qint64> PRReviewThread::displayLine() const
{
    // Uses line whenever it is engaged, even at zero, else originalLine; with both absent the
    // result is nullopt.
    return rootComment.line ? rootComment.line : rootComment.originalLine;
}

QList<PRReviewComment> PRReviewThread::allComments() const
{
    return QList<PRReviewComment>{rootComment} + replies;
}

PRReviewThread PRReviewThread::withResolveState(const QHash<qint64, ResolveState> &states) const
{
    PRReviewThread thread = *this;
    // States are keyed by thread id, which is the root comment's id; with no entry the copy keeps
    // this thread's own graphQLThreadId and flags.
    const auto found = states.constFind(id);
    if (found != states.cend()) {
        thread.graphQLThreadId = found->threadId;
        thread.isResolved = found->isResolved;
        thread.isOutdated = found->isOutdated;
    }
    return thread;
}

QList<PRReviewThread> PRReviewThread::buildThreads(const QList<PRReviewComment> &comments)
{
    // Two passes are needed because a reply may come before its parent in the list; this first
    // pass collects every comment that replies to nothing.
    QSet<qint64> topLevel;
    for (const PRReviewComment &comment : comments) {
        if (!comment.inReplyToId)
            topLevel.insert(comment.id);
    }
    QList<PRReviewComment> roots;
    QHash<qint64, QList<PRReviewComment>> repliesByParent;
    for (const PRReviewComment &comment : comments) {
        // Only a reply to a top-level comment joins a thread; a reply to a reply, or to a comment
        // not in the list, opens its own thread, so A, B replying to A and C replying to B give
        // the threads A with B, and C alone.
        if (comment.inReplyToId && topLevel.contains(*comment.inReplyToId))
            repliesByParent[*comment.inReplyToId].append(comment);
        else
            roots.append(comment);
    }
    // createdAt is required, so wrapping it in an optional only lets sortByDate be reused.
    const auto created = [](const PRReviewComment &comment) { return std::optional(comment.createdAt); };
    sortByDate(roots, created);
    QList<PRReviewThread> threads;
    threads.reserve(roots.size());
    for (const PRReviewComment &root : roots) {
        PRReviewThread thread;
        // The thread takes its root comment's id, which is the key withResolveState looks up.
        thread.id = root.id;
        thread.rootComment = root;
        // value returns an empty list for a root without replies.
        thread.replies = repliesByParent.value(root.id);
        sortByDate(thread.replies, created);
        threads.append(thread);
    }
    return threads;
}

QStringList PRReviewThread::hunkLines(const std::optional<QString> &hunk)
{
    if (!hunk || hunk->isEmpty())
        return {};
    QStringList lines = hunk->split(u'\n');
    // The list is never empty here, since splitting a non-empty string yields at least one piece;
    // only a first line starting with "@@" is dropped.
    if (lines.first().startsWith(QLatin1String("@@")))
        lines.removeFirst();
    // A line counts as blank when it holds only spaces and tabs, which includes the empty line; so
    // "@@ -1 +1 @@\n+x\n \n" gives just "+x".
    const auto blank = [](const QString &line) {
        return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
    };
    while (!lines.isEmpty() && blank(lines.last()))
        lines.removeLast();
    return lines;
}

} // namespace corvane
