#pragma once

#include <expected>
#include <functional>
#include <optional>

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace corvane {

class LoopbackOAuthServer;

// Where the issue tracker's cloud sign-in goes, read from the settings when a request starts.
struct AtlassianEndpoints
{
    QUrl authorize;
    QUrl gateway;
    QUrl tokenService;
    QString clientId;
    QString siteDomain;

    static AtlassianEndpoints current(); // main thread
    bool isConfigured() const { return tokenService.isValid() && !tokenService.isEmpty() && !clientId.isEmpty(); }
};

struct AtlassianAuthError
{
    enum class Kind
    {
        noCode,
        tokenExchangeFailed,
        noCloudId,
        notConnected,
        notConfigured,
        portInUse,
        timedOut,
        cancelled,
        transport,
        decoding,
        keychain,
    };
    Kind kind = Kind::noCode;
    QString detail; // the port's or the transport's words; never a secret

    // The line shown under the connect button.
    QString description() const;
};

template <typename T> using AtlassianResult = std::expected<T, AtlassianAuthError>;

// The issue tracker's cloud sign-in: the browser opens the authorisation page, a loopback
// listener catches the redirect, the maker's token service exchanges the code, and the tokens,
// expiry, cloud id and site go into the keychain. Main thread; the keychain and the network are
// used from workers.
class AtlassianAuthService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
public:
    static constexpr int kTimeoutMs = 60000;
    static inline const QString kScope =
        QStringLiteral("read:jira-work read:jira-user write:jira-work read:me offline_access");
    static inline const QString kCallbackPath = QStringLiteral("/jira-callback");

    static AtlassianAuthService &shared();

    // A service that reads the stored sign-in afresh (as after a restart); loaded() follows.
    explicit AtlassianAuthService(QObject *parent = nullptr);
    ~AtlassianAuthService() override;

    bool isConnected() const { return m_isConnected; }
    bool isConnecting() const { return m_isConnecting; }
    std::optional<QString> siteName() const { return m_siteName; }
    // Whether the stored sign-in has been read yet.
    bool isLoaded() const { return m_loaded; }
    // Why the latest sign-in failed; none after a success or while one runs.
    std::optional<QString> lastError() const { return m_lastError; }

    // Links are opened through this (only http(s) with a host reach it); the desktop's browser by default.
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_openUrl = std::move(opener); }
    // Test seams for the listener.
    void setListenerPort(quint16 port) { m_listenerPort = port; }
    void setListenerWaitMs(int ms) { m_listenerWaitMs = ms; }

    // Runs the whole sign-in; finished() tells how it ended. A new sign-in ends the earlier wait.
    void signIn();

    // The redirect address sent with the authorisation and the exchange.
    QString redirectUri() const;
    // The authorisation page's address for a sign-in's state.
    QUrl authorizationUrl(const AtlassianEndpoints &endpoints, const QString &state) const;

    // A bearer token that has not expired, refreshed through the token service when it has and a
    // refresh token is stored. Any thread; the keychain is read on a worker.
    static QFuture<AtlassianResult<QString>> validAccessToken(const AtlassianEndpoints &endpoints);

Q_SIGNALS:
    void isConnectedChanged();
    void isConnectingChanged();
    void siteNameChanged();
    void loaded();
    // After each sign-in attempt, with the reason when it failed.
    void finished(const std::optional<QString> &error);

private:
    struct Resource
    {
        QString id;
        QString name;
        QString url;
    };
    void setConnecting(bool value);
    void end(quint64 attempt, const std::optional<AtlassianAuthError> &error);
    void exchange(quint64 attempt, const AtlassianEndpoints &endpoints, const QString &code);

    bool m_isConnected = false;
    bool m_isConnecting = false;
    bool m_loaded = false;
    std::optional<QString> m_siteName;
    std::optional<QString> m_lastError;
    QPointer<LoopbackOAuthServer> m_server;
    quint64 m_attempt = 0;
    quint16 m_listenerPort;
    int m_listenerWaitMs;
    std::function<void(const QUrl &)> m_openUrl;
};

} // namespace corvane
