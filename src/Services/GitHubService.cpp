#include "Services/GitHubService.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/HttpClient.h"
#include "Services/GitHubAuth.h"
#include "Services/GitService.h"

namespace corvane {

namespace {

constexpr int kTimeoutMs = 30000;

// An address the tests replace while requests may read it from other threads.
class GuardedUrl
{
public:
    explicit GuardedUrl(const QString &url) : m_url(url) {}
    QUrl get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_url;
    }
    void set(const QUrl &url)
    {
        QMutexLocker lock(&m_mutex);
        m_url = url;
    }

private:
    mutable QMutex m_mutex;
    QUrl m_url;
};

GuardedUrl &apiUrl()
{
    static GuardedUrl url(QStringLiteral("https://api.github.com/"));
    return url;
}

GuardedUrl &webUrl()
{
    static GuardedUrl url(QStringLiteral("https://github.com/"));
    return url;
}

// For the keychain read and the git look-up that come before a request.
QThreadPool *workPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return pool;
}

// The token goes only to the API's own host.
HttpClient apiClientWith(const std::optional<QString> &token)
{
    HttpClient client(GitHubService::apiBaseUrl());
    client.setHeader("Accept", "application/vnd.github+json");
    client.setHeader("User-Agent", "Corvane-Lite");
    client.setTimeoutMs(kTimeoutMs);
    if (token)
        client.setCredential("Authorization", "Bearer " + token->toUtf8());
    return client;
}

// With the signed-in token (the stored one, else the gh tool's). Blocks: call on a worker thread.
HttpClient apiClient()
{
    const GitHubAuth::Credential credential = GitHubAuth::credential();
    return apiClientWith(credential.isSignedIn() ? std::optional(credential.token) : std::nullopt);
}

struct UserReply
{
    std::optional<GitHubUser> user;
    bool refused = false; // 401, 403 or 404: the token is not (or no longer) good
};

QFuture<UserReply> requestUser(const HttpClient &client)
{
    return client.getJson(QStringLiteral("user")).then([](const HttpResult<HttpResponse> &reply) {
        if (!reply) {
            const int status = reply.error().kind == HttpError::Kind::status ? reply.error().statusCode : 0;
            return UserReply{std::nullopt, status == 401 || status == 403 || status == 404};
        }
        if (reply->statusCode != 200)
            return UserReply{};
        const auto user = GitHubUser::fromJson(reply->json.object());
        return UserReply{user ? std::optional(*user) : std::nullopt, false};
    });
}

GitHubService::PRFetchResult decodePullRequests(const HttpResult<HttpResponse> &reply)
{
    const auto failed = [](const QString &error) { return GitHubService::PRFetchResult{{}, error}; };
    if (!reply && reply.error().kind == HttpError::Kind::status)
        return failed(
            QStringLiteral("Failed to fetch pull requests (status %1)").arg(reply.error().statusCode));
    if (!reply && reply.error().kind != HttpError::Kind::invalidJson)
        return failed(reply.error().description());
    if (reply && reply->body.trimmed().isEmpty())
        return failed(QStringLiteral("Empty response"));
    if (!reply || !reply->json.isArray())
        return failed(QStringLiteral("Could not read the pull requests"));

    GitHubService::PRFetchResult result;
    for (const QJsonValue &element : reply->json.array()) {
        if (auto pr = GitHubPullRequest::fromJson(element))
            result.pullRequests.append(*pr);
        if (result.pullRequests.size() == 30)
            break;
    }
    return result;
}

struct PullRequestsTarget
{
    HttpClient client;
    QString path;
    std::optional<QString> error;
};

// Runs git and reads the keychain: call on a worker thread. Signed out, nothing is sent.
PullRequestsTarget pullRequestsTarget(const QString &repoPath)
{
    const GitHubAuth::Credential credential = GitHubAuth::credential();
    if (!credential.isSignedIn())
        return {HttpClient(), {}, QStringLiteral("Not signed in to GitHub")};
    const auto origin = GitService::run(
        {QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}, repoPath);
    if (!origin)
        return {HttpClient(), {}, QStringLiteral("No remote named origin")};
    const auto repo = GitHubService::repositoryFromRemoteUrl(origin->trimmed());
    if (!repo)
        return {HttpClient(), {}, QStringLiteral("The remote origin is not a GitHub repository")};
    return {apiClientWith(credential.token), QStringLiteral("repos/%1/%2/pulls").arg(repo->owner, repo->name),
            std::nullopt};
}

QFuture<GitHubService::PRFetchResult> fetchPullRequestsOf(const QString &repoPath, const QString &state)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("per_page"), QStringLiteral("30"));
    query.addQueryItem(QStringLiteral("sort"), QStringLiteral("updated"));
    query.addQueryItem(QStringLiteral("direction"), QStringLiteral("desc"));
    return QtConcurrent::run(workPool(), pullRequestsTarget, repoPath)
        .then([query](const PullRequestsTarget &target) -> QFuture<GitHubService::PRFetchResult> {
            if (target.error)
                return QtFuture::makeReadyFuture(GitHubService::PRFetchResult{{}, target.error});
            return target.client.getJson(target.path, query).then(decodePullRequests);
        })
        .unwrap();
}

// Starts a request once the keychain has been read on a worker thread.
template <typename Result, typename Request, typename Decode>
QFuture<Result> withApiClient(Request request, Decode decode)
{
    return QtConcurrent::run(workPool(), apiClient)
        .then([request = std::move(request), decode = std::move(decode)](const HttpClient &client) {
            return request(client).then(decode);
        })
        .unwrap();
}

} // namespace

