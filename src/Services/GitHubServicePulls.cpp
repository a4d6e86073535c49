/*
 * Fetches pull-request lists and per-PR badge data. REST calls through apiRequest give a
 * repository's PR list, decoded on workPool, and the latest approving or change-requesting review.
 * GraphQL queries through "gh api graphql" give maps from PR number to review decision, check
 * rollup or comment count. badgeMap builds each map from a shared query head and a per-badge tail.
 * fetchMyOpenPullRequests searches the user's open PRs and completes each one with its own PR
 * reply and its reviews, all at once, keeping the search order. Owner and name are percent-encoded
 * for REST paths and quoted with graphQLString for GraphQL.
 */
#include "Services/GitHubService.h"

#include <functional>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace corvane {

namespace {

QString encoded(const QString &text)
{
    // Percent-encodes the text so that it stays inside one path or query component.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A non-200 status gives the rate-limit message if there is one, and otherwise prErrorMessage for
// that status and owner. A body that is not an array gives an empty result with no message. Items
// that cannot be read are skipped; if 30 items came back and none could be read, the message is
// "GitHub returned 30 PRs but none could be parsed."
GitHubService::PRFetchResult decodePullRequestList(const GitHubService::ApiResult &reply, const QString &owner)
{
    using Result = GitHubService::PRFetchResult;
    if (reply.statusCode != 200)
        return Result{{}, reply.rateLimitMessage.value_or(GitHubService::prErrorMessage(reply.statusCode, owner))};
    if (!reply.data || reply.data->isEmpty())
        return Result{{}, QStringLiteral("Empty response from GitHub.")};
    const QJsonDocument document = QJsonDocument::fromJson(*reply.data);
    if (!document.isArray())
        return Result{};
    const QJsonArray items = document.array();
    Result result;
    for (const QJsonValue &item : items) {
        if (auto pr = GitHubPullRequest::fromJson(item))
            result.pullRequests.append(*pr);
    }
    if (!items.isEmpty() && result.pullRequests.isEmpty())
        result.errorMessage = QStringLiteral("GitHub returned %1 PRs but none could be parsed.").arg(items.size());
    return result;
}

// Turns a REST state into a GraphQL states list, ignoring case: "Closed" gives "CLOSED, MERGED",
// "all" gives all three, and anything else, including "open", gives "OPEN".
QString stateList(const QString &state)
{
    const QString lower = state.toLower();
    if (lower == QLatin1String("closed"))
        return QStringLiteral("CLOSED, MERGED");
    if (lower == QLatin1String("all"))
        return QStringLiteral("OPEN, CLOSED, MERGED");
    return QStringLiteral("OPEN");
}

// The nodes of a badge reply; empty when any step is missing.
QJsonArray badgeNodes(const std::optional<QString> &output)
{
    if (!output)
        return {};
    // toObject() on a missing or non-object value gives an empty object, so bad JSON or any
    // missing step ends in an empty array.
    const QJsonObject root = QJsonDocument::fromJson(output->toUtf8()).object();
    return root.value(QStringLiteral("data"))
        .toObject()
        .value(QStringLiteral("repository"))
        .toObject()
        .value(QStringLiteral("pullRequests"))
        .toObject()
        .value(QStringLiteral("nodes"))
        .toArray();
}

template <typename Value>
QFuture<QHash<qint64, Value>> badgeMap(const QString &repoPath, const QString &state, const QString &tail,
                                       std::function<std::optional<Value>(const QJsonObject &)> valueOf)
{
    // The query needs the owner and name, so the repository path is resolved on workPool first. A
    // path that cannot be resolved gives an empty map and runs no gh command.
    return QtConcurrent::run(GitHubService::workPool(), &GitHubService::repoInfo, repoPath)
        .then([state, tail, valueOf](const std::optional<GitHubService::RepositoryName> &repo)
                  -> QFuture<QHash<qint64, Value>> {
            if (!repo)
                return QtFuture::makeReadyFuture(QHash<qint64, Value>());
            const QString query = GitHubService::badgeQuery(*repo, state, tail);
            return GitHubService::runGhCapture({QStringLiteral("api"), QStringLiteral("graphql"), QStringLiteral("-f"),
                                                QStringLiteral("query=") + query})
                .then([valueOf](const std::optional<QString> &output) {
                    QHash<qint64, Value> values;
                    for (const QJsonValue &node : badgeNodes(output)) {
                        const QJsonValue number = node.toObject().value(QStringLiteral("number"));
                        // Nodes without a numeric number are skipped. So are nodes for which
                        // valueOf gives nullopt, so a missing key means no badge for that PR.
                        if (!number.isDouble())
                            continue;
                        if (const std::optional<Value> value = valueOf(node.toObject()))
                            values.insert(number.toInteger(), *value);
                    }
                    return values;
                });
        })
        .unwrap();
}

} // namespace

// Quotes text as a GraphQL string literal. Backslashes are escaped first so that the ones added
// for quotes are not doubled: a"b becomes "a\"b", and a line break becomes \n.
QString GitHubService::graphQLString(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    escaped.replace(u'\n', QLatin1String("\\n")).replace(u'\r', QLatin1String("\\r"));
    return u'"' + escaped + u'"';
}

QString GitHubService::badgeQuery(const RepositoryName &repo, const QString &state, const QString &tail)
{
    // Opens the query up to the states list; the tail must start with "]" to close it. With owner
    // o, name n and state all, this gives { repository(owner: "o", name: "n") {
    // pullRequests(first: 100, states: [OPEN, CLOSED, MERGED followed by the tail. Only the first
    // 100 PRs are covered.
    return QStringLiteral("{ repository(owner: ") + graphQLString(repo.owner) + QStringLiteral(", name: ") +
           graphQLString(repo.name) + QStringLiteral(") { pullRequests(first: 100, states: [") + stateList(state) +
           tail;
}

QFuture<GitHubService::PRFetchResult> GitHubService::fetchPullRequestsResult(const QString &repoPath,
                                                                             const QString &state)
{
    return QtConcurrent::run(GitHubService::workPool(), &GitHubService::repoInfo, repoPath)
        .then([state](const std::optional<RepositoryName> &repo) -> QFuture<PRFetchResult> {
            // A path that cannot be resolved gives a result with no PRs and a message pointing at
            // the git remote.
            if (!repo)
                return QtFuture::makeReadyFuture(
                    PRFetchResult{{}, QStringLiteral("Could not determine repository info \u2014 check your git remote.")});
            return fetchPullRequestsResult(*repo, state);
        })
        .unwrap();
}

QFuture<GitHubService::PRFetchResult> GitHubService::fetchPullRequestsResult(const RepositoryName &repo,
                                                                             const QString &state)
{
    // The state is percent-encoded too; at most 30 PRs come back, the most recently updated first.
    const QString endpoint = QStringLiteral("repos/%1/%2/pulls?state=%3&per_page=30&sort=updated&direction=desc")
                                 .arg(encoded(repo.owner), encoded(repo.name), encoded(state));
    const QString owner = repo.owner;
    // Off the HTTP client's thread, which carries every other reply meanwhile.
    return apiRequest(endpoint).then(workPool(), [owner](const ApiResult &reply) {
        return decodeOnce<PRFetchResult>(reply, [&owner](const ApiResult &r) { return decodePullRequestList(r, owner); });
    });
}

QFuture<QList<GitHubPullRequest>> GitHubService::fetchPullRequests(const QString &repoPath, const QString &state)
{
    // The error message is dropped; a failure looks the same as an empty list.
    return fetchPullRequestsResult(repoPath, state).then([](const PRFetchResult &result) {
        return result.pullRequests;
    });
}

QFuture<QHash<qint64, QString>> GitHubService::fetchReviewDecisions(const QString &repoPath, const QString &state)
{
    return badgeMap<QString>(
        repoPath, state,
        QStringLiteral("], orderBy: {field: UPDATED_AT, direction: DESC}) { nodes { number reviewDecision } } } }"),
        [](const QJsonObject &node) -> std::optional<QString> {
            const QJsonValue decision = node.value(QStringLiteral("reviewDecision"));
            // A null or empty reviewDecision gives no entry.
            if (!decision.isString() || decision.toString().isEmpty())
                return std::nullopt;
            return decision.toString();
        });
}

QFuture<QHash<qint64, QString>> GitHubService::fetchCheckRollups(const QString &repoPath, const QString &state)
{
    return badgeMap<QString>(
        repoPath, state,
        QStringLiteral("], orderBy: {field: UPDATED_AT, direction: DESC}) { nodes { number commits(last: 1) { nodes { "
                       "commit { statusCheckRollup { state } } } } } } } }"),
        [](const QJsonObject &node) -> std::optional<QString> {
            // The query asks for the last commit only, so its rollup state stands for the whole
            // PR.
            const QJsonArray commits = node.value(QStringLiteral("commits")).toObject().value(QStringLiteral("nodes")).toArray();
            if (commits.isEmpty())
                return std::nullopt;
            const QJsonValue rollupState = commits.first()
                                               .toObject()
                                               .value(QStringLiteral("commit"))
                                               .toObject()
                                               .value(QStringLiteral("statusCheckRollup"))
                                               .toObject()
                                               .value(QStringLiteral("state"));
            if (!rollupState.isString() || rollupState.toString().isEmpty())
                return std::nullopt;
            return rollupState.toString();
        });
}

QFuture<QHash<qint64, qint64>> GitHubService::fetchCommentCounts(const QString &repoPath, const QString &state)
{
    return badgeMap<qint64>(
        repoPath, state,
        QStringLiteral("], orderBy: {field: UPDATED_AT, direction: DESC}) { nodes { number comments { totalCount } } } } }"),
        [](const QJsonObject &node) -> std::optional<qint64> {
            const QJsonValue count = node.value(QStringLiteral("comments")).toObject().value(QStringLiteral("totalCount"));
            // Counts below 1 are left out, so a PR without comments has no entry, not a 0.
            if (!count.isDouble() || count.toInteger() < 1)
                return std::nullopt;
            return count.toInteger();
        });
}

// Keeps each reviewer's last state in array order. A CHANGES_REQUESTED from anyone outweighs
// approvals. If alice approves and then comments, her state is COMMENTED, and with no other
// reviewers the result is none. Only an empty array gives reviewRequired.
PullRequestInfo::ReviewDecision GitHubService::deriveReviewDecision(const QJsonArray &reviews)
{
    using Decision = PullRequestInfo::ReviewDecision;
    QHash<QString, QString> latest;
    for (const QJsonValue &review : reviews) {
        const QJsonValue login = review.toObject().value(QStringLiteral("user")).toObject().value(QStringLiteral("login"));
        const QJsonValue state = review.toObject().value(QStringLiteral("state"));
        if (login.isString() && state.isString())
            latest.insert(login.toString(), state.toString());
    }
    const QList<QString> states = latest.values();
    if (states.contains(QStringLiteral("CHANGES_REQUESTED")))
        return Decision::changesRequested;
    if (states.contains(QStringLiteral("APPROVED")))
        return Decision::approved;
    return reviews.isEmpty() ? Decision::reviewRequired : Decision::none;
}

QFuture<std::optional<GitHubService::DecisiveReview>>
GitHubService::fetchLatestDecisiveReview(const QString &repoFullName, qint64 prNumber)
{
    const QStringList parts = repoFullName.split(u'/');
    // The full name must be exactly two non-empty parts, "owner/name"; otherwise the answer is
    // ready at once with no request.
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return QtFuture::makeReadyFuture(std::optional<DecisiveReview>());
    const QString endpoint =
        QStringLiteral("repos/%1/%2/pulls/%3/reviews?per_page=100").arg(encoded(parts[0]), encoded(parts[1])).arg(prNumber);
    return apiRequest(endpoint).then([](const ApiResult &reply) -> std::optional<DecisiveReview> {
        if (reply.statusCode != 200 || !reply.data)
            return std::nullopt;
        const QJsonArray reviews = QJsonDocument::fromJson(*reply.data).array();
        // Scans from the end, so the last APPROVED or CHANGES_REQUESTED review in the reply wins.
        // Only the first 100 reviews are requested.
        for (qsizetype i = reviews.size() - 1; i >= 0; --i) {
            const QJsonObject review = reviews.at(i).toObject();
            const QString state = review.value(QStringLiteral("state")).toString();
            const QJsonValue login = review.value(QStringLiteral("user")).toObject().value(QStringLiteral("login"));
            if ((state == QLatin1String("APPROVED") || state == QLatin1String("CHANGES_REQUESTED")) && login.isString())
                return DecisiveReview{login.toString(), state};
        }
        return std::nullopt;
    });
}

namespace {

// What the list of the user's pull requests takes from one pull request's own reply.
struct PRDetailPart
{
    QString headBranch;
    // Empty when the reply's draft member is not a boolean, so the search item's draft flag is
    // kept.
    std::optional<bool> isDraft;
    bool isMerged = false;
    std::optional<QString> mergeableState;
};

std::optional<PRDetailPart> decodeDetailPart(const GitHubService::ApiResult &reply)
{
    // A non-200 status or a missing body gives nullopt; absent members then fall back to empty or
    // false.
    if (reply.statusCode != 200 || !reply.data)
        return std::nullopt;
    const QJsonObject pr = QJsonDocument::fromJson(*reply.data).object();
    PRDetailPart part;
    part.headBranch = pr.value(QStringLiteral("head")).toObject().value(QStringLiteral("ref")).toString();
    if (pr.value(QStringLiteral("draft")).isBool())
        part.isDraft = pr.value(QStringLiteral("draft")).toBool();
    part.isMerged = pr.value(QStringLiteral("merged")).toBool(false);
    if (pr.value(QStringLiteral("mergeable_state")).isString())
        part.mergeableState = pr.value(QStringLiteral("mergeable_state")).toString();
    return part;
}

// None when the reviews could not be read: the decision is then unknown.
std::optional<PullRequestInfo::ReviewDecision> decodeDecision(const GitHubService::ApiResult &reply)
{
    const QJsonDocument document = reply.data ? QJsonDocument::fromJson(*reply.data) : QJsonDocument();
    // A non-200 status or a body that is not an array gives nullopt. An empty array still gives a
    // decision, reviewRequired.
    if (reply.statusCode != 200 || !document.isArray())
        return std::nullopt;
    return GitHubService::deriveReviewDecision(document.array());
}

// One search item with its pull request and reviews; none without the required members.
QFuture<std::optional<PullRequestInfo>> enrichPR(const QJsonObject &item)
{
    using Info = std::optional<PullRequestInfo>;
    const QJsonValue number = item.value(QStringLiteral("number"));
    const QJsonValue title = item.value(QStringLiteral("title"));
    const QJsonValue html = item.value(QStringLiteral("html_url"));
    const QJsonValue repositoryUrl = item.value(QStringLiteral("repository_url"));
    const QUrl url(html.toString(), QUrl::StrictMode);
    // The repository address is split on "/" with empty pieces dropped, and its last two pieces
    // form the full name: an address ending in ".../repos/o/r" gives "o/r".
    const QStringList pieces = repositoryUrl.toString().split(u'/', Qt::SkipEmptyParts);
    // A search item missing any required member, or with an invalid html_url, gives nullopt at
    // once and makes no request.
    if (!number.isDouble() || !title.isString() || !html.isString() || !url.isValid() || !repositoryUrl.isString() ||
        pieces.size() < 2)
        return QtFuture::makeReadyFuture(Info());
    PullRequestInfo info;
    info.number = number.toInteger();
    info.title = title.toString();
    info.url = url;
    info.repoFullName = pieces.at(pieces.size() - 2) + u'/' + pieces.last();
    // Defaults to "open" when the search item has no state string.
    info.state = item.value(QStringLiteral("state")).isString() ? item.value(QStringLiteral("state")).toString()
                                                                : QStringLiteral("open");
    info.isDraft = item.value(QStringLiteral("draft")).toBool(false);
    const QString base = QStringLiteral("repos/%1/%2/pulls/%3")
                             .arg(encoded(pieces.at(pieces.size() - 2)), encoded(pieces.last()))
                             .arg(info.number);
    // The two requests are made in turn: first the PR itself, then its reviews. If the PR reply
    // fails, the fields from the search item stay and the reviews are still fetched.
    return GitHubService::apiRequest(base)
        .then([info, base](const GitHubService::ApiResult &reply) mutable {
            if (const std::optional<PRDetailPart> detail = GitHubService::decodeOnce<std::optional<PRDetailPart>>(reply, decodeDetailPart)) {
                info.headBranch = detail->headBranch;
                if (detail->isDraft)
                    info.isDraft = *detail->isDraft;
                info.isMerged = detail->isMerged;
                if (detail->mergeableState)
                    info.mergeableState = *detail->mergeableState;
            }
            return GitHubService::apiRequest(base + QStringLiteral("/reviews?per_page=100"))
                .then([info](const GitHubService::ApiResult &reviews) mutable -> Info {
                    using Decision = std::optional<PullRequestInfo::ReviewDecision>;
                    // reviewsLoaded is set only when the reviews could be read, so reviewDecision
                    // keeps its default otherwise.
                    if (const Decision decision = GitHubService::decodeOnce<Decision>(reviews, decodeDecision)) {
                        info.reviewDecision = *decision;
                        info.reviewsLoaded = true;
                    }
                    return info;
                });
        })
        .unwrap();
}

} // namespace

QFuture<QList<PullRequestInfo>> GitHubService::fetchMyOpenPullRequests()
{
    // Asks for up to 50 of the user's open PRs, the most recently updated first.
    return apiRequest(QStringLiteral("search/issues?q=is:pr+is:open+author:@me&per_page=50&sort=updated&order=desc"))
        .then([](const ApiResult &reply) -> QFuture<QList<PullRequestInfo>> {
            // A non-200 status or a missing body gives an empty array, and so the answer is an
            // empty list.
            const QJsonArray items = decodeOnce<QJsonArray>(reply, [](const ApiResult &r) {
                return r.statusCode == 200 && r.data
                           ? QJsonDocument::fromJson(*r.data).object().value(QStringLiteral("items")).toArray()
                           : QJsonArray();
            });
            if (items.isEmpty())
                return QtFuture::makeReadyFuture(QList<PullRequestInfo>());
            // All at once; the answer keeps the search's order.
            QList<QFuture<std::optional<PullRequestInfo>>> enrichments;
            for (const QJsonValue &item : items)
                enrichments.append(enrichPR(item.toObject()));
            return QtFuture::whenAll(enrichments.begin(), enrichments.end())
                .then([](const QList<QFuture<std::optional<PullRequestInfo>>> &done) {
                    QList<PullRequestInfo> infos;
                    for (const auto &future : done) {
                        // Items that enrichPR rejected give nullopt and are left out; the rest
                        // keep the search's order.
                        if (future.resultCount() > 0 && future.result())
                            infos.append(*future.result());
                    }
                    return infos;
                });
        })
        .unwrap();
}

} // namespace corvane
