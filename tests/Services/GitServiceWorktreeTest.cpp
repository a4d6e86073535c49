/*
 * Runs GitService's worktree functions against real git repositories built in temporary
 * directories. WorktreeFixture makes a repository with one commit on main and a linked worktree on
 * a new branch named feature, and most tests start from it and then edit or commit on either side.
 * Parsing is checked on hand-written porcelain text. Listing, removal, status and changed files
 * are checked on real checkouts, through both the blocking calls and the future-returning ones.
 * syncWorktree is driven through its outcomes in the order the repository state allows: up to
 * date, fast-forward, rebase, conflict, then skipped while that rebase stays open.
 */
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "Services/GitService.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;
using Outcome = WorktreeSyncResult::Outcome;

namespace {
// A repository with commits on main and a linked worktree on its own branch.
struct WorktreeFixture
{
    // The main repository whose history every linked worktree shares.
    TempGitRepo repo;
    // A separate temporary directory that holds the linked worktree, so the worktree folder is not
    // nested inside the repository's own folder.
    QTemporaryDir holder;
    // Absolute path of the linked worktree: holder's path, a slash, then the fixture name.
    QString worktree;

    // The default name contains a space, so every test on the default fixture also sends a path
    // with a space through git and GitService.
    explicit WorktreeFixture(const QString &name = QStringLiteral("feature wt"))
    {
        // Gives main a commit so that the feature branch starts from it and f.txt exists in both
        // checkouts.
        repo.commitFiles({{QStringLiteral("f.txt"), "base\n"}}, QStringLiteral("base"));
        worktree = holder.path() + QLatin1Char('/') + name;
        // -b creates the branch feature at main's current commit and checks it out in the new
        // folder, so main and feature begin identical.
        repo.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                  QStringLiteral("-b"), QStringLiteral("feature"), worktree});
    }
    // Commits on whichever checkout folder names, usually the feature worktree, while
    // repo.commitFiles commits on main. It stages only the given file and uses the file name as
    // the commit message.
    void commitIn(const QString &folder, const QString &file, const QByteArray &content) const
    {
        QFile f(folder + QLatin1Char('/') + file);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        f.close();
        // The "--" stops git from reading a file name as an option.
        TempGitRepo::runGit(folder, {QStringLiteral("add"), QStringLiteral("--"), file});
        TempGitRepo::runGit(folder,
                            {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), file});
    }
};
} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the slot of the
// same name.
class GitServiceWorktreeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseWorktrees_data();
    void parseWorktrees();
    void listsRealWorktrees();
    void removeNeedsForceWhenDirty();
    void statusSummary();
    void statusOfARepositoryWithoutCommits();
    void changedFilesAsync();
    void syncOutcomes();
    void syncSkipsAndFailures();
};

void GitServiceWorktreeTest::parseWorktrees_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("expected"); // path|hash|branch|main|locked|prunable
    // The hash is cut to seven characters, "refs/heads/" is dropped so feature/x stays whole,
    // "detached" leaves the branch empty, and a path with a space is kept entire. Only the first
    // block is marked as main.
    QTest::newRow("main and two linked")
        << QStringLiteral("worktree /r\nHEAD 0123456789abcdef\nbranch refs/heads/main\n\n"
                          "worktree /w1\nHEAD fedcba9876543210\ndetached\n\n"
                          "worktree /w 2\nHEAD aaaaaaaaaaaaaaaa\nbranch refs/heads/feature/x\nlocked\n\n")
        << QStringList{QStringLiteral("/r|0123456|main|1|0|0"), QStringLiteral("/w1|fedcba9||0|0|0"),
                       QStringLiteral("/w 2|aaaaaaa|feature/x|0|1|0")};
    // A bare block has no HEAD or branch, so those fields stay empty but it is still main.
    // "locked" and "prunable" set their flags even when a reason follows. The last block parses
    // without a trailing blank line.
    QTest::newRow("bare main, reasons, prunable")
        << QStringLiteral(
               "worktree /bare.git\nbare\n\n"
               "worktree /a\nHEAD 1111111111\nbranch refs/heads/a\nlocked moved to usb\n\n"
               "worktree /gone\nHEAD 2222222222\nbranch refs/heads/g\nprunable gitdir file points to "
               "non-existent location\n")
        << QStringList{QStringLiteral("/bare.git|||1|0|0"), QStringLiteral("/a|1111111|a|0|1|0"),
                       QStringLiteral("/gone|2222222|g|0|0|1")};
    // The text before the first "worktree" line yields nothing, and "lockedness" and "prunables"
    // set no flags, so these words match only as whole keywords. Repeated blank lines add no empty
    // entries, and /x becomes main because it is the first entry kept.
    QTest::newRow("no path, lookalike marks")
        << QStringLiteral("HEAD 3333333\n\nworktree /x\nlockedness\nprunables\n\n\n")
        << QStringList{QStringLiteral("/x|||1|0|0")};
    QTest::newRow("empty") << QString() << QStringList{};
}

