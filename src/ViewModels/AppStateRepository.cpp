#include "ViewModels/AppState.h"

#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "Services/FileService.h"
#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "ViewModels/GitViewModel.h"
#include "Platform/MainThread.h"

namespace corvane {

void AppState::setCurrentRepoPath(const QString &path)
{
    if (m_currentRepoPath == path)
        return;
    m_currentRepoPath = path;
    Q_EMIT currentRepoPathChanged(m_currentRepoPath);
}

QString AppState::currentRepoName() const
{
    return hasRepo() ? QFileInfo(m_currentRepoPath).fileName() : QStringLiteral("No Repository");
}

void AppState::restoreRepository()
{
    const std::optional<QString> path = UserDefaults::standard().string(lastRepoKey);
    if (!path || path->isEmpty() || !QFileInfo::exists(*path))
        return;
    const QString folder = GitService::topLevel(*path).value_or(*path);
    setCurrentRepoPath(folder);
    startGitPolling();
    replaceGitVM(folder);
    startPresenceWatcher(folder);
}

void AppState::connectRepo(const QString &folder)
{
    const QString repo = GitService::topLevel(folder).value_or(folder);
    const bool wasConnected = hasRepo();
    setCurrentRepoPath(repo);
    AnalyticsService::repoConnected(!wasConnected);
    assign(m_loadingRepoPath, repo, &AppState::loadingRepoPathChanged);
    UserDefaults::standard().setValue(lastRepoKey, repo);
    const QString name = QFileInfo(repo).fileName();
    addToRecentRepos(repo, name);
    addOpenTab(repo, name);
    loadFiles();
    startGitPolling();
    replaceGitVM(repo);
    startPresenceWatcher(repo);
    QTimer::singleShot(700, this, [this, repo] {
        if (m_loadingRepoPath == repo)
            assign(m_loadingRepoPath, QString(), &AppState::loadingRepoPathChanged);
    });
}

void AppState::disconnectRepo()
{
    stopGitPolling();
    setGitVM(nullptr);
    setCurrentRepoPath(QString());
    selectFile(QString());
    ++m_fileListGeneration; // a listing still running is for the old repository
    assign(m_repoFiles, QStringList(), &AppState::repoFilesChanged);
}

void AppState::replaceGitVM(const QString &folder)
{
    auto model = GitViewModel::create(folder);
    model->startAutoRefresh();
    setGitVM(std::move(model));
}

void AppState::setGitVM(std::shared_ptr<GitViewModel> model)
{
    if (m_gitVM == model)
        return;
    // The old model's running actions still finish; only its status timer stops.
    if (m_gitVM)
        m_gitVM->stopAutoRefresh();
    m_gitVM = std::move(model);
    Q_EMIT gitVMChanged();
}

std::optional<QString> AppState::localRepoPath(const QString &fullName) const
{
    QStringList candidates;
    for (const RecentRepo &tab : m_openRepoTabs)
        candidates.append(tab.path);
    for (const RecentRepo &recent : getAllRecentRepos())
        candidates.append(recent.path);
    candidates.removeDuplicates();
    for (const QString &path : std::as_const(candidates)) {
        const auto url = GitService::run({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")},
                                         path);
        if (!url)
            continue;
        const auto repo = GitHubService::repositoryFromRemoteUrl(url->trimmed());
        if (repo && QString(repo->owner + QLatin1Char('/') + repo->name).compare(fullName, Qt::CaseInsensitive) == 0)
            return path;
    }
    return std::nullopt;
}

// ---- File listing ----

void AppState::loadFiles()
{
    const quint64 generation = ++m_fileListGeneration;
    if (!hasRepo()) {
        assign(m_repoFiles, QStringList(), &AppState::repoFilesChanged);
        return;
    }
    QtConcurrent::run(GitService::threadPool(), &FileService::listFiles, m_currentRepoPath, m_showHiddenFiles)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const QStringList &files) {
                  if (generation == m_fileListGeneration)
                      assign(m_repoFiles, files, &AppState::repoFilesChanged);
              }));
}

void AppState::setFileSearchQuery(const QString &query)
{
    assign(m_fileSearchQuery, query, &AppState::fileSearchQueryChanged);
}

void AppState::toggleHiddenFiles()
{
    assign(m_showHiddenFiles, !m_showHiddenFiles, &AppState::showHiddenFilesChanged);
    loadFiles();
}

QStringList AppState::filteredRepoFiles() const
{
    if (m_fileSearchQuery.isEmpty())
        return m_repoFiles;
    QStringList matches;
    for (const QString &file : m_repoFiles) {
        if (QFileInfo(file).fileName().contains(m_fileSearchQuery, Qt::CaseInsensitive))
            matches.append(file);
    }
    return matches;
}

} // namespace corvane
