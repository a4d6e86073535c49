/*
 * Drives GitViewModel against real throwaway repositories and checks what it publishes. It covers
 * the branch, commit, branch, stash and file lists after a full refresh or a status-only refresh,
 * which change signals fire, the auto-refresh timer, banners sent to the shared toast queue,
 * opening pull requests in the browser, the name and message helpers, and commit drafts kept in
 * UserDefaults. Each test builds a TempGitRepo or RepoWithRemote and constructs a model on its
 * path. It then calls settle() so every queued Git read on GitService's pool, and the work that
 * read starts, finishes before state is read. Where a test needs the first load, it waits on a
 * QSignalSpy with QTRY so the asynchronous result can land.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/UserDefaults.h"
#include "Services/AnalyticsService.h"
#include "ViewModels/GitViewModelTestSupport.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;
using Style = ToastManager::Style;

namespace {

// Stands in for the browser: records what the application asks to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // Invoked by name ("open") through QDesktopServices::setUrlHandler; it only appends, so a test
    // can compare the exact URLs the model handed over.
    void open(const QUrl &url) { urls.append(url); }

public:
    // Every URL the model asked to open, in order; an empty list means nothing was opened.
    QList<QUrl> urls;
};

} // namespace

// The model's state, its two reloads, the status timer, toasts and commit drafts.
class GitViewModelStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // ToastManager::shared() lives for the whole process, so toasts left by an earlier test would
    // otherwise satisfy or confuse this test's toast checks and activeToasts().first().
    void init() { clearToasts(); }
    void withoutRepositoryNothingRuns();
    void refreshReadsTheRepository();
    void statusColumnsSplitIntoTheTwoLists();
    void detachedHeadReadsAsHEAD();
    void withoutRemoteCountsStayZero();
    void aheadAndBehindTheUpstream();
    void statusTickWritesOnlyBranchCountsAndStatus();
    void onlyTheNewestRefreshIsWritten();
    void failedRefreshChangesNothing();
    void changeSignalsOnlyOnChange();
    void autoRefreshTicksAndStops();
    void autoRefreshArrivesWhenReadsOutlastTheTick();
    void releasedModelFinishesItsAction();
    void bannersUseTheToastQueue_data();
    void bannersUseTheToastQueue();
    void openPRInBrowser_data();
    void openPRInBrowser();
    void shortName_data();
    void shortName();
    void fullCommitMessage_data();
    void fullCommitMessage();
    void canCommitNeedsStagedFilesAndSubject();
    void draftIsSavedOnceAfterABurst();
    void draftsArePerRepositoryAndReloaded();
};

void GitViewModelStateTest::withoutRepositoryNothingRuns()
{
    // An empty path means no repository: every action is called once, and the test expects no
    // toast, no branch signal and empty results, so each call must return without starting Git
    // work.
    GitViewModel model(QString{});
    QSignalSpy branch(&model, &GitViewModel::currentBranchChanged);
    model.refresh();
    model.refreshStatus();
    model.stageAll();
    model.push();
    model.pull();
    model.fetch();
    model.loadBranches();
    model.loadCommits();
    model.loadGraph();
    model.loadTags();
    model.loadWorktrees();
    model.switchBranch(QStringLiteral("main"));
    model.stash(std::nullopt);
    model.setCommitMessage(QStringLiteral("subject"));
    model.commit();
    // Draining the pool first means any work that did start would have finished and shown up
    // before the checks below.
    settle();
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
    QCOMPARE(branch.count(), 0);
    QCOMPARE(model.currentBranch(), QString());
    QVERIFY(!model.showStashSwitchAlert());
    QVERIFY(!model.isPushing());
    // With no path there is no draft key, so no draft can be stored under a blank repository name.
    QVERIFY(model.draftKey().isEmpty());
    QVERIFY(model.getFileLog(QStringLiteral("a")).isEmpty());
    QCOMPARE(model.getCommitFileDiff(QStringLiteral("HEAD"), QStringLiteral("a")), QString());
}

void GitViewModelStateTest::refreshReadsTheRepository()
{
    TempGitRepo repo;
    // 25 commits, more than a refresh reads, so the refresh's list is cut while loadCommits later
    // returns all of them.
    for (int i = 0; i < 25; ++i)
        repo.commitFiles({{QStringLiteral("f.txt"), QByteArray::number(i)}}, QStringLiteral("c%1").arg(i));
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
    // Dirtying f.txt and stashing it leaves one stash and a clean tree: hasChanges() is false
    // while stashes() holds one entry.
    repo.writeFile(QStringLiteral("f.txt"), "stashed");
    repo.git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-m"), QStringLiteral("wip")});

    GitViewModel model(repo.path());
    QSignalSpy stashes(&model, &GitViewModel::stashesChanged);
    // stashesChanged marks that the first refresh has landed; settle then lets the rest of that
    // refresh finish.
    QTRY_VERIFY_WITH_TIMEOUT(!stashes.isEmpty(), 30000);
    settle();
    QCOMPARE(model.currentBranch(), QStringLiteral("main"));
    // The refresh reads only the newest kRefreshLogLimit commits, newest first, so the top entry
    // is c24.
    QCOMPARE(model.commits().size(), GitViewModel::kRefreshLogLimit);
    QCOMPARE(model.commits().first().message, QStringLiteral("c24"));
    // main plus feature.
    QCOMPARE(model.localBranches().size(), 2);
    QVERIFY(model.remoteBranches().isEmpty());
    QCOMPARE(model.stashes().size(), 1);
    QVERIFY(!model.hasChanges());

    // The history load reads more than the refresh does.
    QSignalSpy commits(&model, &GitViewModel::commitsChanged);
    model.loadCommits();
    QTRY_VERIFY_WITH_TIMEOUT(!commits.isEmpty(), 30000);
    QCOMPARE(model.commits().size(), 25);

    // A refresh after that (a new commit) keeps the longer history, with the new commit on top.
    repo.commitFiles({{QStringLiteral("g.txt"), "new"}}, QStringLiteral("c25"));
    commits.clear();
    // 25 loaded by the history load plus the new commit gives 26: the refresh keeps the longer
    // list instead of cutting it back to kRefreshLogLimit.
    model.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!commits.isEmpty(), 30000);
    settle();
    QCOMPARE(model.commits().size(), 26);
    QCOMPARE(model.commits().first().message, QStringLiteral("c25"));
}

void GitViewModelStateTest::statusColumnsSplitIntoTheTwoLists()
{
    TempGitRepo repo;
    // Builds one file for each status column: conflict.txt conflicted by a merge, both.txt staged
    // at "2" then edited to "3", a staged new file and an untracked file.
    repo.commitFiles({{QStringLiteral("both.txt"), "1"}, {QStringLiteral("conflict.txt"), "base\n"}},
                     QStringLiteral("base"));
    repo.git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
    repo.commitFiles({{QStringLiteral("conflict.txt"), "other\n"}}, QStringLiteral("other"));
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    repo.commitFiles({{QStringLiteral("conflict.txt"), "main\n"}}, QStringLiteral("main"));
    // The merge stops on the conflicting edits to conflict.txt, leaving it unmerged.
    repo.git({QStringLiteral("merge"), QStringLiteral("other")}, true);
    repo.writeFile(QStringLiteral("both.txt"), "2");
    repo.git({QStringLiteral("add"), QStringLiteral("both.txt")});
    repo.writeFile(QStringLiteral("both.txt"), "3");
    repo.writeFile(QStringLiteral("added.txt"), "new");
    repo.git({QStringLiteral("add"), QStringLiteral("added.txt")});
    repo.writeFile(QStringLiteral("untracked.txt"), "?");

    GitViewModel model(repo.path());
    QSignalSpy staged(&model, &GitViewModel::stagedFilesChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!staged.isEmpty(), 30000);
    QStringList stagedPaths = paths(model.stagedFiles());
    QStringList unstagedPaths = paths(model.unstagedFiles());
    // Sorted so the check does not depend on the order in which the model lists files.
    stagedPaths.sort();
    unstagedPaths.sort();
    QCOMPARE(stagedPaths, (QStringList{QStringLiteral("added.txt"), QStringLiteral("both.txt")}));
    // both.txt is in both lists because index and worktree differ; the conflicted and the
    // untracked file count as unstaged.
    QCOMPARE(unstagedPaths, (QStringList{QStringLiteral("both.txt"), QStringLiteral("conflict.txt"),
                                         QStringLiteral("untracked.txt")}));
    QVERIFY(model.hasChanges());
}

void GitViewModelStateTest::detachedHeadReadsAsHEAD()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    // --detach leaves HEAD on the commit with no branch; the model is expected to report the
    // literal name HEAD.
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});
    GitViewModel model(repo.path());
    QSignalSpy branch(&model, &GitViewModel::currentBranchChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!branch.isEmpty(), 30000);
    QCOMPARE(model.currentBranch(), QStringLiteral("HEAD"));
}

void GitViewModelStateTest::withoutRemoteCountsStayZero()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    // With no remote there is no upstream to count against, so both counts are 0 and pull is not
    // offered.
    QVERIFY(!model.hasRemote());
    QCOMPARE(model.aheadCount(), 0);
    QCOMPARE(model.behindCount(), 0);
    QVERIFY(!model.canPull());
}

void GitViewModelStateTest::aheadAndBehindTheUpstream()
{
    RepoWithRemote repos;
    // The remote gets one commit from another clone, fetch brings it in without merging, and a
    // local commit is added: one commit each way.
    repos.pushTheirs();
    repos.work.git({QStringLiteral("fetch"), QStringLiteral("-q")});
    repos.work.commitFiles({{QStringLiteral("mine"), "1"}}, QStringLiteral("mine"));

    GitViewModel model(repos.work.path());
    settle();
    QVERIFY(model.hasRemote());
    QCOMPARE(model.aheadCount(), 1);
    QCOMPARE(model.behindCount(), 1);
    QVERIFY(model.canPull());
}

void GitViewModelStateTest::statusTickWritesOnlyBranchCountsAndStatus()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    QVERIFY(model.unstagedFiles().isEmpty());

    // Both a worktree edit and a new branch appear, but a status-only refresh must pick up only
    // the edit.
    repo.writeFile(QStringLiteral("a"), "2");
    repo.git({QStringLiteral("branch"), QStringLiteral("later")});
    QSignalSpy branches(&model, &GitViewModel::branchesChanged);
    QSignalSpy unstaged(&model, &GitViewModel::unstagedFilesChanged);
    model.refreshStatus();
    QTRY_VERIFY_WITH_TIMEOUT(!unstaged.isEmpty(), 30000);
    settle();
    QCOMPARE(paths(model.unstagedFiles()), QStringList{QStringLiteral("a")});
    // No branchesChanged and still one branch: a status refresh leaves the branch list for a full
    // refresh.
    QCOMPARE(branches.count(), 0);
    QCOMPARE(model.branches().size(), 1);
}

void GitViewModelStateTest::onlyTheNewestRefreshIsWritten()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    QSignalSpy unstaged(&model, &GitViewModel::unstagedFilesChanged);
    // One pool thread runs its queue in order: the first load reads the edit of "a", then "b"
    // appears, then the second load reads both. Had the first been written, the list would change twice.
    QThreadPool *pool = GitService::threadPool();
    const int threads = pool->maxThreadCount();
    // With one thread the queued reads run strictly in order, which the sequence in the loop
    // relies on; the old count is restored at the end.
    pool->setMaxThreadCount(1);
    const auto addB = [&repo] { repo.writeFile(QStringLiteral("b"), "new"); };
    // Round false uses full refreshes, round true status refreshes; each round queues two loads
    // with the write of b between them.
    for (bool tick : {false, true}) {
        const QStringList before = paths(model.unstagedFiles());
        repo.writeFile(QStringLiteral("a"),
                       tick ? "1" : "2"); // edited in the first round, restored in the second
        unstaged.clear();
        tick ? model.refreshStatus() : model.refresh();
        (void)QtConcurrent::run(pool, addB);
        tick ? model.refreshStatus() : model.refresh();
        settle();
        // Exactly one signal: only the second, newest load was published, although the first
        // finished before it.
        QCOMPARE(unstaged.count(), 1);
        // First round: a edited to "2" and b new, giving a and b. Second round: a restored to "1"
        // and b new, giving only b.
        QCOMPARE(paths(model.unstagedFiles()), tick
                                                   ? QStringList{QStringLiteral("b")}
                                                   : (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // Keeps the check from passing on an unchanged list: the published list must differ from
        // the list before the round.
        QVERIFY(before != paths(model.unstagedFiles()));
        // Removing b and refreshing makes the next round's before list reflect the tree without b.
        QFile::remove(repo.path() + QStringLiteral("/b"));
        model.refresh();
        settle();
    }
    // Restores the shared pool's thread count for the tests that follow.
    pool->setMaxThreadCount(threads);
}

void GitViewModelStateTest::failedRefreshChangesNothing()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    QCOMPARE(model.currentBranch(), QStringLiteral("main"));
    // Moving to a new branch gives the failed refresh something to change: had it been written,
    // the branch would read moved.
    repo.git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("moved")});
    // A corrupt HEAD commit makes the log read fail.
    const QString objects = repo.path() + QStringLiteral("/.git/objects");
    // Emptying the object store leaves refs pointing at missing objects, so reading the log fails.
    QDir(objects).removeRecursively();
    QDir().mkpath(objects);
    QSignalSpy branch(&model, &GitViewModel::currentBranchChanged);
    model.refresh();
    settle();
    // The failed read leaves the old branch, emits nothing and shows no toast.
    QCOMPARE(branch.count(), 0);
    QCOMPARE(model.currentBranch(), QStringLiteral("main"));
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelStateTest::changeSignalsOnlyOnChange()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.writeFile(QStringLiteral("a"), "2");
    repo.git({QStringLiteral("add"), QStringLiteral("a")});
    GitViewModel model(repo.path());
    settle();
    QCOMPARE(model.stagedFiles().size(), 1);
    // The record's id tells instances apart: the same id after the reloads shows the list was not
    // rebuilt.
    const QUuid stagedId = model.stagedFiles().first().id;
    QSignalSpy branch(&model, &GitViewModel::currentBranchChanged);
    QSignalSpy branches(&model, &GitViewModel::branchesChanged);
    QSignalSpy commits(&model, &GitViewModel::commitsChanged);
    QSignalSpy staged(&model, &GitViewModel::stagedFilesChanged);
    // Both reload paths run against a repository that has not changed since the first load.
    model.refresh();
    model.refreshStatus();
    settle();
    QCOMPARE(branch.count(), 0);
    QCOMPARE(branches.count(), 0);
    QCOMPARE(commits.count(), 0);
    // An unchanged status keeps its records: nothing is republished.
    QCOMPARE(staged.count(), 0);
    QCOMPARE(model.stagedFiles().first().id, stagedId);

    QSignalSpy flag(&model, &GitViewModel::showSyncResultsChanged);
    // false matches the current value, so no signal; the first true changes it and the repeated
    // true does not, one signal in total.
    model.setShowSyncResults(false);
    QCOMPARE(flag.count(), 0);
    model.setShowSyncResults(true);
    model.setShowSyncResults(true);
    QCOMPARE(flag.count(), 1);
}

void GitViewModelStateTest::autoRefreshArrivesWhenReadsOutlastTheTick()
{
    // Every status read takes longer than a 1 ms tick: the ticks wait for the read
    // instead of dropping it, so the change still shows.
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    // 1 ms is shorter than any git status run, so ticks keep arriving while a read is still
    // running.
    model.setRefreshInterval(std::chrono::milliseconds(1));
    repo.writeFile(QStringLiteral("a"), "changed");
    QSignalSpy unstaged(&model, &GitViewModel::unstagedFilesChanged);
    model.startAutoRefresh();
    // Passes only if a running read may finish and publish instead of being dropped by the next
    // tick.
    QTRY_VERIFY_WITH_TIMEOUT(!unstaged.isEmpty(), 30000);
    QCOMPARE(paths(model.unstagedFiles()), QStringList{QStringLiteral("a")});
    // Stopping and then settling lets the last read finish before the model and the repository are
    // destroyed.
    model.stopAutoRefresh();
    settle();
}

void GitViewModelStateTest::autoRefreshTicksAndStops()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    const std::chrono::milliseconds tick(50);
    model.setRefreshInterval(tick);
    model.startAutoRefresh();
    // The repeated start must leave auto-refresh on.
    model.startAutoRefresh();
    QVERIFY(model.isAutoRefreshing());

    repo.writeFile(QStringLiteral("a"), "changed");
    QSignalSpy unstaged(&model, &GitViewModel::unstagedFilesChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!unstaged.isEmpty(), 15000);
    QCOMPARE(paths(model.unstagedFiles()), QStringList{QStringLiteral("a")});

    model.stopAutoRefresh();
    // Stopping twice likewise leaves it off.
    model.stopAutoRefresh();
    QVERIFY(!model.isAutoRefreshing());
    settle();
    unstaged.clear();
    repo.writeFile(QStringLiteral("b"), "new");
    // Three periods of 50 ms, 150 ms in all, so a timer still running would have fired at least
    // once.
    QVERIFY(test::waitPastDueTimers(3 * tick));
    settle();
    QCOMPARE(unstaged.count(), 0);
    // A tick would have seen the new file: a refresh by hand does.
    model.refreshStatus();
    settle();
    QCOMPARE(unstaged.count(), 1);

    // A timer running when the last holder lets go does nothing afterwards.
    auto shared = GitViewModel::create(repo.path());
    shared->setRefreshInterval(tick);
    shared->startAutoRefresh();
    shared.reset();
    QVERIFY(test::waitPastDueTimers(3 * tick));
    settle();
}

void GitViewModelStateTest::releasedModelFinishesItsAction()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.writeFile(QStringLiteral("a"), "2");
    repo.git({QStringLiteral("add"), QStringLiteral("a")});
    // A shared model, so the test can release it while the commit it started is still queued.
    auto model = GitViewModel::create(repo.path());
    QSignalSpy staged(model.get(), &GitViewModel::stagedFilesChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!staged.isEmpty(), 30000);
    model->setCommitMessage(QStringLiteral("from a replaced model"));
    model->commit();
    // Released right after commit(): the toast and git log below show that the commit still ran
    // and reported.
    model.reset();
    CORVANE_EXPECT_TOAST(QStringLiteral("Committed: from a replaced model"), Style::success, std::nullopt);
    // --format=%s prints the subject of the newest commit.
    QCOMPARE(repo.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}).trimmed(),
             QByteArray("from a replaced model"));
}

void GitViewModelStateTest::bannersUseTheToastQueue_data()
{
    QTest::addColumn<bool>("isError");
    QTest::addColumn<std::optional<QString>>("subtitle");
    QTest::addColumn<int>("durationMs");
    // Errors carry a subtitle and stay 6000 ms; successes have none and stay 3500 ms.
    QTest::newRow("error") << true << std::optional<QString>(QStringLiteral("why")) << 6000;
    QTest::newRow("success") << false << std::optional<QString>() << 3500;
}

void GitViewModelStateTest::bannersUseTheToastQueue()
{
    QFETCH(bool, isError);
    QFETCH(std::optional<QString>, subtitle);
    QFETCH(int, durationMs);
    GitViewModel model(QString{});
    model.showBanner(QStringLiteral("Title"), subtitle, isError);
    // init() emptied the queue, so first() is this banner.
    const auto toast = ToastManager::shared().activeToasts().first();
    QCOMPARE(toast.title, QStringLiteral("Title"));
    QCOMPARE(toast.subtitle, subtitle);
    QCOMPARE(toast.style, isError ? Style::error : Style::success);
    // A banner has no tap action.
    QVERIFY(!toast.onTap);
    QCOMPARE(ToastManager::shared().dismissInterval(toast.id), std::optional<int>(durationMs));
    model.showCommitBanner(QStringLiteral("Commit title"), subtitle, isError);
    // Both toasts share one style, so first() checks the error/success mapping whichever toast it
    // returns.
    QCOMPARE(ToastManager::shared().activeToasts().first().style, isError ? Style::error : Style::success);
}

void GitViewModelStateTest::openPRInBrowser_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    // Only a well-formed web address is opened; a malformed one, an empty one and a file URL are
    // refused.
    QTest::newRow("web page") << QStringLiteral("https://github.com/acme/widgets/pull/7") << true;
    // Contains a space and an invalid percent escape.
    QTest::newRow("not an address") << QStringLiteral("http://exa mple.com/%zz") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
}

void GitViewModelStateTest::openPRInBrowser()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    UrlRecorder browser;
    // All three schemes go to the recorder, so a refused URL would be recorded if the model passed
    // it on; an empty list therefore shows the refusal.
    for (const char *scheme : {"https", "http", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    GitViewModel model(QString{});
    GitHubPullRequest pullRequest;
    pullRequest.htmlUrl = address;
    model.openPRInBrowser(pullRequest);
    // Handlers are removed before the comparison, so a failing QCOMPARE does not leave them
    // registered for later tests.
    for (const char *scheme : {"https", "http", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // The expected entry is QUrl(address): the accepted address reaches the handler unchanged.
    QCOMPARE(browser.urls, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>());
}

void GitViewModelStateTest::shortName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three components") << "src/app/main.c"
                                      << "main.c";
    QTest::newRow("bare name") << "main.c"
                               << "main.c";
    // The last non-empty component is returned, so a trailing slash is dropped: build/out/ gives
    // out.
    QTest::newRow("folder with slash") << "build/out/"
                                       << "out";
    QTest::newRow("empty") << ""
                           << "";
    // A path of only slashes has no component and comes back unchanged.
    QTest::newRow("slashes only") << "//"
                                  << "//";
}

void GitViewModelStateTest::shortName()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(GitViewModel::shortName(path), expected);
}

void GitViewModelStateTest::fullCommitMessage_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");
    QTest::newRow("subject only") << "fix: a"
                                  << ""
                                  << "fix: a";
    // A description of only whitespace trims to nothing and adds nothing.
    QTest::newRow("blank description") << "fix: a"
                                       << " \n\t\n"
                                       << "fix: a";
    QTest::newRow("trimmed description") << "fix: a"
                                         << "\n\nline 1\n\nline 2\n\n"
                                         << "fix: a\n\nline 1\n\nline 2";
    // The subject is kept as typed, trailing spaces included.
    QTest::newRow("subject keeps its spaces") << "fix: a  "
                                              << ""
                                              << "fix: a  ";
}

void GitViewModelStateTest::fullCommitMessage()
{
    QFETCH(QString, subject);
    QFETCH(QString, description);
    QFETCH(QString, expected);
    GitViewModel model(QString{});
    model.setCommitMessage(subject);
    model.setCommitDescription(description);
    QCOMPARE(model.fullCommitMessage(), expected);
}

void GitViewModelStateTest::canCommitNeedsStagedFilesAndSubject()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    model.setCommitMessage(QStringLiteral("   "));
    // No staged file yet, so no subject can enable commit.
    QVERIFY(!model.canCommit());
    repo.writeFile(QStringLiteral("a"), "2");
    repo.git({QStringLiteral("add"), QStringLiteral("a")});
    model.refresh();
    settle();
    // A staged file plus the earlier subject of spaces: commit is enabled.
    QVERIFY(model.canCommit());
    model.setCommitMessage(QString());
    // An empty subject disables commit again.
    QVERIFY(!model.canCommit());

    // A subject of spaces is a subject for the model; git itself refuses an empty message.
    model.setCommitMessage(QStringLiteral("   "));
    QVERIFY(model.canCommit());
    model.commit();
    CORVANE_EXPECT_TOAST(QStringLiteral("Commit failed"), Style::error,
                         QStringLiteral("Aborting commit due to empty commit message."));
    // A failed commit leaves the subject as it was.
    QCOMPARE(model.commitMessage(), QStringLiteral("   "));
}

void GitViewModelStateTest::draftIsSavedOnceAfterABurst()
{
    TempGitRepo repo;
    GitViewModel model(repo.path());
    settle();
    // Each key is a prefix plus the repository path, which keeps drafts separate per repository.
    QCOMPARE(model.draftKey(), QStringLiteral("commitDraft:") + repo.path());
    QCOMPARE(model.descriptionDraftKey(), QStringLiteral("commitDescDraft:") + repo.path());

    QSignalSpy writes(&UserDefaults::standard(), &UserDefaults::valueChanged);
    model.setCommitMessage(QStringLiteral("f"));
    model.setCommitMessage(QStringLiteral("fi"));
    model.setCommitMessage(QStringLiteral("fix"));
    model.setCommitDescription(QStringLiteral("body"));
    // Saving is delayed: nothing is stored while the user is still typing.
    QCOMPARE(writes.count(), 0);
    // Two writes, one with the subject's last value and one with the description; f and fi are
    // never stored.
    QTRY_COMPARE_WITH_TIMEOUT(writes.count(), 2, 5000);
    // Waiting twice the save delay shows that no late extra write follows.
    QVERIFY(test::waitPastDueTimers(std::chrono::milliseconds(GitViewModel::kSaveDraftDelayMs * 2)));
    QCOMPARE(writes.count(), 2);
    QCOMPARE(UserDefaults::standard().stringValue(model.draftKey()), QStringLiteral("fix"));
    QCOMPARE(UserDefaults::standard().stringValue(model.descriptionDraftKey()), QStringLiteral("body"));
}

void GitViewModelStateTest::draftsArePerRepositoryAndReloaded()
{
    TempGitRepo first;
    TempGitRepo second;
    first.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    {
        // A scoped model saves both drafts for the first repository and is then destroyed.
        GitViewModel model(first.path());
        model.setCommitMessage(QStringLiteral("first subject"));
        model.setCommitDescription(QStringLiteral("first body"));
        QTRY_COMPARE_WITH_TIMEOUT(UserDefaults::standard().stringValue(model.draftKey()),
                                  QStringLiteral("first subject"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(UserDefaults::standard().stringValue(model.descriptionDraftKey()),
                                  QStringLiteral("first body"), 5000);
        settle();
    }
    GitViewModel other(second.path());
    // The second repository has its own key, so its model starts with an empty subject.
    QCOMPARE(other.commitMessage(), QString());

    QSignalSpy writes(&UserDefaults::standard(), &UserDefaults::valueChanged);
    // The spy is set up before the model so that any save caused by loading a draft would be
    // counted.
    GitViewModel reopened(first.path());
    QCOMPARE(reopened.commitMessage(), QStringLiteral("first subject"));
    QCOMPARE(reopened.commitDescription(), QStringLiteral("first body"));
    // Loading a draft writes nothing back.
    QVERIFY(test::waitPastDueTimers(std::chrono::milliseconds(GitViewModel::kSaveDraftDelayMs * 2)));
    QCOMPARE(writes.count(), 0);

    // After a commit the reopened repository shows empty fields.
    QList<QHash<QString, QString>> sent;
    // Records the parameters of each git_commit analytics event for the check below.
    AnalyticsService::configure([&](const QString &signal, const QHash<QString, QString> &parameters) {
        if (signal == QStringLiteral("git_commit"))
            sent.append(parameters);
    });
    first.writeFile(QStringLiteral("a"), "2");
    first.git({QStringLiteral("add"), QStringLiteral("a")});
    reopened.refresh();
    settle();
    reopened.commit();
    CORVANE_EXPECT_TOAST(QStringLiteral("Committed: first subject"), Style::success, std::nullopt);
    QCOMPARE(sent.size(), 1);
    // The commit event is sent with no parameters.
    QVERIFY(sent.first().isEmpty());
    // Clears the hook so that later events do not append to this function's local list.
    AnalyticsService::configure({});
    // A successful commit clears both fields.
    QCOMPARE(reopened.commitMessage(), QString());
    QCOMPARE(reopened.commitDescription(), QString());
    QCOMPARE(
        first.git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%B")}).trimmed(),
        QByteArray("first subject\n\nfirst body"));
    settle();
    // After the save delay the cleared fields are what is stored, so a new model on the same
    // repository loads empty fields.
    QVERIFY(test::waitPastDueTimers(std::chrono::milliseconds(GitViewModel::kSaveDraftDelayMs * 2)));
    GitViewModel afterCommit(first.path());
    QCOMPARE(afterCommit.commitMessage(), QString());
    QCOMPARE(afterCommit.commitDescription(), QString());
}

CORVANE_TEST_MAIN(GitViewModelStateTest)
#include "GitViewModelStateTest.moc"
