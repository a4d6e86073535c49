// The single-command Git actions of the repository model: staging, commits, fetching for
// worktree syncs, switching, history operations and publishing.
#include "Services/GitService.h"

#include <QtConcurrent/QtConcurrentRun>

#include "Services/GitHubService.h"

namespace corvane {

namespace {

QStringList withPaths(QStringList arguments, const QStringList &paths)
{
    // "--" keeps a path such as "-n" from being read as an option.
    arguments << QStringLiteral("--") << paths;
    return arguments;
}

// "*" stages (or discards) that file, never every file.
GitResult<void> runOnPaths(const QStringList &arguments, const QString &repo)
{
    return GitService::runAction(arguments, repo, GitRunOptions::withLiteralPaths());
}

} // namespace

GitResult<void> GitService::stage(const QStringList &files, const QString &repo)
{
    return runOnPaths(withPaths({QStringLiteral("add")}, files), repo);
}

GitResult<void> GitService::unstage(const QStringList &files, const QString &repo)
{
    return runOnPaths(withPaths({QStringLiteral("restore"), QStringLiteral("--staged")}, files), repo);
}

GitResult<void> GitService::stageAll(const QString &repo)
{
    return runAction({QStringLiteral("add"), QStringLiteral("-A")}, repo);
}

GitResult<void> GitService::unstageAll(const QString &repo)
{
    return runAction({QStringLiteral("reset"), QStringLiteral("HEAD")}, repo);
}

GitResult<void> GitService::discardChanges(const QStringList &files, const QString &repo)
{
    return runOnPaths(withPaths({QStringLiteral("checkout")}, files), repo);
}

GitResult<void> GitService::commit(const QString &message, const QString &repo)
{
    return runAction({QStringLiteral("commit"), QStringLiteral("-m"), message}, repo);
}

GitResult<void> GitService::fetchAll(const QString &repo)
{
    return runAction({QStringLiteral("fetch"), QStringLiteral("--all")}, repo);
}

GitResult<void> GitService::switchBranch(const QString &branch, const QString &repo)
{
    // The trailing "--" makes git read the name as a branch only: a vanished branch that is
    // also a file name must fail, not discard that file's changes.
    return runAction({QStringLiteral("checkout"), branch, QStringLiteral("--")}, repo);
}

GitResult<void> GitService::cherryPick(const QString &commitHash, const QString &repo)
{
    return runAction({QStringLiteral("cherry-pick"), commitHash}, repo);
}

GitResult<void> GitService::revertCommit(const QString &hash, const QString &repo)
{
    return runAction({QStringLiteral("revert"), QStringLiteral("--no-edit"), hash}, repo);
}

GitResult<void> GitService::resetTo(const QString &commit, const QString &mode, const QString &repo)
{
    return runAction({QStringLiteral("reset"), mode, commit, QStringLiteral("--")}, repo);
}

GitResult<void> GitService::merge(const QString &branch, const QString &repo)
{
    return runAction({QStringLiteral("merge"), branch}, repo);
}

GitResult<void> GitService::rebase(const QString &onto, const QString &repo)
{
    return runAction({QStringLiteral("rebase"), onto}, repo);
}

QFuture<GitResult<void>> GitService::publishToGitHub(const QString &name, const QString &description,
                                                     bool isPrivate, const std::optional<QString> &orgName,
                                                     const QString &repo)
{
    // The keychain is read off the caller's thread: it may wait on the Secret Service.
    return async(&GitHubService::isAuthenticated)
        .then([=](bool signedIn) -> QFuture<GitResult<void>> {
            if (!signedIn)
                return QtFuture::makeReadyFuture(
                    GitResult<void>(std::unexpected(GitServiceError::commandFailed(
                        QStringLiteral("Not connected to GitHub. Please login first.")))));
            return GitHubService::createRepository(name, description, isPrivate, orgName)
                .then(threadPool(), [repo](GitHubService::CreateRepositoryResult created) -> GitResult<void> {
                    if (!created.success || !created.cloneUrl)
                        return std::unexpected(GitServiceError::commandFailed(
                            created.error.value_or(QStringLiteral("Failed to create repository"))));
                    // The address comes from the service: "--" keeps it from ever reading as an option.
                    if (auto added =
                            runAction({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("--"),
                                       QStringLiteral("origin"), *created.cloneUrl},
                                      repo);
                        !added)
                        return added;
                    return runAction({QStringLiteral("push"), QStringLiteral("-u"), QStringLiteral("origin"),
                                      QStringLiteral("HEAD")},
                                     repo);
                });
        })
        .unwrap();
}

QFuture<QStringList> GitService::listGitHubOrgs()
{
    return GitHubService::listOrgs();
}

} // namespace corvane