QUrl GitHubService::apiBaseUrl()
{
    return apiUrl().get();
}

void GitHubService::setApiBaseUrl(const QUrl &url)
{
    apiUrl().set(url);
}

QUrl GitHubService::webBaseUrl()
{
    return webUrl().get();
}

void GitHubService::setWebBaseUrl(const QUrl &url)
{
    webUrl().set(url);
}

bool GitHubService::isAuthenticated()
{
    return GitHubAuth::credential().isSignedIn();
}

std::optional<GitHubService::RepositoryName> GitHubService::repositoryFromRemoteUrl(const QString &url)
{
    const QString host = QRegularExpression::escape(GitService::hostedGitHost());
    // https://host/owner/repo(.git), ssh://git@host/owner/repo, git@host:owner/repo
    static const QString part = QStringLiteral("([A-Za-z0-9][A-Za-z0-9._-]*)");
    const QRegularExpression pattern(
        QStringLiteral("^(?:(?:https?|ssh|git)://(?:[^@/]+@)?%1(?::\\d+)?/|[^@/]+@%1:)").arg(host) + part +
            QStringLiteral("/") + part + QStringLiteral("/?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(url.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString name = match.captured(2);
    if (name.endsWith(QStringLiteral(".git")))
        name.chop(4);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return std::nullopt;
    return RepositoryName{match.captured(1), name};
}

QFuture<GitHubService::PRFetchResult> GitHubService::fetchPullRequestsResult(const QString &repoPath,
                                                                             const QString &state)
{
    return fetchPullRequestsOf(repoPath, state);
}

QFuture<QList<GitHubPullRequest>> GitHubService::fetchPullRequests(const QString &repoPath,
                                                                   const QString &state)
{
    return fetchPullRequestsOf(repoPath, state).then([](const PRFetchResult &result) {
        return result.pullRequests;
    });
}

QFuture<GitHubService::CreateRepositoryResult>
GitHubService::createRepository(const QString &name, const QString &description, bool isPrivate,
                                const std::optional<QString> &orgName)
{
    QJsonObject body{{QStringLiteral("name"), name},
                     {QStringLiteral("private"), isPrivate},
                     {QStringLiteral("auto_init"), false}};
    if (!description.isEmpty())
        body.insert(QStringLiteral("description"), description);
    const QString path =
        orgName ? QStringLiteral("orgs/%1/repos").arg(QString::fromLatin1(QUrl::toPercentEncoding(*orgName)))
                : QStringLiteral("user/repos");
    return withApiClient<CreateRepositoryResult>(
        [path, body](const HttpClient &client) { return client.postJson(path, QJsonDocument(body)); },
        [](const HttpResult<HttpResponse> &reply) -> CreateRepositoryResult {
            const auto failed = [](int status) {
                return CreateRepositoryResult{
                    false, std::nullopt,
                    QStringLiteral("Failed to create repository (status %1)").arg(status)};
            };
            if (!reply) {
                const HttpError &error = reply.error();
                if (error.kind == HttpError::Kind::status && !error.serverMessage.isEmpty())
                    return {false, std::nullopt, error.serverMessage};
                if (error.kind == HttpError::Kind::status || error.kind == HttpError::Kind::invalidJson)
                    return failed(error.statusCode);
                return {false, std::nullopt, error.description()};
            }
            const QJsonValue cloneUrl = reply->json.object().value(QStringLiteral("clone_url"));
            if (reply->statusCode == 201 && cloneUrl.isString())
                return {true, cloneUrl.toString(), std::nullopt};
            return failed(reply->statusCode);
        });
}

QFuture<std::optional<GitHubUser>> GitHubService::fetchCurrentUser()
{
    using MaybeUser = std::optional<GitHubUser>;
    // The stored token first; the gh tool's when none is stored or the service refuses it.
    const auto askWithGhToken = [] {
        return QtConcurrent::run(workPool(), [] { return GitHubAuth::ghToken(); })
            .then([](const std::optional<QString> &token) -> QFuture<MaybeUser> {
                if (!token)
                    return QtFuture::makeReadyFuture(MaybeUser());
                return requestUser(apiClientWith(*token)).then([](const UserReply &reply) { return reply.user; });
            })
            .unwrap();
    };
    return QtConcurrent::run(workPool(), [] { return GitHubAuth::storedToken(); })
        .then([askWithGhToken](const std::optional<QString> &token) -> QFuture<MaybeUser> {
            if (!token)
                return askWithGhToken();
            return requestUser(apiClientWith(*token))
                .then([askWithGhToken](const UserReply &reply) -> QFuture<MaybeUser> {
                    if (reply.refused)
                        return askWithGhToken();
                    return QtFuture::makeReadyFuture(reply.user);
                })
                .unwrap();
        })
        .unwrap();
}

QFuture<QStringList> GitHubService::listOrgs()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("per_page"), QStringLiteral("50"));
    return withApiClient<QStringList>(
        [query](const HttpClient &client) { return client.getJson(QStringLiteral("user/orgs"), query); },
        [](const HttpResult<HttpResponse> &reply) {
            QStringList logins;
            if (!reply || reply->statusCode != 200)
                return logins;
            for (const QJsonValue &element : reply->json.array()) {
                if (element.toObject().value(QStringLiteral("login")).isString())
                    logins.append(element.toObject().value(QStringLiteral("login")).toString());
            }
            // Plain code-unit order: capitals before small letters.
            std::sort(logins.begin(), logins.end());
            return logins;
        });
}

} // namespace corvane
