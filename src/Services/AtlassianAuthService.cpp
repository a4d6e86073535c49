/*
 * Runs the cloud OAuth sign-in. signIn starts a LoopbackOAuthServer with a random state and opens
 * the authorisation URL. On the redirect's code it runs completeSignIn on a two-thread pool: the
 * code is exchanged, tokens and expiry are stored, the first accessible resource is fetched, and
 * its cloud id and site are saved. Results return to the main thread and end(), which drops
 * attempts superseded by a newer signIn through the m_attempt counter. validAccessToken uses the
 * same pool to read the keychain and refresh an expired token.
 */
#include "Services/AtlassianAuthService.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>

#include "Platform/HttpClient.h"
#include "Platform/MainThread.h"
#include "Services/KeychainService.h"
#include "Services/LoopbackOAuthServer.h"
#include "Services/TrackerEndpoints.h"

namespace corvane {

namespace {

// expiresIn is the token's lifetime in seconds as the service states it; refreshToken is none when
// the reply omits it or sends null.
struct TokenResponse
{
    QString accessToken;
    std::optional<QString> refreshToken;
    qint64 expiresIn = 0;
};

// Created once and never deleted. At most two blocking keychain or network jobs from this file run
// at the same time.
QThreadPool *signInPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("AtlassianAuth"));
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

AtlassianAuthError failure(AtlassianAuthError::Kind kind, const QString &detail = {}) { return {kind, detail}; }

// Posts a JSON body to the token service; only a 200 with a token reply counts. Blocks: worker only.
AtlassianResult<TokenResponse> postJSON(const QUrl &service, const QString &path, const QJsonObject &body)
{
    // A fresh client per call, with the service's 60 s timeout.
    HttpClient client(service);
    client.setTimeoutMs(AtlassianAuthService::kTimeoutMs);
    const auto reply =
        client.send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json").result();
    // A status error becomes tokenExchangeFailed with the code as detail; every other failure is a
    // transport error with its description.
    if (!reply) {
        if (reply.error().kind == HttpError::Kind::status)
            return std::unexpected(failure(AtlassianAuthError::Kind::tokenExchangeFailed,
                                           QString::number(reply.error().statusCode)));
        return std::unexpected(failure(AtlassianAuthError::Kind::transport, reply.error().description()));
    }
    // Even a successful reply must be exactly 200: a 201 becomes tokenExchangeFailed "201".
    if (reply->statusCode != 200)
        return std::unexpected(
            failure(AtlassianAuthError::Kind::tokenExchangeFailed, QString::number(reply->statusCode)));
    const QJsonObject object = QJsonDocument::fromJson(reply->body).object();
    const QJsonValue access = object.value(QStringLiteral("access_token"));
    const QJsonValue expires = object.value(QStringLiteral("expires_in"));
    // expires_in must be a whole number. 3600 passes. 3600.5 truncates to 3600, compares unequal
    // and fails as decoding, as does a missing or non-numeric value.
    if (!access.isString() || !expires.isDouble() || expires.toDouble() != double(qint64(expires.toDouble())))
        return std::unexpected(failure(AtlassianAuthError::Kind::decoding));
    TokenResponse tokens{access.toString(), std::nullopt, qint64(expires.toDouble())};
    // A missing or null refresh_token leaves none; any other non-string type fails the whole
    // reply.
    const QJsonValue refresh = object.value(QStringLiteral("refresh_token"));
    if (refresh.isString())
        tokens.refreshToken = refresh.toString();
    else if (!refresh.isUndefined() && !refresh.isNull())
        return std::unexpected(failure(AtlassianAuthError::Kind::decoding));
    return tokens;
}

AtlassianResult<void> keychainResult(const std::expected<void, KeychainService::KeychainError> &saved)
{
    if (!saved)
        return std::unexpected(failure(AtlassianAuthError::Kind::keychain, saved.error().description()));
    return {};
}

// Each save that fails stops the later ones; what was saved stays.
AtlassianResult<void> storeTokens(const TokenResponse &tokens)
{
    KeychainService &keychain = KeychainService::shared();
    if (auto saved = keychainResult(keychain.saveAtlassianAccessToken(tokens.accessToken)); !saved)
        return saved;
    if (tokens.refreshToken) {
        if (auto saved = keychainResult(keychain.saveAtlassianRefreshToken(*tokens.refreshToken)); !saved)
            return saved;
    }
    // The expiry is stored 60 s early, in seconds with three decimals. For example, now = 1000.000
    // s and expires_in = 3600 gives "4540.000", so validAccessToken refreshes a minute before the
    // real expiry.
    const double expiry = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + double(tokens.expiresIn - 60);
    return keychainResult(keychain.saveAtlassianExpiry(QString::number(expiry, 'f', 3)));
}

struct Resource
{
    QString id;
    QString name;
    QString url;
};

AtlassianResult<Resource> fetchPrimaryResource(const QUrl &gateway, const QString &accessToken)
{
    HttpClient client(gateway);
    client.setTimeoutMs(AtlassianAuthService::kTimeoutMs);
    client.setHeader("Accept", "application/json");
    client.setCredential("Authorization", "Bearer " + accessToken.toUtf8());
    const auto reply = client.send("GET", QStringLiteral("/oauth/token/accessible-resources")).result();
    // The body is taken from a success or from a status error alike. A 401 whose body is a JSON
    // array is still decoded; only a transport failure stops here.
    QByteArray body;
    if (reply)
        body = reply->body;
    else if (reply.error().kind == HttpError::Kind::status)
        body = reply.error().body; // the status is not examined: the body decides
    else
        return std::unexpected(failure(AtlassianAuthError::Kind::transport, reply.error().description()));
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray())
        return std::unexpected(failure(AtlassianAuthError::Kind::decoding));
    const QJsonArray resources = document.array();
    QList<Resource> decoded;
    // Every entry needs string id, name and url; one bad entry, including a non-object that
    // toObject turns empty, fails the whole list.
    for (const QJsonValue &value : resources) {
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue url = object.value(QStringLiteral("url"));
        if (!id.isString() || !name.isString() || !url.isString())
            return std::unexpected(failure(AtlassianAuthError::Kind::decoding));
        decoded.append({id.toString(), name.toString(), url.toString()});
    }
    // An empty array means noCloudId; otherwise only the first resource is used and the rest are
    // ignored.
    if (decoded.isEmpty())
        return std::unexpected(failure(AtlassianAuthError::Kind::noCloudId));
    return decoded.first();
}

