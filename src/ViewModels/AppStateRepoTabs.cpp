/*
 * Keeps two lists of repositories in user defaults: the recently used list and the open tabs, each
 * a JSON array of RecentRepo records under its own key. The recent list is read from defaults on
 * each call and rewritten whole. The tabs live in m_openRepoTabs, and every change goes through
 * setOpenRepoTabs and then saveOpenTabs, so the stored copy follows the property. A path is a
 * record's identity, and both lists hold each path at most once. At load the saved tabs show at
 * once and background probes correct them later.
 */
#include "ViewModels/AppState.h"

#include <algorithm>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "Platform/UserDefaults.h"

namespace corvane {

namespace {

// A list stored as JSON data. An element that is not a readable record is skipped on its
// own, so one bad entry does not cost the others (and the next write keeps them).
std::optional<QList<RecentRepo>> readRepoList(const QString &key)
{
    // No stored value, or a value that is not a JSON array, gives nullopt rather than an empty
    // list, so loadOpenTabs leaves the tabs untouched.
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
    // Removing the old entry first means re-adding a path moves it to the front instead of
    // duplicating it; with the list already at maxRecentRepos entries, the prepend makes one too
    // many and mid drops the oldest.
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
    // A vanished folder is dropped from the recent list instead of being connected.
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
    // Shown at once as saved; a worker then drops each tab whose folder is gone and names the
    // repository that holds the folder, so two tabs inside one repository become one.
    QList<RecentRepo> tabs;
    for (const RecentRepo &tab : *saved) {
        // A path saved twice keeps only its first tab, and the name comes from the folder name
        // rather than from storage.
        if (std::ranges::none_of(tabs, [&tab](const RecentRepo &taken) { return taken.path == tab.path; }))
            tabs.append({tab.path, QFileInfo(tab.path).fileName(), tab.lastUsed});
    }
    setOpenRepoTabs(tabs);
    // Written back so duplicates removed above do not survive in storage.
    saveOpenTabs();
    for (const RecentRepo &tab : std::as_const(tabs)) {
        probeRepository(tab.path, [this](const RepoProbe &probe) {
            if (!probe.exists)
                removeTab(probe.path);
            else if (probe.topLevel && *probe.topLevel != probe.path)
                repointTab(probe.path, *probe.topLevel);
        });
    }
}

void AppState::repointTab(const QString &from, const QString &to)
{
    QList<RecentRepo> tabs = m_openRepoTabs;
    for (RecentRepo &tab : tabs) {
        if (tab.path == from)
            tab = {to, QFileInfo(to).fileName(), tab.lastUsed};
    }
    // After repointing, two tabs can hold the same path, and this pass keeps only the first: tabs
    // [/r, /r/a] with /r/a repointed to /r become [/r, /r], then [/r].
    QList<RecentRepo> kept;
    for (const RecentRepo &tab : std::as_const(tabs)) {
        if (std::ranges::none_of(kept, [&tab](const RecentRepo &taken) { return taken.path == tab.path; }))
            kept.append(tab);
    }
    // An unchanged list emits nothing and writes nothing.
    if (kept == m_openRepoTabs)
        return;
    setOpenRepoTabs(kept);
    saveOpenTabs();
}

void AppState::removeTab(const QString &path)
{
    QList<RecentRepo> tabs = m_openRepoTabs;
    // removeIf returns how many it removed; zero means the path had no tab, so nothing is emitted
    // or saved.
    if (tabs.removeIf([&path](const RecentRepo &tab) { return tab.path == path; }) == 0)
        return;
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
    // Read before the removal; closing a tab other than the connected one changes nothing further.
    const bool wasConnected = found->path == m_currentRepoPath;
    QList<RecentRepo> tabs = m_openRepoTabs;
    tabs.removeAt(index);
    setOpenRepoTabs(tabs);
    saveOpenTabs();
    if (!wasConnected)
        return;
    // The neighbour at the removed index takes over, or the new last tab when the closed one was
    // last: closing index 2 of three tabs connects index 1.
    if (tabs.isEmpty())
        disconnectRepo();
    else
        connectRepo(tabs.at(std::min(index, tabs.size() - 1)).path);
}

} // namespace corvane
