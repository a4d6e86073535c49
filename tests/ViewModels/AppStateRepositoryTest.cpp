/*
 * Checks how AppState connects a folder as the current repository, records it in the recent list
 * and the open tabs, saves both to UserDefaults and restores them in loadSavedState. Connecting
 * shows the chosen path at once, while workers resolve git's top level, list the files and later
 * clear the loading mark, so many checks poll with QTRY. Helpers write list values in the stored
 * form, compact JSON arrays of RecentRepo objects, and make plain folders that are not Git work
 * trees. init captures each event with its kind parameter, and cleanup removes the three keys so
 * every test starts without a last repository, a recent list or tabs.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "Platform/ReferenceDate.h"
#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

// Reduces entries to their paths, which is what most comparisons need, since names and dates vary.
QStringList paths(const QList<RecentRepo> &repos)
{
    QStringList result;
    for (const RecentRepo &repo : repos)
        result.append(repo.path);
    return result;
}

// Writes the array as compact JSON text, the stored form that AppState reads back.
void storeList(const QString &key, const QJsonArray &array)
{
    defaults().setValue(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A list entry named after the folder's last path component, with no last-used time.
QJsonObject entry(const QString &path)
{
    return RecentRepo{path, QFileInfo(path).fileName(), std::nullopt}.toJson();
}

// A plain folder (no Git work tree) under the test's temporary folder.
QString makeFolder(QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

} // namespace

// Connecting, disconnecting and restoring the repository; the recent list and the tabs.
class AppStateRepositoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void connectingRecordsTheTopLevel();
    void reconnectingRunsAgainWithoutASecondTab();
    void aFolderOutsideAnyRepositoryIsUsedAsItIs();
    void disconnectClearsButRemembers();
    void launchRestoresRepositoryAndTabs();
    void launchWithoutTheFolderStillRestoresTabs();
    void fileListingFollowsTheRepository();
    void recentListKeepsTenMostRecent();
    void recentListSurvivesABadElement();
    void recentEntryOfAGoneFolderIsDropped();
    void closingATab_data();
    void closingATab();
    void switchingTabs();
    void localRepositoryByHostedName();
    void aHungRepositoryNeitherBlocksNorHidesTheTabs();

private:
    // Each event as its name and its kind parameter, for example "repo_connected first".
    QStringList m_sent;
};

void AppStateRepositoryTest::init()
{
    m_sent.clear();
    AnalyticsService::configure([this](const QString &signal, const QHash<QString, QString> &parameters) {
        m_sent.append(signal + QLatin1Char(' ') + parameters.value(QStringLiteral("kind")));
    });
}

void AppStateRepositoryTest::cleanup()
{
    AnalyticsService::configure({});
    for (const QString &key : {AppState::lastRepoKey, AppState::recentReposKey, AppState::openRepoTabsKey})
        defaults().remove(key);
}

// Connecting a subfolder ends with the repository's top level recorded everywhere: the current
// path, the Git view model, the last-repository key, the recent list and the tabs.
void AppStateRepositoryTest::connectingRecordsTheTopLevel()
{
    TempGitRepo repo;
    repo.writeFile(QStringLiteral("sub/dir/file"), "x");
    AppState state;
    QSignalSpy loading(&state, &AppState::loadingRepoPathChanged);
    state.connectRepo(repo.path() + QStringLiteral("/sub/dir"));
    // Shown at once as chosen; git names its top level off the GUI thread.
    QCOMPARE(state.currentRepoPath(), repo.path() + QStringLiteral("/sub/dir"));
    QTRY_COMPARE(state.currentRepoPath(), repo.path());
    QCOMPARE(state.currentRepoName(), QStringLiteral("repo"));
    QCOMPARE(state.gitVM()->repoURL(), repo.path());
    QVERIFY(state.gitVM()->isAutoRefreshing());
    QCOMPARE(defaults().string(AppState::lastRepoKey), std::optional<QString>(repo.path()));
    QCOMPARE(paths(state.allRecentRepos()), QStringList{repo.path()});
    QCOMPARE(state.allRecentRepos().first().name, QStringLiteral("repo"));
    QVERIFY(state.allRecentRepos().first().lastUsed.has_value());
    QCOMPARE(paths(state.openRepoTabs()), QStringList{repo.path()});
    // The first connection of the session is reported with the kind first.
    QCOMPARE(m_sent, QStringList{QStringLiteral("repo_connected first")});

    // The loading mark is set at once, follows the top level and is cleared a moment later.
    QCOMPARE(state.loadingRepoPath(), repo.path());
    QTRY_VERIFY_WITH_TIMEOUT(state.loadingRepoPath().isEmpty(), 10000);
    // The spy counts exactly those three changes and no more.
    QCOMPARE(loading.count(), 3);
}

// Connecting the same repository again replaces the Git view model and stops the old model's
// refresh. It adds no second tab and no second recent entry, and it moves the repository to the
// front of the recent list; the tabs keep the order in which they were opened.
void AppStateRepositoryTest::reconnectingRunsAgainWithoutASecondTab()
{
    TempGitRepo first;
    QTemporaryDir dir;
    const QString second = makeFolder(dir, QStringLiteral("second"));
    AppState state;
    state.connectRepo(first.path());
    const std::shared_ptr<GitViewModel> old = state.gitVM();
    state.connectRepo(second);
    // A newer connection within the loading time keeps its own mark.
    QCOMPARE(state.loadingRepoPath(), second);
    state.connectRepo(first.path());

    QVERIFY(state.gitVM() != old);
    QVERIFY(!old->isAutoRefreshing());
    QCOMPARE(paths(state.openRepoTabs()), (QStringList{first.path(), second}));
    QCOMPARE(paths(state.allRecentRepos()), (QStringList{first.path(), second}));
    QCOMPARE(m_sent, (QStringList{QStringLiteral("repo_connected first"), QStringLiteral("repo_connected switch"),
                                  QStringLiteral("repo_connected switch")}));
    // The last connection owns the loading mark until it clears.
    QCOMPARE(state.loadingRepoPath(), first.path());
    QTRY_VERIFY_WITH_TIMEOUT(state.loadingRepoPath().isEmpty(), 10000);
}

// git finds no top level for a plain folder, so the chosen path itself becomes the repository.
void AppStateRepositoryTest::aFolderOutsideAnyRepositoryIsUsedAsItIs()
{
    QTemporaryDir dir;
    const QString plain = makeFolder(dir, QStringLiteral("plain"));
    AppState state;
    state.connectRepo(plain);
    QCOMPARE(state.currentRepoPath(), plain);
    QCOMPARE(state.gitVM()->repoURL(), plain);
}

// Disconnecting drops the model, the poll timer, the file list and the selection, and it shows the
// no-repository name. It keeps the tab and the last-repository key, which a new AppState then
// restores.
void AppStateRepositoryTest::disconnectClearsButRemembers()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a"}}, QStringLiteral("first"));
    AppState state;
    state.connectRepo(repo.path());
    // A listing that ends before its continuation is attached is delivered within connectRepo.
    QTRY_VERIFY_WITH_TIMEOUT(!state.repoFiles().isEmpty(), 30000);
    state.selectFile(repo.path() + QStringLiteral("/a.txt"));
    // Held so the test can check that the dropped model stopped refreshing.
    const std::shared_ptr<GitViewModel> model = state.gitVM();

    state.disconnectRepo();
    QVERIFY(!state.hasRepo());
    QCOMPARE(state.currentRepoName(), QStringLiteral("No Repository"));
    QVERIFY(!state.gitVM());
    QVERIFY(!model->isAutoRefreshing());
    QVERIFY(!state.gitPollTimer());
    QVERIFY(state.repoFiles().isEmpty());
    QVERIFY(state.selectedFileURL().isEmpty());
    QCOMPARE(paths(state.openRepoTabs()), QStringList{repo.path()});

    AppState restarted;
    restarted.loadSavedState();
    QCOMPARE(restarted.currentRepoPath(), repo.path());
}

// The saved last repository is a subfolder, and two saved tabs point into one other repository.
// loadSavedState shows all three entries at once. It then merges the two tabs into one at the
// first tab's place, renamed after its top-level folder but keeping its last-used time, and adds
// the restored repository's tab at the end.
void AppStateRepositoryTest::launchRestoresRepositoryAndTabs()
{
    TempGitRepo repo;
    TempGitRepo other;
    other.writeFile(QStringLiteral("deep/er/x"), "x");
    repo.writeFile(QStringLiteral("src/main.c"), "x");
    defaults().setValue(AppState::lastRepoKey, QString(repo.path() + QStringLiteral("/src")));
    // Two saved tabs inside one repository become one, at the first one's place.
    storeList(AppState::openRepoTabsKey,
              {RecentRepo{other.path() + QStringLiteral("/deep/er"), QStringLiteral("er"),
                          ReferenceDate::fromSeconds(700000000.5)}
                   .toJson(),
               entry(other.path())});

    AppState state;
    QSignalSpy loading(&state, &AppState::loadingRepoPathChanged);
    state.loadSavedState();
    // The tabs show at once as saved; workers then name each one's repository.
    QCOMPARE(state.openRepoTabs().size(), 3);
    QTRY_VERIFY(state.gitVM());
    QCOMPARE(state.currentRepoPath(), repo.path());
    QCOMPARE(state.gitVM()->repoURL(), repo.path());
    QVERIFY(state.gitPollTimer());
    // The restore sets no loading mark.
    QCOMPARE(loading.count(), 0);
    QVERIFY(state.allRecentRepos().isEmpty()); // the restore is no connection
    // The restored repository gains a tab at the end; the list is saved again.
    QTRY_COMPARE(paths(state.openRepoTabs()), (QStringList{other.path(), repo.path()}));
    QCOMPARE(state.openRepoTabs().first().name, QStringLiteral("repo"));
    QCOMPARE(state.openRepoTabs().first().lastUsed, ReferenceDate::fromSeconds(700000000.5));
    AppState again;
    again.loadSavedState();
    // The saved list now holds the two merged tabs, and the restored repository adds none, because
    // its tab is already there.
    QCOMPARE(again.openRepoTabs().size(), 2);
    QTRY_VERIFY(again.gitVM());
    QCOMPARE(again.openRepoTabs().first(), state.openRepoTabs().first());
}

// A last repository whose folder is gone is not connected and its tab is dropped. The other saved
// tab stays, still without a last-used time.
void AppStateRepositoryTest::launchWithoutTheFolderStillRestoresTabs()
{
    TempGitRepo repo;
    QTemporaryDir dir;
    const QString gone = makeFolder(dir, QStringLiteral("gone"));
    storeList(AppState::openRepoTabsKey, {entry(gone), entry(repo.path())});
    defaults().setValue(AppState::lastRepoKey, gone);
    QDir(gone).removeRecursively();

    AppState state;
    state.loadSavedState();
    QTRY_VERIFY(!state.hasRepo());
    QVERIFY(!state.gitVM());
    QTRY_COMPARE(paths(state.openRepoTabs()), QStringList{repo.path()});
    QCOMPARE(state.openRepoTabs().first().lastUsed, std::nullopt);
}

// The listing follows only the current repository and hides dot files until they are toggled on.
// The expected order puts docs-index/page.txt before Docs/Readme.MD, which a case-sensitive byte
// order would reverse.
void AppStateRepositoryTest::fileListingFollowsTheRepository()
{
    TempGitRepo first;
    TempGitRepo second;
    first.writeFile(QStringLiteral("only-first.txt"), "x");
    second.writeFile(QStringLiteral("Docs/Readme.MD"), "x");
    second.writeFile(QStringLiteral("docs-index/page.txt"), "x");
    second.writeFile(QStringLiteral(".env"), "x");
    AppState state;
    QStringList seen;
    // A listing of the first repository that ends after the second is connected is dropped.
    // (On a busy machine the first may end before: then it was current and may show.)
    state.connectRepo(first.path());
    state.connectRepo(second.path());
    // Connected after both connectRepo calls, so seen collects every listing delivered from then
    // on; no listing of the first repository may be among them.
    connect(&state, &AppState::repoFilesChanged, this, [&] { seen += state.repoFiles(); });
    const QStringList visible{second.path() + QStringLiteral("/docs-index/page.txt"),
                              second.path() + QStringLiteral("/Docs/Readme.MD")};
    QTRY_COMPARE_WITH_TIMEOUT(state.repoFiles(), visible, 30000);
    QVERIFY(!seen.contains(first.path() + QStringLiteral("/only-first.txt")));

    state.toggleHiddenFiles();
    QVERIFY(state.showHiddenFiles());
    // The hidden .env joins the two visible files and sorts first.
    QTRY_COMPARE_WITH_TIMEOUT(state.repoFiles().size(), 3, 30000);
    QCOMPARE(state.repoFiles().first(), second.path() + QStringLiteral("/.env"));

    // The query matches a file's own name in any letter case, never its folders.
    state.setFileSearchQuery(QStringLiteral("readme.m"));
    QCOMPARE(state.filteredRepoFiles(), QStringList{second.path() + QStringLiteral("/Docs/Readme.MD")});
    state.setFileSearchQuery(QStringLiteral("docs"));
    // docs matches only folder names here, so nothing is found.
    QVERIFY(state.filteredRepoFiles().isEmpty());
    state.setFileSearchQuery(QString());
    QCOMPARE(state.filteredRepoFiles(), state.repoFiles());
}

// The list holds at most ten entries, newest first: after eleven additions /r/0 has dropped off,
// /r/10 is first and /r/1 is last. Adding an existing path again moves it to the front with the
// new name and a fresh time, without a duplicate.
void AppStateRepositoryTest::recentListKeepsTenMostRecent()
{
    AppState state;
    for (int i = 0; i < 11; ++i)
        state.addToRecentRepos(QStringLiteral("/r/%1").arg(i), QString::number(i));
    QList<RecentRepo> recent = state.allRecentRepos();
    QCOMPARE(recent.size(), 10);
    QCOMPARE(recent.first().path, QStringLiteral("/r/10"));
    QCOMPARE(recent.last().path, QStringLiteral("/r/1"));

    // Index 4 is /r/6 (10, 9, 8, 7, 6), and the new time must not be earlier than this one.
    const QDateTime before = *recent.at(4).lastUsed;
    state.addToRecentRepos(QStringLiteral("/r/6"), QStringLiteral("six"));
    recent = state.allRecentRepos();
    QCOMPARE(recent.size(), 10);
    QCOMPARE(recent.first().path, QStringLiteral("/r/6"));
    QCOMPARE(recent.first().name, QStringLiteral("six"));
    QVERIFY(*recent.first().lastUsed >= before);
    QCOMPARE(paths(recent).count(QStringLiteral("/r/6")), 1);

    state.removeFromRecentRepos(QStringLiteral("/r/6"));
    QCOMPARE(state.allRecentRepos().size(), 9);
}

// An element without a name is skipped while its neighbours still load, and elements without a
// last-used time load without one.
void AppStateRepositoryTest::recentListSurvivesABadElement()
{
    QJsonObject noName{{QStringLiteral("path"), QStringLiteral("/r/bad")}};
    storeList(AppState::recentReposKey, {entry(QStringLiteral("/r/a")), noName, entry(QStringLiteral("/r/b"))});
    AppState state;
    QCOMPARE(paths(state.allRecentRepos()), (QStringList{QStringLiteral("/r/a"), QStringLiteral("/r/b")}));
    QCOMPARE(state.allRecentRepos().first().lastUsed, std::nullopt);
    state.addToRecentRepos(QStringLiteral("/r/c"), QStringLiteral("c"));
    QCOMPARE(paths(state.allRecentRepos()),
             (QStringList{QStringLiteral("/r/c"), QStringLiteral("/r/a"), QStringLiteral("/r/b")}));

    // A value that is no list at all counts as empty and is replaced by the next addition.
    defaults().setValue(AppState::recentReposKey, QByteArray("{not json"));
    QVERIFY(state.allRecentRepos().isEmpty());
    state.addToRecentRepos(QStringLiteral("/r/d"), QStringLiteral("d"));
    QCOMPARE(paths(state.allRecentRepos()), QStringList{QStringLiteral("/r/d")});
}

// Connecting a recent entry whose folder is gone connects nothing and removes that entry;
// connecting an entry that exists works as usual. rememberRecentRepo put the real repository
// first, so the gone path is last.
void AppStateRepositoryTest::recentEntryOfAGoneFolderIsDropped()
{
    TempGitRepo repo;
    AppState state;
    state.addToRecentRepos(QStringLiteral("/nonexistent/corvane"), QStringLiteral("corvane"));
    state.rememberRecentRepo(repo.path());
    state.connectRecentRepo(state.allRecentRepos().last());
    QVERIFY(!state.hasRepo());
    QCOMPARE(paths(state.allRecentRepos()), QStringList{repo.path()});
    state.connectRecentRepo(state.allRecentRepos().first());
    QCOMPARE(state.currentRepoPath(), repo.path());
}

// connected and closed are tab indices after tabCount folders have been connected in order.
// expected is the folder left connected: the next tab when the connected middle tab closes, the
// new last tab when the last one closes, none when the only tab closes, and unchanged when another
// tab closes.
void AppStateRepositoryTest::closingATab_data()
{
    QTest::addColumn<int>("connected");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("tabCount");
    QTest::addColumn<int>("expected"); // index among the original tabs, -1 for none
    QTest::newRow("connected in the middle: the next") << 1 << 1 << 3 << 2;
    QTest::newRow("connected last: the new last") << 2 << 2 << 3 << 1;
    QTest::newRow("the only tab: disconnected") << 0 << 0 << 1 << -1;
    QTest::newRow("another tab: connection stays") << 0 << 2 << 3 << 0;
}

void AppStateRepositoryTest::closingATab()
{
    QFETCH(int, connected);
    QFETCH(int, closed);
    QFETCH(int, tabCount);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QStringList folders;
    AppState state;
    // Each connection adds a tab, so tab i is folder i.
    for (int i = 0; i < tabCount; ++i) {
        folders.append(makeFolder(dir, QString::number(i)));
        state.connectRepo(folders.last());
    }
    // Connecting a folder that already has a tab adds no tab.
    state.connectRepo(folders.at(connected));
    state.closeRepoTab(state.openRepoTabs().at(closed));

    QStringList left = folders;
    left.removeAt(closed);
    QCOMPARE(paths(state.openRepoTabs()), left);
    QCOMPARE(state.currentRepoPath(), expected < 0 ? QString() : folders.at(expected));
    // The tabs were saved (the last repository, still remembered, would add its own tab).
    defaults().remove(AppState::lastRepoKey);
    AppState restarted;
    restarted.loadSavedState();
    QCOMPARE(paths(restarted.openRepoTabs()), left);
}

// Switching to the connected tab sends nothing and switching to another tab connects it. A tab
// whose folder is gone is closed instead, unless it is the connected tab.
void AppStateRepositoryTest::switchingTabs()
{
    QTemporaryDir dir;
    const QString a = makeFolder(dir, QStringLiteral("a"));
    const QString b = makeFolder(dir, QStringLiteral("b"));
    const QString c = makeFolder(dir, QStringLiteral("c"));
    AppState state;
    state.connectRepo(a);
    state.connectRepo(b);
    state.connectRepo(c);
    m_sent.clear();

    state.switchToRepoTab(state.openRepoTabs().at(2)); // already connected: not even a reconnect
    QVERIFY(m_sent.isEmpty());
    state.switchToRepoTab(state.openRepoTabs().at(0));
    QCOMPARE(state.currentRepoPath(), a);

    // A tab whose folder is gone closes and leaves the connection alone.
    QDir(b).removeRecursively();
    // Tab 1 is b, whose folder was just removed.
    state.switchToRepoTab(state.openRepoTabs().at(1));
    QCOMPARE(state.currentRepoPath(), a);
    QCOMPARE(paths(state.openRepoTabs()), (QStringList{a, c}));
    // The connected tab does nothing even when its folder is gone.
    QDir(a).removeRecursively();
    state.switchToRepoTab(state.openRepoTabs().at(0));
    QCOMPARE(paths(state.openRepoTabs()), (QStringList{a, c}));
}

// localRepoPath finds a local repository among the tabs and the recent list by the owner/name of
// its origin remote. It accepts both SSH and HTTPS forms, with or without .git, and ignores case;
// an unknown name gives nullopt.
void AppStateRepositoryTest::localRepositoryByHostedName()
{
    TempGitRepo tabbed;
    TempGitRepo recent;
    tabbed.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                QStringLiteral("git@github.com:Corvane/Tabbed.git")});
    recent.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                QStringLiteral("https://github.com/someone/recent")});
    AppState state;
    state.connectRepo(tabbed.path());
    state.rememberRecentRepo(recent.path());
    QCOMPARE(state.localRepoPath(QStringLiteral("corvane/tabbed")), std::optional<QString>(tabbed.path()));
    QCOMPARE(state.localRepoPath(QStringLiteral("Someone/Recent")), std::optional<QString>(recent.path()));
    QCOMPARE(state.localRepoPath(QStringLiteral("someone/other")), std::nullopt);
}

// A repository whose git runs block must neither stall loadSavedState nor hide the tabs. The call
// must return within 2 s with both tabs and the saved path as current. The path must be reported
// unresponsive after the 100 ms limit, and another repository must be connectable meanwhile. Once
// git answers, the late result must change neither the tabs nor the connection.
void AppStateRepositoryTest::aHungRepositoryNeitherBlocksNorHidesTheTabs()
{
    // Every git run in this repository waits on a pipe, as on a network mount that hangs.
    TempGitRepo hung;
    TempGitRepo good;
    const QString pipe = hung.path() + QStringLiteral("/.git/hang");
    // A FIFO inside .git: a process that opens it for reading blocks until some process opens the
    // write end.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A relative include path resolves against the config file's folder, so every git run in this
    // repository reads .git/hang.
    hung.git({QStringLiteral("config"), QStringLiteral("include.path"), QStringLiteral("hang")});
    // The flag makes release run only once, whichever of the watchdog and the test calls it first.
    std::atomic<bool> released{false};
    const auto release = [&released, pipe] {
        if (released.exchange(true))
            return;
        // Opening the write end wakes every reader; closing it ends their read. From then on
        // the include is an empty file.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
        QFile::remove(pipe);
        QFile empty(pipe);
        (void)empty.open(QIODevice::WriteOnly);
        if (fd >= 0)
            ::close(fd);
    };
    // Should the window wait for git after all, the test still ends.
    std::thread watchdog([&release] {
        // Eight seconds is longer than the 2 s bound checked below, so a blocking loadSavedState
        // still returns and then fails that check.
        std::this_thread::sleep_for(std::chrono::seconds(8));
        release();
    });
    storeList(AppState::openRepoTabsKey, {entry(hung.path()), entry(good.path())});
    defaults().setValue(AppState::lastRepoKey, hung.path());

    AppState state;
    // A repository counts as unresponsive once git has not answered within 100 ms.
    state.setUnresponsiveAfterMs(100);
    QElapsedTimer clock;
    clock.start();
    state.loadSavedState();
    const qint64 took = clock.elapsed();
    QCOMPARE(paths(state.openRepoTabs()), (QStringList{hung.path(), good.path()}));
    QCOMPARE(state.currentRepoPath(), hung.path());
    QTRY_COMPARE(state.unresponsiveRepoPaths(), QStringList{hung.path()});
    state.connectRepo(good.path());
    QCOMPARE(state.currentRepoPath(), good.path());
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("loadSavedState took %1 ms").arg(took)));

    release();
    // Joined before the late answers are awaited; by now the watchdog finds release already done.
    watchdog.join();
    // With the include readable, the waiting git runs finish and the path leaves the unresponsive
    // list.
    QTRY_VERIFY_WITH_TIMEOUT(state.unresponsiveRepoPaths().isEmpty(), 30000);
    QCOMPARE(paths(state.openRepoTabs()), (QStringList{hung.path(), good.path()}));
    QCOMPARE(state.currentRepoPath(), good.path()); // the late answer moves nothing
    QCOMPARE(state.gitVM()->repoURL(), good.path());
}

CORVANE_TEST_MAIN(AppStateRepositoryTest)
#include "AppStateRepositoryTest.moc"
