#include "Services/GitHubService.h"

#include <atomic>

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/AppNotifications.h"
#include "Platform/HttpClient.h"
#include "Platform/UserDefaults.h"
#include "Services/KeychainService.h"

namespace corvane {

namespace {

constexpr int kTimeoutMs = 60000;
constexpr int kSlowDownExtraSeconds = 5;
const QString kScope = QStringLiteral("repo read:user read:org");
const QString kGrantType = QStringLiteral("urn:ietf:params:oauth:grant-type:device_code");

std::atomic<int> g_secondMs{1000};

HttpClient webClient()
{
    HttpClient client(GitHubService::webBaseUrl());
    client.setHeader("Accept", "application/json");
    client.setHeader("User-Agent", "Corvane-Lite");
    client.setTimeoutMs(kTimeoutMs);
    return client;
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

GitHubAuthError transportError(const HttpError &error)
{
    return {GitHubAuthError::Kind::transport, error.description()};
}

// One sign-in poll: waits, asks the token endpoint, and repeats until an answer ends it.
// Lives on the main thread and deletes itself when its future is finished.
class TokenPoll : public QObject
{
public:
    TokenPoll(QString deviceCode, int interval) : m_deviceCode(std::move(deviceCode)), m_interval(interval)
    {
        m_wait.setSingleShot(true);
        connect(&m_wait, &QTimer::timeout, this, [this] { afterWait(); });
        m_watcher.setFuture(m_promise.future());
        connect(&m_watcher, &QFutureWatcherBase::canceled, this, [this] {
            // A wait ends at once; a request under way ends when its answer comes.
            if (m_wait.isActive()) {
                m_wait.stop();
                finish();
            }
        });
    }

    QFuture<GitHubService::TokenResult> start()
    {
        m_promise.start();
        QFuture<GitHubService::TokenResult> future = m_promise.future();
        cycle();
        return future;
    }

private:
    void cycle()
    {
        if (m_promise.isCanceled())
            return finish();
        m_extraWait = false;
        m_wait.start(std::max(0, m_interval) * g_secondMs.load());
    }

    void afterWait()
    {
        if (m_promise.isCanceled())
            return finish();
        if (m_extraWait)
            return cycle();
        const QJsonObject body{{QStringLiteral("client_id"), GitHubService::oauthClientId()},
                               {QStringLiteral("device_code"), m_deviceCode},
                               {QStringLiteral("grant_type"), kGrantType}};
        webClient()
            .send("POST", QStringLiteral("login/oauth/access_token"), jsonBody(body), "application/json")
            .then(this, [this](const HttpResult<HttpResponse> &reply) { handle(reply); });
    }

    void handle(const HttpResult<HttpResponse> &reply)
    {
        if (m_promise.isCanceled())
            return finish();
        QJsonValue token;
        QJsonValue error;
        if (reply) {
            const QJsonObject object = QJsonDocument::fromJson(reply->body).object();
            token = object.value(QStringLiteral("access_token"));
            error = object.value(QStringLiteral("error"));
        } else if (reply.error().kind == HttpError::Kind::status && !reply.error().serverMessage.isEmpty()) {
            // Standard OAuth servers answer a pending code with a 400 and the same error member.
            error = reply.error().serverMessage;
        } else if (reply.error().kind != HttpError::Kind::status) {
            return fail(transportError(reply.error()));
        }
        if (token.isString())
            return store(token.toString());
        if (!error.isString())
            return cycle();
        const QString code = error.toString();
        if (code == QStringLiteral("authorization_pending"))
            return cycle();
        if (code == QStringLiteral("slow_down")) {
            m_extraWait = true;
            m_wait.start(kSlowDownExtraSeconds * g_secondMs.load());
            return;
        }
        if (code == QStringLiteral("expired_token"))
            return fail({GitHubAuthError::Kind::deviceFlowFailed, QStringLiteral("Code expired. Please try again.")});
        if (code == QStringLiteral("access_denied"))
            return fail({GitHubAuthError::Kind::deviceFlowFailed, QStringLiteral("Authorization denied.")});
        fail({GitHubAuthError::Kind::deviceFlowFailed, code});
    }

    // The keychain call blocks: it runs on the global pool.
    void store(const QString &token)
    {
        QtConcurrent::run([token] { return KeychainService::shared().saveGitHubToken(token); })
            .then(this, [this, token](const std::expected<void, KeychainService::KeychainError> &saved) {
                if (!saved)
                    return fail({GitHubAuthError::Kind::keychain, saved.error().description()});
                AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
                m_promise.addResult(GitHubService::TokenResult(token));
                finish();
            });
    }

    void fail(const GitHubAuthError &error)
    {
        m_promise.addResult(GitHubService::TokenResult(std::unexpected(error)));
        finish();
    }

    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_wait.stop();
        m_promise.finish();
        deleteLater();
    }

    QString m_deviceCode;
    int m_interval = 0;
    bool m_extraWait = false;
    bool m_finished = false;
    QTimer m_wait;
    QPromise<GitHubService::TokenResult> m_promise;
    QFutureWatcher<GitHubService::TokenResult> m_watcher;
};

} // namespace

QString GitHubAuthError::description() const
{
    switch (kind) {
    case Kind::deviceFlowFailed:
        return QStringLiteral("GitHub login failed: ") + text;
    case Kind::tokenExpired:
        return QStringLiteral("GitHub token expired. Please login again.");
    case Kind::notAuthenticated:
        return QStringLiteral("Not connected to GitHub.");
    case Kind::notConfigured:
        return QStringLiteral("GitHub sign-in is not set up: no OAuth client id is configured (setting \"%1\").")
            .arg(GitHubService::oauthClientIdKey);
    case Kind::transport:
    case Kind::decoding:
    case Kind::keychain:
        break;
    }
    return text;
}

QString GitHubService::oauthClientId()
{
    return UserDefaults::standard().stringValue(oauthClientIdKey).trimmed();
}

void GitHubService::setPollSecondMs(int milliseconds)
{
    g_secondMs = std::max(0, milliseconds);
}

QFuture<GitHubService::DeviceCodeResult> GitHubService::startDeviceFlow()
{
    const QString clientId = oauthClientId();
    if (clientId.isEmpty())
        return QtFuture::makeReadyFuture(DeviceCodeResult(std::unexpected(GitHubAuthError{GitHubAuthError::Kind::notConfigured, {}})));
    const QJsonObject body{{QStringLiteral("client_id"), clientId}, {QStringLiteral("scope"), kScope}};
    return webClient()
        .send("POST", QStringLiteral("login/device/code"), jsonBody(body), "application/json")
        .then([](const HttpResult<HttpResponse> &reply) -> DeviceCodeResult {
            if (!reply)
                return std::unexpected(transportError(reply.error()));
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(reply->body, &parseError);
            if (parseError.error != QJsonParseError::NoError)
                return std::unexpected(GitHubAuthError{GitHubAuthError::Kind::decoding, parseError.errorString()});
            auto response = DeviceCodeResponse::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
            if (!response)
                return std::unexpected(GitHubAuthError{GitHubAuthError::Kind::decoding, response.error().description()});
            return *response;
        });
}

QFuture<GitHubService::TokenResult> GitHubService::pollForToken(const QString &deviceCode, int interval)
{
    return (new TokenPoll(deviceCode, interval))->start();
}

QFuture<std::optional<QString>> GitHubService::logout()
{
    return QtConcurrent::run([] { return KeychainService::shared().deleteGitHubToken(); })
        .then(&AppNotifications::instance(),
              [](const std::expected<void, KeychainService::KeychainError> &deleted) -> std::optional<QString> {
                  AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
                  if (!deleted)
                      return deleted.error().description();
                  return std::nullopt;
              });
}

} // namespace corvane
