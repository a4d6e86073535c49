/*
 * Tests GitService's remote operations against real repositories. RemoteFixture builds a bare
 * remote and a clone whose main already tracks origin/main. advanceRemote pushes from a throwaway
 * second clone, which leaves the first one behind. The tests cover push and pull variants,
 * conflicting pulls, pruning fetch, force-with-lease, default-branch discovery and base-branch
 * staleness. The data-driven slots check the pure helpers remoteHeadSHA and BaseStaleness::isStale
 * without running git. Every test builds its own fixture, so no repository state carries over
 * between tests.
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
// Trims git's trailing newline so the hash compares equal to the one head() returns.
QString revParse(const TempGitRepo &repo, const QString &ref)
{
    return QString::fromUtf8(repo.git({QStringLiteral("rev-parse"), ref}, true)).trimmed();
}

// A bare remote with one commit on main, and a clone of it that tracks origin/main.
struct RemoteFixture
{
    TempGitRepo remote{true};
    // Held by pointer because cloneOf returns a unique_ptr.
    std::unique_ptr<TempGitRepo> local;

    RemoteFixture()
    {
        local = TempGitRepo::cloneOf(remote.path());
        local->commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
        // -u makes local main track origin/main, which upstream-based calls such as pull,
        // aheadBehind and baseStaleness rely on.
        local->git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"),
                    QStringLiteral("origin"), QStringLiteral("main")});
    }
    // Another clone that pushes a commit to main, so local falls behind.
    void advanceRemote(const QByteArray &content = "remote\n",
                       const QString &file = QStringLiteral("r.txt")) const
    {
        // This clone lives only for this call. The commit survives in the remote, and the
        // fixture's local clone has not fetched it.
        auto other = TempGitRepo::cloneOf(remote.path());
        other->commitFiles({{file, content}}, QStringLiteral("from elsewhere"));
        other->git({QStringLiteral("push"), QStringLiteral("-q")});
    }
};
} // namespace

class GitServiceRemoteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void smartPushSetsUpstreamOnANewBranch();
    void smartPushOnDetachedHeadReportsGitsError();
    void pushAndPullAnotherBranch();
    void pullReturnsGitsSummary();
    void pullWithConflictingAutostashIsAConflict();
    void pullMergeConflictFails();
    void fetchPrunes();
    void forcePushWithLease();
    void defaultBranchPrefersOrigin();
    void resolveDefaultBranchAsksTheRemoteOnce();
    void noRemotesNoDefaultBranch();
    void remoteHeadSHA_data();
    void remoteHeadSHA();
    void baseStaleness();
    void stalenessFlags_data();
    void stalenessFlags();
};

void GitServiceRemoteTest::smartPushSetsUpstreamOnANewBranch()
{
    RemoteFixture f;
    f.local->git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature")});
    f.local->commitFiles({{QStringLiteral("x.txt"), "x\n"}}, QStringLiteral("feature work"));
    // A freshly created branch has no upstream, so this push must create one.
    QVERIFY(!GitService::hasUpstream(f.local->path()));
    QVERIFY(GitService::smartPush(f.local->path()).has_value());
    QVERIFY(GitService::hasUpstream(f.local->path()));
    QCOMPARE(revParse(f.remote, QStringLiteral("feature")), f.local->head());

    // With an upstream: a plain push.
    f.local->commitFiles({{QStringLiteral("x.txt"), "y\n"}}, QStringLiteral("more"));
    QVERIFY(GitService::smartPush(f.local->path()).has_value());
    QCOMPARE(revParse(f.remote, QStringLiteral("feature")), f.local->head());
}

void GitServiceRemoteTest::smartPushOnDetachedHeadReportsGitsError()
{
    RemoteFixture f;
    f.local->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});
    const auto result = GitService::smartPush(f.local->path());
    QVERIFY(!result.has_value());
    // The failure description carries git's own message.
    QVERIFY2(result.error().description().contains(QStringLiteral("not currently on a branch")),
             qPrintable(result.error().description()));
}

void GitServiceRemoteTest::pushAndPullAnotherBranch()
{
    RemoteFixture f;
    // side starts at the same commit as main, and pushBranch publishes it under the same name.
    f.local->git({QStringLiteral("branch"), QStringLiteral("side")});
    QVERIFY(GitService::pushBranch(QStringLiteral("side"), QStringLiteral("origin"), f.local->path())
                .has_value());
    QCOMPARE(revParse(f.remote, QStringLiteral("side")), revParse(*f.local, QStringLiteral("side")));

    f.advanceRemote();
    // pullBranch refuses to update the branch that is checked out.
    QVERIFY(GitService::pullBranch(QStringLiteral("main"), QStringLiteral("origin"), f.local->path())
                .has_value() == false); // the checked-out branch is refused
    f.local->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("side")});
    // From another branch, pullBranch moves local main to the remote's main without checking it
    // out, so the current branch stays side.
    QVERIFY(GitService::pullBranch(QStringLiteral("main"), QStringLiteral("origin"), f.local->path())
                .has_value());
    QCOMPARE(revParse(*f.local, QStringLiteral("main")), revParse(f.remote, QStringLiteral("main")));
    QCOMPARE(GitService::currentBranch(f.local->path()), std::optional<QString>(QStringLiteral("side")));
}

void GitServiceRemoteTest::pullReturnsGitsSummary()
{
    RemoteFixture f;
    f.advanceRemote();
    const auto result = GitService::pull(f.local->path());
    QVERIFY2(result.has_value(), result ? "" : qPrintable(result.error().description()));
    // The success value is git's output text, here including its diffstat.
    QVERIFY2(result->contains(QStringLiteral("1 file changed")), qPrintable(*result));
    QCOMPARE(f.local->head(), revParse(f.remote, QStringLiteral("main")));
    // A second pull with nothing new still succeeds and reports git's up-to-date message.
    QVERIFY(GitService::pull(f.local->path()).value().contains(QStringLiteral("up to date")));
}

void GitServiceRemoteTest::pullWithConflictingAutostashIsAConflict()
{
    RemoteFixture f;
    // The remote and the uncommitted working copy both change f.txt, so reapplying the stashed
    // changes after the pull conflicts.
    f.advanceRemote("theirs\n", QStringLiteral("f.txt"));
    f.local->writeFile(QStringLiteral("f.txt"), "mine, not committed\n");
    const auto result = GitService::pull(f.local->path());
    QVERIFY(!result.has_value());
    QVERIFY2(
        result.error().description().startsWith(QStringLiteral("Applying autostash resulted in conflicts.")),
        qPrintable(result.error().description()));
    // The user's changes are still in the stash.
    QVERIFY(!f.local->git({QStringLiteral("stash"), QStringLiteral("list")}).isEmpty());
    // The conflict shows in status as a single conflicted entry.
    const auto status = GitService::status(f.local->path()).value();
    QCOMPARE(status.size(), 1);
    QVERIFY(status.first().isConflicted());
}

void GitServiceRemoteTest::pullMergeConflictFails()
{
    RemoteFixture f;
    f.advanceRemote("theirs\n", QStringLiteral("f.txt"));
    // Forces a merge instead of a rebase, so the divergent committed change ends in a merge
    // conflict.
    f.local->git({QStringLiteral("config"), QStringLiteral("pull.rebase"), QStringLiteral("false")});
    f.local->commitFiles({{QStringLiteral("f.txt"), "mine\n"}}, QStringLiteral("mine"));
    const auto result = GitService::pull(f.local->path());
    QVERIFY(!result.has_value());
    QVERIFY2(result.error().description().contains(QStringLiteral("conflict"), Qt::CaseInsensitive),
             qPrintable(result.error().description()));
}

void GitServiceRemoteTest::fetchPrunes()
{
    RemoteFixture f;
    // Creates remote branch "gone", which the following fetch turns into origin/gone.
    f.local->git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"),
                  QStringLiteral("main:gone")});
    f.local->git({QStringLiteral("fetch"), QStringLiteral("-q")});
    QVERIFY(GitService::refExists(QStringLiteral("origin/gone"), f.local->path()));
    f.remote.git({QStringLiteral("branch"), QStringLiteral("-D"), QStringLiteral("gone")});
    f.advanceRemote();
    // One fetch must both drop origin/gone, now deleted on the remote, and bring in the new main
    // commit.
    QVERIFY(GitService::fetch(f.local->path()).has_value());
    QVERIFY(!GitService::refExists(QStringLiteral("origin/gone"), f.local->path()));
    // No local commits and one new remote commit: 0 ahead, 1 behind.
    QCOMPARE(GitService::aheadBehind(f.local->path()), (std::optional<std::pair<int, int>>(std::pair(0, 1))));
}

void GitServiceRemoteTest::forcePushWithLease()
{
    RemoteFixture f;
    // Amending the pushed commit makes local and remote diverge, so a plain push is no longer a
    // fast-forward.
    f.local->git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--amend"),
                  QStringLiteral("-m"), QStringLiteral("rewritten")});
    QVERIFY(!GitService::smartPush(f.local->path()).has_value()); // not a fast-forward
    // Still succeeds because the remote's main has not moved since it was last fetched.
    QVERIFY(GitService::pushForceWithLease(f.local->path()).has_value());
    QCOMPARE(revParse(f.remote, QStringLiteral("main")), f.local->head());
}

void GitServiceRemoteTest::defaultBranchPrefersOrigin()
{
    RemoteFixture f;
    TempGitRepo upstream(true);
    f.local->git({QStringLiteral("push"), QStringLiteral("-q"), upstream.path(), QStringLiteral("main:dev")});
    // "upstream" sorts before "origin" in git remote's listing.
    f.local->git(
        {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("aaa-upstream"), upstream.path()});
    f.local->git({QStringLiteral("fetch"), QStringLiteral("-q"), QStringLiteral("aaa-upstream")});
    // Both remotes get a HEAD. origin's must win even though aaa-upstream is listed first.
    f.local->git({QStringLiteral("remote"), QStringLiteral("set-head"), QStringLiteral("aaa-upstream"),
                  QStringLiteral("dev")});
    f.local->git({QStringLiteral("remote"), QStringLiteral("set-head"), QStringLiteral("origin"),
                  QStringLiteral("main")});
    QCOMPARE(GitService::defaultBranchRef(f.local->path()),
             std::optional<QString>(QStringLiteral("origin/main")));
    // With origin's HEAD deleted, the lookup falls back to the other remote's HEAD.
    f.local->git({QStringLiteral("remote"), QStringLiteral("set-head"), QStringLiteral("origin"),
                  QStringLiteral("-d")});
    QCOMPARE(GitService::defaultBranchRef(f.local->path()),
             std::optional<QString>(QStringLiteral("aaa-upstream/dev")));
}

void GitServiceRemoteTest::resolveDefaultBranchAsksTheRemoteOnce()
{
    RemoteFixture f;
    // After the rename there is no origin, and the next call removes fork's HEAD, so no default is
    // known locally.
    f.local->git({QStringLiteral("remote"), QStringLiteral("rename"), QStringLiteral("origin"),
                  QStringLiteral("fork")});
    f.local->git(
        {QStringLiteral("remote"), QStringLiteral("set-head"), QStringLiteral("fork"), QStringLiteral("-d")},
        true);
    QVERIFY(!GitService::defaultBranchRef(f.local->path()).has_value());
    // resolveDefaultBranchRef finds the default that defaultBranchRef could not, and afterwards
    // defaultBranchRef returns it as well.
    QCOMPARE(GitService::resolveDefaultBranchRef(f.local->path()),
             std::optional<QString>(QStringLiteral("fork/main")));
    QCOMPARE(GitService::defaultBranchRef(f.local->path()),
             std::optional<QString>(QStringLiteral("fork/main")));
}

void GitServiceRemoteTest::noRemotesNoDefaultBranch()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("f.txt"), "1\n"}}, QStringLiteral("one"));
    // Without remotes, nothing resolves and staleness is the default value.
    QVERIFY(!GitService::resolveDefaultBranchRef(repo.path()).has_value());
    QCOMPARE(GitService::baseStaleness(QStringLiteral("main"), repo.path(), true),
             GitService::BaseStaleness{});
    // Only the "origin/" prefix is stripped; "upstream/main" comes back unchanged.
    QCOMPARE(GitService::baseBranchName(QStringLiteral("origin/main")), QStringLiteral("main"));
    QCOMPARE(GitService::baseBranchName(QStringLiteral("main")), QStringLiteral("main"));
    QCOMPARE(GitService::baseBranchName(QStringLiteral("upstream/main")), QStringLiteral("upstream/main"));
}

void GitServiceRemoteTest::remoteHeadSHA_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected"); // empty: none
    // Lines are "hash<TAB>ref", and the hash of the first line whose ref equals the requested ref
    // is returned.
    QTest::newRow("second line") << QStringLiteral("aaa\trefs/heads/other\nbbb\trefs/heads/main\n")
                                 << QStringLiteral("bbb");
    // A line without a ref cannot match.
    QTest::newRow("hash only") << QStringLiteral("ccc\n") << QString();
    QTest::newRow("blanks trimmed") << QStringLiteral(" ddd \t refs/heads/main \n") << QStringLiteral("ddd");
    QTest::newRow("first match wins")
        << QStringLiteral("e1\trefs/heads/main\ne2\trefs/heads/main") << QStringLiteral("e1");
    // "mainline" does not match "refs/heads/main": the ref must be equal, not just a prefix.
    QTest::newRow("no match") << QStringLiteral("f\trefs/heads/mainline") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void GitServiceRemoteTest::remoteHeadSHA()
{
    QFETCH(QString, output);
    QFETCH(QString, expected);
    // value_or turns "none" into an empty string, matching the rows' empty expected values.
    QCOMPARE(GitService::remoteHeadSHA(output, QStringLiteral("refs/heads/main")).value_or(QString()),
             expected);
}

void GitServiceRemoteTest::baseStaleness()
{
    RemoteFixture f;
    using S = GitService::BaseStaleness;
    // Right after the fixture is built, local main equals the remote's main: 0 behind, not moved.
    QCOMPARE(GitService::baseStaleness(QStringLiteral("main"), f.local->path(), true), (S{0, false}));

    // The remote moved but nothing was fetched: only the probe knows.
    f.advanceRemote();
    // Without the probe only local refs are compared, so an unfetched remote move is invisible.
    QCOMPARE(GitService::baseStaleness(QStringLiteral("main"), f.local->path(), false), (S{0, false}));
    // With the probe the move is detected (moved true), but nothing is counted behind yet because
    // nothing was fetched.
    QCOMPARE(GitService::baseStaleness(QStringLiteral("main"), f.local->path(), true), (S{0, true}));

    f.local->git({QStringLiteral("fetch"), QStringLiteral("-q")});
    // After fetching, the gap becomes one commit behind and moved clears.
    QCOMPARE(GitService::baseStaleness(QStringLiteral("main"), f.local->path(), true), (S{1, false}));
    // A remote-tracking ref as the base and an unknown base both report fresh.
    QCOMPARE(GitService::baseStaleness(QStringLiteral("origin/main"), f.local->path(), true), (S{0, false}));
    QCOMPARE(GitService::baseStaleness(QStringLiteral("nowhere"), f.local->path(), true), (S{0, false}));
}

void GitServiceRemoteTest::stalenessFlags_data()
{
    QTest::addColumn<int>("behind");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("stale");
    QTest::newRow("fresh") << 0 << false << false;
    QTest::newRow("moved") << 0 << true << true;
    QTest::newRow("behind") << 3 << false << true;
}

void GitServiceRemoteTest::stalenessFlags()
{
    QFETCH(int, behind);
    QFETCH(bool, moved);
    QFETCH(bool, stale);
    // Stale when behind is above zero or when moved is set, for example {3, false} and {0, true}.
    QCOMPARE((GitService::BaseStaleness{behind, moved}.isStale()), stale);
}

CORVANE_TEST_MAIN(GitServiceRemoteTest)
#include "GitServiceRemoteTest.moc"
