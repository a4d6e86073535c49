/*
 * Builds the full PRDetail for one pull request from the REST API. The repository path is first
 * resolved to owner and name on workPool. Then seven requests go out together, and each one writes
 * its reply into a shared Replies. Once all seven are done, the pull request's own reply decides
 * whether there is any result at all. Check runs for the head commit and the timeline from
 * fetchPRTimeline are then added one after the other. Each stage returns a future, and unwrap()
 * flattens them into the single QFuture<optional<PRDetail>> the caller gets.
 */
#include "Services/GitHubService.h"

#include <memory>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace corvane {

namespace {

using ApiResult = GitHubService::ApiResult;
using Detail = std::optional<PRDetail>;

// A reply without data gives an empty list, and so does a body that decodeList cannot read. A
// failed secondary fetch therefore leaves only its own section empty.
template <typename Record> QList<Record> listOf(const ApiResult &reply)
{
    if (!reply.data)
        return {};
    return decodeList<Record>(QJsonDocument::fromJson(*reply.data).array()).value_or(QList<Record>());
}

// The seven replies, gathered as they come.
struct Replies
{
    // Each field is written by exactly one request's continuation, so the seven never write the
    // same member.
    ApiResult pr, repository, reviews, comments, commits, files, reviewComments;
};

} // namespace

QFuture<Detail> GitHubService::fetchPRDetail(const QString &repoPath, qint64 prNumber)
{
    return QtConcurrent::run(workPool(), &GitHubService::repoInfo, repoPath)
        .then([repoPath, prNumber](const std::optional<RepositoryName> &repo) -> QFuture<Detail> {
            // A path that cannot be resolved to a GitHub repository gives no detail and makes no
            // requests.
            if (!repo)
                return QtFuture::makeReadyFuture(Detail());
            // Owner and name are percent-encoded so each stays one path segment; an owner "a b"
            // becomes "a%20b".
            const QString base = QStringLiteral("repos/%1/%2")
                                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(repo->owner)),
                                          QString::fromLatin1(QUrl::toPercentEncoding(repo->name)));
            const QString pull = base + QStringLiteral("/pulls/") + QString::number(prNumber);
            // Shared ownership keeps the replies alive until the last continuation and the final
            // assembly step have run.
            auto replies = std::make_shared<Replies>();
            // into(&Replies::files) returns a continuation that stores its reply in
            // replies->files, which gives one small callback per slot from a pointer-to-member.
            const auto into = [replies](ApiResult Replies::*slot) {
                return [replies, slot](const ApiResult &reply) { (*replies).*slot = reply; };
            };
            // All seven requests are started before any is awaited. Their order here only fixes
            // which slot each fills, not the order in which they finish.
            QList<QFuture<void>> all{
                apiRequest(pull).then(into(&Replies::pr)),
                apiRequest(base).then(into(&Replies::repository)),
                apiRequest(pull + QStringLiteral("/reviews")).then(into(&Replies::reviews)),
                apiRequest(base + QStringLiteral("/issues/%1/comments").arg(prNumber)).then(into(&Replies::comments)),
                apiRequest(pull + QStringLiteral("/commits")).then(into(&Replies::commits)),
                apiRequest(pull + QStringLiteral("/files")).then(into(&Replies::files)),
                apiRequest(pull + QStringLiteral("/comments?per_page=100")).then(into(&Replies::reviewComments)),
            };
            // whenAll waits for every request whether it succeeded or not. The results are read
            // from Replies, not from the finished futures.
            return QtFuture::whenAll(all.begin(), all.end())
                .then([replies, base, repoPath, prNumber](const QList<QFuture<void>> &) -> QFuture<Detail> {
                    const ApiResult &pr = replies->pr;
                    // Only the pull request's own reply is required. A non-200 status, a missing
                    // body or a body PRDetailInfo cannot read gives nullopt.
                    if (pr.statusCode != 200 || !pr.data)
                        return QtFuture::makeReadyFuture(Detail());
                    auto info = PRDetailInfo::fromJson(QJsonDocument::fromJson(*pr.data).object());
                    if (!info)
                        return QtFuture::makeReadyFuture(Detail());
                    PRDetail detail;
                    detail.pr = *info;
                    detail.reviews = listOf<PRReview>(replies->reviews);
                    detail.comments = listOf<PRComment>(replies->comments);
                    detail.commits = listOf<PRCommit>(replies->commits);
                    detail.files = listOf<PRFile>(replies->files);
                    detail.reviewComments = listOf<PRReviewComment>(replies->reviewComments);
                    // allow_auto_merge is false when the repository reply or the member is
                    // missing.
                    if (replies->repository.data)
                        detail.allowAutoMerge = QJsonDocument::fromJson(*replies->repository.data)
                                                    .object()
                                                    .value(QStringLiteral("allow_auto_merge"))
                                                    .toBool(false);
                    // The head commit goes into a path: only a commit id will do.
                    static const QRegularExpression commitId(QStringLiteral("^[0-9a-fA-F]{4,64}$"));
                    QFuture<PRDetail> withChecks = QtFuture::makeReadyFuture(detail);
                    // Only a head SHA of 4 to 64 hex digits is put into the check-runs path.
                    // Otherwise no request is made and the checks stay at their default.
                    if (detail.pr.headSha && commitId.match(*detail.pr.headSha).hasMatch())
                        withChecks = apiRequest(base + QStringLiteral("/commits/") + *detail.pr.headSha +
                                                QStringLiteral("/check-runs"))
                                         .then([detail](const ApiResult &checks) mutable {
                                             // A failed or unreadable check-runs reply keeps the
                                             // detail, just without checks.
                                             if (checks.statusCode == 200 && checks.data) {
                                                 if (auto runs = CheckRunsResponse::fromJson(
                                                         QJsonDocument::fromJson(*checks.data).object()))
                                                     detail.checks = runs->checkRuns;
                                             }
                                             return detail;
                                         });
                    // The timeline is fetched only after the checks step, and its events are
                    // copied into the detail already holding the checks.
                    return withChecks
                        .then([repoPath, prNumber](const PRDetail &withRuns) {
                            return fetchPRTimeline(repoPath, prNumber).then([withRuns](const QList<PRTimelineEvent> &events) {
                                PRDetail complete = withRuns;
                                complete.timeline = events;
                                return Detail(complete);
                            });
                        })
                        .unwrap();
                })
                .unwrap();
        })
        .unwrap();
}

} // namespace corvane
