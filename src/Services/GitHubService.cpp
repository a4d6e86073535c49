#include "Services/GitHubService.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include "Services/GitService.h"
#include "Services/KeychainService.h"

namespace corvane {

namespace {

constexpr int kTransferTimeoutMs = 30000;

QMutex &baseUrlMutex()
{
    static QMutex mutex;
    return mutex;
}

QUrl &baseUrlStorage()
{
    static QUrl url(QStringLiteral("https://api.github.com/"));
    return url;
}

QThreadPool *networkPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return pool;
}

struct HttpReply
{
    int status = 0;
    QByteArray body;
};

std::optional<QString> storedToken()
{
    auto token = KeychainService::shared().getGitHubToken();
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

QUrl endpoint(const QString &path, const QUrlQuery &query = {})
{
    QUrl base = GitHubService::apiBaseUrl();
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    QUrl url = base.resolved(QUrl(path));
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

// Runs one request to completion on the calling (pool) thread.
HttpReply sendRequest(const QByteArray &verb, const QUrl &url, const QByteArray &body = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Corvane-Lite"));
    if (const auto token = storedToken())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setTransferTimeout(kTransferTimeoutMs);

    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    HttpReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

GitHubService::PRFetchResult fetchPullRequestsNow(const QString &repoPath, const QString &state)
{
    const auto origin = GitService::run(
        {QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}, repoPath);
    if (!origin)
        return {{}, QStringLiteral("No remote named origin")};
    const auto repo = GitHubService::repositoryFromRemoteUrl(origin->trimmed());
    if (!repo)
        return {{}, QStringLiteral("The remote origin is not a GitHub repository")};

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("per_page"), QStringLiteral("30"));
    query.addQueryItem(QStringLiteral("sort"), QStringLiteral("updated"));
    query.addQueryItem(QStringLiteral("direction"), QStringLiteral("desc"));
    const HttpReply reply =
        sendRequest("GET", endpoint(QStringLiteral("repos/%1/%2/pulls").arg(repo->owner, repo->name), query));
    if (reply.status != 200)
        return {{}, QStringLiteral("Failed to fetch pull requests (status %1)").arg(reply.status)};
    if (reply.body.isEmpty())
        return {{}, QStringLiteral("Empty response")};
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isArray())
        return {{}, QStringLiteral("Could not read the pull requests")};

    GitHubService::PRFetchResult result;
    for (const QJsonValue &element : document.array()) {
        if (auto pr = GitHubPullRequest::fromJson(element))
            result.pullRequests.append(*pr);
        if (result.pullRequests.size() == 30)
            break;
    }
    return result;
}

} // namespace

QUrl GitHubService::apiBaseUrl()
{
    QMutexLocker lock(&baseUrlMutex());
    return baseUrlStorage();
}

void GitHubService::setApiBaseUrl(const QUrl &url)
{
    QMutexLocker lock(&baseUrlMutex());
    baseUrlStorage() = url;
}

bool GitHubService::isAuthenticated()
{
    return storedToken().has_value();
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
    return QtConcurrent::run(networkPool(),
                             [repoPath, state] { return fetchPullRequestsNow(repoPath, state); });
}

QFuture<QList<GitHubPullRequest>> GitHubService::fetchPullRequests(const QString &repoPath,
                                                                   const QString &state)
{
    return QtConcurrent::run(
        networkPool(), [repoPath, state] { return fetchPullRequestsNow(repoPath, state).pullRequests; });
}

QFuture<GitHubService::CreateRepositoryResult>
GitHubService::createRepository(const QString &name, const QString &description, bool isPrivate,
                                const std::optional<QString> &orgName)
{
    return QtConcurrent::run(networkPool(), [=]() -> CreateRepositoryResult {
        QJsonObject body{{QStringLiteral("name"), name},
                         {QStringLiteral("private"), isPrivate},
                         {QStringLiteral("auto_init"), false}};
        if (!description.isEmpty())
            body.insert(QStringLiteral("description"), description);
        const QString path =
            orgName
                ? QStringLiteral("orgs/%1/repos").arg(QString::fromLatin1(QUrl::toPercentEncoding(*orgName)))
                : QStringLiteral("user/repos");
        const HttpReply reply =
            sendRequest("POST", endpoint(path), QJsonDocument(body).toJson(QJsonDocument::Compact));
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        const QJsonObject object = document.object();
        if (reply.status == 201 && object.value(QStringLiteral("clone_url")).isString())
            return {true, object.value(QStringLiteral("clone_url")).toString(), std::nullopt};
        if (document.isObject() && object.value(QStringLiteral("message")).isString())
            return {false, std::nullopt, object.value(QStringLiteral("message")).toString()};
        return {false, std::nullopt,
                QStringLiteral("Failed to create repository (status %1)").arg(reply.status)};
    });
}

QFuture<QStringList> GitHubService::listOrgs()
{
    return QtConcurrent::run(networkPool(), [] {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("per_page"), QStringLiteral("50"));
        const HttpReply reply = sendRequest("GET", endpoint(QStringLiteral("user/orgs"), query));
        QStringList logins;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        if (reply.status != 200 || !document.isArray())
            return logins;
        for (const QJsonValue &element : document.array()) {
            if (element.toObject().value(QStringLiteral("login")).isString())
                logins.append(element.toObject().value(QStringLiteral("login")).toString());
        }
        return logins;
    });
}

} // namespace corvane
