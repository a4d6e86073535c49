/*
 * Checks GitViewModel's history features against real temporary Git repositories: graph loading,
 * cherry-pick and revert, the three reset modes and their refusals, merge and rebase, the two-step
 * drag protocol, read-only queries and shortHash. Most tests build a fresh TwoBranches fixture,
 * construct a model on its path and call settle() before acting. Then each test triggers one
 * operation and waits for a toast or for repository state, using QTRY macros with 30-second
 * limits. init() empties the shared ToastManager before every test, so findToast and the emptiness
 * checks see only that test's toasts.
 */
#include <QApplication>
#include <QTest>

#include "ViewModels/GitViewModelTestSupport.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;
using Style = ToastManager::Style;

namespace {

// main: one ← two; feature (from one): f1
struct TwoBranches
{
    // Builds main as one then two, and feature branching from one with f1, giving three commits in
    // all. The constructor ends with main checked out.
    TwoBranches()
    {
        one = repo.commitFiles({{QStringLiteral("a"), "1\n"}}, QStringLiteral("one"));
        // The branch starts at one, because only one exists on main at this point.
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                  QStringLiteral("feature")});
        f1 = repo.commitFiles({{QStringLiteral("f"), "feature\n"}}, QStringLiteral("f1"));
        // Returning to main before committing two makes two land on main only, and leaves main as
        // the checked-out branch that the tests expect.
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
        two = repo.commitFiles({{QStringLiteral("a"), "2\n"}}, QStringLiteral("two"));
    }
    // Owns the temporary repository that every helper call runs in.
    TempGitRepo repo;
    // Commit ids returned by commitFiles. Tests compare them directly with head() and rev-parse
    // output, and cut them to 7 characters to build the expected toast text.
    QString one;
    QString f1;
    QString two;
};

// Resolves a revision to its commit id. The trim drops git's trailing newline so the result
// compares equal to the stored ids.
QString revParse(const TempGitRepo &repo, const QString &rev)
{
    return QString::fromUtf8(repo.git({QStringLiteral("rev-parse"), rev}).trimmed());
}

} // namespace

// History and graph loads, commit operations, reset, merge, rebase and the drag protocol.
class GitViewModelHistoryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { clearToasts(); }
    void graphLoads();
    void scopedGraphFallsBackToTheFullGraph_data();
    void scopedGraphFallsBackToTheFullGraph();
    void cherryPickAndRevert();
    void failedCherryPickChangesNothing();
    void softAndMixedResetsRunAtOnce_data();
    void softAndMixedResetsRunAtOnce();
    void hardResetAsksFirst();
    void resetIsRefused_data();
    void resetIsRefused();
    void resetRefusesWhenTheBranchChanged();
    void mergeAndRebase();
    void dragMergeChecksOutTheTarget();
    void dragRebaseChecksOutTheSource();
    void dragNeedsBothNames();
    void failedDragCheckoutRefreshes();
    void queriesReadTheRepository();
    void shortHash_data();
    void shortHash();
};

void GitViewModelHistoryTest::graphLoads()
{
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    // The spy is created after settle() so that loading flips during startup are not counted.
    QSignalSpy loading(&model, &GitViewModel::isLoadingGraphChanged);
    model.loadGraph();
    // The flag is already set when loadGraph returns, so it is checked without waiting.
    QVERIFY(model.isLoadingGraph());
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingGraph(), 30000);
    // Exactly two changes: on when the load starts and off when it ends.
    QCOMPARE(loading.count(), 2);
    QCOMPARE(model.graphCommits().size(), 3);

    model.loadGraph(QStringLiteral("feature"), QStringLiteral("main"));
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingGraph(), 30000);
    // Scoped to feature against main, the rows are f1, two and their merge base one, which still
    // totals 3.
    QCOMPARE(model.graphCommits().size(), 3); // both sides and the merge base

    // A failing load keeps the rows.
    model.loadGraph(QStringLiteral("no-such"), QStringLiteral("main"));
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingGraph(), 30000);
    QCOMPARE(model.graphCommits().size(), 3);
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

// Each row is a head/base pair that cannot form a scoped range: an empty head, an empty base, or
// both the same branch. Each row must produce the full graph.
void GitViewModelHistoryTest::scopedGraphFallsBackToTheFullGraph_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("base");
    QTest::newRow("empty head") << ""
                                << "main";
    QTest::newRow("empty base") << "feature"
                                << "";
    QTest::newRow("equal") << "main"
                           << "main";
}