void GitServiceWorktreeTest::parseWorktrees()
{
    QFETCH(QString, output);
    QFETCH(QStringList, expected);
    QStringList got;
    // The booleans go through int so they print as 1 or 0, in the same shape as the expected rows.
    for (const auto &w : GitService::parseWorktrees(output))
        got << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(w.path, w.commitHash, w.branch)
                   .arg(int(w.isMain))
                   .arg(int(w.isLocked))
                   .arg(int(w.isPrunable));
    QCOMPARE(got, expected);
}

void GitServiceWorktreeTest::listsRealWorktrees()
{
    WorktreeFixture f;
    // A non-ASCII folder name checks that paths survive the trip through git's output and back.
    const QString detached = f.holder.path() + QStringLiteral("/détaché");
    f.repo.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                QStringLiteral("--detach"), detached});
    f.repo.git({QStringLiteral("worktree"), QStringLiteral("lock"), detached});
    const auto list = GitService::worktreeList(f.repo.path());
    // Three entries: main, the fixture's feature worktree and the detached, locked one.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].path, f.repo.path());
    QVERIFY(list[0].isMain);
    QCOMPARE(list[0].branch, QStringLiteral("main"));
    // Linked worktrees come in git's own order.
    const bool featureFirst = list[1].path == f.worktree;
    // Picks the two linked entries by path, so the test does not depend on their order.
    const GitWorktree &feature = list[featureFirst ? 1 : 2];
    const GitWorktree &other = list[featureFirst ? 2 : 1];
    QCOMPARE(feature.path, f.worktree);
    QCOMPARE(feature.branch, QStringLiteral("feature"));
    QVERIFY(!feature.isMain && !other.isMain);
    QCOMPARE(other.path, detached);
    QVERIFY(other.branch.isEmpty());
    // A detached worktree has no branch, but its hash is still abbreviated to seven characters.
    QCOMPARE(other.commitHash.size(), 7);
    QVERIFY(other.isLocked);

    QTemporaryDir outside;
    // A folder that is not a git repository gives an empty list rather than an error.
    QVERIFY(GitService::worktreeList(outside.path()).isEmpty());
}

void GitServiceWorktreeTest::removeNeedsForceWhenDirty()
{
    // The worktree folder is named like a command-line option.
    WorktreeFixture f(QStringLiteral("-n"));
    QFile dirty(f.worktree + QStringLiteral("/f.txt"));
    QVERIFY(dirty.open(QIODevice::WriteOnly));
    dirty.write("changed\n");
    dirty.close();
    // Git refuses to remove a worktree with modified tracked files unless forced. The empty
    // optional reports that refusal, and the folder stays.
    const auto refused = GitService::worktreeRemove(f.worktree, false, f.repo.path());
    QVERIFY(!refused.has_value());
    QVERIFY(QDir(f.worktree).exists());
    QVERIFY(GitService::worktreeRemove(f.worktree, true, f.repo.path()).has_value());
    QVERIFY(!QDir(f.worktree).exists());
    // After the forced removal, only the main worktree is listed.
    QCOMPARE(GitService::worktreeList(f.repo.path()).size(), 1);
}

void GitServiceWorktreeTest::statusSummary()
{
    // Acts as the remote that the clone pushes to.
    TempGitRepo remote(true);
    auto repo = TempGitRepo::cloneOf(remote.path());
    repo->commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    // -u sets origin/main as the upstream, which ahead and behind are counted against.
    repo->git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"),
               QStringLiteral("main")});
    // This commit exists only locally, so ahead is 1 and behind is 0.
    repo->commitFiles({{QStringLiteral("f.txt"), "2\n"}}, QStringLiteral("second subject"));
    repo->writeFile(QStringLiteral("new one.txt"), "n\n");
    // One untracked file plus one modified tracked file gives a dirtyCount of 2, so both kinds of
    // change are counted.
    repo->writeFile(QStringLiteral("f.txt"), "3\n");

    const WorktreeStatus s = GitService::worktreeStatus(repo->path());
    QCOMPARE(s.dirtyCount, 2);
    QCOMPARE(s.ahead, 1);
    QCOMPARE(s.behind, 0);
    QCOMPARE(s.lastSubject, QStringLiteral("second subject"));
    // The relative time depends on the clock, so it is only checked for "ago" or "now". The text
    // is printed if the check fails.
    QVERIFY2(s.lastRelative.contains(QStringLiteral("ago")) || s.lastRelative.contains(QStringLiteral("now")),
             qPrintable(s.lastRelative));

    WorktreeFixture f;
    // The fixture worktree is listed twice, yet the map keyed by path holds two entries, so
    // duplicates collapse. result() blocks until the future finishes.
    auto future = GitService::worktreeStatuses({repo->path(), f.worktree, f.worktree});
    const auto all = future.result();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.value(f.worktree).dirtyCount, 0);
    QCOMPARE(all.value(f.worktree).ahead, 0); // no upstream
    QCOMPARE(all.value(repo->path()).dirtyCount, 2);
}

