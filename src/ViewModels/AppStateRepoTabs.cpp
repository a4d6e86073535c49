#include "ViewModels/AppState.h"

#include <algorithm>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "Platform/UserDefaults.h"
#include "Services/GitService.h"

namespace corvane {

namespace {

// A list stored as JSON data. An element that is not a readable record is skipped on its
// own, so one bad entry does not cost the others (and the next write keeps them).
std::optional<QList<RecentRepo>> readRepoList(const QString &key)
{
    const std::optional<QByteArray> data = UserDefaults::standard().data(key);
    if (!data)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray())
        return std::nullopt;
    QList<RecentRepo> repos;
    for (const QJsonValue &element : document.array()) {
        if (const auto repo = RecentRepo::fromJson(element.toObject()))
            repos.append(*repo);
    }
    return repos;
}

void writeRepoList(const QString &key, const QList<RecentRepo> &repos)
{
    QJsonArray array;
    for (const RecentRepo &repo : repos)
        array.append(repo.toJson());
    UserDefaults::standard().setValue(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

// ---- Recent list ----

QList<RecentRepo> AppState::getAllRecentRepos()
{
    return readRepoList(recentReposKey).value_or(QList<RecentRepo>());
}

void AppState::writeRecentRepos(const QList<RecentRepo> &repos)
{
    writeRepoList(recentReposKey, repos);
}

void AppState::addToRecentRepos(const QString &path, const QString &name)
{
    QList<RecentRepo> repos = getAllRecentRepos();
    repos.removeIf([&path](const RecentRepo &repo) { return repo.path == path; });
    repos.prepend({path, name, QDateTime::currentDateTimeUtc()});
    writeRecentRepos(repos.mid(0, maxRecentRepos));
}

void AppState::rememberRecentRepo(const QString &folder)
{
    addToRecentRepos(folder, QFileInfo(folder).fileName());
}

void AppState::removeFromRecentRepos(const QString &path)
{
    QList<RecentRepo> repos = getAllRecentRepos();
    repos.removeIf([&path](const RecentRepo &repo) { return repo.path == path; });
    writeRecentRepos(repos);
}

void AppState::connectRecentRepo(const RecentRepo &repo)
{
    if (QFileInfo::exists(repo.path))
        connectRepo(repo.path);
    else
        removeFromRecentRepos(repo.path);
}

// ---- Tabs ----

void AppState::setOpenRepoTabs(const QList<RecentRepo> &tabs)
{
    assign(m_openRepoTabs, tabs, &AppState::openRepoTabsChanged);
}

void AppState::saveOpenTabs()
{
    writeRepoList(openRepoTabsKey, m_openRepoTabs);
}

void AppState::loadOpenTabs()
{
    const std::optional<QList<RecentRepo>> saved = readRepoList(openRepoTabsKey);
    if (!saved)
        return;
    QList<RecentRepo> tabs;
    for (const RecentRepo &tab : *saved) {
        if (!QFileInfo::exists(tab.path))
            continue;
        const QString path = GitService::topLevel(tab.path).value_or(tab.path);
        if (std::ranges::any_of(tabs, [&path](const RecentRepo &taken) { return taken.path == path; }))
            continue;
        tabs.append({path, QFileInfo(path).fileName(), tab.lastUsed});
    }
    setOpenRepoTabs(tabs);
    saveOpenTabs();
}

void AppState::addOpenTab(const QString &path, const QString &name)
{
    if (std::ranges::any_of(m_openRepoTabs, [&path](const RecentRepo &tab) { return tab.path == path; }))
        return;
    QList<RecentRepo> tabs = m_openRepoTabs;
    tabs.append({path, name, QDateTime::currentDateTimeUtc()});
    setOpenRepoTabs(tabs);
    saveOpenTabs();
}

void AppState::switchToRepoTab(const RecentRepo &tab)
{
    if (tab.path == m_currentRepoPath)
        return;
    if (QFileInfo::exists(tab.path))
        connectRepo(tab.path);
    else
        closeRepoTab(tab);
}

void AppState::closeRepoTab(const RecentRepo &tab)
{
    const auto found =
        std::ranges::find_if(m_openRepoTabs, [&tab](const RecentRepo &open) { return open.path == tab.path; });
    if (found == m_openRepoTabs.end())
        return;
    const qsizetype index = found - m_openRepoTabs.begin();
    const bool wasConnected = found->path == m_currentRepoPath;
    QList<RecentRepo> tabs = m_openRepoTabs;
    tabs.removeAt(index);
    setOpenRepoTabs(tabs);
    saveOpenTabs();
    if (!wasConnected)
        return;
    if (tabs.isEmpty())
        disconnectRepo();
    else
        connectRepo(tabs.at(std::min(index, tabs.size() - 1)).path);
}

} // namespace corvane
