#pragma once

#include <expected>
#include <optional>

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "Models/GitHubModels.h"

namespace corvane {

// Why a device sign-in ended without a token. One user-facing text per case.
struct GitHubAuthError
{
    enum class Kind
    {
        deviceFlowFailed, // the token endpoint refused: text says why
        notConfigured, // no OAuth client id is set
        transport,     // text is the HTTP client's description
        decoding,      // text is the decoder's description
        keychain,      // text is the keychain's description
    };
    Kind kind = Kind::deviceFlowFailed;
    QString text;

    QString description() const;
    bool operator==(const GitHubAuthError &) const = default;
};

// The hosted-Git service's REST API, as far as the repository model needs it: the open pull
// requests of a repository, creating a repository, and the account's organisations.
// The keychain read and the git look-up before a request run on a pool; the requests go through
// the HTTP client. Callers continue on their thread with then().
class GitHubService
{
public:
    struct PRFetchResult
    {
        QList<GitHubPullRequest> pullRequests;
        std::optional<QString> error;
    };
    struct CreateRepositoryResult
    {
        bool success = false;
        std::optional<QString> cloneUrl;
        std::optional<QString> error;
    };
    struct RepositoryName
    {
        QString owner;
        QString name;
        bool operator==(const RepositoryName &) const = default;
    };

    // "https://api.github.com/"; tests point it at a local server.
    static QUrl apiBaseUrl();
    static void setApiBaseUrl(const QUrl &url);

    // Signed in as GitHubAuth defines it (a stored token, else the gh tool's); sends nothing.
    // Blocks on the keychain and the gh tool: call on a worker thread. On the main thread ask
    // GitHubAuth::shared().
    static bool isAuthenticated();

    // --- Device sign-in (GitHubServiceAuth.cpp) ---
    // The web host that serves the device flow, "https://github.com/"; tests point it at a
    // local server.
    static QUrl webBaseUrl();
    static void setWebBaseUrl(const QUrl &url);
    // The OAuth application's client id, the setting "gitHubOAuthClientId"; empty until set,
    // and sign-in then fails with notConfigured.
    static inline const QString oauthClientIdKey = QStringLiteral("gitHubOAuthClientId");
    static QString oauthClientId();
    // Milliseconds in one second of the poll's waits; tests shorten it.
    static void setPollSecondMs(int milliseconds);

    using DeviceCodeResult = std::expected<DeviceCodeResponse, GitHubAuthError>;
    using TokenResult = std::expected<QString, GitHubAuthError>;
    // Asks for a device code. Call on the main thread.
    static QFuture<DeviceCodeResult> startDeviceFlow();
    // Waits the interval before every poll (5 s more after "slow_down") until the user has
    // approved the code; the token is then stored in the keychain and "gitHubAuthChanged"
    // posted. An answer that is neither a token nor an OAuth error (a 5xx, an HTML page) is
    // asked again; the poll fails once expiresIn seconds have passed. Cancelling the future ends the loop at once during a
    // wait, or after the request under way; a cancelled poll stores nothing. Call on the main
    // thread.
    static QFuture<TokenResult> pollForToken(const QString &deviceCode, int interval, int expiresIn);
    // Deletes the stored token off the main thread, then posts "gitHubAuthChanged" on the main
    // thread; the result tells whether the token is gone, or the keychain's description of why
    // it is still stored. Call on the main thread.
    static QFuture<std::optional<QString>> logout();
    // The signed-in account: GET "user" with the stored token, or with the gh tool's token when
    // none is stored or the service refuses the stored one (401, 403, 404); nothing on any other
    // status than 200 or on a body that does not decode. Never fails.
    static QFuture<std::optional<GitHubUser>> fetchCurrentUser();

    static QFuture<QList<GitHubPullRequest>> fetchPullRequests(const QString &repoPath, const QString &state);
    static QFuture<PRFetchResult> fetchPullRequestsResult(const QString &repoPath, const QString &state);
    static QFuture<CreateRepositoryResult> createRepository(const QString &name, const QString &description,
                                                            bool isPrivate,
                                                            const std::optional<QString> &orgName);
    static QFuture<QStringList> listOrgs();

    // Owner and repository of a remote address on the hosted-Git host (HTTPS, SSH or scp form).
    static std::optional<RepositoryName> repositoryFromRemoteUrl(const QString &url);
};

} // namespace corvane
