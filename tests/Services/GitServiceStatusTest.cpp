/*
 * Tests GitService's work-tree queries. parseStatus is fed raw NUL-separated porcelain bytes,
 * while status, diff, currentBranch, headHash, hasRemote, hasUpstream, aheadBehind and
 * operationInProgress run against repositories built with TempGitRepo, including clones and a
 * linked worktree. The columns and describe helpers turn each status entry into one "path|XY" or
 * "path|XY|original" string, so a whole listing is compared at once. Real-repository results are
 * sorted before comparing, while parser rows keep their order to check that it is preserved.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "Services/GitService.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {
QString columns(const GitFileStatus &s)
{
    // Each column is the letter from gitFileStatusTypeRawValue, or "_" when that side has no
    // status; an entry changed only in the work tree reads "_M".
    auto letter = [](const std::optional<GitFileStatusType> &t) {
        return t ? gitFileStatusTypeRawValue(*t) : QStringLiteral("_");
    };
    return letter(s.indexStatus) + letter(s.workingStatus);
}

// "path|columns" or "path|columns|original" per entry, for whole-listing comparisons.
QStringList describe(const QList<GitFileStatus> &entries, bool sorted = true)
{
    QStringList out;
    for (const auto &e : entries)
        out << e.path + QLatin1Char('|') + columns(e) +
                   (e.originalPath.isEmpty() ? QString() : QStringLiteral("|") + e.originalPath);
    // Sorting removes dependence on the order git lists paths; pass false to check the order the
    // parser produced.
    if (sorted)
        out.sort();
    return out;
}
} // namespace

class GitServiceStatusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseStatus_data();
    void parseStatus();
    void statusReadsUnusualPathsExactly();
    void statusTakesNoIndexLock();
    void statusFailsOutsideARepository();
    void diffPutsPathsAfterDoubleDash();
    void currentBranchStates();
    void upstreamAndAheadBehind();
    void conflictAndOperationInProgress();
    void operationInProgressInLinkedWorktree();
};

void GitServiceStatusTest::parseStatus_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected");
    // Sizes are given explicitly because the data contains NULs; " M a.txt\0" is 9 bytes. Each
    // entry is two status columns, a space and the path, ended by a NUL.
    QTest::newRow("modified in work tree")
        << QByteArray(" M a.txt\0", 9) << QStringList{QStringLiteral("a.txt|_M")};
    // A rename entry is followed by a second NUL-ended field holding the original path.
    QTest::newRow("rename carries its origin") << QByteArray("R  new name.txt\0old name.txt\0", 29)
                                               << QStringList{QStringLiteral("new name.txt|R_|old name.txt")};
    QTest::newRow("untracked folder keeps slash")
        << QByteArray("?? dir/\0", 8) << QStringList{QStringLiteral("dir/|??")};
    // Ignored ("!!") entries vanish, while the entry after them still parses.
    QTest::newRow("ignored dropped") << QByteArray("!! build/\0?? x\0", 15)
                                     << QStringList{QStringLiteral("x|??")};
    // Entries too short to hold two columns, a space and a path ("AB" and "M ") yield nothing.
    QTest::newRow("short entries dropped") << QByteArray("AB\0M \0", 6) << QStringList{};
    QTest::newRow("conflict") << QByteArray("UU c.txt\0", 9) << QStringList{QStringLiteral("c.txt|UU")};
    // A T column maps to no status type, so both columns read "_".
    QTest::newRow("type change is no letter")
        << QByteArray("T  link\0", 8) << QStringList{QStringLiteral("link|__")};
    // Quotes, and below a line feed, stay part of the path, since entries end only at NUL.
    QTest::newRow("quotes are content")
        << QByteArray("?? \"q\".txt\0", 11) << QStringList{QStringLiteral("\"q\".txt|??")};
    QTest::newRow("non-ASCII") << QByteArray("A  h\xc3\xa9llo w\xc3\xb6rld.txt\0", 21)
                               << QStringList{QString::fromUtf8("h\xc3\xa9llo w\xc3\xb6rld.txt|A_")};
    // The rename b takes c as its origin, so c must be consumed rather than read as an entry of
    // its own; d still follows.
    QTest::newRow("rename between others")
        << QByteArray(" M a\0RM b\0c\0?? d\0", 17)
        << QStringList{QStringLiteral("a|_M"), QStringLiteral("b|RM|c"), QStringLiteral("d|??")};
    QTest::newRow("line feed inside a name")
        << QByteArray("?? two\nlines\0", 13) << QStringList{QStringLiteral("two\nlines|??")};
}

void GitServiceStatusTest::parseStatus()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(GitService::parseStatus(output), false), expected);
}

void GitServiceStatusTest::statusReadsUnusualPathsExactly()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("with space.txt"), "1\n"},
                      {QStringLiteral("old.txt"), "some content that stays the same\n"},
                      {QStringLiteral("keep.txt"), "k\n"}},
                     QStringLiteral("base"));
    // One path of each unusual kind: a space, a staged rename to a name with quotes, an untracked
    // non-ASCII name, a staged file named "-n" (added after "--" so it is not an option) and an
    // untracked folder.
    repo.writeFile(QStringLiteral("with space.txt"), "2\n");
    repo.git({QStringLiteral("mv"), QStringLiteral("old.txt"), QStringLiteral("new \"name\".txt")});
    repo.writeFile(QString::fromUtf8("d\xc3\xa9j\xc3\xa0 vu.txt"), "x\n");
    repo.writeFile(QStringLiteral("-n"), "dash\n");
    repo.git({QStringLiteral("add"), QStringLiteral("--"), QStringLiteral("-n")});
    repo.writeFile(QStringLiteral("untracked/inner.txt"), "u\n");

    const auto status = GitService::status(repo.path());
    QVERIFY(status.has_value());
    // The untracked folder appears once, as "untracked/", not as its inner file, and the rename
    // carries old.txt.
    QCOMPARE(describe(*status),
             (QStringList{QStringLiteral("-n|A_"), QString::fromUtf8("d\xc3\xa9j\xc3\xa0 vu.txt|??"),
                          QStringLiteral("new \"name\".txt|R_|old.txt"), QStringLiteral("untracked/|??"),
                          QStringLiteral("with space.txt|_M")}));
}

void GitServiceStatusTest::statusTakesNoIndexLock()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("base"));
    const QString index = repo.path() + QStringLiteral("/.git/index");
    // Moving the modification time an hour back makes the file's stat differ from what the index
    // recorded, so any status that refreshes the index must rewrite it.
    auto touchTracked = [&] {
        QFile f(repo.path() + QStringLiteral("/a.txt"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    };
    auto indexBytes = [&] {
        QFile f(index);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    touchTracked();
    // The index is compared byte for byte, since a rewrite is the observable sign of taking its
    // lock.
    const QByteArray before = indexBytes();
    QVERIFY(GitService::status(repo.path()).has_value());
    QCOMPARE(indexBytes(), before); // we never rewrite (so never lock) the index

    // A plain status does refresh it, which is what the check above would catch.
    repo.git({QStringLiteral("status"), QStringLiteral("--porcelain")});
    QVERIFY(indexBytes() != before);
}

void GitServiceStatusTest::statusFailsOutsideARepository()
{
    QTemporaryDir dir;
    const auto status = GitService::status(dir.path());
    QVERIFY(!status.has_value());
    // The error description carries git's own message.
    QVERIFY(status.error().description().contains(QStringLiteral("not a git repository")));
}

void GitServiceStatusTest::diffPutsPathsAfterDoubleDash()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("-n"), "one\n"}, {QStringLiteral("staged.txt"), "s\n"}},
                     QStringLiteral("base"));
    repo.writeFile(QStringLiteral("-n"), "two\n");
    repo.writeFile(QStringLiteral("staged.txt"), "s2\n");
    repo.git({QStringLiteral("add"), QStringLiteral("--"), QStringLiteral("staged.txt")});
    repo.writeFile(QStringLiteral("new.txt"), "n\n");

    // The second argument selects staged changes. "-n" has only an unstaged edit, so the unstaged
    // diff shows "+two" and the staged one is empty; without "--", git would have read "-n" as an
    // option.
    const auto unstaged = GitService::diff(QStringLiteral("-n"), false, repo.path());
    QVERIFY(unstaged.has_value());
    QVERIFY2(unstaged->contains(QStringLiteral("+two")), qPrintable(*unstaged));
    QCOMPARE(GitService::diff(QStringLiteral("-n"), true, repo.path()).value(), QString());
    QVERIFY(GitService::diff(QStringLiteral("staged.txt"), true, repo.path())
                .value()
                .contains(QStringLiteral("+s2")));
    // An untracked file has no diff, which comes back as an empty string rather than an error.
    QCOMPARE(GitService::diff(QStringLiteral("new.txt"), false, repo.path()).value(), QString());
}

void GitServiceStatusTest::currentBranchStates()
{
    TempGitRepo repo;
    // Before the first commit HEAD already names main, so a branch is reported while headHash has
    // none.
    QCOMPARE(GitService::currentBranch(repo.path()),
             std::optional<QString>(QStringLiteral("main"))); // unborn
    QVERIFY(!GitService::headHash(repo.path()).has_value());
    const QString first = repo.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    QCOMPARE(GitService::headHash(repo.path()), std::optional<QString>(first));
    repo.commitFiles({{QStringLiteral("f.txt"), "2\n"}}, QStringLiteral("two"));
    // Checking out a commit hash detaches HEAD, which reports no branch.
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), first});
    QVERIFY(!GitService::currentBranch(repo.path()).has_value());

    QTemporaryDir outside;
    QVERIFY(!GitService::currentBranch(outside.path()).has_value());
    // Outside any repository the boolean queries answer false instead of failing.
    QVERIFY(!GitService::hasRemote(outside.path()));
    QVERIFY(!GitService::operationInProgress(outside.path()));
}

void GitServiceStatusTest::upstreamAndAheadBehind()
{
    TempGitRepo remote(true);
    // A clone of remote has an origin, so hasRemote is true, but its branch tracks nothing until
    // the push with -u.
    auto a = TempGitRepo::cloneOf(remote.path());
    QVERIFY(a->isValid());
    a->commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    QVERIFY(GitService::hasRemote(a->path()));
    QVERIFY(!GitService::hasUpstream(a->path()));
    // Without an upstream there is nothing to count against, so aheadBehind has no value.
    QVERIFY(!GitService::aheadBehind(a->path()).has_value());

    a->git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"),
            QStringLiteral("main")});
    QVERIFY(GitService::hasUpstream(a->path()));
    // Right after the push both sides match: ahead 0, behind 0.
    QCOMPARE(GitService::aheadBehind(a->path()), (std::optional<std::pair<int, int>>(std::pair(0, 0))));

    // Clone b pushes one commit, then a makes two of its own and fetches, so a is 2 ahead and 1
    // behind, read as the pair (ahead, behind).
    auto b = TempGitRepo::cloneOf(remote.path());
    b->commitFiles({{QStringLiteral("g.txt"), "g\n"}}, QStringLiteral("from b"));
    b->git({QStringLiteral("push"), QStringLiteral("-q")});
    a->commitFiles({{QStringLiteral("f.txt"), "2\n"}}, QStringLiteral("two"));
    a->commitFiles({{QStringLiteral("f.txt"), "3\n"}}, QStringLiteral("three"));
    a->git({QStringLiteral("fetch"), QStringLiteral("-q")});
    QCOMPARE(GitService::aheadBehind(a->path()), (std::optional<std::pair<int, int>>(std::pair(2, 1))));

    TempGitRepo lonely;
    // A fresh repository with no remote configured.
    QVERIFY(!GitService::hasRemote(lonely.path()));
}

void GitServiceStatusTest::conflictAndOperationInProgress()
{
    TempGitRepo repo;
    repo.makeConflictingBranch(QStringLiteral("c.txt"), QStringLiteral("other"));
    // Nothing is in progress before the merge starts.
    QVERIFY(!GitService::operationInProgress(repo.path()));

    // The merge stops on the conflict, leaving a merge in progress and a status of one entry,
    // conflicted and unstaged.
    repo.git({QStringLiteral("merge"), QStringLiteral("other")}, true);
    QVERIFY(GitService::operationInProgress(repo.path()));
    const auto status = GitService::status(repo.path()).value();
    QCOMPARE(status.size(), 1);
    QVERIFY(status.first().isConflicted());
    QVERIFY(!status.first().isStaged());
    // Aborting clears the merge state.
    repo.git({QStringLiteral("merge"), QStringLiteral("--abort")});
    QVERIFY(!GitService::operationInProgress(repo.path()));

    // A rebase stopped on the conflict: in progress, and no current branch.
    repo.git({QStringLiteral("rebase"), QStringLiteral("other")}, true);
    QVERIFY(GitService::operationInProgress(repo.path()));
    QVERIFY(!GitService::currentBranch(repo.path()).has_value());
}

void GitServiceStatusTest::operationInProgressInLinkedWorktree()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("c.txt"), "base\n"}}, QStringLiteral("base"));
    // other branches off base before main changes c.txt, so a later merge of main into other
    // touches the same line.
    repo.git({QStringLiteral("branch"), QStringLiteral("other")});
    repo.commitFiles({{QStringLiteral("c.txt"), "main\n"}}, QStringLiteral("main"));
    QTemporaryDir holder;
    const QString wt = holder.path() + QStringLiteral("/wt");
    repo.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), wt,
              QStringLiteral("other")});
    // Commands in the linked worktree go through runGit with its path, because repo's own git
    // helper works in the main repository.
    TempGitRepo::runGit(wt, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                             QStringLiteral("-m"), QStringLiteral("x")});
    // Writing different content to c.txt and committing it means both branches changed the same
    // line from base.
    QFile f(wt + QStringLiteral("/c.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("other\n");
    f.close();
    TempGitRepo::runGit(
        wt, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-am"), QStringLiteral("o")});
    // This merge stops on the conflict. Git keeps merge state per worktree, so only wt reports an
    // operation in progress.
    TempGitRepo::runGit(wt, {QStringLiteral("merge"), QStringLiteral("main")});
    QVERIFY(GitService::operationInProgress(wt));
    QVERIFY(!GitService::operationInProgress(repo.path()));
}

CORVANE_TEST_MAIN(GitServiceStatusTest)
#include "GitServiceStatusTest.moc"