void GitViewModelHistoryTest::scopedGraphFallsBackToTheFullGraph()
{
    QFETCH(QString, head);
    QFETCH(QString, base);
    TwoBranches fixture;
    // The extra branch points at the existing commit one, so it adds a ref but no commit, and the
    // full graph stays at three commits.
    fixture.repo.git({QStringLiteral("branch"), QStringLiteral("unrelated-tip"), fixture.one});
    GitViewModel model(fixture.repo.path());
    settle();
    model.loadGraph(head, base);
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingGraph(), 30000);
    QCOMPARE(model.graphCommits().size(), 3);
}

void GitViewModelHistoryTest::cherryPickAndRevert()
{
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    // Picks f1 onto main, which creates a new commit. Its id differs from f1, which is why the
    // revert below uses the new head.
    model.cherryPick(fixture.f1);
    CORVANE_EXPECT_TOAST(QStringLiteral("Cherry-picked ") + fixture.f1.left(7), Style::success, std::nullopt);
    QCOMPARE(fixture.repo.readFile(QStringLiteral("f")), QByteArray("feature\n"));
    const QString picked = fixture.repo.head();
    model.revertCommit(picked);
    CORVANE_EXPECT_TOAST(QStringLiteral("Reverted ") + picked.left(7), Style::success, std::nullopt);
    QVERIFY(!QFile::exists(fixture.repo.path() + QStringLiteral("/f")));
    // The commit list refreshes asynchronously, so the test polls. Git's default revert subject
    // quotes the picked subject, f1.
    QTRY_COMPARE_WITH_TIMEOUT(model.commits().first().message, QStringLiteral("Revert \"f1\""), 30000);
}

void GitViewModelHistoryTest::failedCherryPickChangesNothing()
{
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    QSignalSpy commits(&model, &GitViewModel::commitsChanged);
    // "abcde" names no commit, so the pick fails. The toast must carry a subtitle, and
    // commitsChanged must never fire.
    model.cherryPick(QStringLiteral("abcde"));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Cherry-pick failed")).has_value(), 30000);
    QVERIFY(findToast(QStringLiteral("Cherry-pick failed"))->subtitle.has_value());
    settle();
    QCOMPARE(commits.count(), 0);
}

// mode is the flag passed to resetTo; name is the word expected in the toast, for example "Reset
// soft to <7 chars>".
void GitViewModelHistoryTest::softAndMixedResetsRunAtOnce_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    QTest::newRow("soft") << "--soft"
                          << "soft";
    QTest::newRow("mixed") << "--mixed"
                           << "mixed";
}

void GitViewModelHistoryTest::softAndMixedResetsRunAtOnce()
{
    QFETCH(QString, mode);
    QFETCH(QString, name);
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    model.resetTo(fixture.one, mode);
    // Soft and mixed resets run without the hard-reset confirmation.
    QVERIFY(!model.showHardResetAlert());
    CORVANE_EXPECT_TOAST(QStringLiteral("Reset %1 to %2").arg(name, fixture.one.left(7)), Style::success,
                         std::nullopt);
    QCOMPARE(fixture.repo.head(), fixture.one);
    // The work of the dropped commit stays in the tree.
    QCOMPARE(fixture.repo.readFile(QStringLiteral("a")), QByteArray("2\n"));
}

// An uncommitted edit is written first, so the test can show it survives until a hard reset is
// confirmed and is then discarded.
void GitViewModelHistoryTest::hardResetAsksFirst()
{
    TwoBranches fixture;
    fixture.repo.writeFile(QStringLiteral("a"), "uncommitted\n");
    GitViewModel model(fixture.repo.path());
    settle();
    model.resetTo(fixture.one, QStringLiteral("--hard"));
    // A hard reset only records the target and raises the alert; the repository is not touched
    // yet.
    QVERIFY(model.showHardResetAlert());
    QCOMPARE(model.pendingHardResetCommit(), std::optional<QString>(fixture.one));
    settle();
    QCOMPARE(fixture.repo.head(), fixture.two);
    QCOMPARE(fixture.repo.readFile(QStringLiteral("a")), QByteArray("uncommitted\n"));

    // Cancelling clears the pending commit, so the confirm that follows has nothing to run. HEAD
    // stays at two and no toast appears.
    model.cancelHardReset();
    QVERIFY(!model.showHardResetAlert());
    QCOMPARE(model.pendingHardResetCommit(), std::nullopt);
    model.confirmHardReset();
    settle();
    QCOMPARE(fixture.repo.head(), fixture.two);
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());

    model.resetTo(fixture.one, QStringLiteral("--hard"));
    model.confirmHardReset();
    CORVANE_EXPECT_TOAST(QStringLiteral("Reset hard to ") + fixture.one.left(7), Style::success,
                         std::nullopt);
    QCOMPARE(fixture.repo.head(), fixture.one);
    // After the confirmed hard reset, a holds one's content "1\n" and the uncommitted edit is
    // gone.
    QCOMPARE(fixture.repo.readFile(QStringLiteral("a")), QByteArray("1\n"));
}

