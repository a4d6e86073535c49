/*
 * Exercises GitViewModel's worktree operations against real temporary git repositories. Each test
 * builds a WorktreeRepo, adds linked worktrees beside it and constructs a model on the main
 * repository. It waits out the model's startup work with settle(), then calls one model method and
 * checks toasts, signals, model state and the files on disk. Asynchronous results are awaited with
 * QTRY macros under a 30-second timeout or with CORVANE_EXPECT_TOAST. The last tests call the
 * static helpers defaultCompareBase and syncSummary directly, and call defaultSyncBase on a
 * repository that has a remote.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "ViewModels/GitViewModelTestSupport.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;
using Style = ToastManager::Style;
using Outcome = WorktreeSyncResult::Outcome;

namespace {

// A repository on main with linked worktrees in a folder beside it.
class WorktreeRepo
{
public:
    // Commits file "a" before anything else so that the repository has a HEAD. Every later `git
    // worktree add -b` branches from that commit, and the clash in syncAllSummarises edits this
    // same file.
    WorktreeRepo() { repo.commitFiles({{QStringLiteral("a"), "1\n"}}, QStringLiteral("one")); }

    // Each worktree lives in the fixture's own temporary folder rather than inside the repository,
    // on a new branch named after it. For example, add("one") creates branch one checked out at
    // <tempdir>/one. The path is returned so that tests can write into the worktree or hand it to
    // the model.
    QString add(const QString &branch)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + branch;
        repo.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                  QStringLiteral("-b"), branch, path});
        return path;
    }

    // Static because it only needs a worktree path. It writes, stages and commits one file,
    // running git inside that worktree so the commit lands on the worktree's branch and not on
    // main. A failed QVERIFY here returns only from this helper.
    static void commitIn(const QString &path, const QString &file, const QByteArray &content,
                         const QString &message)
    {
        QFile f(path + QLatin1Char('/') + file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        TempGitRepo::runGit(path, {QStringLiteral("add"), file});
        TempGitRepo::runGit(path,
                            {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
    }

    // The main repository. It is public so that tests can reach its path and run git in it
    // directly.
    TempGitRepo repo;

private:
    // Holds the linked worktrees. Members are destroyed in reverse order, so this folder is
    // removed before repo.
    QTemporaryDir m_dir;
};

} // namespace

// Loading, removing, rebasing and syncing worktrees through the model.
class GitViewModelWorktreeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Toasts live in the shared ToastManager, so they are cleared before every test. Toast counts
    // and CORVANE_EXPECT_TOAST then see only what that test produced.
    void init() { clearToasts(); }
    void loadCountsLinkedWorktrees();
    void removeACleanWorktree();
    void refusedRemovalAsksBeforeForcing();
    void forceRemovalCanBeDeclined();
    void removalThatForceCannotHelpAsksNothing_data();
    void removalThatForceCannotHelpAsksNothing();
    void rebaseWorktree();
    void rebaseWorktreeWithoutARepository();
    void syncOneWorktree();
    void syncOneWorktreeWithAMissingBase();
    void syncAllSummarises();
    void syncAllWithAMissingBaseFails();
    void syncAllWithOnlyTheMainWorktree();
    void secondSyncAllIsRefused();
    void defaultCompareBase_data();
    void defaultCompareBase();
    void defaultSyncBase_data();
    void defaultSyncBase();
    void syncSummaryCountsOutcomes();
};

// The model is built before any worktree exists, so its count starts at 0. Worktrees added
// afterwards appear only after an explicit loadWorktrees. The list then holds 3 entries, with the
// main worktree first and 2 counted as extra.
void GitViewModelWorktreeTest::loadCountsLinkedWorktrees()
{
    WorktreeRepo fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    QCOMPARE(model.extraWorktreeCount(), 0);
    fixture.add(QStringLiteral("one"));
    fixture.add(QStringLiteral("two"));
    QSignalSpy worktrees(&model, &GitViewModel::worktreesChanged);
    model.loadWorktrees();
    QTRY_VERIFY_WITH_TIMEOUT(!worktrees.isEmpty(), 30000);
    QCOMPARE(model.worktrees().size(), 3);
    QVERIFY(model.worktrees().first().isMain);
    QCOMPARE(model.extraWorktreeCount(), 2);
    // Loading the same list again must not emit worktreesChanged a second time, so the spy count
    // stays at 1.
    model.loadWorktrees();
    settle();
    QCOMPARE(worktrees.count(), 1);
}

// A non-forced removal of a clean worktree succeeds with a success toast. The model then reloads
// its list, so the extra count falls to 0 and the directory is gone.
void GitViewModelWorktreeTest::removeACleanWorktree()
{
    WorktreeRepo fixture;
    const QString path = fixture.add(QStringLiteral("clean"));
    GitViewModel model(fixture.repo.path());
    model.loadWorktrees();
    settle();
    model.removeWorktree(path, false);
    CORVANE_EXPECT_TOAST(QStringLiteral("Removed worktree"), Style::success, std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(model.extraWorktreeCount(), 0, 30000);
    QVERIFY(!QDir(path).exists());
}

// The untracked file makes git refuse a non-forced removal. The model must then raise an alert
// holding the path and a reason mentioning --force, post one error toast with no subtitle, and
// delete nothing until the user confirms.
void GitViewModelWorktreeTest::refusedRemovalAsksBeforeForcing()
{
    WorktreeRepo fixture;
    const QString path = fixture.add(QStringLiteral("dirty"));
    QFile work(path + QStringLiteral("/precious.txt"));
    QVERIFY(work.open(QIODevice::WriteOnly));
    work.write("unsaved work");
    work.close();
    GitViewModel model(fixture.repo.path());
    model.loadWorktrees();
    settle();

    model.removeWorktree(path, false);
    QTRY_VERIFY_WITH_TIMEOUT(model.showForceRemoveWorktreeAlert(), 30000);
    QCOMPARE(model.pendingForceRemoveWorktree(), std::optional<QString>(path));
    QVERIFY(model.forceRemoveWorktreeReason().contains(QStringLiteral("--force")));
    QCOMPARE(ToastManager::shared().activeToasts().size(), 1);
    const auto toast = ToastManager::shared().activeToasts().first();
    QVERIFY(toast.title.startsWith(QStringLiteral("Couldn't remove worktree: ")));
    QCOMPARE(toast.style, Style::error);
    QCOMPARE(toast.subtitle, std::nullopt);
    // Lets any late work run first, so the checks below would catch a removal that happened
    // without confirmation.
    settle();
    // Nothing was forced behind the user's back.
    QVERIFY(QFile::exists(path + QStringLiteral("/precious.txt")));
    QCOMPARE(model.extraWorktreeCount(), 1);

    // Confirming retries with force. The alert is cleared synchronously, while the removal itself
    // completes asynchronously.
    model.confirmForceRemoveWorktree();
    QVERIFY(!model.showForceRemoveWorktreeAlert());
    CORVANE_EXPECT_TOAST(QStringLiteral("Removed worktree"), Style::success, std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(model.extraWorktreeCount(), 0, 30000);
    QVERIFY(!QDir(path).exists());
}

// A committed change plus an uncommitted edit leaves the worktree dirty, so the first removal is
// refused. Cancelling clears both the pending path and the alert. A confirm after the cancel then
// has nothing pending and removes nothing.
void GitViewModelWorktreeTest::forceRemovalCanBeDeclined()
{
    WorktreeRepo fixture;
    const QString path = fixture.add(QStringLiteral("dirty"));
    WorktreeRepo::commitIn(path, QStringLiteral("a"), "changed\n", QStringLiteral("c"));
    QFile edit(path + QStringLiteral("/a"));
    QVERIFY(edit.open(QIODevice::WriteOnly));
    edit.write("uncommitted\n");
    edit.close();
    GitViewModel model(fixture.repo.path());
    settle();
    model.removeWorktree(path, false);
    QTRY_VERIFY_WITH_TIMEOUT(model.showForceRemoveWorktreeAlert(), 30000);
    model.cancelForceRemoveWorktree();
    QCOMPARE(model.pendingForceRemoveWorktree(), std::nullopt);
    QVERIFY(!model.showForceRemoveWorktreeAlert());
    model.confirmForceRemoveWorktree();
    settle();
    QVERIFY(QDir(path).exists());

    // A forced removal that fails reports its own error and asks nothing.
    clearToasts();
    // A forced removal of a path that is not a worktree fails with exactly one error toast and no
    // alert, since force has already been tried.
    model.removeWorktree(path + QStringLiteral("-missing"), true);
    QTRY_COMPARE_WITH_TIMEOUT(ToastManager::shared().activeToasts().size(), 1, 30000);
    QVERIFY(!model.showForceRemoveWorktreeAlert());
}

// Two refusals that force cannot overcome: a path that is not a worktree, and the main worktree
// itself.
void GitViewModelWorktreeTest::removalThatForceCannotHelpAsksNothing_data()
{
    QTest::addColumn<bool>("mainWorktree");
    QTest::newRow("not a worktree") << false;
    QTest::newRow("the main worktree") << true;
}

// In both rows the model must report one error toast without offering the force alert or setting a
// pending path. The real linked worktree must be left in place.
void GitViewModelWorktreeTest::removalThatForceCannotHelpAsksNothing()
{
    QFETCH(bool, mainWorktree);
    WorktreeRepo fixture;
    const QString linked = fixture.add(QStringLiteral("linked"));
    GitViewModel model(fixture.repo.path());
    settle();
    // The missing row appends "-missing" to the linked path, so it points at a directory git never
    // created.
    model.removeWorktree(mainWorktree ? fixture.repo.path() : linked + QStringLiteral("-missing"), false);
    QTRY_COMPARE_WITH_TIMEOUT(ToastManager::shared().activeToasts().size(), 1, 30000);
    const auto toast = ToastManager::shared().activeToasts().first();
    QVERIFY(toast.title.startsWith(QStringLiteral("Couldn't remove worktree: ")));
    QCOMPARE(toast.style, Style::error);
    settle();
    QVERIFY(!model.showForceRemoveWorktreeAlert());
    QCOMPARE(model.pendingForceRemoveWorktree(), std::nullopt);
    QVERIFY(QDir(linked).exists());
}

// Topic has its own commit while main moves ahead with file m. Rebasing onto main must therefore
// bring m into the worktree and trigger at least one worktreesChanged.
void GitViewModelWorktreeTest::rebaseWorktree()
{
    WorktreeRepo fixture;
    const QString path = fixture.add(QStringLiteral("topic"));
    WorktreeRepo::commitIn(path, QStringLiteral("t"), "topic\n", QStringLiteral("topic work"));
    fixture.repo.commitFiles({{QStringLiteral("m"), "main\n"}}, QStringLiteral("main work"));
    GitViewModel model(fixture.repo.path());
    settle();
    QSignalSpy worktrees(&model, &GitViewModel::worktreesChanged);
    model.rebaseWorktree(path, QStringLiteral("main"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Rebased onto main"), Style::success, std::nullopt);
    QVERIFY(QFile::exists(path + QStringLiteral("/m")));
    QTRY_VERIFY_WITH_TIMEOUT(worktrees.count() >= 1, 30000);

    // Rebasing onto a base that does not exist must yield the error toast with exactly this
    // wording.
    model.rebaseWorktree(path, QStringLiteral("no-such-base"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Rebase onto no-such-base failed — resolve in the worktree"),
                         Style::error, std::nullopt);
}

// A model built with an empty repository path can still rebase a worktree given its path. Its
// worktree list stays empty afterwards.
void GitViewModelWorktreeTest::rebaseWorktreeWithoutARepository()
{
    WorktreeRepo fixture;
    const QString path = fixture.add(QStringLiteral("topic"));
    WorktreeRepo::commitIn(path, QStringLiteral("t"), "topic\n", QStringLiteral("topic work"));
    fixture.repo.commitFiles({{QStringLiteral("m"), "main\n"}}, QStringLiteral("main work"));
    GitViewModel model(QString{});
    model.rebaseWorktree(path, QStringLiteral("main"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Rebased onto main"), Style::success, std::nullopt);
    QVERIFY(model.worktrees().isEmpty());
}

// The worktree has no commits of its own and lies behind main, so syncing fast-forwards it. A
// single-worktree sync reports only by toast: lastSyncResults stays empty and the results sheet is
// not shown.
void GitViewModelWorktreeTest::syncOneWorktree()
{
    WorktreeRepo fixture;
    const QString path = fixture.add(QStringLiteral("behind"));
    fixture.repo.commitFiles({{QStringLiteral("m"), "main\n"}}, QStringLiteral("main work"));
    GitViewModel model(fixture.repo.path());
    settle();
    model.syncWorktree(path, QStringLiteral("main"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Fast-forwarded to main"), Style::success, std::nullopt);
    QVERIFY(QFile::exists(path + QStringLiteral("/m")));
    QVERIFY(model.lastSyncResults().isEmpty());
    QVERIFY(!model.showSyncResults());
}

// HEAD is captured before the sync so the test can prove that syncing onto a missing base leaves
// the worktree's commit unchanged.
void GitViewModelWorktreeTest::syncOneWorktreeWithAMissingBase()
{
    WorktreeRepo fixture;
    const QString path = fixture.add(QStringLiteral("wt"));
    const QString before =
        QString::fromUtf8(TempGitRepo::runGit(path, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}));
    GitViewModel model(fixture.repo.path());
    settle();
    model.syncWorktree(path, QStringLiteral("nope"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Base ‘nope’ not found"), Style::error, std::nullopt);
    QCOMPARE(
        QString::fromUtf8(TempGitRepo::runGit(path, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")})),
        before);
}

// Covers three outcomes in one sync-all. The locked worktree is skipped with detail "Locked". The
// behind worktree fast-forwards. The clashing worktree changed "a", which main also changes, so it
// conflicts.
void GitViewModelWorktreeTest::syncAllSummarises()
{
    WorktreeRepo fixture;
    // git lists linked worktrees by name.
    const QString locked = fixture.add(QStringLiteral("a-locked"));
    const QString behind = fixture.add(QStringLiteral("b-behind"));
    const QString clashing = fixture.add(QStringLiteral("c-clashing"));
    fixture.repo.git({QStringLiteral("worktree"), QStringLiteral("lock"), locked});
    WorktreeRepo::commitIn(clashing, QStringLiteral("a"), "clash\n", QStringLiteral("clash"));
    fixture.repo.commitFiles({{QStringLiteral("a"), "main\n"}}, QStringLiteral("main work"));
    GitViewModel model(fixture.repo.path());
    settle();

    QSignalSpy syncing(&model, &GitViewModel::isSyncingWorktreesChanged);
    model.syncAllWorktrees(QStringLiteral("main"), false);
    // The flag is already true when the call returns, so the sync runs asynchronously.
    QVERIFY(model.isSyncingWorktrees());
    // Error style because of the conflict. The main worktree is not counted, so 4 worktrees give 3
    // results.
    CORVANE_EXPECT_TOAST(QStringLiteral("Synced 1 · rebased 0 · 1 conflicts · 1 skipped"), Style::error,
                         std::nullopt);
    QVERIFY(!model.isSyncingWorktrees());
    // Two signals: one when syncing starts and one when it ends.
    QCOMPARE(syncing.count(), 2);
    QVERIFY(model.showSyncResults());
    const auto results = model.lastSyncResults();
    QCOMPARE(results.size(), 3);
    QCOMPARE(results[0].path, locked);
    QCOMPARE(results[0].outcome, Outcome::skipped);
    QCOMPARE(results[0].detail, QStringLiteral("Locked"));
    QCOMPARE(results[1].path, behind);
    QCOMPARE(results[1].outcome, Outcome::fastForwarded);
    QCOMPARE(results[2].path, clashing);
    QCOMPARE(results[2].outcome, Outcome::conflict);
}

// With a missing base the sync stops before touching any worktree. The sheet shows a single failed
// result whose path is the main repository, not the linked worktree.
void GitViewModelWorktreeTest::syncAllWithAMissingBaseFails()
{
    WorktreeRepo fixture;
    const QString path = fixture.add(QStringLiteral("wt"));
    GitViewModel model(fixture.repo.path());
    settle();
    model.syncAllWorktrees(QStringLiteral("nope"), true);
    CORVANE_EXPECT_TOAST(QStringLiteral("Base ‘nope’ not found — nothing synced"), Style::error,
                         std::nullopt);
    QVERIFY(!model.isSyncingWorktrees());
    QVERIFY(model.showSyncResults());
    QCOMPARE(model.lastSyncResults().size(), 1);
    QCOMPARE(model.lastSyncResults().first().outcome, Outcome::failed);
    QCOMPARE(model.lastSyncResults().first().path, fixture.repo.path());
}

// With no linked worktrees, every count is 0 and the style is success. The results sheet is still
// shown, though its list is empty.
void GitViewModelWorktreeTest::syncAllWithOnlyTheMainWorktree()
{
    WorktreeRepo fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    model.syncAllWorktrees(QStringLiteral("main"), false);
    CORVANE_EXPECT_TOAST(QStringLiteral("Synced 0 · rebased 0 · 0 conflicts · 0 skipped"), Style::success,
                         std::nullopt);
    QVERIFY(model.lastSyncResults().isEmpty());
    QVERIFY(model.showSyncResults());
}

// The second call comes while the first is still running (the flag is set synchronously, as shown
// above). It must be refused, so only one lastSyncResultsChanged and one toast appear.
void GitViewModelWorktreeTest::secondSyncAllIsRefused()
{
    WorktreeRepo fixture;
    fixture.add(QStringLiteral("wt"));
    GitViewModel model(fixture.repo.path());
    settle();
    QSignalSpy results(&model, &GitViewModel::lastSyncResultsChanged);
    model.syncAllWorktrees(QStringLiteral("main"), true);
    model.syncAllWorktrees(QStringLiteral("main"), true);
    QTRY_VERIFY_WITH_TIMEOUT(!model.isSyncingWorktrees(), 30000);
    settle();
    QCOMPARE(results.count(), 1);
    QCOMPARE(ToastManager::shared().activeToasts().size(), 1);
}

// The rows fix a priority. The develop family wins over main even when only the remote develop
// exists, and main wins over master. A local name wins over the remote of the same branch whatever
// the list order. With no candidate the result is nullopt.
void GitViewModelWorktreeTest::defaultCompareBase_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("develop beats main")
        << QStringList{"main", "origin/develop"} << std::optional<QString>("origin/develop");
    QTest::newRow("main beats master")
        << QStringList{"master", "origin/main"} << std::optional<QString>("origin/main");
    QTest::newRow("none") << QStringList{"feature", "origin/feature"} << std::optional<QString>();
    QTest::newRow("develop alone") << QStringList{"develop"} << std::optional<QString>("develop");
    QTest::newRow("local before remote")
        << QStringList{"origin/main", "main"} << std::optional<QString>("main");
}

// Static, so no repository or model is needed.
void GitViewModelWorktreeTest::defaultCompareBase()
{
    QFETCH(QStringList, names);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(GitViewModel::defaultCompareBase(names), expected);
}

// origin/main is chosen when a remote named origin has main. Local main is chosen when there is no
// remote. A remote named upstream is not used, so that row falls back to local main.
void GitViewModelWorktreeTest::defaultSyncBase_data()
{
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<bool>("withRemote");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("main and origin/main") << "origin" << true << std::optional<QString>("origin/main");
    QTest::newRow("local main only") << "origin" << false << std::optional<QString>("main");
    QTest::newRow("main and upstream/main") << "upstream" << true << std::optional<QString>("main");
}

// RepoWithRemote's work clone starts with origin. Each row renames or removes that remote before
// the model is built.
void GitViewModelWorktreeTest::defaultSyncBase()
{
    QFETCH(QString, remoteName);
    QFETCH(bool, withRemote);
    QFETCH(std::optional<QString>, expected);
    RepoWithRemote repos;
    if (remoteName != QStringLiteral("origin"))
        repos.work.git(
            {QStringLiteral("remote"), QStringLiteral("rename"), QStringLiteral("origin"), remoteName});
    if (!withRemote)
        repos.work.git({QStringLiteral("remote"), QStringLiteral("remove"), remoteName});
    GitViewModel model(repos.work.path());
    settle();
    // Confirms that the model actually sees the remote branch, or none, before checking which base
    // it picks.
    QCOMPARE(model.remoteBranches().size(), withRemote ? 1 : 0);
    QCOMPARE(model.defaultSyncBase(), expected);
    // A model without a repository has no sync base.
    GitViewModel none(QString{});
    QCOMPARE(none.defaultSyncBase(), std::nullopt);
}

// Worked example: a fast-forwarded gives "Synced 1"; b and c rebased give 2; g gives 1 conflict.
// skippedDirty d and skipped e both count as skipped, making 2. upToDate f appears in no count.
void GitViewModelWorktreeTest::syncSummaryCountsOutcomes()
{
    const QList<WorktreeSyncResult> results{{QStringLiteral("a"), {}, Outcome::fastForwarded, {}},
                                            {QStringLiteral("b"), {}, Outcome::rebased, {}},
                                            {QStringLiteral("c"), {}, Outcome::rebased, {}},
                                            {QStringLiteral("d"), {}, Outcome::skippedDirty, {}},
                                            {QStringLiteral("e"), {}, Outcome::skipped, {}},
                                            {QStringLiteral("f"), {}, Outcome::upToDate, {}},
                                            {QStringLiteral("g"), {}, Outcome::conflict, {}}};
    QCOMPARE(GitViewModel::syncSummary(results),
             QStringLiteral("Synced 1 · rebased 2 · 1 conflicts · 2 skipped"));
    // The failed segment is appended only when some result failed: adding h gives "· 1 failed".
    QCOMPARE(GitViewModel::syncSummary(
                 results + QList<WorktreeSyncResult>{{QStringLiteral("h"), {}, Outcome::failed, {}}}),
             QStringLiteral("Synced 1 · rebased 2 · 1 conflicts · 2 skipped · 1 failed"));
}

CORVANE_TEST_MAIN(GitViewModelWorktreeTest)
#include "GitViewModelWorktreeTest.moc"
