/*
 * Connects the application to a repository folder and keeps the related state in step: current
 * path, git view model, polling, presence watching, recent list, tabs and the file list. A connect
 * shows the folder at once, then a probe on a separate pool checks whether it exists and which
 * repository top level holds it. The probe's answer is applied only if no newer connect or restore
 * has begun, which m_connectGeneration tracks. A probe slower than m_unresponsiveAfterMs marks its
 * path unresponsive until it answers. File listings run on git's pool and are dropped once
 * m_fileListGeneration has moved on.
 */
#include "ViewModels/AppState.h"

#include <QFileInfo>
#include <QThreadPool>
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

namespace {

// Probes wait on folders that may sit on a hung network mount: their own threads, so the
// repository model's git work never queues behind them.
QThreadPool *probePool()
{
    // Created once on first use and never freed; at most eight probes run at a time and the rest
    // queue.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(8);
        return p;
    }();
    return pool;
}

} // namespace

void AppState::probeRepository(const QString &path, std::function<void(const RepoProbe &)> apply)
{
    // Parented to this object, so it is freed with it; when the probe answers, the answer deletes
    // it, which also cancels a timeout that has not fired yet.
    auto *late = new QTimer(this);
    late->setSingleShot(true);
    connect(late, &QTimer::timeout, this, [this, path] { setUnresponsive(path, true); });
    late->start(m_unresponsiveAfterMs);
    QtConcurrent::run(probePool(),
                      [path] {
                          // The top level is asked for only when the folder exists; otherwise it
                          // stays unset.
                          RepoProbe probe{path, QFileInfo::exists(path), std::nullopt};
                          if (probe.exists)
                              probe.topLevel = GitService::topLevel(path);
                          return probe;
                      })
        .then(MainThread::anchor(), MainThread::guarded(this, [this, late, apply](const RepoProbe &probe) {
                  delete late;
                  setUnresponsive(probe.path, false);
                  apply(probe);
              }));
}

void AppState::setUnresponsive(const QString &path, bool unresponsive)
{
    // Removing before appending keeps each path at most once, so repeated timeouts for one path do
    // not stack.
    QStringList paths = m_unresponsiveRepoPaths;
    paths.removeAll(path);
    if (unresponsive)
        paths.append(path);
    assign(m_unresponsiveRepoPaths, paths, &AppState::unresponsiveRepoPathsChanged);
}

void AppState::showRepository(const QString &repo)
{
    setCurrentRepoPath(repo);
    startGitPolling();
    replaceGitVM(repo);
    startPresenceWatcher(repo);
}

void AppState::restoreRepository()
{
    const std::optional<QString> path = UserDefaults::standard().string(lastRepoKey);
    // No remembered repository, or an empty one, leaves the app with none.
    if (!path || path->isEmpty())
        return;
    // Its tab shows at once; the model and the poll wait for the worker's answer.
    setCurrentRepoPath(*path);
    // Bumping the generation makes any probe from an earlier connect or restore ignore its answer.
    const quint64 generation = ++m_connectGeneration;
    probeRepository(*path, [this, generation](const RepoProbe &probe) { applyRestoreProbe(probe, generation); });
}

void AppState::applyRestoreProbe(const RepoProbe &probe, quint64 generation)
{
    // Stale if another connect or restore began since, or the current path changed, for example
    // when another tab was chosen before the probe answered.
    if (generation != m_connectGeneration || probe.path != m_currentRepoPath)
        return;
    if (!probe.exists) {
        removeTab(probe.path);
        setCurrentRepoPath(QString());
        return;
    }
    // A folder with no top level is shown as it is.
    const QString repo = probe.topLevel.value_or(probe.path);
    if (repo != probe.path) {
        // Remembered as the top level too, so the next launch opens one tab for it at once.
        UserDefaults::standard().setValue(lastRepoKey, repo);
        repointTab(probe.path, repo);
    }
    showRepository(repo);
}