// Three refusal cases: a target reachable only from feature (f1) while main is checked out, a
// detached HEAD, and an unsupported mode. reason is the text the failure subtitle must contain.
void GitViewModelHistoryTest::resetIsRefused_data()
{
    QTest::addColumn<bool>("otherBranchsCommit");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("detached");
    QTest::addColumn<QString>("reason");
    QTest::newRow("commit of another branch")
        << true << QStringLiteral("--mixed") << false
        << QStringLiteral("not a commit of the checked-out branch main");
    QTest::newRow("detached HEAD") << false << QStringLiteral("--soft") << true
                                   << QStringLiteral("No branch is checked out");
    QTest::newRow("unknown mode") << false << QStringLiteral("--keep") << false
                                  << QStringLiteral("Unknown reset mode --keep");
}

void GitViewModelHistoryTest::resetIsRefused()
{
    QFETCH(bool, otherBranchsCommit);
    QFETCH(QString, mode);
    QFETCH(bool, detached);
    QFETCH(QString, reason);
    TwoBranches fixture;
    if (detached)
        fixture.repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});
    GitViewModel model(fixture.repo.path());
    settle();
    // The first row targets f1; the other rows target one, a valid ancestor on main, so only the
    // detached HEAD or the mode causes the refusal.
    model.resetTo(otherBranchsCommit ? fixture.f1 : fixture.one, mode);
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Reset failed")).has_value(), 30000);
    QVERIFY2(findToast(QStringLiteral("Reset failed"))->subtitle->contains(reason),
             qPrintable(*findToast(QStringLiteral("Reset failed"))->subtitle));
    // After a refusal neither branch nor HEAD has moved.
    QCOMPARE(fixture.repo.head(), fixture.two);
    QCOMPARE(revParse(fixture.repo, QStringLiteral("main")), fixture.two);
    QCOMPARE(revParse(fixture.repo, QStringLiteral("feature")), fixture.f1);
}

void GitViewModelHistoryTest::resetRefusesWhenTheBranchChanged()
{
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    model.resetTo(fixture.one, QStringLiteral("--hard"));
    // The checkout happens outside the model between the request and the confirm. The confirm must
    // fail instead of resetting feature to one.
    fixture.repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature")});
    model.confirmHardReset();
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Reset failed")).has_value(), 30000);
    QCOMPARE(revParse(fixture.repo, QStringLiteral("feature")), fixture.f1);
    QCOMPARE(revParse(fixture.repo, QStringLiteral("main")), fixture.two);
}