void GitServiceWorktreeTest::statusOfARepositoryWithoutCommits()
{
    // A repository with no commits gives a zero dirty count and empty last-commit fields instead
    // of failing.
    TempGitRepo empty;
    const WorktreeStatus s = GitService::worktreeStatus(empty.path());
    QCOMPARE(s.dirtyCount, 0);
    QVERIFY(s.lastSubject.isEmpty());
    QVERIFY(s.lastRelative.isEmpty());
}

void GitServiceWorktreeTest::changedFilesAsync()
{
    WorktreeFixture f;
    // An untracked file with non-ASCII letters and a space must come back as one entry whose path
    // matches the name exactly as written.
    QFile file(f.worktree + QStringLiteral("/ünïcode file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const auto files = GitService::worktreeChangedFiles(f.worktree).result();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().path, QStringLiteral("ünïcode file.txt"));
    QTemporaryDir outside;
    // A folder outside any repository gives an empty list.
    QVERIFY(GitService::worktreeChangedFiles(outside.path()).result().isEmpty());
}

void GitServiceWorktreeTest::syncOutcomes()
{
    WorktreeFixture f;
    // Every call syncs the fixture's feature worktree onto the given base. The steps below build
    // on one another's repository state, so their order matters.
    auto sync = [&](const QString &base) { return GitService::syncWorktree(f.worktree, base); };

    // Feature still equals main, so nothing moves. The result also reports the branch and the
    // worktree path.
    WorktreeSyncResult r = sync(QStringLiteral("main"));
    QCOMPARE(r.outcome, Outcome::upToDate);
    QCOMPARE(r.detail, QStringLiteral("Already up to date"));
    QCOMPARE(r.branch, QStringLiteral("feature"));
    QCOMPARE(r.path, f.worktree);

    // Only main moves ahead, so feature can simply fast-forward to it.
    f.repo.commitFiles({{QStringLiteral("m.txt"), "m\n"}}, QStringLiteral("on main"));
    r = sync(QStringLiteral("main"));
    QCOMPARE(r.outcome, Outcome::fastForwarded);
    QCOMPARE(r.detail, QStringLiteral("Fast-forwarded to main"));

    // Both sides now have new commits touching different files, so the sync rebases feature
    // cleanly onto main.
    f.commitIn(f.worktree, QStringLiteral("w.txt"), "w\n");
    f.repo.commitFiles({{QStringLiteral("m2.txt"), "m2\n"}}, QStringLiteral("more on main"));
    r = sync(QStringLiteral("main"));
    QCOMPARE(r.outcome, Outcome::rebased);
    QCOMPARE(r.detail, QStringLiteral("Rebased onto main"));

    // Diverged on the same lines: the rebase stops and stays for the user.
    f.commitIn(f.worktree, QStringLiteral("f.txt"), "feature side\n");
    f.repo.commitFiles({{QStringLiteral("f.txt"), "main side\n"}}, QStringLiteral("conflicting"));
    r = sync(QStringLiteral("main"));
    QCOMPARE(r.outcome, Outcome::conflict);
    QCOMPARE(r.detail, QStringLiteral("Conflict — resolve in the worktree"));
    // The stopped rebase is still in progress in the worktree.
    QVERIFY(GitService::operationInProgress(f.worktree));

    // A second sync while the rebase is open does not touch the worktree and reports it as
    // skipped.
    r = sync(QStringLiteral("main"));
    QCOMPARE(r.outcome, Outcome::skipped);
    QCOMPARE(r.detail, QStringLiteral("Rebase/merge in progress"));
}

void GitServiceWorktreeTest::syncSkipsAndFailures()
{
    WorktreeFixture f;
    QFile dirty(f.worktree + QStringLiteral("/f.txt"));
    QVERIFY(dirty.open(QIODevice::WriteOnly));
    dirty.write("dirty\n");
    dirty.close();
    // A modified tracked file makes the sync skip before any rebase starts.
    WorktreeSyncResult r = GitService::syncWorktree(f.worktree, QStringLiteral("main"));
    QCOMPARE(r.outcome, Outcome::skippedDirty);
    QCOMPARE(r.detail, QStringLiteral("Uncommitted changes"));
    // Restores f.txt. Without this, every later sync in this test would also be skipped as dirty.
    TempGitRepo::runGit(f.worktree,
                        {QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("f.txt")});

    // An unknown base starts no rebase: a failure with git's reason, not a conflict.
    r = GitService::syncWorktree(f.worktree, QStringLiteral("no-such-base"));
    QCOMPARE(r.outcome, Outcome::failed);
    QVERIFY(!r.detail.isEmpty());
    // A failed sync leaves no rebase or merge behind.
    QVERIFY(!GitService::operationInProgress(f.worktree));

    // With HEAD detached there is no branch to move, so the sync is skipped and the result's
    // branch is empty.
    TempGitRepo::runGit(f.worktree,
                        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});
    r = GitService::syncWorktree(f.worktree, QStringLiteral("main"));
    QCOMPARE(r.outcome, Outcome::skipped);
    QCOMPARE(r.detail, QStringLiteral("Detached HEAD"));
    QVERIFY(r.branch.isEmpty());
}

CORVANE_TEST_MAIN(GitServiceWorktreeTest)
#include "GitServiceWorktreeTest.moc"
