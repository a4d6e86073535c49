#pragma once

#include <optional>

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "Models/GitHubModels.h"

namespace corvane {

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

    // True when a hosted-Git token is stored; sends nothing.
    static bool isAuthenticated();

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