void GitViewModelHistoryTest::mergeAndRebase()
{
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    model.merge(QStringLiteral("feature"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Merged feature"), Style::success, std::nullopt);
    QCOMPARE(fixture.repo.readFile(QStringLiteral("f")), QByteArray("feature\n"));

    fixture.repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature")});
    // feature is already merged into main, so rebasing it onto main leaves it at main's commit.
    // The two rev-parse results below are therefore equal.
    model.rebase(QStringLiteral("main"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Rebased onto main"), Style::success, std::nullopt);
    QCOMPARE(revParse(fixture.repo, QStringLiteral("feature")),
             revParse(fixture.repo, QStringLiteral("main")));

    // A branch that does not exist produces a failure toast.
    model.merge(QStringLiteral("nothing-here"));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Merge failed")).has_value(), 30000);
}

void GitViewModelHistoryTest::dragMergeChecksOutTheTarget()
{
    TwoBranches fixture;
    // feature is checked out, so the merge must first switch to the target, main.
    fixture.repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature")});
    GitViewModel model(fixture.repo.path());
    settle();
    model.requestBranchOperation(QStringLiteral("feature"), QStringLiteral("main"));
    QVERIFY(model.showBranchOperationDialog());
    // The dialog is closed by the test, as the screen would do, before the merge is performed.
    model.setShowBranchOperationDialog(false);
    model.performDragMerge();
    // performDragMerge clears both pending names at once, before the asynchronous work finishes.
    QCOMPARE(model.pendingMergeSource(), std::nullopt);
    QCOMPARE(model.pendingMergeTarget(), std::nullopt);
    CORVANE_EXPECT_TOAST(QStringLiteral("Merged feature into main"), Style::success, std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("main"), 30000);
    QCOMPARE(fixture.repo.readFile(QStringLiteral("f")), QByteArray("feature\n"));

    // The names are gone: a second merge does nothing.
    clearToasts();
    // The names are already cleared, so this call shows neither a success nor a failure toast.
    model.performDragMerge();
    settle();
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelHistoryTest::dragRebaseChecksOutTheSource()
{
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    model.requestBranchOperation(QStringLiteral("feature"), QStringLiteral("main"));
    // Called without closing the dialog; the rebase checks out the source, feature, and replays f1
    // on top of main.
    model.performDragRebase();
    CORVANE_EXPECT_TOAST(QStringLiteral("Rebased feature onto main"), Style::success, std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("feature"), 30000);
    // After the rebase, feature's parent is two, the tip of main.
    QCOMPARE(revParse(fixture.repo, QStringLiteral("feature~1")), fixture.two);
}

void GitViewModelHistoryTest::dragNeedsBothNames()
{
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    model.requestBranchOperation(QStringLiteral("feature"), QStringLiteral("main"));
    // cancelBranchOperation clears the names but leaves the dialog flag set, so the following
    // rebase has nothing to act on.
    model.cancelBranchOperation();
    QVERIFY(model.showBranchOperationDialog()); // the screen closes it
    QCOMPARE(model.pendingMergeSource(), std::nullopt);
    model.performDragRebase();
    settle();
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());

    // With an empty path there is no repository. performDragMerge then returns without consuming
    // the names, so both stay pending.
    GitViewModel noRepository(QString{});
    noRepository.requestBranchOperation(QStringLiteral("a"), QStringLiteral("b"));
    noRepository.performDragMerge();
    QCOMPARE(noRepository.pendingMergeSource(), std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(noRepository.pendingMergeTarget(), std::optional<QString>(QStringLiteral("b")));
}

void GitViewModelHistoryTest::failedDragCheckoutRefreshes()
{
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    settle();
    // feature is checked out outside the model after its initial load, so the model's current
    // branch starts out stale.
    fixture.repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature")});
    QSignalSpy branch(&model, &GitViewModel::currentBranchChanged);
    // The checkout of the target "gone" fails, and the error subtitle names it.
    model.requestBranchOperation(QStringLiteral("main"), QStringLiteral("gone"));
    model.performDragMerge();
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Merge failed")).has_value(), 30000);
    QVERIFY(findToast(QStringLiteral("Merge failed"))->subtitle->contains(QStringLiteral("gone")));
    // The refresh after the failure shows where the repository is.
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("feature"), 30000);
}

void GitViewModelHistoryTest::queriesReadTheRepository()
{
    TwoBranches fixture;
    GitViewModel model(fixture.repo.path());
    // These queries return their results directly, so no settle() is needed before them. a was
    // committed on main by one and two, giving two log entries; its single line "2\n" gives one
    // blame entry.
    QCOMPARE(model.getFileLog(QStringLiteral("a")).size(), 2);
    QCOMPARE(model.getFileBlame(QStringLiteral("a")).size(), 1);
    const auto files = model.getCommitChangedFiles(fixture.f1);
    QCOMPARE(files.size(), 1);
    // Each changed-file entry is a pair whose second member is the path.
    QCOMPARE(files.first().second, QStringLiteral("f"));
    QVERIFY(model.getCommitFileDiff(fixture.f1, QStringLiteral("f")).contains(QStringLiteral("+feature")));
    settle();
}

void GitViewModelHistoryTest::shortHash_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("expected");
    // A 40-character id is cut to its first 7 characters; a shorter string comes back unchanged.
    QTest::newRow("full") << QString(40, QLatin1Char('a')) << QString(7, QLatin1Char('a'));
    QTest::newRow("short") << "abcde"
                           << "abcde";
}

void GitViewModelHistoryTest::shortHash()
{
    QFETCH(QString, hash);
    QFETCH(QString, expected);
    QCOMPARE(GitViewModel::shortHash(hash), expected);
}

CORVANE_TEST_MAIN(GitViewModelHistoryTest)
#include "GitViewModelHistoryTest.moc"
