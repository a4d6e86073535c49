/*
 * Carries out state-changing actions on a pull request (merging, updating its branch or text,
 * closing, switching draft status, enabling auto-merge) and reads and toggles review-thread
 * resolution. Except for an update with nothing to change, each action taking a folder first
 * resolves the repository owner and name on the work pool through onRepository. It then issues
 * either a REST call via apiRequest or a gh command line, and folds the outcome into a GhResult
 * whose message is the service's own text when it gives one. When the repository cannot be
 * determined, the action yields kNoRepository, or an empty map for thread states, without
 * contacting the service. Thread states come from a GraphQL query and are keyed by the database id
 * of each thread's first comment.
 */
#include "Services/GitHubService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/GitHubJsonReader.h"

namespace corvane {

namespace {

using ApiResult = GitHubService::ApiResult;
using GhResult = GitHubService::GhResult;
using RepositoryName = GitHubService::RepositoryName;
using ThreadStates = QHash<qint64, PRReviewThread::ResolveState>;

// Result of every repository-bound write when the folder's owner and name cannot be resolved.
const GhResult kNoRepository{false, QStringLiteral("Could not determine repository info")};

// Continues with the repository of the folder, resolved off the GUI thread.
template <typename T, typename Then> QFuture<T> onRepository(const QString &repoPath, const T &none, Then then)
{
    // repoInfo runs on the shared work pool; the continuation returns a future of its own, so
    // unwrap flattens QFuture<QFuture<T>> into the future that then produced.
    return QtConcurrent::run(GitHubService::workPool(), &GitHubService::repoInfo, repoPath)
        .then([none, then](const std::optional<RepositoryName> &repo) -> QFuture<T> {
            // A missing repository short-circuits with a ready copy of none, so then is never
            // invoked.
            if (!repo)
                return QtFuture::makeReadyFuture<T>(T(none));
            return then(*repo);
        })
        .unwrap();
}

// Owner and name are percent-encoded so a slash or space in them cannot change the path; e.g.
// owner a, name b, number 7, rest /merge gives repos/a/b/pulls/7/merge.
QString endpoint(const RepositoryName &repo, qint64 number, const QString &rest = {})
{
    return QStringLiteral("repos/%1/%2/pulls/%3")
               .arg(QString::fromLatin1(QUrl::toPercentEncoding(repo.owner)),
                    QString::fromLatin1(QUrl::toPercentEncoding(repo.name)))
               .arg(number) +
           rest;
}

// owner/name form, as passed to gh's --repo flag.
QString fullName(const RepositoryName &repo)
{
    return repo.owner + u'/' + repo.name;
}

// The service's "message", else the operation's sentence with the status.
QString writeError(const ApiResult &reply, const QString &prefix)
{
    // A body that is not a JSON object, or lacks a string message, falls through to the generic
    // text.
    if (reply.data) {
        const QJsonValue message = QJsonDocument::fromJson(*reply.data).object().value(QStringLiteral("message"));
        if (message.isString())
            return message.toString();
    }
    // Each prefix ends with "(status ", so e.g. a 409 reply reads "Merge failed (status 409)".
    return prefix + QString::number(reply.statusCode) + u')';
}

QFuture<GhResult> restWrite(const QString &endpointPath, const QByteArray &method, const QJsonObject &body,
                            const QString &prefix)
{
    // Only HTTP 200 counts as success; any other status, including other 2xx codes, becomes a
    // failure message.
    return GitHubService::apiRequest(endpointPath, method, body).then([prefix](const ApiResult &reply) {
        if (reply.statusCode == 200)
            return GhResult{true, std::nullopt};
        return GhResult{false, writeError(reply, prefix)};
    });
}

QString strategyFlag(MergeStrategy strategy)
{
    // Prefixes the strategy's raw value with two dashes, e.g. a raw value squash gives --squash.
    return QStringLiteral("--") + rawValue(strategy);
}

QStringList graphQLArguments(const QString &query)
{
    // The whole query is passed as one -f field named query.
    return {QStringLiteral("api"), QStringLiteral("graphql"), QStringLiteral("-f"), QStringLiteral("query=") + query};
}

} // namespace

QFuture<GhResult> GitHubService::mergePR(const QString &repoPath, qint64 prNumber, MergeStrategy strategy,
                                         const std::optional<QString> &headSha)
{
    return onRepository<GhResult>(repoPath, kNoRepository, [=](const RepositoryName &repo) {
        QJsonObject body{{QStringLiteral("merge_method"), rawValue(strategy)}};
        // An absent or empty sha is left out of the body entirely.
        if (headSha && !headSha->isEmpty())
            body.insert(QStringLiteral("sha"), *headSha);
        return restWrite(endpoint(repo, prNumber, QStringLiteral("/merge")), "PUT", body,
                         QStringLiteral("Merge failed (status "));
    });
}

QFuture<GhResult> GitHubService::updatePRBranch(const QString &repoPath, qint64 prNumber,
                                                const std::optional<QString> &expectedHeadSha)
{
    return onRepository<GhResult>(repoPath, kNoRepository, [=](const RepositoryName &repo) {
        // An empty head would make the service refuse the update: the key is left out then.
        QJsonObject body;
        if (expectedHeadSha && !expectedHeadSha->isEmpty())
            body.insert(QStringLiteral("expected_head_sha"), *expectedHeadSha);
        return apiRequest(endpoint(repo, prNumber, QStringLiteral("/update-branch")), "PUT", body)
            .then([](const ApiResult &reply) {
                // This endpoint signals acceptance with 202, so the check is written here rather
                // than through restWrite, which expects 200.
                if (reply.statusCode == 202)
                    return GhResult{true, std::nullopt};
                return GhResult{false, writeError(reply, QStringLiteral("Update failed (status "))};
            });
    });
}

QFuture<GhResult> GitHubService::updatePR(const QString &repoPath, qint64 prNumber, const std::optional<QString> &title,
                                          const std::optional<QString> &body)
{
    // Nothing to change succeeds at once without resolving the repository or contacting the
    // service.
    if (!title && !body)
        return QtFuture::makeReadyFuture(GhResult{true, std::nullopt});
    return onRepository<GhResult>(repoPath, kNoRepository, [=](const RepositoryName &repo) {
        QJsonObject changes;
        if (title)
            changes.insert(QStringLiteral("title"), *title);
        if (body)
            changes.insert(QStringLiteral("body"), *body);
        return apiRequest(endpoint(repo, prNumber), "PATCH", changes)
            .then([=](const ApiResult &reply) -> QFuture<GhResult> {
                if (reply.statusCode == 200)
                    return QtFuture::makeReadyFuture(GhResult{true, std::nullopt});
                const GhResult refused{false, writeError(reply, QStringLiteral("Update failed (status "))};
                // Only 403 and 404 are retried through gh pr edit; other refusals return the REST
                // message directly.
                if (reply.statusCode != 403 && reply.statusCode != 404)
                    return QtFuture::makeReadyFuture(refused);
                QStringList arguments{QStringLiteral("pr"), QStringLiteral("edit"), QString::number(prNumber),
                                      QStringLiteral("--repo"), fullName(repo)};
                if (title)
                    arguments << QStringLiteral("--title") << *title;
                if (body)
                    arguments << QStringLiteral("--body") << *body;
                // If gh also fails, the REST error is reported rather than gh's, so the caller
                // sees the first refusal.
                return runGhArgs(arguments).then([refused](const GhResult &gh) {
                    return gh.success ? GhResult{true, std::nullopt} : refused;
                });
            })
            .unwrap();
    });
}

QFuture<GhResult> GitHubService::closePR(const QString &repoPath, qint64 prNumber)
{
    return onRepository<GhResult>(repoPath, kNoRepository, [=](const RepositoryName &repo) {
        // Closing is a PATCH that sets state to closed on the same pulls endpoint updatePR uses.
        return restWrite(endpoint(repo, prNumber), "PATCH", QJsonObject{{QStringLiteral("state"), QStringLiteral("closed")}},
                         QStringLiteral("Close failed (status "));
    });
}

QFuture<GhResult> GitHubService::convertToDraft(const QString &repoPath, qint64 prNumber)
{
    return onRepository<GhResult>(repoPath, kNoRepository, [=](const RepositoryName &repo) {
        // gh pr ready with --undo turns the pull request back into a draft; runGhCommand's result
        // is returned unchanged.
        return runGhCommand({QStringLiteral("pr"), QStringLiteral("ready"), QString::number(prNumber),
                             QStringLiteral("--undo"), QStringLiteral("--repo"), fullName(repo)});
    });
}

QFuture<GhResult> GitHubService::markReadyForReview(const QString &repoPath, qint64 prNumber)
{
    return onRepository<GhResult>(repoPath, kNoRepository, [=](const RepositoryName &repo) {
        return runGhCommand({QStringLiteral("pr"), QStringLiteral("ready"), QString::number(prNumber),
                             QStringLiteral("--repo"), fullName(repo)});
    });
}

QFuture<GhResult> GitHubService::enableAutoMerge(const QString &repoPath, qint64 prNumber, MergeStrategy strategy,
                                                 const QString &subject, const QString &body)
{
    return onRepository<GhResult>(repoPath, kNoRepository, [=](const RepositoryName &repo) {
        QStringList arguments{QStringLiteral("pr"),     QStringLiteral("merge"), QString::number(prNumber),
                              QStringLiteral("--repo"), fullName(repo),          QStringLiteral("--auto"),
                              strategyFlag(strategy)};
        // Subject and body are passed only for strategies other than rebase, and only when
        // non-blank after trimming.
        if (strategy != MergeStrategy::rebase) {
            if (const QString text = subject.trimmed(); !text.isEmpty())
                arguments << QStringLiteral("--subject") << text;
            if (const QString text = body.trimmed(); !text.isEmpty())
                arguments << QStringLiteral("--body") << text;
        }
        return runGhArgs(arguments);
    });
}

QFuture<ThreadStates> GitHubService::fetchReviewThreadStates(const QString &repoPath, qint64 prNumber)
{
    return onRepository<ThreadStates>(repoPath, ThreadStates(), [=](const RepositoryName &repo) {
        // Owner and name go through graphQLString before being spliced in; only the first 100
        // threads and each thread's first comment are requested, so later threads never reach the
        // map.
        const QString query = QStringLiteral("{ repository(owner: ") + graphQLString(repo.owner) +
                              QStringLiteral(", name: ") + graphQLString(repo.name) +
                              QStringLiteral(") { pullRequest(number: %1) { reviewThreads(first: 100) { nodes { id "
                                             "isResolved isOutdated comments(first: 1) { nodes { databaseId } } } } } } }")
                                  .arg(prNumber);
        return runGhCapture(graphQLArguments(query)).then([](const std::optional<QString> &output) {
            // No captured output yields an empty map, the same as an unknown repository.
            return output ? parseReviewThreadStates(output->toUtf8()) : ThreadStates();
        });
    });
}

ThreadStates GitHubService::parseReviewThreadStates(const QByteArray &json)
{
    ThreadStates states;
    // Any missing level of data.repository.pullRequest.reviewThreads.nodes becomes an empty value,
    // so malformed JSON gives an empty map rather than an error.
    const QJsonValue nodes = QJsonDocument::fromJson(json)
                                 .object()
                                 .value(QStringLiteral("data"))
                                 .toObject()
                                 .value(QStringLiteral("repository"))
                                 .toObject()
                                 .value(QStringLiteral("pullRequest"))
                                 .toObject()
                                 .value(QStringLiteral("reviewThreads"))
                                 .toObject()
                                 .value(QStringLiteral("nodes"));
    for (const QJsonValue &node : nodes.toArray()) {
        const QJsonObject thread = node.toObject();
        const QJsonValue id = thread.value(QStringLiteral("id"));
        const QJsonValue resolved = thread.value(QStringLiteral("isResolved"));
        const QJsonArray comments =
            thread.value(QStringLiteral("comments")).toObject().value(QStringLiteral("nodes")).toArray();
        // The key is the first comment's database id, so a thread with no comments has nothing to
        // be keyed by.
        if (!id.isString() || !resolved.isBool() || comments.isEmpty())
            continue;
        const QJsonValue databaseId = comments.first().toObject().value(QStringLiteral("databaseId"));
        if (!GitHubJsonReader::isInteger(databaseId))
            continue;
        // isOutdated defaults to false when absent; a later thread whose first comment has the
        // same database id replaces the earlier entry.
        states.insert(databaseId.toInteger(), {id.toString(), resolved.toBool(),
                                               thread.value(QStringLiteral("isOutdated")).toBool(false)});
    }
    return states;
}

QFuture<bool> GitHubService::setReviewThreadResolved(const QString &threadId, bool resolved)
{
    // The thread id is escaped with graphQLString; resolved selects the resolve or the unresolve
    // mutation.
    const QString query = (resolved ? QStringLiteral("mutation { resolveReviewThread(input: {threadId: ")
                                    : QStringLiteral("mutation { unresolveReviewThread(input: {threadId: ")) +
                          graphQLString(threadId) + QStringLiteral("}) { thread { id } } }");
    return runGhCapture(graphQLArguments(query)).then([](const std::optional<QString> &output) {
        // Success is judged only by gh returning output containing an "id" key, as the thread { id
        // } selection would.
        return output && output->contains(QLatin1String("\"id\""));
    });
}

} // namespace corvane