struct SignedIn
{
    QString siteName;
};

std::optional<QString> siteHost(const std::optional<QString> &site)
{
    if (!site)
        return std::nullopt;
    const QString host = QUrl(*site).host();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

// Everything after the redirect, in order. Blocks: worker only.
AtlassianResult<SignedIn> completeSignIn(const AtlassianEndpoints &endpoints, const QString &code,
                                         const QString &redirectUri)
{
    // Tokens are saved before the resource fetch. A failure after that leaves the tokens stored
    // without a cloud id, which the stored-state check counts as not connected.
    const auto tokens = postJSON(endpoints.tokenService, QStringLiteral("/api/atlassian/token"),
                                 {{QStringLiteral("code"), code}, {QStringLiteral("redirect_uri"), redirectUri}});
    if (!tokens)
        return std::unexpected(tokens.error());
    if (auto stored = storeTokens(*tokens); !stored)
        return std::unexpected(stored.error());
    const auto resource = fetchPrimaryResource(endpoints.gateway, tokens->accessToken);
    if (!resource)
        return std::unexpected(resource.error());
    KeychainService &keychain = KeychainService::shared();
    if (auto saved = keychainResult(keychain.saveAtlassianCloudId(resource->id)); !saved)
        return std::unexpected(saved.error());
    if (auto saved = keychainResult(keychain.saveAtlassianSite(resource->url)); !saved)
        return std::unexpected(saved.error());
    // When the resource URL has no host, the resource's name becomes the site name.
    return SignedIn{siteHost(resource->url).value_or(resource->name)};
}

// The stored expiry as seconds since 1970: the whole text must be a number.
std::optional<double> parseExpiry(const std::optional<QString> &text)
{
    if (!text || text->isEmpty() || text->at(0).isSpace() || text->back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

AtlassianEndpoints AtlassianEndpoints::current()
{
    // Read afresh each call, so settings changed between sign-ins take effect; the order matches
    // the struct's fields.
    return {TrackerEndpoints::authorizeUrl(), TrackerEndpoints::gatewayUrl(), TrackerEndpoints::tokenServiceUrl(),
            TrackerEndpoints::clientId(), TrackerEndpoints::siteDomain()};
}

QString AtlassianAuthError::description() const
{
    switch (kind) {
    case Kind::noCode:
        return QStringLiteral("Jira sign-in was declined or did not complete.");
    case Kind::tokenExchangeFailed:
        // detail holds the status code here, e.g. "HTTP 401".
        return QStringLiteral("The sign-in service refused the sign-in (HTTP %1).").arg(detail);
    case Kind::noCloudId:
        return QStringLiteral("This account has no Jira site.");
    case Kind::notConnected:
        return QStringLiteral("Jira is not connected.");
    case Kind::notConfigured:
        return QStringLiteral("Atlassian sign-in is not set up in this build.");
    case Kind::portInUse:
        // The listener's own start error text is shown unchanged.
        return detail;
    case Kind::timedOut:
        return QStringLiteral("The sign-in timed out: no answer came from the browser.");
    case Kind::cancelled:
        return QStringLiteral("The sign-in was replaced by a newer one.");
    case Kind::transport:
        return QStringLiteral("Network error: ") + detail;
    case Kind::decoding:
        return QStringLiteral("The sign-in service sent an answer that could not be read.");
    case Kind::keychain:
        return QStringLiteral("The sign-in could not be saved: ") + detail;
    }
    return {};
}

AtlassianAuthService &AtlassianAuthService::shared()
{
    // Created on first use and never destroyed.
    static auto *service = new AtlassianAuthService;
    return *service;
}

AtlassianAuthService::AtlassianAuthService(QObject *parent)
    : QObject(parent), m_listenerPort(LoopbackOAuthServer::kPort),
      m_listenerWaitMs(LoopbackOAuthServer::kDefaultWaitMs)
{
    m_openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // The keychain may block: the stored sign-in is read on a worker.
    QtConcurrent::run(signInPool(), [] {
        KeychainService &keychain = KeychainService::shared();
        const bool connected = keychain.getAtlassianAccessToken() && keychain.getAtlassianCloudId();
        return std::make_pair(connected, siteHost(keychain.getAtlassianSite()));
    }).then(MainThread::anchor(), MainThread::guarded(this, [this](std::pair<bool, std::optional<QString>> stored) {
        m_loaded = true;
        // Values are only raised, never lowered. If a sign-in finished before this load, its
        // connected state and site name are kept rather than overwritten by the stored ones.
        if (stored.first && !m_isConnected) {
            m_isConnected = true;
            Q_EMIT isConnectedChanged();
        }
        if (!m_siteName && stored.second) {
            m_siteName = stored.second;
            Q_EMIT siteNameChanged();
        }
        Q_EMIT loaded();
    }));
}

AtlassianAuthService::~AtlassianAuthService() = default;

QString AtlassianAuthService::redirectUri() const
{
    const quint16 port = m_server && m_server->serverPort() ? m_server->serverPort() : m_listenerPort;
    return QStringLiteral("http://localhost:%1%2").arg(port).arg(kCallbackPath);
}

QUrl AtlassianAuthService::authorizationUrl(const AtlassianEndpoints &endpoints, const QString &state) const
{
    QUrl url = endpoints.authorize;
    QStringList items;
    // Each value is percent-encoded, so the scope's spaces become %20, and StrictMode keeps the
    // built query as written; the audience is the gateway's host.
    const auto add = [&items](const char *name, const QString &value) {
        items.append(QLatin1String(name) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("audience", endpoints.gateway.host());
    add("client_id", endpoints.clientId);
    add("scope", kScope);
    add("redirect_uri", redirectUri());
    add("state", state);
    add("response_type", QStringLiteral("code"));
    add("prompt", QStringLiteral("consent"));
    url.setQuery(items.join(u'&'), QUrl::StrictMode);
    return url;
}

void AtlassianAuthService::setConnecting(bool value)
{
    // Emits only on a real change, so repeated calls are silent.
    if (m_isConnecting == value)
        return;
    m_isConnecting = value;
    Q_EMIT isConnectingChanged();
}

void AtlassianAuthService::signIn()
{
    // Incremented first, so any ending from an earlier attempt compares unequal in end() and is
    // dropped.
    const quint64 attempt = ++m_attempt;
    // A newer sign-in ends the earlier wait; its ending is then stale and ignored.
    if (m_server)
        m_server->cancel();
    m_lastError.reset();
    setConnecting(true);
    const AtlassianEndpoints endpoints = AtlassianEndpoints::current();
    // Without a token service or client id no listener starts; the attempt ends at once with
    // notConfigured.
    if (!endpoints.isConfigured()) {
        end(attempt, failure(AtlassianAuthError::Kind::notConfigured));
        return;
    }
    // A fresh uppercase braceless UUID per attempt, given both to the listener and to the
    // authorisation URL.
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto *server = new LoopbackOAuthServer(state, this);
    server->setPort(m_listenerPort);
    server->setWaitMs(m_listenerWaitMs);
    m_server = server;
    // On a failed start the listener is deleted later and its error text becomes the portInUse
    // detail.
    if (const auto started = server->start(); !started) {
        server->deleteLater();
        end(attempt, failure(AtlassianAuthError::Kind::portInUse, started.error()));
        return;
    }
    // Read after start, so the redirect carries the port the listener actually bound.
    const QString redirect = redirectUri();
    connect(server, &LoopbackOAuthServer::finished, this,
            [this, attempt, endpoints, redirect, server](const LoopbackOAuthServer::Result &result) {
                // The listener is deleted after every outcome; QPointer m_server clears once it is
                // gone.
                server->deleteLater();
                if (!result) {
                    using Failure = LoopbackOAuthServer::Failure;
                    // timedOut and cancelled map to their own kinds; any other listener failure
                    // means no code arrived.
                    const auto kind = result.error() == Failure::timedOut    ? AtlassianAuthError::Kind::timedOut
                                      : result.error() == Failure::cancelled ? AtlassianAuthError::Kind::cancelled
                                                                             : AtlassianAuthError::Kind::noCode;
                    end(attempt, failure(kind));
                    return;
                }
                QtConcurrent::run(signInPool(), [endpoints, code = *result, redirect] {
                    return completeSignIn(endpoints, code, redirect);
                }).then(MainThread::anchor(), MainThread::guarded(this, [this, attempt](AtlassianResult<SignedIn> done) {
                    if (done) {
                        // The site name and connected state are updated even when this attempt was
                        // superseded; only end() drops a stale attempt.
                        if (m_siteName != done->siteName) {
                            m_siteName = done->siteName;
                            Q_EMIT siteNameChanged();
                        }
                        if (!m_isConnected) {
                            m_isConnected = true;
                            Q_EMIT isConnectedChanged();
                        }
                        end(attempt, std::nullopt);
                    } else {
                        end(attempt, done.error());
                    }
                }));
            });
    // The URL is opened only after the finished handler is connected. An address failing isWebUrl,
    // or a missing opener, leaves the sign-in waiting until the listener's wait ends.
    const QUrl url = authorizationUrl(endpoints, state);
    if (TrackerEndpoints::isWebUrl(url) && m_openUrl)
        m_openUrl(url);
}

// Only the current attempt updates lastError, clears isConnecting and emits finished; success
// clears lastError.
void AtlassianAuthService::end(quint64 attempt, const std::optional<AtlassianAuthError> &error)
{
    if (attempt != m_attempt)
        return;
    m_lastError = error ? std::optional<QString>(error->description()) : std::nullopt;
    setConnecting(false);
    Q_EMIT finished(m_lastError);
}

// Runs entirely on the sign-in pool and needs no AtlassianAuthService instance.
QFuture<AtlassianResult<QString>> AtlassianAuthService::validAccessToken(const AtlassianEndpoints &endpoints)
{
    return QtConcurrent::run(signInPool(), [endpoints]() -> AtlassianResult<QString> {
        KeychainService &keychain = KeychainService::shared();
        const std::optional<QString> access = keychain.getAtlassianAccessToken();
        if (!access)
            return std::unexpected(failure(AtlassianAuthError::Kind::notConnected));
        const std::optional<double> expiry = parseExpiry(keychain.getAtlassianExpiry());
        // A missing or unreadable expiry counts as expired. With "4540.000" stored, at 4000 s the
        // token is returned as is; at 4600 s it is refreshed.
        if (expiry && *expiry > double(QDateTime::currentMSecsSinceEpoch()) / 1000.0)
            return *access;
        const std::optional<QString> refresh = keychain.getAtlassianRefreshToken();
        if (!refresh)
            return *access; // nothing to refresh with: the server will say whether it still works
        // The refresh body names its key "refreshToken", unlike the exchange's snake-case keys;
        // new tokens are stored before the access token is returned.
        const auto tokens = postJSON(endpoints.tokenService, QStringLiteral("/api/atlassian/refresh"),
                                     {{QStringLiteral("refreshToken"), *refresh}});
        if (!tokens)
            return std::unexpected(tokens.error());
        if (auto stored = storeTokens(*tokens); !stored)
            return std::unexpected(stored.error());
        return tokens->accessToken;
    });
}

} // namespace corvane
