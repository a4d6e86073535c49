/*
 * Implements GitHub's OAuth device sign-in and sign-out. startDeviceFlow asks the web endpoint for
 * a device code and checks the verification address. pollForToken hands the code to a
 * self-deleting TokenPoll, which asks the token endpoint again and again. logout removes the
 * stored token. TokenPoll is driven by two single-shot timers, m_wait between requests and
 * m_expiry for the code's life, and reports once through a QPromise whose future the caller holds.
 * A granted token is saved to the keychain on the global pool, then the team backend is signed in
 * again and gitHubAuthChanged is posted. Every wait is counted in units of g_secondMs.
 */
#include "Services/GitHubService.h"
#include "Services/FirebaseService.h"

#include <atomic>

#include <QCoreApplication>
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
#include "Platform/MainThread.h"

namespace corvane {

namespace {

// Each HTTP request made through webClient gives up after 60 seconds.
constexpr int kTimeoutMs = 60000;
// After a slow_down answer, this many seconds are waited first, and then a full normal interval
// through cycle().
constexpr int kSlowDownExtraSeconds = 5;
const QString kScope = QStringLiteral("repo read:user read:org");
const QString kGrantType = QStringLiteral("urn:ietf:params:oauth:grant-type:device_code");

// Milliseconds in one poll "second", used for the interval, the slow_down delay and the code's
// life. At 1000, an interval of 5 waits 5000 ms. setPollSecondMs can lower it, and 0 makes every
// wait end on the next event-loop turn. It is atomic, so it can be set and read from different
// threads.
std::atomic<int> g_secondMs{1000};

HttpClient webClient()
{
    // A new client is built for each request, against the web host rather than the REST API, and
    // it asks for JSON answers.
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

GitHubAuthError codeExpired()
{
    return {GitHubAuthError::Kind::deviceFlowFailed, QStringLiteral("Code expired. Please try again.")};
}

// One sign-in poll: waits, asks the token endpoint, and repeats until an answer ends it or the
// code's life is over. Lives on the main thread and deletes itself when its future is finished.
class TokenPoll : public QObject
{
public:
    TokenPoll(QString deviceCode, int interval, int expiresIn)
        : m_deviceCode(std::move(deviceCode)), m_interval(interval), m_expiresIn(expiresIn)
    {
        m_wait.setSingleShot(true);
        // Each time the wait timer ends, afterWait runs; it either sends one token request or
        // starts the normal interval that follows a slow_down wait.
        connect(&m_wait, &QTimer::timeout, this, [this] { afterWait(); });
        m_expiry.setSingleShot(true);
        // Marks the code as dead. If a request is still under way, handle() reads its answer
        // first, so a token that arrives after expiry is still stored; any other answer goes on to
        // cycle(), which fails on m_expired.
        connect(&m_expiry, &QTimer::timeout, this, [this] {
            m_expired = true;
            // A wait ends at once; a request under way still brings its answer.
            if (m_wait.isActive())
                fail(codeExpired());
        });
        // Watching its own future lets a cancel from whoever holds the future reach this object as
        // the canceled signal.
        m_watcher.setFuture(m_promise.future());
        // If a request is under way, handle() sees isCanceled() when the answer comes and finishes
        // then.
        connect(&m_watcher, &QFutureWatcherBase::canceled, this, [this] {
            // A wait ends at once; a request under way ends when its answer comes.
            if (m_wait.isActive()) {
                m_wait.stop();
                finish();
            }
        });
    }

    // The promise is started before its future is handed out. The first request goes out only
    // after one full interval: with interval 5 and expiresIn 900, it is sent at 5000 ms and the
    // code expires at 900000 ms.
    QFuture<GitHubService::TokenResult> start()
    {
        m_promise.start();
        QFuture<GitHubService::TokenResult> future = m_promise.future();
        // A negative expiresIn is clamped to 0, so the expiry timer fires on the next event-loop
        // turn.
        m_expiry.start(std::max(0, m_expiresIn) * g_secondMs.load());
        cycle();
        return future;
    }

private:
    // Starts one normal wait, unless the poll was canceled or the code has expired.
    void cycle()
    {
        if (m_promise.isCanceled())
            return finish();
        if (m_expired)
            return fail(codeExpired());
        // Cleared so that the afterWait that follows sends a request instead of starting another
        // wait.
        m_extraWait = false;
        m_wait.start(std::max(0, m_interval) * g_secondMs.load());
    }

    // Runs when a wait ends. Cancel and expiry are checked again, because both can come about
    // while the timer was running.
    void afterWait()
    {
        if (m_promise.isCanceled())
            return finish();
        // This wait was the slow_down delay, so the normal interval comes next before any request
        // is sent.
        if (m_extraWait)
            return cycle();
        if (m_expired)
            return fail(codeExpired());
        // The token request names the app's client id, the device code and the device grant type,
        // sent as a compact JSON body.
        const QJsonObject body{{QStringLiteral("client_id"), GitHubService::oauthClientId()},
                               {QStringLiteral("device_code"), m_deviceCode},
                               {QStringLiteral("grant_type"), kGrantType}};
        webClient()
            .send("POST", QStringLiteral("login/oauth/access_token"), jsonBody(body), "application/json")
            .then(
                MainThread::anchor(),
                MainThread::guarded(this, [this](const HttpResult<HttpResponse> &reply) { handle(reply); }));
    }

    // Reads one token answer and decides among storing the token, polling again, waiting longer or
    // failing.
    void handle(const HttpResult<HttpResponse> &reply)
    {
        if (m_promise.isCanceled())
            return finish();
        // A status error, meaning a non-success HTTP code, still carries a body worth reading.
        // Every other HTTP failure ends the poll as a transport error.
        if (!reply && reply.error().kind != HttpError::Kind::status)
            return fail(transportError(reply.error()));
        // Standard OAuth servers answer a pending code with a 400 and the same error member;
        // its error_description is prose, so the code is read from the body itself.
        const QJsonObject object = QJsonDocument::fromJson(reply ? reply->body : reply.error().body).object();
        // A token is taken only from a success reply, never from the body of an error status.
        const QJsonValue token = reply ? object.value(QStringLiteral("access_token")) : QJsonValue();
        const QJsonValue error = object.value(QStringLiteral("error"));
        if (token.isString())
            return store(token.toString());
        // An answer that cannot be read (a 5xx, a proxy's HTML page) or holds neither member is
        // a passing fault of the service: ask again until the code expires.
        if (!error.isString())
            return cycle();
        const QString code = error.toString();
        if (code == QStringLiteral("authorization_pending"))
            return cycle();
        // Unlike the other answers, slow_down does not call cycle(): it sets m_extraWait and
        // starts a 5-unit wait, so the next request comes after 5 plus interval units.
        if (code == QStringLiteral("slow_down")) {
            m_extraWait = true;
            m_wait.start(kSlowDownExtraSeconds * g_secondMs.load());
            return;
        }
        if (code == QStringLiteral("expired_token"))
            return fail(codeExpired());
        if (code == QStringLiteral("access_denied"))
            return fail({GitHubAuthError::Kind::deviceFlowFailed, QStringLiteral("Authorization denied.")});
        // Any other error code becomes the text itself, which description() shows as "GitHub login
        // failed: " followed by that code.
        fail({GitHubAuthError::Kind::deviceFlowFailed, code});
    }

    // The keychain call blocks: it runs on the global pool.
    void store(const QString &token)
    {
        // The token is copied into the task. The result comes back on the main thread, where a
        // failed save ends the poll as a keychain error.
        QtConcurrent::run([token] { return KeychainService::shared().saveGitHubToken(token); })
            .then(MainThread::anchor(),
                  MainThread::guarded(
                      this, [this, token](const std::expected<void, KeychainService::KeychainError> &saved) {
                          if (!saved)
                              return fail({GitHubAuthError::Kind::keychain, saved.error().description()});
                          // The team backend follows the new account; its failure is not ours.
                          FirebaseService::signOut();
                          (void)FirebaseService::signInWithGitHub();
                          AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
                          // The caller gets the token only after it has been saved and the change
                          // has been announced.
                          m_promise.addResult(GitHubService::TokenResult(token));
                          finish();
                      }));
    }

    // Every failure goes through here: one error result and then finish().
    void fail(const GitHubAuthError &error)
    {
        m_promise.addResult(GitHubService::TokenResult(std::unexpected(error)));
        finish();
    }

    // Cancel, expiry and the reply handlers can all lead here; m_finished makes later calls do
    // nothing, so the promise is finished and deletion is queued only once. deleteLater lets the
    // running timer or continuation return before the object goes.
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_wait.stop();
        m_expiry.stop();
        m_promise.finish();
        deleteLater();
    }

    // Sent unchanged in every token request.
    QString m_deviceCode;
    // Seconds between requests, as given by the device-code answer; negative values wait 0.
    int m_interval = 0;
    int m_expiresIn = 0;
    // Set by slow_down; it makes the next afterWait start a normal interval instead of a request.
    bool m_extraWait = false;
    // Set by the expiry timer. It is checked before every wait and before every request.
    bool m_expired = false;
    bool m_finished = false;
    QTimer m_wait;
    QTimer m_expiry;
    QPromise<GitHubService::TokenResult> m_promise;
    QFutureWatcher<GitHubService::TokenResult> m_watcher;
};

} // namespace

// deviceFlowFailed gets a prefix and notConfigured has fixed guidance. Transport, decoding and
// keychain errors show their text as it stands.
QString GitHubAuthError::description() const
{
    switch (kind) {
    case Kind::deviceFlowFailed:
        return QStringLiteral("GitHub login failed: ") + text;
    case Kind::notConfigured:
        return QStringLiteral("GitHub sign-in is not set up: enter your OAuth App's client ID in Settings → GitHub, "
                              "or sign in with the gh tool (gh auth login).");
    case Kind::transport:
    case Kind::decoding:
    case Kind::keychain:
        break;
    }
    return text;
}

QString GitHubService::oauthClientId()
{
    // Trimmed, so an id made only of spaces counts as empty and startDeviceFlow reports
    // notConfigured.
    return UserDefaults::standard().stringValue(oauthClientIdKey).trimmed();
}

void GitHubService::setPollSecondMs(int milliseconds)
{
    // Negative values are stored as 0.
    g_secondMs = std::max(0, milliseconds);
}

QFuture<GitHubService::DeviceCodeResult> GitHubService::startDeviceFlow()
{
    const QString clientId = oauthClientId();
    // Without a client id, the answer is ready at once and nothing is sent over the network.
    if (clientId.isEmpty())
        return QtFuture::makeReadyFuture(DeviceCodeResult(std::unexpected(GitHubAuthError{GitHubAuthError::Kind::notConfigured, {}})));
    const QJsonObject body{{QStringLiteral("client_id"), clientId}, {QStringLiteral("scope"), kScope}};
    return webClient()
        .postJson(QStringLiteral("login/device/code"), QJsonDocument(body))
        .then([](const HttpResult<HttpResponse> &reply) -> DeviceCodeResult {
            // A body that is not JSON is a decoding error; every other HTTP failure, including a
            // status error, is a transport error.
            if (!reply && reply.error().kind == HttpError::Kind::invalidJson)
                return std::unexpected(GitHubAuthError{GitHubAuthError::Kind::decoding, reply.error().detail});
            if (!reply)
                return std::unexpected(transportError(reply.error()));
            const QJsonDocument &document = reply->json;
            // A JSON document that is not an object is passed on as an empty value, so
            // DeviceCodeResponse::fromJson decides how to reject it.
            auto response = DeviceCodeResponse::fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue());
            if (!response)
                return std::unexpected(GitHubAuthError{GitHubAuthError::Kind::decoding, response.error().description()});
            // The user is sent to this address: only a web page will do.
            const QUrl page(response->verificationUri, QUrl::StrictMode);
            const QString scheme = page.scheme().toLower();
            if (!page.isValid() || page.host().isEmpty() ||
                (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
                return std::unexpected(GitHubAuthError{GitHubAuthError::Kind::deviceFlowFailed,
                                                       QStringLiteral("The verification address is not a web page.")});
            return *response;
        });
}

QFuture<GitHubService::TokenResult> GitHubService::pollForToken(const QString &deviceCode, int interval, int expiresIn)
{
    // The poll owns itself. Nothing keeps the pointer, and finish() queues its deletion once a
    // result or a cancel has ended it.
    return (new TokenPoll(deviceCode, interval, expiresIn))->start();
}

QFuture<std::optional<QString>> GitHubService::logout()
{
    // The team backend is signed out at once, before the keychain deletion runs on the global
    // pool.
    FirebaseService::signOut();
    return QtConcurrent::run([] { return KeychainService::shared().deleteGitHubToken(); })
        .then(&AppNotifications::instance(),
              [](const std::expected<void, KeychainService::KeychainError> &deleted) -> std::optional<QString> {
                  // The change is announced even when the deletion failed. The caller gets the
                  // keychain error's description, or nullopt on success.
                  AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
                  if (!deleted)
                      return deleted.error().description();
                  return std::nullopt;
              });
}

} // namespace corvane
