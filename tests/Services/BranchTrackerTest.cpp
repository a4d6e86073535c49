/*
 * Tests the tracker that maps watched folders to their current branch, using temporary git
 * repositories. track replaces the whole set of folders; reads of branches run on GitService's
 * thread pool and land later, so tests wait with QTRY_ macros or drain the pool before checking.
 * The cases cover following checkouts, a detached head removing the entry, two folders of one
 * repository, a folder outside any repository, a linked worktree read through its own git
 * directory, dropped folders getting no late entry, and a branchesChanged receiver that calls
 * track from inside the emission.
 */
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Services/BranchTracker.h"
#include "Services/GitService.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

class BranchTrackerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsBranchSwitches();
    void twoFoldersOfOneRepository();
    void folderOutsideARepositoryHasNoEntry();
    void linkedWorktreeIsWatchedThroughItsOwnGitDirectory();
    void droppedFolderGetsNoEntry();
    void receiverMayTrackAgain();
};

void BranchTrackerTest::followsBranchSwitches()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});

    BranchTracker tracker;
    tracker.track({repo.path()});
    // The read is asynchronous, so the entry is waited for.
    QTRY_COMPARE(tracker.branches().value(repo.path()), QStringLiteral("main"));

    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature")});
    QTRY_COMPARE(tracker.branches().value(repo.path()), QStringLiteral("feature"));

    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});
    // A detached head has no branch, so the folder's entry is removed rather than kept with some
    // other value.
    QTRY_VERIFY(!tracker.branches().contains(repo.path()));
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    QTRY_COMPARE(tracker.branches().value(repo.path()), QStringLiteral("main"));

    // A burst of switches settles on the last one.
    for (int i = 0; i < 3; ++i) {
        // Seven checkouts in quick succession; only the final value is checked, however many reads
        // they set off.
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature")});
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    }
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature")});
    QTRY_COMPARE(tracker.branches().value(repo.path()), QStringLiteral("feature"));

    // An empty set clears the entries at once, with no wait.
    tracker.track({});
    QVERIFY(tracker.branches().isEmpty());
}

void BranchTrackerTest::twoFoldersOfOneRepository()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("sub/f.txt"), "1\n"}}, QStringLiteral("one"));
    const QString sub = repo.path() + QStringLiteral("/sub");
    BranchTracker tracker;
    tracker.track({repo.path(), sub});
    // Both folders get their own entry, the subfolder keyed by its own path though it holds no
    // .git.
    QTRY_COMPARE(tracker.branches().size(), 2);
    QCOMPARE(tracker.branches().value(sub), QStringLiteral("main"));

    // The same set again reads nothing and changes nothing. A third folder added
    // after it is read after anything the second call could have started.
    QSignalSpy spy(&tracker, &BranchTracker::branchesChanged);
    // The unchanged set: it must start no read and emit nothing.
    tracker.track({repo.path(), sub});
    TempGitRepo third;
    third.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    // Waits until every queued read has ended; the drain reports false if it did not finish.
    QVERIFY(test::drainPool(GitService::threadPool()));
    tracker.track({repo.path(), sub, third.path()});
    QTRY_VERIFY(tracker.branches().contains(third.path()));
    // Only the third folder's read changed anything, so the signal fired exactly once.
    QCOMPARE(spy.count(), 1);
}

void BranchTrackerTest::folderOutsideARepositoryHasNoEntry()
{
    QTemporaryDir plain;
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    BranchTracker tracker;
    tracker.track({plain.path(), repo.path()});
    QTRY_VERIFY(tracker.branches().contains(repo.path()));
    // A plain folder never gets an entry.
    QVERIFY(!tracker.branches().contains(plain.path()));
}

void BranchTrackerTest::linkedWorktreeIsWatchedThroughItsOwnGitDirectory()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    QTemporaryDir holder;
    const QString wt = holder.path() + QStringLiteral("/wt");
    repo.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
              QStringLiteral("wt-branch"), wt});
    // For a linked worktree the git directory is the main repository's .git/worktrees/wt folder,
    // not a .git folder inside the worktree.
    QCOMPARE(BranchTracker::gitDirectory(wt),
             std::optional<QString>(repo.path() + QStringLiteral("/.git/worktrees/wt")));

    BranchTracker tracker;
    tracker.track({wt, repo.path()});
    QTRY_COMPARE(tracker.branches().value(wt), QStringLiteral("wt-branch"));
    // Runs in the worktree folder itself, so only the worktree's branch changes.
    TempGitRepo::runGit(wt, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                             QStringLiteral("second")});
    QTRY_COMPARE(tracker.branches().value(wt), QStringLiteral("second"));
    // The main repository's entry is untouched by the worktree's switch.
    QCOMPARE(tracker.branches().value(repo.path()), QStringLiteral("main"));
}

void BranchTrackerTest::droppedFolderGetsNoEntry()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    BranchTracker tracker;
    tracker.track({repo.path()});
    // Dropped before its read could land.
    tracker.track({});
    // Reads run one at a time: once a folder tracked later has its entry, the
    // dropped folder's read, had it started, has ended too.
    QVERIFY(test::drainPool(GitService::threadPool()));
    TempGitRepo later;
    later.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    tracker.track({later.path()});
    QTRY_VERIFY(tracker.branches().contains(later.path()));
    // The dropped folder's read, even had it finished, left no entry.
    QVERIFY(!tracker.branches().contains(repo.path()));
}

// The pane row answers branchesChanged by tracking its folders again, from inside the
// call that dropped a folder.
void BranchTrackerTest::receiverMayTrackAgain()
{
    TempGitRepo first;
    first.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    TempGitRepo second;
    second.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    TempGitRepo third;
    third.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    BranchTracker tracker;
    tracker.track({first.path(), second.path()});
    QTRY_COMPARE(tracker.branches().size(), 2);

    // Counts emissions; the receiver tracks wanted from inside each one.
    int calls = 0;
    QSet<QString> wanted = {third.path()};
    connect(&tracker, &BranchTracker::branchesChanged, this, [&] {
        ++calls;
        tracker.track(wanted);
    });
    // Dropping first and second emits branchesChanged within this call, so calls is already 1 when
    // it returns; the receiver's track with the same set must not emit a second time.
    tracker.track({third.path()});
    QCOMPARE(calls, 1);
    // The third folder's read lands later, and only its entry remains.
    QTRY_COMPARE(tracker.branches().keys(), QStringList{third.path()});

    // A receiver that drops everything from inside the emission has the last word.
    wanted.clear();
    calls = 0;
    // Dropping third emits; the receiver then tracks the empty set, which must win over this
    // call's own set.
    tracker.track({first.path()});
    QCOMPARE(calls, 1);
    QVERIFY(tracker.branches().isEmpty());
    // After all reads end and their queued results are handled, no late read brings an entry back.
    QVERIFY(test::drainPool(GitService::threadPool()));
    QCoreApplication::processEvents();
    QVERIFY(tracker.branches().isEmpty());
}

CORVANE_TEST_MAIN(BranchTrackerTest)
#include "BranchTrackerTest.moc"
