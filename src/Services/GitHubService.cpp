/*
 * Runs the REST side of the hosted-Git client: base addresses that the main thread reads from
 * settings, a shared worker pool, and an ETag cache shared by all threads. apiRequest reads the
 * stored token on the pool and sends it through performRequest. A 401, 403 or 404 that is not a
 * rate-limit refusal goes to retryWithGhToken. performRequest keeps the last ETagged GET reply in
 * g_etags under g_etagLock, keyed by address and token hash. decodeOnce stores decodings there
 * through keepDecoding, and a 304 reads them back through keptDecoding. Repository-name parsing,
 * repository creation, the current user and the org list build their own clients after a keychain
 * read on the pool.
 */
#include "Services/GitHubService.h"

#include <algorithm>
#include <atomic>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/HttpClient.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubAuth.h"
#include "Services/GitService.h"
#include "Services/RemoteOriginCache.h"

namespace corvane {

namespace {

// Every client built in this file uses this timeout, whether it comes from apiClientWith or
// performRequest.
constexpr int kTimeoutMs = 30000;

// A base address: the one a test set, else the setting when it holds an http(s) address,
// else the service's public one. The setting is read on the main thread (the settings store
// belongs to it); requests on other threads use the last value read there.
class GuardedUrl
{
public:
    // key names the setting and url is the fallback when neither a test override nor a usable
    // setting exists.
    GuardedUrl(const QString &key, const QString &url) : m_key(key), m_default(url) {}
    QUrl get() const
    {
        const auto *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread()) {
            const QUrl configured(UserDefaults::standard().stringValue(m_key), QUrl::StrictMode);
            const QString scheme = configured.scheme();
            const bool usable = configured.isValid() && !configured.host().isEmpty() &&
                                (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
            // This lock ends with the if block, before the read below takes it again, so the mutex
            // is never locked twice on one thread.
            QMutexLocker lock(&m_mutex);
            m_configured = usable ? std::optional(configured) : std::nullopt;
        }
        QMutexLocker lock(&m_mutex);
        return m_override.value_or(m_configured.value_or(m_default));
    }
    void set(const QUrl &url)
    {
        QMutexLocker lock(&m_mutex);
        m_override = url;
    }

private:
    // get runs on both the main thread and pool threads, so both the override and the cached
    // setting are read and written only under this mutex.
    mutable QMutex m_mutex;
    QString m_key;
    QUrl m_default;
    std::optional<QUrl> m_override;
    // This is mutable because the const get refreshes it on the main thread; pool threads only
    // read it.
    mutable std::optional<QUrl> m_configured;
};

// This function-local static is built once, with thread-safe initialisation, and keeps its
// override and cached setting for the whole process.
GuardedUrl &apiUrl()
{
    static GuardedUrl url(GitHubService::apiBaseUrlKey, QStringLiteral("https://api.github.com/"));
    return url;
}

GuardedUrl &privateImageUrl()
{
    static GuardedUrl url(GitHubService::privateImageBaseUrlKey,
                          QStringLiteral("https://private-user-images.githubusercontent.com/"));
    return url;
}

GuardedUrl &webUrl()
{
    static GuardedUrl url(GitHubService::webBaseUrlKey, QStringLiteral("https://github.com/"));
    return url;
}

// This goes through the public workPool so that queuing work from the main thread also refreshes
// the API and web base addresses.
QThreadPool *workPool()
{
    return GitHubService::workPool();
}

// The token goes only to the API's own host.
HttpClient apiClientWith(const std::optional<QString> &token)
{
    // The client's base is the API base that is current for this thread, so a relative path such
    // as "user" resolves below it.
    HttpClient client(GitHubService::apiBaseUrl());
    client.setHeader("Accept", "application/vnd.github+json");
    client.setHeader("User-Agent", "Corvane-Lite");
    client.setTimeoutMs(kTimeoutMs);
    // Without a token, no Authorization credential is set and the request goes unauthenticated.
    if (token)
        client.setCredential("Authorization", "Bearer " + token->toUtf8());
    return client;
}

// With the signed-in token (the stored one, else the gh tool's). Blocks: call on a worker thread.
HttpClient apiClient()
{
    // GitHubAuth::credential blocks on the keychain and perhaps the gh tool; withApiClient is what
    // runs this on the pool.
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
    // A failed status turns into that code, and any other failure turns into 0, which does not
    // count as a refusal. Only a refusal sends fetchCurrentUser on to the gh token.
    return client.getJson(QStringLiteral("user")).then([](const HttpResult<HttpResponse> &reply) {
        if (!reply) {
            const int status = reply.error().kind == HttpError::Kind::status ? reply.error().statusCode : 0;
            return UserReply{std::nullopt, status == 401 || status == 403 || status == 404};
        }
        // A success reply other than 200 yields no user and no refusal, so no gh retry follows.
        if (reply->statusCode != 200)
            return UserReply{};
        // A 200 whose body does not decode also yields no user without a refusal.
        const auto user = GitHubUser::fromJson(reply->json.object());
        return UserReply{user ? std::optional(*user) : std::nullopt, false};
    });
}

// Starts a request once the keychain has been read on a worker thread.
template <typename Result, typename Request, typename Decode>
QFuture<Result> withApiClient(Request request, Decode decode)
{
    // apiClient runs on the pool and the request starts from its continuation. unwrap flattens the
    // QFuture<QFuture<Result>> into the single result that decode produces.
    return QtConcurrent::run(workPool(), apiClient)
        .then([request = std::move(request), decode = std::move(decode)](const HttpClient &client) {
            return request(client).then(decode);
        })
        .unwrap();
}


// --- Request core ---

using ApiResult = GitHubService::ApiResult;
using Headers = QList<QPair<QByteArray, QByteArray>>;

// The first header matching the name in any letter case wins; a missing header and an empty value
// both give an empty array.
QByteArray headerOf(const Headers &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// The last reply that came with an ETag, per address and token, so pollers spare the rate limit.
struct ETagEntry
{
    QByteArray etag;
    QByteArray body;
    std::any decoded; // what decodeOnce made of body, if anything yet
};
// Counts decodeOnce decodings for decodedReplies; hand-backs of kept decodings are not counted.
std::atomic<qint64> g_decodedReplies = 0;
QMutex g_etagLock;
// Guarded by g_etagLock, because performRequest's continuations and decodeOnce reach it from any
// thread.
QHash<QByteArray, ETagEntry> g_etags;

// toEncoded percent-encodes any line break and the hex digest has none, so the key holds exactly
// the one '\n' added here. The validator relies on that.
QByteArray etagKey(const QUrl &url, const QString &token)
{
    // The token itself is not kept as a key.
    return url.toEncoded() + '\n' + QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// 429, or a 403 that says the limit is spent; the text names when to try again.
std::optional<QString> rateLimitMessage(int status, const Headers &headers)
{
    const QByteArray remaining = headerOf(headers, "x-ratelimit-remaining");
    const QByteArray retryAfter = headerOf(headers, "retry-after");
    // Only a 429, or a 403 whose remaining count is "0" or that carries Retry-After, counts as the
    // rate limit. A 403 showing a remaining count of 5 and no Retry-After stays an ordinary
    // refusal.
    if (status != 429 && !(status == 403 && (remaining.trimmed() == "0" || !retryAfter.isEmpty())))
        return std::nullopt;
    // The time shown falls back to one minute from now when neither header parses.
    QDateTime when = QDateTime::currentDateTime().addSecs(60);
    bool ok = false;
    // Retry-After takes priority. "120" gives now plus two minutes, while an empty or non-numeric
    // value sets ok to false and moves on to the reset header.
    if (const qint64 seconds = retryAfter.trimmed().toLongLong(&ok); ok && seconds >= 0)
        when = QDateTime::currentDateTime().addSecs(seconds);
    else if (const qint64 reset = headerOf(headers, "x-ratelimit-reset").trimmed().toLongLong(&ok); ok && reset > 0)
        when = QDateTime::fromSecsSinceEpoch(reset).toLocalTime();
    return QStringLiteral("GitHub rate limit reached \u2014 try again after %1.").arg(when.toString(QStringLiteral("HH:mm")));
}

bool isRefusal(int status)
{
    return status == 401 || status == 403 || status == 404;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

QUrl endpointUrl(const QString &endpoint)
{
    // An endpoint starting with "http" is taken as a full address and is not joined to the base.
    if (endpoint.startsWith(QLatin1String("http")))
        return QUrl::fromEncoded(endpoint.toUtf8(), QUrl::StrictMode);
    QByteArray base = GitHubService::apiBaseUrl().toEncoded();
    if (!base.endsWith('/'))
        base += '/';
    QString rest = endpoint;
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    return QUrl::fromEncoded(base + rest.toUtf8(), QUrl::StrictMode);
}

QFuture<ApiResult> performRequest(const QString &endpoint, const QByteArray &method,
                                  const std::optional<QJsonObject> &body, const QString &token)
{
    const QUrl url = endpointUrl(endpoint);
    // An unusable address answers at once with status 0 and no data, and nothing is sent.
    if (!url.isValid() || url.host().isEmpty())
        return QtFuture::makeReadyFuture(ApiResult{});
    HttpClient client(GitHubService::apiBaseUrl());
    client.setHeader("Accept", "application/vnd.github.v3+json");
    client.setHeader("User-Agent", "Corvane-Lite");
    client.setTimeoutMs(kTimeoutMs);
    client.setCredential("Authorization", "Bearer " + token.toUtf8());
    const bool isGet = method == "GET";
    // The key is worked out for every method, but only GET replies are stored in or read from the
    // cache.
    const QByteArray key = etagKey(url, token);
    if (isGet) {
        QMutexLocker lock(&g_etagLock);
        // The lock covers only the lookup, so the send itself never holds g_etagLock.
        if (const auto found = g_etags.constFind(key); found != g_etags.cend())
            client.setHeader("If-None-Match", found->etag);
    }
    // Without a body, both the payload and the content type stay empty.
    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    const QByteArray contentType = body ? QByteArray("application/json") : QByteArray();
    return client.send(method, QString::fromUtf8(url.toEncoded()), payload, contentType)
        .then([isGet, key](const HttpResult<HttpResponse> &reply) {
            if (reply) {
                ApiResult result;
                result.data = reply->body;
                result.statusCode = reply->statusCode;
                const QByteArray etag = headerOf(reply->headers, "etag");
                // A new ETag overwrites the entry and clears its decoded value, so a decoding of
                // an older body is never handed back for the new one.
                if (isGet && !etag.isEmpty()) {
                    QMutexLocker lock(&g_etagLock);
                    g_etags.insert(key, {etag, reply->body, {}});
                    // The validator is key, '\n' and ETag, so it has two line breaks, and
                    // keptDecoding splits at the last one.
                    result.validator = key + '\n' + etag;
                }
                return result;
            }
            const HttpError &error = reply.error();
            if (error.kind != HttpError::Kind::status)
                return ApiResult{};
            // A 304 is served as a 200 from the remembered body. If that entry is gone, the 304
            // falls through and is returned as an ordinary failure.
            if (error.statusCode == 304 && isGet) {
                QMutexLocker lock(&g_etagLock);
                if (const auto found = g_etags.constFind(key); found != g_etags.cend()) {
                    ApiResult result;
                    result.data = found->body;
                    result.statusCode = 200;
                    result.notModified = true;
                    result.validator = key + '\n' + found->etag;
                    return result;
                }
            }
            ApiResult refused;
            refused.data = error.body;
            refused.statusCode = error.statusCode;
            // Only failed statuses are checked for the rate limit; a success never carries a
            // message.
            refused.rateLimitMessage = rateLimitMessage(error.statusCode, error.headers);
            return refused;
        });
}

// This stands for "no token to send": status 401 with no data, as ApiResult documents.
ApiResult unauthorised()
{
    ApiResult result;
    result.statusCode = 401;
    return result;
}

// The same request with the gh tool's token; first is the stored token's reply, if one was sent.
QFuture<ApiResult> retryWithGhToken(const QString &endpoint, const QByteArray &method,
                                    const std::optional<QJsonObject> &body, const std::optional<QString> &stored,
                                    const std::optional<ApiResult> &first)
{
    // ghToken runs the tool on first use and blocks, so it is fetched on the pool. Without a gh
    // token, the stored token's reply is returned, or a bare 401 when there was none. If the gh
    // token equals the stored one, nothing is resent. Otherwise the second reply is used only when
    // there was no first reply or it is 2xx: a stored 403 followed by a gh 404 returns the 403.
    return QtConcurrent::run(workPool(), [] { return GitHubAuth::ghToken(); })
        .then([=](const std::optional<QString> &gh) -> QFuture<ApiResult> {
            if (!gh)
                return QtFuture::makeReadyFuture(first.value_or(unauthorised()));
            if (first && gh == stored)
                return QtFuture::makeReadyFuture(*first);
            return performRequest(endpoint, method, body, *gh).then([first](const ApiResult &second) {
                if (!first || isSuccess(second.statusCode))
                    return second;
                return *first;
            });
        })
        .unwrap();
}

} // namespace

QFuture<GitHubService::ApiResult> GitHubService::apiRequest(const QString &endpoint, const QByteArray &method,
                                                            const std::optional<QJsonObject> &body)
{
    // The stored token is read on the pool. A rate-limited reply or any status other than 401, 403
    // or 404 is returned as it is, so a rate-limited 403 is never retried with the gh token.
    return QtConcurrent::run(workPool(), [] { return GitHubAuth::storedToken(); })
        .then([=](const std::optional<QString> &stored) -> QFuture<ApiResult> {
            if (!stored)
                return retryWithGhToken(endpoint, method, body, std::nullopt, std::nullopt);
            return performRequest(endpoint, method, body, *stored)
                .then([=](const ApiResult &first) -> QFuture<ApiResult> {
                    if (first.rateLimitMessage || !isRefusal(first.statusCode))
                        return QtFuture::makeReadyFuture(first);
                    return retryWithGhToken(endpoint, method, body, stored, first);
                })
                .unwrap();
        })
        .unwrap();
}

qint64 GitHubService::decodedReplies()
{
    return g_decodedReplies.load();
}

void GitHubService::noteDecoded()
{
    ++g_decodedReplies;
}

// The validator is the ETag key (address, token hash), a line break and the ETag; the key
// itself holds one line break, the ETag none.
std::any GitHubService::keptDecoding(const QByteArray &validator)
{
    // A validator without a line break, an unknown key, or an ETag replaced by a newer reply all
    // yield an empty any. decodeOnce then decodes again.
    const qsizetype split = validator.lastIndexOf('\n');
    QMutexLocker lock(&g_etagLock);
    const auto found = g_etags.constFind(validator.left(split));
    if (split < 0 || found == g_etags.cend() || found->etag != validator.mid(split + 1))
        return {};
    return found->decoded;
}

// The value is kept only while the entry still holds the same ETag; if a newer reply replaced it
// meanwhile, the value is dropped.
void GitHubService::keepDecoding(const QByteArray &validator, std::any value)
{
    const qsizetype split = validator.lastIndexOf('\n');
    QMutexLocker lock(&g_etagLock);
    const auto found = g_etags.find(validator.left(split));
    if (split >= 0 && found != g_etags.end() && found->etag == validator.mid(split + 1))
        found->decoded = std::move(value);
}

std::optional<GitHubService::RepositoryName> GitHubService::repoInfo(const QString &repoPath)
{
    // A folder without an origin remote has no repository name.
    const std::optional<QString> origin = RemoteOriginCache::originUrl(repoPath);
    if (!origin)
        return std::nullopt;
    return repositoryFromRemoteUrl(*origin);
}

QString GitHubService::prErrorMessage(int status, const QString &owner)
{
    switch (status) {
    case 404:
        return QStringLiteral("GitHub returned 404 — neither the app's login nor your gh CLI token can see %1's "
                              "repo. Authorize SAML SSO for %1, or run `gh auth login`.")
            .arg(owner);
    case 403:
        return QStringLiteral("GitHub returned 403 — neither the app's login nor your gh CLI token can access %1 "
                              "(SAML SSO / OAuth-app approval). Try `gh auth login` or authorize SSO for %1.")
            .arg(owner);
    case 401:
        return QStringLiteral("GitHub auth failed (401) — token expired or invalid. Re-login in Settings.");
    default:
        // Any other status lands here, including 0 when no reply came, which reads as "HTTP 0".
        return QStringLiteral("GitHub API error (HTTP %1).").arg(status);
    }
}

QThreadPool *GitHubService::workPool()
{
    // Every request is queued here on its caller's thread: on the main thread this also
    // refreshes the base addresses from the settings.
    (void)apiUrl().get();
    (void)webUrl().get();
    // Created on first use with thread-safe static initialisation and never deleted; at most four
    // workers run at a time and further tasks queue.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return pool;
}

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

QUrl GitHubService::privateImageBaseUrl()
{
    return privateImageUrl().get();
}

void GitHubService::setPrivateImageBaseUrl(const QUrl &url)
{
    privateImageUrl().set(url);
}

// This blocks on the keychain and possibly the gh tool; it only checks for a token and never asks
// the service whether the token is valid.
bool GitHubService::isAuthenticated()
{
    return GitHubAuth::credential().isSignedIn();
}

std::optional<GitHubService::RepositoryName> GitHubService::repositoryFromRemoteUrl(const QString &url)
{
    // The host is escaped so that its dots match only literal dots; an empty host matches nothing.
    const QString host = QRegularExpression::escape(GitService::hostedGitHost());
    if (host.isEmpty())
        return std::nullopt;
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

QFuture<GitHubService::CreateRepositoryResult>
GitHubService::createRepository(const QString &name, const QString &description, bool isPrivate,
                                const std::optional<QString> &orgName)
{
    QJsonObject body{{QStringLiteral("name"), name},
                     {QStringLiteral("private"), isPrivate},
                     {QStringLiteral("auto_init"), false}};
    // The description is sent only when it is non-empty, and the repository is created without an
    // initial commit.
    if (!description.isEmpty())
        body.insert(QStringLiteral("description"), description);
    // The organisation name is percent-encoded into the path; without one, the repository goes to
    // the signed-in user.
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
            // A failure is reported with the server's own message when a status error carries one,
            // as "status N" for other status or JSON errors, and otherwise with the HTTP client's
            // description.
            if (!reply) {
                const HttpError &error = reply.error();
                if (error.kind == HttpError::Kind::status && !error.serverMessage.isEmpty())
                    return {false, std::nullopt, error.serverMessage};
                if (error.kind == HttpError::Kind::status || error.kind == HttpError::Kind::invalidJson)
                    return failed(error.statusCode);
                return {false, std::nullopt, error.description()};
            }
            const QJsonValue cloneUrl = reply->json.object().value(QStringLiteral("clone_url"));
            // Success needs both a 201 and a string clone_url; a 200, or a 201 without clone_url,
            // is reported as failed with that status.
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
        // This is built fresh on each call so that both the no-stored-token branch and the refusal
        // branch can start it. A refusal of the gh token yields no user.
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
                    // The retry happens even when the gh token equals the stored one, unlike
                    // apiRequest.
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
    // Only the first page of at most 50 organisations is asked for.
    query.addQueryItem(QStringLiteral("per_page"), QStringLiteral("50"));
    return withApiClient<QStringList>(
        [query](const HttpClient &client) { return client.getJson(QStringLiteral("user/orgs"), query); },
        [](const HttpResult<HttpResponse> &reply) {
            QStringList logins;
            if (!reply || reply->statusCode != 200)
                return logins;
            for (const QJsonValue &element : reply->json.array()) {
                // Elements without a string "login" are skipped silently.
                if (element.toObject().value(QStringLiteral("login")).isString())
                    logins.append(element.toObject().value(QStringLiteral("login")).toString());
            }
            // Plain code-unit order: capitals before small letters.
            std::sort(logins.begin(), logins.end());
            return logins;
        });
}

} // namespace corvane
