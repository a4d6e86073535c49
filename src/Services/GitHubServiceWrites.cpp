/*
 * Sends pull-request writes and lookups to the hosting service's REST API for a local repository:
 * creating a pull request, listing collaborators and labels, labelling, reviewing, and posting,
 * editing or deleting comments. Each call first resolves the repository's owner and name from the
 * local path on the service's work pool. It then builds a "repos/owner/name" endpoint prefix and
 * sends its requests through apiRequest. The helpers in the anonymous namespace chain these steps
 * as QFuture continuations, using unwrap to flatten nested futures, and turn HTTP status codes
 * into a bool, a name list or a GhResult. Creating a pull request sends up to three requests in a
 * fixed order; every other call sends one.
 */
#include "Services/GitHubService.h"

#include <algorithm>
#include <functional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "Services/GitService.h"

namespace corvane {

namespace {

using ApiResult = GitHubService::ApiResult;
using GhResult = GitHubService::GhResult;
using RepositoryName = GitHubService::RepositoryName;

// Owner and name are percent-encoded separately, so a space or slash in either cannot change the
// path; owner "my org" becomes "repos/my%20org/…".
QString prefix(const RepositoryName &repo)
{
    return QStringLiteral("repos/%1/%2").arg(QString::fromLatin1(QUrl::toPercentEncoding(repo.owner)),
                                             QString::fromLatin1(QUrl::toPercentEncoding(repo.name)));
}

// Resolves the repository off the GUI thread, then continues with its endpoint prefix; without
// a hosted origin the answer is `none`.
template <typename T>
QFuture<T> withRepository(const QString &repoPath, T none, std::function<QFuture<T>(const QString &)> then)
{
    // repoInfo runs on the work pool. Its continuation returns either a ready future holding a
    // copy of `none` or the future from `then`, and unwrap turns the resulting QFuture<QFuture<T>>
    // into QFuture<T>.
    return QtConcurrent::run(GitHubService::workPool(), &GitHubService::repoInfo, repoPath)
        .then([none, then](const std::optional<RepositoryName> &repo) -> QFuture<T> {
            if (!repo)
                return QtFuture::makeReadyFuture<T>(T(none));
            return then(prefix(*repo));
        })
        .unwrap();
}

QJsonArray textArray(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

// Takes the string "message" member of a JSON object body. A missing body, a body that is not a
// JSON object, or a non-string member all give nullopt, so callers fall back to their own status
// text.
std::optional<QString> replyMessage(const ApiResult &reply)
{
    if (!reply.data)
        return std::nullopt;
    const QJsonValue message = QJsonDocument::fromJson(*reply.data).object().value(QStringLiteral("message"));
    return message.isString() ? std::optional(message.toString()) : std::nullopt;
}

// The given member of each object of a list reply, sorted by plain comparison.
QStringList namesOf(const ApiResult &reply, const QString &member)
{
    QStringList names;
    // Any status other than 200, or no body, gives an empty list rather than an error. Items that
    // are not objects or that lack a string member are skipped.
    if (reply.statusCode != 200 || !reply.data)
        return names;
    for (const QJsonValue &item : QJsonDocument::fromJson(*reply.data).array()) {
        const QJsonValue name = item.toObject().value(member);
        if (name.isString())
            names.append(name.toString());
    }
    // QString ordering is case-sensitive by UTF-16 code unit, so {"alice", "Bob"} sorts to {"Bob",
    // "alice"}.
    std::sort(names.begin(), names.end());
    return names;
}

// Success means exactly the one expected status, so a 201 where 200 is expected counts as failure.
// An unresolved repository gives false without sending any request.
QFuture<bool> statusIs(const QString &repoPath, int status,
                       std::function<QFuture<ApiResult>(const QString &)> request)
{
    return withRepository<bool>(repoPath, false, [status, request](const QString &repo) {
        return request(repo).then([status](const ApiResult &reply) { return reply.statusCode == status; });
    });
}

// After the creation: reviewers, then assignees and labels, one after the other.
QFuture<GhResult> followUps(const QString &repo, qint64 number, const QStringList &reviewers,
                            const QStringList &assignees, const QStringList &labels)
{
    // Both continuations share this list, and they may run after this function has returned, so it
    // is held by a shared pointer rather than living on the stack.
    auto warnings = std::make_shared<QStringList>();
    // With no reviewers the chain starts from an already finished future, so the assignee and
    // label step still runs.
    QFuture<void> reviewersDone = QtFuture::makeReadyFuture();
    if (!reviewers.isEmpty()) {
        reviewersDone = GitHubService::apiRequest(QStringLiteral("%1/pulls/%2/requested_reviewers").arg(repo).arg(number),
                                                  "POST", QJsonObject{{QStringLiteral("reviewers"), textArray(reviewers)}})
                            .then([warnings](const ApiResult &reply) {
                                // Either 201 or 200 counts as success for the reviewer request.
                                if (reply.statusCode != 201 && reply.statusCode != 200)
                                    warnings->append(QStringLiteral("Failed to add reviewers"));
                            });
    }
    // The assignee and label step is chained after the reviewer request whatever that request's
    // status was, so a reviewer failure only adds a warning.
    return reviewersDone
        .then([=]() -> QFuture<void> {
            if (assignees.isEmpty() && labels.isEmpty())
                return QtFuture::makeReadyFuture();
            QJsonObject body;
            if (!assignees.isEmpty())
                body.insert(QStringLiteral("assignees"), textArray(assignees));
            if (!labels.isEmpty())
                body.insert(QStringLiteral("labels"), textArray(labels));
            // Assignees and labels go together in one PATCH to the issues endpoint under the pull
            // request's number; if both lists are empty, no request is sent.
            return GitHubService::apiRequest(QStringLiteral("%1/issues/%2").arg(repo).arg(number), "PATCH", body)
                .then([warnings](const ApiResult &reply) {
                    if (reply.statusCode != 200)
                        warnings->append(QStringLiteral("Failed to add assignees/labels"));
                });
        })
        .unwrap()
        .then([warnings] {
            // The pull request already exists, so success stays true and warnings become the
            // message. If both steps fail, the message is "Failed to add reviewers. Failed to add
            // assignees/labels".
            return GhResult{true, warnings->isEmpty() ? std::nullopt : std::optional(warnings->join(QStringLiteral(". ")))};
        });
}

} // namespace

// Resolves the repository and the current branch together on the work pool, then posts the pull
// request with that branch as head, then runs the follow-up requests; each failure along the way
// is returned as a GhResult message.
QFuture<GhResult> GitHubService::createPR(const QString &repoPath, const QString &title, const QString &body,
                                          const QString &baseBranch, const QStringList &reviewers,
                                          const QStringList &assignees, const QStringList &labels, bool draft)
{
    // Carries both lookups out of the pool task. head stays empty when the repository is unknown,
    // because no git run is made then.
    struct Target
    {
        std::optional<RepositoryName> repo;
        std::optional<QString> head;
    };
    return QtConcurrent::run(GitHubService::workPool(),
                             [repoPath] {
                                 Target target{repoInfo(repoPath), std::nullopt};
                                 if (target.repo) {
                                     const auto head = GitService::run(
                                         {QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD")},
                                         repoPath);
                                     // A failed or blank rev-parse leaves head empty, which leads
                                     // to the "current branch" error below.
                                     if (head && !head->trimmed().isEmpty())
                                         target.head = head->trimmed();
                                 }
                                 return target;
                             })
        .then([=](const Target &target) -> QFuture<GhResult> {
            // The repository check comes first, so a path that lacks both gets the repository
            // message.
            if (!target.repo)
                return QtFuture::makeReadyFuture(GhResult{false, QStringLiteral("Could not determine repository info")});
            if (!target.head)
                return QtFuture::makeReadyFuture(GhResult{false, QStringLiteral("Could not determine current branch")});
            const QString repo = prefix(*target.repo);
            const QJsonObject request{{QStringLiteral("title"), title},     {QStringLiteral("body"), body},
                                      {QStringLiteral("head"), *target.head}, {QStringLiteral("base"), baseBranch},
                                      {QStringLiteral("draft"), draft}};
            return apiRequest(repo + QStringLiteral("/pulls"), "POST", request)
                .then([=](const ApiResult &reply) -> QFuture<GhResult> {
                    // Only 201 with a body counts as created. Otherwise the service's own message
                    // is used, or else a status text such as "Failed to create PR (status 422)".
                    if (reply.statusCode != 201 || !reply.data) {
                        const QString error = replyMessage(reply).value_or(
                            QStringLiteral("Failed to create PR (status %1)").arg(reply.statusCode));
                        return QtFuture::makeReadyFuture(GhResult{false, error});
                    }
                    const QJsonValue number = QJsonDocument::fromJson(*reply.data).object().value(QStringLiteral("number"));
                    // JSON numbers arrive as doubles. Without a number the follow-ups cannot be
                    // addressed, so the result is success with a message, and reviewers, assignees
                    // and labels are not sent.
                    if (!number.isDouble())
                        return QtFuture::makeReadyFuture(GhResult{
                            true, QStringLiteral("PR created but could not extract PR number for follow-up actions")});
                    // With number 42, the follow-ups target "…/pulls/42/requested_reviewers" and
                    // "…/issues/42".
                    return followUps(repo, number.toInteger(), reviewers, assignees, labels);
                })
                .unwrap();
        })
        .unwrap();
}

// Sends one request for a page of at most 50 collaborators and returns their logins, sorted. Any
// failure gives an empty list.
QFuture<QStringList> GitHubService::fetchCollaborators(const QString &repoPath)
{
    return withRepository<QStringList>(repoPath, {}, [](const QString &repo) {
        return apiRequest(repo + QStringLiteral("/collaborators?per_page=50")).then([](const ApiResult &reply) {
            return namesOf(reply, QStringLiteral("login"));
        });
    });
}

// Works like fetchCollaborators, but takes each label's "name" from a page of at most 50.
QFuture<QStringList> GitHubService::fetchLabels(const QString &repoPath)
{
    return withRepository<QStringList>(repoPath, {}, [](const QString &repo) {
        return apiRequest(repo + QStringLiteral("/labels?per_page=50")).then([](const ApiResult &reply) {
            return namesOf(reply, QStringLiteral("name"));
        });
    });
}

// Returns full label objects from a page of at most 100. A non-200 status, a missing body or a
// decode failure all give an empty list.
QFuture<QList<PRLabel>> GitHubService::fetchRepoLabels(const QString &repoPath)
{
    return withRepository<QList<PRLabel>>(repoPath, {}, [](const QString &repo) {
        return apiRequest(repo + QStringLiteral("/labels?per_page=100")).then([](const ApiResult &reply) {
            if (reply.statusCode != 200 || !reply.data)
                return QList<PRLabel>();
            return decodeList<PRLabel>(QJsonDocument::fromJson(*reply.data).array()).value_or(QList<PRLabel>());
        });
    });
}

// POSTs the names to the issue's labels endpoint; only status 200 counts as success.
QFuture<bool> GitHubService::addPRLabels(const QString &repoPath, qint64 prNumber, const QStringList &labels)
{
    return statusIs(repoPath, 200, [=](const QString &repo) {
        return apiRequest(QStringLiteral("%1/issues/%2/labels").arg(repo).arg(prNumber), "POST",
                          QJsonObject{{QStringLiteral("labels"), textArray(labels)}});
    });
}

QFuture<bool> GitHubService::removePRLabel(const QString &repoPath, qint64 prNumber, const QString &name)
{
    // Every reserved character of the name is encoded, "/" included.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name));
    // The name is encoded before the lambda captures it, so it forms a single path segment; "a b"
    // becomes "a%20b".
    return statusIs(repoPath, 200, [=](const QString &repo) {
        return apiRequest(QStringLiteral("%1/issues/%2/labels/%3").arg(repo).arg(prNumber).arg(encoded), "DELETE");
    });
}

// Puts the event, body, comments and commit id into one review request. An empty body, comment
// array or commit id is left out of the JSON rather than sent empty.
QFuture<GhResult> GitHubService::submitReview(const QString &repoPath, qint64 prNumber, const QString &event,
                                              const QString &body, const QJsonArray &comments,
                                              const QString &commitId)
{
    // An unresolved repository gives a failed GhResult with its own message, and no request is
    // sent.
    return withRepository<GhResult>(
        repoPath, GhResult{false, QStringLiteral("Could not determine repository info")}, [=](const QString &repo) {
            QJsonObject request{{QStringLiteral("event"), event}};
            if (!body.isEmpty())
                request.insert(QStringLiteral("body"), body);
            if (!comments.isEmpty())
                request.insert(QStringLiteral("comments"), comments);
            if (!commitId.isEmpty())
                request.insert(QStringLiteral("commit_id"), commitId);
            return apiRequest(QStringLiteral("%1/pulls/%2/reviews").arg(repo).arg(prNumber), "POST", request)
                .then([](const ApiResult &reply) {
                    // Both 200 and 201 count as success. Otherwise the message is the service's
                    // own, or "Review failed (status N)".
                    if (reply.statusCode == 200 || reply.statusCode == 201)
                        return GhResult{true, std::nullopt};
                    return GhResult{false, replyMessage(reply).value_or(
                                               QStringLiteral("Review failed (status %1)").arg(reply.statusCode))};
                });
        });
}

QFuture<GitHubService::PostedComment> GitHubService::addPRComment(const QString &repoPath, qint64 prNumber,
                                                                   const QString &body)
{
    // With no repository, the result is a default-constructed PostedComment.
    return withRepository<PostedComment>(repoPath, PostedComment{}, [=](const QString &repo) {
        return apiRequest(QStringLiteral("%1/issues/%2/comments").arg(repo).arg(prNumber), "POST",
                          QJsonObject{{QStringLiteral("body"), body}})
            .then([](const ApiResult &reply) {
                PostedComment posted;
                // Only 201 counts as posted.
                posted.posted = reply.statusCode == 201;
                if (posted.posted && reply.data) {
                    const QJsonValue id = QJsonDocument::fromJson(*reply.data).object().value(QStringLiteral("id"));
                    // The id is kept only when it is a JSON number above zero. Otherwise posted
                    // stays true and id keeps its default.
                    if (id.isDouble() && id.toInteger() > 0)
                        posted.id = id.toInteger();
                }
                return posted;
            });
    });
}

QFuture<bool> GitHubService::replyToReviewComment(const QString &repoPath, qint64 prNumber, qint64 inReplyTo,
                                                  const QString &body)
{
    // Replies go to the pull request's review-comment endpoint, with in_reply_to naming the
    // comment being answered. Only 201 counts as success.
    return statusIs(repoPath, 201, [=](const QString &repo) {
        return apiRequest(QStringLiteral("%1/pulls/%2/comments").arg(repo).arg(prNumber), "POST",
                          QJsonObject{{QStringLiteral("body"), body}, {QStringLiteral("in_reply_to"), inReplyTo}});
    });
}

QFuture<bool> GitHubService::editPRComment(const QString &repoPath, qint64 commentId, const QString &body)
{
    // The comment is addressed by its own id, so no pull request number is needed. Success is 200.
    return statusIs(repoPath, 200, [=](const QString &repo) {
        return apiRequest(QStringLiteral("%1/issues/comments/%2").arg(repo).arg(commentId), "PATCH",
                          QJsonObject{{QStringLiteral("body"), body}});
    });
}

QFuture<bool> GitHubService::deletePRComment(const QString &repoPath, qint64 commentId)
{
    // A deletion succeeds only on 204.
    return statusIs(repoPath, 204, [=](const QString &repo) {
        return apiRequest(QStringLiteral("%1/issues/comments/%2").arg(repo).arg(commentId), "DELETE");
    });
}

} // namespace corvane
