/*
 * Tests GitService's branch handling in two ways: the parser parseBranches gets hand-built
 * listings, and the list, create, delete, rename, current-branch and ref-lookup calls run against
 * temporary git repositories. line() builds each listing record from seven fields joined by NUL,
 * in the order given in its own comment. Branches are identified by ids such as "local:main" or
 * "remote:origin/main". ids() collects these in output order and find() looks one up. The data
 * rows give expected tracking as "ahead/behind/hasUpstream/current" strings, so a single QCOMPARE
 * checks all four values for every branch.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "Services/GitService.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {
// One line of the listing: marker+short name, date, upstream, author, email, track, full ref.
QString line(const QStringList &fields)
{
    // NUL is the separator, so no field can contain it. Passing fewer fields gives a shorter
    // record, and the "empty lines and missing fields" row uses this to build an incomplete line.
    return fields.join(QChar(u'\0'));
}

// Linear search that returns the first branch with a matching id, or nullptr. The pointer points
// into the caller's list, so it is only valid while that list exists.
const GitBranch *find(const QList<GitBranch> &branches, const QString &id)
{
    for (const auto &b : branches)
        if (b.id() == id)
            return &b;
    return nullptr;
}

// Keeps output order, so each QCOMPARE against this list checks the order of the branches as well
// as their names.
QStringList ids(const QList<GitBranch> &branches)
{
    QStringList out;
    for (const auto &b : branches)
        out << b.id();
    return out;
}
} // namespace

class GitServiceBranchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseBranches_data();
    void parseBranches();
    void parseBranchFields();
    void listingOfARealRepository();
    void detachedAndRebasingAreNoBranches();
    void createDeleteRename();
    void refExists();
};

void GitServiceBranchTest::parseBranches_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("tracking"); // "ahead/behind/hasUpstream/current" per record

    // The same date is used in every row. Date parsing itself is checked in parseBranchFields.
    const QString date = QStringLiteral("2024-05-01T10:20:30+02:00");
    // The "*" marker makes main current. "[ahead 3, behind 1]" gives 3 and 1, and the non-empty
    // upstream field sets hasUpstream, so the row expects "3/1/1/1".
    QTest::newRow("current with ahead and behind")
        << line({QStringLiteral("*main"), date, QStringLiteral("refs/remotes/origin/main"),
                 QStringLiteral("A"), QStringLiteral("a@x"), QStringLiteral("[ahead 3, behind 1]"),
                 QStringLiteral("refs/heads/main")})
        << QStringList{QStringLiteral("local:main")} << QStringList{QStringLiteral("3/1/1/1")};
    // The records are joined by newlines, and a leading space marks a branch that is not current.
    // "[behind 2]" gives 0/2. "[gone]" gives no counts but keeps hasUpstream at 1 because the
    // upstream field is still filled. c has neither upstream nor track, so it gets 0/0/0/0.
    QTest::newRow("behind only, gone, none")
        << line({QStringLiteral(" a"),
                 date,
                 QStringLiteral("refs/remotes/origin/a"),
                 {},
                 {},
                 QStringLiteral("[behind 2]"),
                 QStringLiteral("refs/heads/a")}) +
               QLatin1Char('\n') +
               line({QStringLiteral(" b"),
                     date,
                     QStringLiteral("refs/remotes/origin/b"),
                     {},
                     {},
                     QStringLiteral("[gone]"),
                     QStringLiteral("refs/heads/b")}) +
               QLatin1Char('\n') +
               line({QStringLiteral(" c"), date, {}, {}, {}, {}, QStringLiteral("refs/heads/c")})
        << QStringList{QStringLiteral("local:a"), QStringLiteral("local:b"), QStringLiteral("local:c")}
        << QStringList{QStringLiteral("0/2/1/0"), QStringLiteral("0/0/1/0"), QStringLiteral("0/0/0/0")};
    // The detached and rebasing HEAD records and the symbolic refs/remotes/origin/HEAD are all
    // expected to disappear. The remote-tracking branch that remains reports hasUpstream 1 even
    // though its upstream field is empty.
    QTest::newRow("detached, rebasing and symbolic heads dropped")
        << line({QStringLiteral("*(HEAD detached at 1a2b3c4)"),
                 date,
                 {},
                 {},
                 {},
                 {},
                 QStringLiteral("HEAD")}) +
               QLatin1Char('\n') +
               line({QStringLiteral("*(no branch, rebasing main)"),
                     date,
                     {},
                     {},
                     {},
                     {},
                     QStringLiteral("HEAD")}) +
               QLatin1Char('\n') +
               line({QStringLiteral(" origin"),
                     date,
                     {},
                     {},
                     {},
                     {},
                     QStringLiteral("refs/remotes/origin/HEAD")}) +
               QLatin1Char('\n') +
               line({QStringLiteral(" origin/main"),
                     date,
                     {},
                     {},
                     {},
                     {},
                     QStringLiteral("refs/remotes/origin/main")})
        << QStringList{QStringLiteral("remote:origin/main")} << QStringList{QStringLiteral("0/0/1/0")};
    // A refs/heads branch whose short name contains "detached" must be kept, so the filtering
    // cannot key on that word appearing in the name.
    QTest::newRow("detached in a branch name is still a branch")
        << line({QStringLiteral(" fix-detached-view"),
                 date,
                 {},
                 {},
                 {},
                 {},
                 QStringLiteral("refs/heads/fix-detached-view")})
        << QStringList{QStringLiteral("local:fix-detached-view")} << QStringList{QStringLiteral("0/0/0/0")};
    // The expected id "local:origin/fix" shows that the kind and the name come from the full ref
    // refs/heads/origin/fix, not from the "heads/origin/fix" short name.
    QTest::newRow("local branch named like a remote branch stays local")
        << line({QStringLiteral(" heads/origin/fix"),
                 date,
                 {},
                 {},
                 {},
                 {},
                 QStringLiteral("refs/heads/origin/fix")})
        << QStringList{QStringLiteral("local:origin/fix")} << QStringList{QStringLiteral("0/0/0/0")};
    // Blank lines produce nothing. A record with only its first field is skipped rather than
    // filled with defaults, so both expected lists are empty.
    QTest::newRow("empty lines and missing fields")
        << QStringLiteral("\n\n") + line({QStringLiteral(" x")}) << QStringList{} << QStringList{};
}

void GitServiceBranchTest::parseBranches()
{
    QFETCH(QString, output);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, tracking);
    // parseBranches is static and works on raw text, so this test needs no repository.
    const auto branches = GitService::parseBranches(output);
    QCOMPARE(::ids(branches), ids);
    QStringList got;
    // The int() casts turn the two bools into 0 or 1 so the string matches the table's format.
    for (const auto &b : branches)
        got << QStringLiteral("%1/%2/%3/%4")
                   .arg(b.ahead)
                   .arg(b.behind)
                   .arg(int(b.hasUpstream))
                   .arg(int(b.isCurrent));
    QCOMPARE(got, tracking);
}

void GitServiceBranchTest::parseBranchFields()
{
    // The first record checks field cleanup. An unparseable date must leave the date empty without
    // dropping the record, the author is trimmed of spaces, and the angle brackets are removed
    // from the email.
    const auto branches = GitService::parseBranches(line({QStringLiteral(" topic"),
                                                          QStringLiteral("not a date"),
                                                          {},
                                                          QStringLiteral(" Ann Author "),
                                                          QStringLiteral("<ann@example.com>"),
                                                          {},
                                                          QStringLiteral("refs/heads/topic")}) +
                                                    QLatin1Char('\n') +
                                                    line({QStringLiteral(" main"),
                                                          QStringLiteral("2001-01-01T00:00:00Z"),
                                                          {},
                                                          {},
                                                          {},
                                                          {},
                                                          QStringLiteral("refs/heads/main")}));
    QCOMPARE(branches.size(), 2);
    QVERIFY(!branches[0].lastCommitDate.has_value());
    QCOMPARE(branches[0].lastCommitAuthor, QStringLiteral("Ann Author"));
    QCOMPARE(branches[0].lastCommitEmail, QStringLiteral("ann@example.com"));
    // topic has an empty upstream field, and isUnpublished is expected to be true for it.
    QVERIFY(branches[0].isUnpublished());
    // The second record's ISO date with a "Z" suffix must parse; its epoch seconds are compared
    // with a fixed value.
    QCOMPARE(branches[1].lastCommitDate->toSecsSinceEpoch(), 978307200);
}

void GitServiceBranchTest::listingOfARealRepository()
{
    TempGitRepo remote(true);
    auto repo = TempGitRepo::cloneOf(remote.path());
    repo->commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    // "-u" makes origin/main the upstream of main, so the listing later reports hasUpstream for
    // main.
    repo->git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"),
               QStringLiteral("main")});
    // set-head creates refs/remotes/origin/HEAD, the symbolic ref that must not appear among the
    // expected ids.
    repo->git({QStringLiteral("remote"), QStringLiteral("set-head"), QStringLiteral("origin"),
               QStringLiteral("main")});
    // Committing after the push leaves main 1 ahead of and 0 behind origin/main, which the checks
    // below expect.
    repo->commitFiles({{QStringLiteral("f.txt"), "2\n"}}, QStringLiteral("two"));
    // topic is created without an upstream, so it is expected to be unpublished.
    repo->git({QStringLiteral("branch"), QStringLiteral("topic")});
    // A local branch whose name looks like a remote-tracking one.
    repo->git({QStringLiteral("branch"), QStringLiteral("origin/fix")});

    const auto branches = GitService::listBranches(repo->path());
    QVERIFY(branches.has_value());
    // Local branches come before the remote one. origin/fix stays local despite its name, and
    // origin/HEAD is absent.
    QCOMPARE(ids(*branches),
             (QStringList{QStringLiteral("local:main"), QStringLiteral("local:origin/fix"),
                          QStringLiteral("local:topic"), QStringLiteral("remote:origin/main")}));
    const GitBranch *main = find(*branches, QStringLiteral("local:main"));
    QVERIFY(main->isCurrent);
    QVERIFY(main->hasUpstream);
    QCOMPARE(main->ahead, 1);
    QCOMPARE(main->behind, 0);
    // The author and email come from the commit identity that TempGitRepo uses.
    QCOMPARE(main->lastCommitAuthor, QStringLiteral("Test Author"));
    QCOMPARE(main->lastCommitEmail, QStringLiteral("author@example.com"));
    QVERIFY(main->lastCommitDate.has_value());
    QVERIFY(find(*branches, QStringLiteral("local:topic"))->isUnpublished());
    QVERIFY(find(*branches, QStringLiteral("remote:origin/main"))->hasUpstream);

    // A plain temporary directory is not a repository, so listBranches must return an empty
    // optional rather than an empty list.
    QTemporaryDir outside;
    QVERIFY(!GitService::listBranches(outside.path()).has_value());
}

void GitServiceBranchTest::detachedAndRebasingAreNoBranches()
{
    TempGitRepo repo;
    // The branch made here is expected to conflict with main over c.txt; the rebase below relies
    // on that conflict.
    repo.makeConflictingBranch(QStringLiteral("c.txt"), QStringLiteral("other"));

    // While the rebase is stopped, HEAD is not on any branch. Both branches must still be listed
    // and neither may be marked current.
    repo.git({QStringLiteral("rebase"), QStringLiteral("other")}, true); // stops on the conflict
    auto branches = GitService::listBranches(repo.path()).value();
    QCOMPARE(ids(branches), (QStringList{QStringLiteral("local:main"), QStringLiteral("local:other")}));
    for (const auto &b : branches)
        QVERIFY(!b.isCurrent);
    // Aborting returns to main, so the next step starts from an ordinary checkout.
    repo.git({QStringLiteral("rebase"), QStringLiteral("--abort")});

    // Checking out HEAD~1 detaches HEAD. The detached entry is dropped, and the same two ids
    // remain.
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("HEAD~1")});
    branches = GitService::listBranches(repo.path()).value();
    QCOMPARE(ids(branches), (QStringList{QStringLiteral("local:main"), QStringLiteral("local:other")}));
}

void GitServiceBranchTest::createDeleteRename()
{
    TempGitRepo repo;
    // commitFiles returns the commit id. It is used to check where at-first ends up pointing.
    const QString first = repo.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    repo.commitFiles({{QStringLiteral("f.txt"), "2\n"}}, QStringLiteral("two"));

    // When the third argument is false, the branch is created at first but not checked out, so
    // main stays current.
    QVERIFY(GitService::createBranch(QStringLiteral("at-first"), first, false, repo.path()).has_value());
    QCOMPARE(GitService::currentBranch(repo.path()), std::optional<QString>(QStringLiteral("main")));
    QCOMPARE(QString::fromUtf8(repo.git({QStringLiteral("rev-parse"), QStringLiteral("at-first")})).trimmed(),
             first);

    // With no start point and true, work starts at the current commit and becomes the current
    // branch.
    QVERIFY(GitService::createBranch(QStringLiteral("work"), std::nullopt, true, repo.path()).has_value());
    QCOMPARE(GitService::currentBranch(repo.path()), std::optional<QString>(QStringLiteral("work")));
    // Creating a name that already exists fails, and git's "already exists" text reaches the error
    // description.
    const auto duplicate = GitService::createBranch(QStringLiteral("work"), std::nullopt, false, repo.path());
    QVERIFY(!duplicate.has_value());
    QVERIFY(duplicate.error().description().contains(QStringLiteral("already exists")));

    repo.commitFiles({{QStringLiteral("w.txt"), "w\n"}}, QStringLiteral("work only"));
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    // work holds a commit that main lacks, so a non-forced delete is refused. The renamed branch
    // is then deleted with force, and refExists confirms that no such ref remains.
    QVERIFY(!GitService::deleteBranch(QStringLiteral("work"), false, repo.path()).has_value()); // not merged
    QVERIFY(
        GitService::renameBranch(QStringLiteral("work"), QStringLiteral("renamed"), repo.path()).has_value());
    QVERIFY(GitService::deleteBranch(QStringLiteral("renamed"), true, repo.path()).has_value());
    QVERIFY(!GitService::refExists(QStringLiteral("renamed"), repo.path()));
}

void GitServiceBranchTest::refExists()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    // "-a" creates an annotated tag, so v1 refers to a tag object rather than directly to a
    // commit. refExists must still accept it.
    repo.git({QStringLiteral("tag"), QStringLiteral("-a"), QStringLiteral("v1"), QStringLiteral("-m"),
              QStringLiteral("release")});
    // The tree id names a real object that is not a branch or a tag. refExists is expected to
    // reject it.
    const QString tree =
        QString::fromUtf8(repo.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD^{tree}")})).trimmed();
    QVERIFY(GitService::refExists(QStringLiteral("main"), repo.path()));
    QVERIFY(GitService::refExists(QStringLiteral("v1"), repo.path()));
    QVERIFY(!GitService::refExists(tree, repo.path()));
    QVERIFY(!GitService::refExists(QStringLiteral("nope"), repo.path()));
}

// The test class is declared in this .cpp, so its moc output is included after the main macro.
CORVANE_TEST_MAIN(GitServiceBranchTest)
#include "GitServiceBranchTest.moc"