void AppState::connectRepo(const QString &requested)
{
    // A copy: the caller's string may live in a menu or switcher item that the signals below
    // rebuild.
    const QString folder = requested;
    // Read before setCurrentRepoPath changes it, so analytics learns whether this is a first
    // connection or a switch.
    const bool wasConnected = hasRepo();
    setCurrentRepoPath(folder);
    AnalyticsService::repoConnected(!wasConnected);
    // Marks the folder as loading; the timer below clears the mark after 700 ms unless a later
    // connect has set another path.
    assign(m_loadingRepoPath, folder, &AppState::loadingRepoPathChanged);
    UserDefaults::standard().setValue(lastRepoKey, folder);
    addToRecentRepos(folder, QFileInfo(folder).fileName());
    addOpenTab(folder, QFileInfo(folder).fileName());
    loadFiles();
    showRepository(folder);
    QTimer::singleShot(700, this, [this, folder] {
        if (m_loadingRepoPath == folder)
            assign(m_loadingRepoPath, QString(), &AppState::loadingRepoPathChanged);
    });
    // The probe's answer may move everything to the repository's top level when the folder lies
    // inside one.
    const quint64 generation = ++m_connectGeneration;
    probeRepository(folder, [this, generation](const RepoProbe &probe) { applyConnectProbe(probe, generation); });
}

void AppState::applyConnectProbe(const RepoProbe &probe, quint64 generation)
{
    // A folder inside a repository: its top level takes the folder's place everywhere.
    if (generation != m_connectGeneration || probe.path != m_currentRepoPath || !probe.topLevel ||
        *probe.topLevel == probe.path)
        return;
    const QString repo = *probe.topLevel;
    removeFromRecentRepos(probe.path);
    addToRecentRepos(repo, QFileInfo(repo).fileName());
    UserDefaults::standard().setValue(lastRepoKey, repo);
    repointTab(probe.path, repo);
    // The loading mark follows the move only if it still names this folder; otherwise a newer
    // connect owns it.
    if (m_loadingRepoPath == probe.path)
        assign(m_loadingRepoPath, repo, &AppState::loadingRepoPathChanged);
    setCurrentRepoPath(repo);
    loadFiles();
    showRepository(repo);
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
    return localRepoPathAmong(localRepoCandidates(), fullName);
}

QStringList AppState::localRepoCandidates() const
{
    QStringList candidates;
    // Open tabs come first, then recent entries; removeDuplicates keeps the first occurrence, so
    // tab order wins.
    for (const RecentRepo &tab : m_openRepoTabs)
        candidates.append(tab.path);
    for (const RecentRepo &recent : getAllRecentRepos())
        candidates.append(recent.path);
    candidates.removeDuplicates();
    return candidates;
}

std::optional<QString> AppState::localRepoPathAmong(const QStringList &candidates, const QString &fullName)
{
    // Runs git remote get-url origin in each candidate in turn, on the calling thread, and returns
    // the first whose owner/name equals fullName ignoring case, so a remote for Owner/Repo matches
    // owner/repo. A candidate with no origin or an unparsable remote is skipped.
    for (const QString &path : candidates) {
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
    // Bumped even with no repository, so a listing still running for an earlier one is discarded.
    const quint64 generation = ++m_fileListGeneration;
    if (!hasRepo()) {
        assign(m_repoFiles, QStringList(), &AppState::repoFilesChanged);
        return;
    }
    QtConcurrent::run(GitService::threadPool(), &FileService::listFiles, m_currentRepoPath, m_showHiddenFiles)
        .then(MainThread::anchor(), MainThread::guarded(this, [this, generation](const QStringList &files) {
                  // Only the latest request's listing is kept; an older one that finishes late is
                  // dropped.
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
    // By the name after the last "/", without building a file record for each path.
    QStringList matches;
    for (const QString &file : m_repoFiles) {
        // lastIndexOf gives -1 for a path without a slash, so mid(0) matches the whole path. The
        // query app matches src/AppState.cpp but not app/main.cpp.
        if (QStringView(file).mid(file.lastIndexOf(QLatin1Char('/')) + 1).contains(m_fileSearchQuery, Qt::CaseInsensitive))
            matches.append(file);
    }
    return matches;
}

} // namespace corvane
