/*
 * Runs GitViewModel's branch features against real temporary git repositories made with
 * TempGitRepo and RepoWithRemote. A FakeHttpServer is set as the GitHub API base for the
 * pull-request lookups. Most operations run asynchronously and report through ToastManager, so
 * each test calls settle() after building a model and waits with CORVANE_EXPECT_TOAST or the QTRY
 * macros before checking the repository with plain git. The switching tests follow the automatic
 * stash: switchBranch asks first when tracked files changed, stashAndSwitch stashes with a message
 * naming the branch, and coming back offers popBranchStash, which must take only the stash this
 * model made.
 */
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/GitViewModelTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;
using Style = ToastManager::Style;

namespace {

QJsonObject pullRequest(int number, const QString &head)
{
    // One pull-request object with the fields the list endpoint returns; head.ref is the branch
    // name the model keys it by.
    return QJsonObject{{"number", number},
                       {"title", QStringLiteral("PR %1").arg(number)},
                       {"user", QJsonObject{{"login", "octo"}}},
                       {"created_at", "2024-05-01T10:00:00Z"},
                       {"state", "open"},
                       {"html_url", QStringLiteral("https://github.com/acme/widgets/pull/%1").arg(number)},
                       {"head", QJsonObject{{"ref", head}}},
                       {"base", QJsonObject{{"ref", "main"}}}};
}

QByteArray porcelain(const TempGitRepo &repo)
{
    // The short status output, compared before and after a round trip to prove that every staged
    // and unstaged change came back exactly.
    return repo.git({QStringLiteral("status"), QStringLiteral("--porcelain")});
}

// Leaves main with a staged rename, a staged deletion, a partly staged file, an unstaged
// change and an untracked file; "feature" starts at the same commit.
void makeStagedWork(const TempGitRepo &repo)
{
    // Every kind of change below gets its own file, so a lost rename, deletion or partial staging
    // shows up separately in the status.
    repo.commitFiles({{QStringLiteral("old.txt"), "same content\n"},
                      {QStringLiteral("gone.txt"), "g\n"},
                      {QStringLiteral("half.txt"), "v1\n"},
                      {QStringLiteral("plain.txt"), "p1\n"}},
                     QStringLiteral("base"));
    // feature is made before any change, so it points at the same base commit as main.
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
    repo.git({QStringLiteral("mv"), QStringLiteral("old.txt"), QStringLiteral("new.txt")});
    repo.git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("gone.txt")});
    // half.txt is staged at v2 and then edited to v3, so the index and the worktree differ; a
    // stash round trip must keep both.
    repo.writeFile(QStringLiteral("half.txt"), "v2\n");
    repo.git({QStringLiteral("add"), QStringLiteral("half.txt")});
    repo.writeFile(QStringLiteral("half.txt"), "v3\n");
    repo.writeFile(QStringLiteral("plain.txt"), "p2\n");
    // Never added, so it stays untracked.
    repo.writeFile(QStringLiteral("notes.tmp"), "untracked\n");
}

QStringList stashSubjects(const TempGitRepo &repo)
{
    // Only the subjects, one per line and newest first, with git's prefix naming the branch that
    // was checked out when each stash was made.
    return QString::fromUtf8(
               repo.git({QStringLiteral("stash"), QStringLiteral("list"), QStringLiteral("--format=%s")}))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The branch list, branch operations and switching with the automatic stash.
class GitViewModelBranchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Removes any GitHub token after each test, so a token saved by one test never reaches the
    // next; the result is ignored.
    void cleanup() { (void)KeychainService::shared().deleteGitHubToken(); }
    void init() { clearToasts(); }
    void loadBranchesKeysPullRequestsByHead();
    void loadBranchesWithoutRemoteKeepsThePullRequests();
    void failedPullRequestFetchEmptiesTheMap();
    void selectedBranchCommitsReloadWithTheRefresh();
    void createBranch();
    void createBranchFailure();
    void publishAndPushBranches();
    void deleteBranch();
    void renameBranch();
    void deleteRemoteBranch();
    void splitRemoteBranch_data();
    void splitRemoteBranch();
    void switchWithoutChanges();
    void switchWithChangesAsksFirst();
    void stashSwitchAndRestore();
    void restoreTakesOnlyTheBranchsOwnStash();
    void restoreNeverTakesAnOlderStashWithTheSameMessage();
    void dismissKeepsTheStash();
    void autoStashRoundTripKeepsTheStaging();
    void failedSwitchPutsTheChangesBack_data();
    void failedSwitchPutsTheChangesBack();
    void failedStashSwitchesNothing();
    void untrackedFilesAloneNeedNoStash();
    void switchRefusesAVanishedBranchNamedLikeAFile();

private:
    // Made once in initTestCase and shared by every test; each test installs its own routes on it.
    FakeHttpServer *m_server = nullptr;
};

void GitViewModelBranchTest::initTestCase()
{
    m_server = new FakeHttpServer;
    // Every GitHub request the models make goes to the local server.
    GitHubService::setApiBaseUrl(m_server->baseUrl());
}

void GitViewModelBranchTest::loadBranchesKeysPullRequestsByHead()
{
    // Signed out, no pull request is asked for.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_prs")).has_value());
    RepoWithRemote repos;
    // The origin URL names the owner and repository whose pulls route the server answers below.
    repos.work.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                    QStringLiteral("https://github.com/acme/widgets")});
    m_server->on(
        "GET", QStringLiteral("/repos/acme/widgets/pulls"),
        FakeHttpServer::reply(
            200, QJsonDocument(QJsonArray{pullRequest(7, "feature"), QJsonObject{{"number", "broken"}},
                                          pullRequest(5, "feature"), pullRequest(9, "other")})
                     .toJson()));
    repos.work.git({QStringLiteral("branch"), QStringLiteral("feature")});
    GitViewModel model(repos.work.path());
    settle();
    QSignalSpy prs(&model, &GitViewModel::branchPRsChanged);
    // Clears the requests made while the model loaded, so only those from the loads below are
    // counted.
    m_server->clearRequests();
    // Two loads back to back: the second replaces the first before its listing returns.
    model.loadBranches();
    model.loadBranches();
    QTRY_VERIFY_WITH_TIMEOUT(!prs.isEmpty(), 30000);
    settle();
    // Only the surviving load reports a change.
    QCOMPARE(prs.count(), 1);
    // The first load was replaced before its listing came back: it never asked for pull requests.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(model.branchPRs().size(), 2);
    // The later of two pull requests with one head wins.
    QCOMPARE(model.prForBranch(QStringLiteral("feature"))->number, 5);
    QCOMPARE(model.prForBranch(QStringLiteral("other"))->number, 9);
    QVERIFY(!model.prForBranch(QStringLiteral("main")));
    // The local branches are main and feature; the remote adds one remote-tracking branch.
    QCOMPARE(model.localBranches().size(), 2);
    QCOMPARE(model.remoteBranches().size(), 1);
}

void GitViewModelBranchTest::loadBranchesWithoutRemoteKeepsThePullRequests()
{
    // Signed out, no pull request is asked for.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_prs")).has_value());
    RepoWithRemote repos;
    repos.work.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                    QStringLiteral("https://github.com/acme/widgets")});
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls"),
                 FakeHttpServer::reply(200, QJsonDocument(QJsonArray{pullRequest(3, "main")}).toJson()));
    GitViewModel model(repos.work.path());
    settle();
    model.loadBranches();
    QTRY_COMPARE_WITH_TIMEOUT(model.branchPRs().size(), 1, 30000);
    // With origin removed, refresh turns hasRemote off. The following loadBranches leaves the
    // earlier pull-request map as it was instead of clearing it.
    repos.work.git({QStringLiteral("remote"), QStringLiteral("remove"), QStringLiteral("origin")});
    model.refresh();
    settle();
    QVERIFY(!model.hasRemote());
    model.loadBranches();
    settle();
    QCOMPARE(model.branchPRs().size(), 1);
    QCOMPARE(model.remoteBranches().size(), 0);
}

void GitViewModelBranchTest::failedPullRequestFetchEmptiesTheMap()
{
    // Signed out, no pull request is asked for.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_prs")).has_value());
    RepoWithRemote repos;
    repos.work.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                    QStringLiteral("https://github.com/acme/gadgets")});
    m_server->on("GET", QStringLiteral("/repos/acme/gadgets/pulls"),
                 FakeHttpServer::reply(200, QJsonDocument(QJsonArray{pullRequest(3, "main")}).toJson()));
    GitViewModel model(repos.work.path());
    settle();
    model.loadBranches();
    QTRY_COMPARE_WITH_TIMEOUT(model.branchPRs().size(), 1, 30000);
    // The same route now answers 500, so the next fetch fails; the map is emptied and no toast is
    // raised for the failure.
    m_server->on("GET", QStringLiteral("/repos/acme/gadgets/pulls"), FakeHttpServer::reply(500, "{}"));
    model.loadBranches();
    QTRY_VERIFY_WITH_TIMEOUT(model.branchPRs().isEmpty(), 30000);
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelBranchTest::selectedBranchCommitsReloadWithTheRefresh()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("base"));
    // feature gets one commit of its own on top of the base.
    repo.git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature")});
    repo.commitFiles({{QStringLiteral("b"), "1"}}, QStringLiteral("feature one"));
    GitViewModel model(repo.path());
    settle();
    const QList<GitBranch> branches = model.branches();
    const auto feature = std::find_if(branches.cbegin(), branches.cend(),
                                      [](const GitBranch &b) { return b.name == QStringLiteral("feature"); });
    QVERIFY(feature != branches.cend());
    // Selecting a branch starts loading its commits at once.
    model.selectBranch(*feature);
    QVERIFY(model.isLoadingBranchCommits());
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingBranchCommits(), 30000);
    // One commit is listed for feature: the one made on it.
    QCOMPARE(model.branchCommits().size(), 1);
    QCOMPARE(model.branchCommits().first().message, QStringLiteral("feature one"));

    repo.commitFiles({{QStringLiteral("c"), "1"}}, QStringLiteral("feature two"));
    // refresh reloads the selected branch's commits too, picking up the new commit.
    model.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(model.branchCommits().size(), 2, 30000);

    // A load replaced by a newer one writes nothing.
    settle();
    QSignalSpy commits(&model, &GitViewModel::branchCommitsChanged);
    // Two loads in a row for different branches: only the later one, for main, may write, so a
    // single change arrives and it holds main's commit.
    model.loadBranchCommits(*feature);
    GitBranch main = *feature;
    main.name = QStringLiteral("main");
    model.loadBranchCommits(main);
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoadingBranchCommits(), 30000);
    settle();
    QCOMPARE(commits.count(), 1);
    QCOMPARE(model.branchCommits().size(), 1);
    QCOMPARE(model.branchCommits().first().message, QStringLiteral("base"));
}

void GitViewModelBranchTest::createBranch()
{
    TempGitRepo repo;
    const QString first = repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.commitFiles({{QStringLiteral("a"), "2"}}, QStringLiteral("two"));
    GitViewModel model(repo.path());
    settle();
    // Creates the branch at a given commit without checking it out.
    model.createBranch(QStringLiteral("at-first"), first, false);
    CORVANE_EXPECT_TOAST(QStringLiteral("Created branch: at-first"), Style::success, std::nullopt);
    // The new branch points at the first commit, not at HEAD.
    QCOMPARE(QString::fromUtf8(repo.git({QStringLiteral("rev-parse"), QStringLiteral("at-first")}).trimmed()),
             first);
    // With no start point and checkout on, the branch is made at HEAD and the model switches to
    // it.
    model.createBranch(QStringLiteral("topic"), std::nullopt, true);
    CORVANE_EXPECT_TOAST(QStringLiteral("Created branch: topic"), Style::success, std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("topic"), 30000);
}

void GitViewModelBranchTest::createBranchFailure()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    // main already exists, so git's error line becomes the failure toast's subtitle.
    model.createBranch(QStringLiteral("main"), std::nullopt, false);
    CORVANE_EXPECT_TOAST(
        QStringLiteral("Failed to create branch"), Style::error,
        std::optional<QString>(QStringLiteral("fatal: a branch named 'main' already exists")));
}

void GitViewModelBranchTest::publishAndPushBranches()
{
    RepoWithRemote repos;
    repos.work.git({QStringLiteral("branch"), QStringLiteral("feature")});
    GitViewModel model(repos.work.path());
    settle();
    model.publishBranch(QStringLiteral("feature"));
    // isPushing is on at once and off again by the time the success toast appears.
    QVERIFY(model.isPushing());
    CORVANE_EXPECT_TOAST(QStringLiteral("Published branch: feature"), Style::success, std::nullopt);
    QVERIFY(!model.isPushing());
    // Publishing sets origin/feature as feature's upstream.
    QCOMPARE(
        repos.work
            .git({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("feature@{u}")})
            .trimmed(),
        QByteArray("origin/feature"));

    // Pushing a branch that is not checked out.
    repos.work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature")});
    const QString head = repos.work.commitFiles({{QStringLiteral("f"), "1"}}, QStringLiteral("on feature"));
    repos.work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    model.refresh();
    settle();
    // Clears the publish toast so the next check finds only the push toast.
    clearToasts();
    model.pushBranch(QStringLiteral("feature"));
    // The subtitle names the branch and the remote it went to.
    CORVANE_EXPECT_TOAST(QStringLiteral("Pushed to remote"), Style::success,
                         std::optional<QString>(QStringLiteral("feature → origin")));
    // The remote's feature now holds the commit made while it was checked out, though HEAD is back
    // on main.
    QCOMPARE(QString::fromUtf8(
                 repos.remote.git({QStringLiteral("rev-parse"), QStringLiteral("feature")}).trimmed()),
             head);

    // Publishing without a remote fails in git.
    TempGitRepo lonely;
    lonely.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel lonelyModel(lonely.path());
    settle();
    lonelyModel.publishBranch(QStringLiteral("main"));
    // The failure arrives as a toast, and isPushing is off afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Failed to publish")).has_value(), 30000);
    QVERIFY(!lonelyModel.isPushing());
}

void GitViewModelBranchTest::deleteBranch()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("unmerged")});
    repo.commitFiles({{QStringLiteral("b"), "1"}}, QStringLiteral("work"));
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    GitViewModel model(repo.path());
    settle();
    // A plain delete of an unmerged branch fails, and git's "not fully merged" message reaches the
    // subtitle.
    model.deleteBranch(QStringLiteral("unmerged"), false);
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Delete failed")).has_value(), 30000);
    QVERIFY(
        findToast(QStringLiteral("Delete failed"))->subtitle->contains(QStringLiteral("not fully merged")));
    // A forced delete succeeds, and the list drops to main alone.
    model.deleteBranch(QStringLiteral("unmerged"), true);
    CORVANE_EXPECT_TOAST(QStringLiteral("Deleted branch: unmerged"), Style::success, std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(model.branches().size(), 1, 30000);
}

void GitViewModelBranchTest::renameBranch()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("branch"), QStringLiteral("old")});
    repo.git({QStringLiteral("branch"), QStringLiteral("taken")});
    GitViewModel model(repo.path());
    settle();
    QSignalSpy branches(&model, &GitViewModel::branchesChanged);
    model.renameBranch(QStringLiteral("old"), QStringLiteral("new"));
    // A successful rename refreshes the branch list and raises no toast.
    QTRY_VERIFY_WITH_TIMEOUT(!branches.isEmpty(), 30000);
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
    model.renameBranch(QStringLiteral("new"), QStringLiteral("taken"));
    // Renaming onto a name already taken fails with an error toast naming the target.
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Couldn't rename branch to taken")).has_value(), 30000);
    QCOMPARE(findToast(QStringLiteral("Couldn't rename branch to taken"))->style, Style::error);
}

void GitViewModelBranchTest::deleteRemoteBranch()
{
    RepoWithRemote repos;
    // Creates feature on the remote from main; the fetch makes origin/feature known locally.
    repos.work.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"),
                    QStringLiteral("main:feature")});
    repos.work.git({QStringLiteral("fetch"), QStringLiteral("-q")});
    GitViewModel model(repos.work.path());
    settle();
    model.deleteRemoteBranch(QStringLiteral("origin/feature"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Deleted remote branch: origin/feature"), Style::success,
                         std::nullopt);
    int code = 0;
    repos.remote.git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("feature")},
                     true, &code);
    // rev-parse --verify exits non-zero, so feature is gone from the remote.
    QVERIFY(code != 0);

    // upstream is not a remote of this repository yet, so the name can't be split, and the failure
    // toast repeats the name.
    model.deleteRemoteBranch(QStringLiteral("upstream/feature"));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Delete remote failed")).has_value(), 30000);
    QVERIFY(findToast(QStringLiteral("Delete remote failed"))
                ->subtitle->contains(QStringLiteral("upstream/feature")));

    // With a second remote, "upstream/x" goes on upstream and origin keeps its "x".
    TempGitRepo upstream(true);
    repos.work.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("upstream"), upstream.path()});
    for (const QString &remote : {QStringLiteral("origin"), QStringLiteral("upstream")})
        repos.work.git({QStringLiteral("push"), QStringLiteral("-q"), remote, QStringLiteral("main:x")});
    // Clears the earlier toasts so the expected success toast is the only one found.
    test::clearToasts();
    model.deleteRemoteBranch(QStringLiteral("upstream/x"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Deleted remote branch: upstream/x"), Style::success, std::nullopt);
    upstream.git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("x")}, true, &code);
    QVERIFY(code != 0);
    // origin's x still resolves, so only upstream lost its branch.
    repos.remote.git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("x")});
}

void GitViewModelBranchTest::splitRemoteBranch_data()
{
    QTest::addColumn<QStringList>("remotes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("split");
    // The split happens only after the known remote name; later slashes stay in the branch, as in
    // "a/b".
    QTest::newRow("origin") << QStringList{QStringLiteral("origin")} << QStringLiteral("origin/a/b")
                            << QStringLiteral("origin|a/b");
    QTest::newRow("second remote") << QStringList{QStringLiteral("origin"), QStringLiteral("upstream")}
                                   << QStringLiteral("upstream/x") << QStringLiteral("upstream|x");
    // Both team and team/eu match the start of the name; the longer one wins, leaving "main" as
    // the branch.
    QTest::newRow("longest remote name wins")
        << QStringList{QStringLiteral("team"), QStringLiteral("team/eu")} << QStringLiteral("team/eu/main")
        << QStringLiteral("team/eu|main");
    // An empty expected string means no split result.
    QTest::newRow("no such remote") << QStringList{QStringLiteral("origin")} << QStringLiteral("upstream/x")
                                    << QString();
    // Nothing after the slash is no branch, so there is no split.
    QTest::newRow("remote name alone") << QStringList{QStringLiteral("origin")} << QStringLiteral("origin/")
                                       << QString();
}

void GitViewModelBranchTest::splitRemoteBranch()
{
    QFETCH(QStringList, remotes);
    QFETCH(QString, name);
    QFETCH(QString, split);
    const auto result = GitViewModel::splitRemoteBranch(name, remotes);
    // Joins the pair with "|" so that a missing result compares as an empty string.
    QCOMPARE(result ? result->first + QLatin1Char('|') + result->second : QString(), split);
}

void GitViewModelBranchTest::switchWithoutChanges()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
    GitViewModel model(repo.path());
    settle();
    // A clean tree switches at once, without the stash question or a restore offer.
    model.switchBranch(QStringLiteral("feature"));
    QVERIFY(!model.showStashSwitchAlert());
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to feature"), Style::success, std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("feature"), 30000);
    QVERIFY(!model.showPopStashAlert());
}

void GitViewModelBranchTest::switchWithChangesAsksFirst()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
    repo.git({QStringLiteral("branch"), QStringLiteral("other")});
    // A tracked file is edited, so switching needs a decision first.
    repo.writeFile(QStringLiteral("a"), "changed");
    GitViewModel model(repo.path());
    settle();
    QVERIFY(model.hasChanges());
    model.switchBranch(QStringLiteral("feature"));
    QCOMPARE(model.pendingSwitchTarget(), std::optional<QString>(QStringLiteral("feature")));
    QVERIFY(model.showStashSwitchAlert());
    // A second request while the question is open replaces the pending target.
    model.switchBranch(QStringLiteral("other"));
    QCOMPARE(model.pendingSwitchTarget(), std::optional<QString>(QStringLiteral("other")));
    settle();
    // Asking never switches: git still reports main.
    QCOMPARE(repo.git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed(),
             QByteArray("main"));
    model.cancelSwitch();
    QCOMPARE(model.pendingSwitchTarget(), std::nullopt);
    // After a cancel there is no target, so stashAndSwitch does nothing and raises no toast.
    model.stashAndSwitch();
    settle();
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
}

void GitViewModelBranchTest::stashSwitchAndRestore()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1\n"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
    repo.writeFile(QStringLiteral("a"), "work in progress\n");
    GitViewModel model(repo.path());
    settle();
    model.switchBranch(QStringLiteral("feature"));
    QVERIFY(model.showStashSwitchAlert());
    model.setShowStashSwitchAlert(false); // the screen closes the question
    model.stashAndSwitch();
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to feature"), Style::success, std::nullopt);
    QCOMPARE(model.pendingSwitchTarget(), std::nullopt);
    QVERIFY(!model.showPopStashAlert());
    // The stash message names the branch the work came from, and it is the only stash.
    QCOMPARE(stashSubjects(repo), QStringList{QStringLiteral("On main: auto-stash: main")});
    // The worktree is back at the committed content.
    QCOMPARE(repo.readFile(QStringLiteral("a")), QByteArray("1\n"));
    // The model records that main now has an automatic stash.
    QVERIFY(model.hasBranchStash(QStringLiteral("main")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("feature"), 30000);
    settle();

    // Coming back raises the offer; accepting it pops the stash.
    model.switchBranch(QStringLiteral("main"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to main"), Style::success, std::nullopt);
    // Arriving on main with its stash recorded raises the restore offer.
    QVERIFY(model.showPopStashAlert());
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("main"), 30000);
    model.popBranchStash();
    CORVANE_EXPECT_TOAST(QStringLiteral("Restored changes for main"), Style::success, std::nullopt);
    // The work returns, the stash list is empty and the record for main is gone.
    QCOMPARE(repo.readFile(QStringLiteral("a")), QByteArray("work in progress\n"));
    QVERIFY(stashSubjects(repo).isEmpty());
    QVERIFY(!model.hasBranchStash(QStringLiteral("main")));
}

void GitViewModelBranchTest::restoreTakesOnlyTheBranchsOwnStash()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1\n"}, {QStringLiteral("b"), "1\n"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
    // main-old is named so that its stash message begins with main's.
    repo.git({QStringLiteral("branch"), QStringLiteral("main-old")});
    repo.writeFile(QStringLiteral("a"), "main's work\n");
    GitViewModel model(repo.path());
    settle();
    model.switchBranch(QStringLiteral("feature"));
    model.stashAndSwitch();
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to feature"), Style::success, std::nullopt);
    // A newer stash whose message merely begins with main's.
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main-old")});
    repo.writeFile(QStringLiteral("b"), "main-old's work\n");
    // Made outside the model and newer than main's own stash.
    repo.git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-m"),
              QStringLiteral("auto-stash: main-old")});
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    model.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("main"), 30000);
    // Restoring must match main's message exactly: it takes main's stash and leaves main-old's, as
    // both files and the remaining subject show.
    model.popBranchStash();
    CORVANE_EXPECT_TOAST(QStringLiteral("Restored changes for main"), Style::success, std::nullopt);
    QCOMPARE(repo.readFile(QStringLiteral("a")), QByteArray("main's work\n"));
    QCOMPARE(repo.readFile(QStringLiteral("b")), QByteArray("1\n"));
    QCOMPARE(stashSubjects(repo), QStringList{QStringLiteral("On main-old: auto-stash: main-old")});
}

void GitViewModelBranchTest::restoreNeverTakesAnOlderStashWithTheSameMessage()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1\n"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
    // Left by an earlier session: same message, not this model's stash.
    repo.writeFile(QStringLiteral("a"), "earlier session\n");
    // This stash is already in the list when the model loads.
    repo.git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-m"),
              QStringLiteral("auto-stash: main")});
    repo.writeFile(QStringLiteral("a"), "wip\n");
    GitViewModel model(repo.path());
    settle();
    QVERIFY(model.hasChanges());
    model.switchBranch(QStringLiteral("feature"));
    QVERIFY(model.showStashSwitchAlert());
    // Undone behind the model's back: git's stash saves nothing and still succeeds.
    repo.writeFile(QStringLiteral("a"), "1\n");
    // The model still records a stash for main although git kept none, as the restore offer below
    // shows.
    model.stashAndSwitch();
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to feature"), Style::success, std::nullopt);
    settle();
    model.switchBranch(QStringLiteral("main"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to main"), Style::success, std::nullopt);
    QVERIFY(model.showPopStashAlert());
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("main"), 30000);
    clearToasts();
    // The only stash with main's message belongs to the earlier session. Pop leaves it alone: no
    // toast, the file unchanged and the stash still listed.
    model.popBranchStash();
    settle();
    QVERIFY(ToastManager::shared().activeToasts().isEmpty());
    // The record for main is dropped all the same.
    QVERIFY(!model.hasBranchStash(QStringLiteral("main")));
    QCOMPARE(repo.readFile(QStringLiteral("a")), QByteArray("1\n"));
    QCOMPARE(stashSubjects(repo), QStringList{QStringLiteral("On main: auto-stash: main")});
}

void GitViewModelBranchTest::dismissKeepsTheStash()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1\n"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
    repo.writeFile(QStringLiteral("a"), "wip\n");
    GitViewModel model(repo.path());
    settle();
    model.switchBranch(QStringLiteral("feature"));
    model.stashAndSwitch();
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to feature"), Style::success, std::nullopt);
    settle();
    model.switchBranch(QStringLiteral("main"));
    QTRY_VERIFY_WITH_TIMEOUT(model.showPopStashAlert(), 30000);
    settle();
    // Dismissing forgets the model's record but leaves the stash in git, where stashes() still
    // lists it.
    model.dismissPopStash();
    QVERIFY(!model.hasBranchStash(QStringLiteral("main")));
    QCOMPARE(stashSubjects(repo).size(), 1);
    QCOMPARE(model.stashes().size(), 1);
}

void GitViewModelBranchTest::autoStashRoundTripKeepsTheStaging()
{
    TempGitRepo repo;
    makeStagedWork(repo);
    const QByteArray before = porcelain(repo);
    GitViewModel model(repo.path());
    settle();
    model.switchBranch(QStringLiteral("feature"));
    QVERIFY(model.showStashSwitchAlert());
    model.stashAndSwitch();
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to feature"), Style::success, std::nullopt);
    settle();
    model.switchBranch(QStringLiteral("main"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to main"), Style::success, std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("main"), 30000);
    model.popBranchStash();
    CORVANE_EXPECT_TOAST(QStringLiteral("Restored changes for main"), Style::success, std::nullopt);
    // The status matches the start: the rename, deletion, partial staging, unstaged edit and
    // untracked file all came back.
    QCOMPARE(porcelain(repo), before);
    // The index holds v2 again and the worktree v3, so the two stages of half.txt stayed apart.
    QCOMPARE(repo.git({QStringLiteral("show"), QStringLiteral(":half.txt")}), QByteArray("v2\n"));
    QCOMPARE(repo.readFile(QStringLiteral("half.txt")), QByteArray("v3\n"));
    QVERIFY(stashSubjects(repo).isEmpty());
}

void GitViewModelBranchTest::failedSwitchPutsTheChangesBack_data()
{
    QTest::addColumn<QString>("target");
    // A branch that doesn't exist makes the checkout fail after the stash was made.
    QTest::newRow("no such branch") << "no-such-branch";
    // feature tracks notes.tmp, which main has untracked: git refuses to overwrite it.
    QTest::newRow("untracked file in the way") << "feature";
}

void GitViewModelBranchTest::failedSwitchPutsTheChangesBack()
{
    QFETCH(QString, target);
    TempGitRepo repo;
    makeStagedWork(repo);
    // Stashes the work, commits notes.tmp on feature, then restores the work with its index on
    // main, so feature tracks a file main lacks.
    repo.git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-q")});
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature")});
    repo.commitFiles({{QStringLiteral("notes.tmp"), "tracked on feature\n"}}, QStringLiteral("notes"));
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    repo.git({QStringLiteral("stash"), QStringLiteral("pop"), QStringLiteral("-q"), QStringLiteral("--index")});
    // Leaving feature removed notes.tmp because feature tracks it; it is written again as
    // untracked.
    repo.writeFile(QStringLiteral("notes.tmp"), "untracked\n");
    const QByteArray before = porcelain(repo);
    GitViewModel model(repo.path());
    settle();
    model.switchBranch(target);
    // Answers the question at once by stashing and switching.
    model.stashAndSwitch();
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Switch failed")).has_value(), 30000);
    const auto toast = *findToast(QStringLiteral("Switch failed"));
    QCOMPARE(toast.style, Style::error);
    // The failure toast ends with a line saying the changes were restored.
    QVERIFY2(toast.subtitle->endsWith(QStringLiteral("\nYour changes were put back as they were.")),
             qPrintable(*toast.subtitle));
    // Afterwards nothing is pending, no stash record or git stash remains, status and index match
    // the start, and HEAD is still main.
    QCOMPARE(model.pendingSwitchTarget(), std::nullopt);
    QVERIFY(!model.hasBranchStash(QStringLiteral("main")));
    QVERIFY(stashSubjects(repo).isEmpty());
    QCOMPARE(porcelain(repo), before);
    QCOMPARE(repo.git({QStringLiteral("show"), QStringLiteral(":half.txt")}), QByteArray("v2\n"));
    QCOMPARE(repo.git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed(), QByteArray("main"));
}

void GitViewModelBranchTest::failedStashSwitchesNothing()
{
    // A tree in the middle of a conflicted merge cannot be stashed.
    TempGitRepo conflicted;
    conflicted.commitFiles({{QStringLiteral("c"), "base\n"}}, QStringLiteral("base"));
    conflicted.git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
    conflicted.commitFiles({{QStringLiteral("c"), "other\n"}}, QStringLiteral("other"));
    conflicted.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    conflicted.commitFiles({{QStringLiteral("c"), "main\n"}}, QStringLiteral("main"));
    // The merge stops with a conflict in c, left unresolved.
    conflicted.git({QStringLiteral("merge"), QStringLiteral("other")}, true);
    GitViewModel conflictedModel(conflicted.path());
    settle();
    conflictedModel.switchBranch(QStringLiteral("other"));
    conflictedModel.stashAndSwitch();
    // The stash fails, so nothing is switched and no stash record is kept.
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Stash failed")).has_value(), 30000);
    QCOMPARE(findToast(QStringLiteral("Stash failed"))->style, Style::error);
    QCOMPARE(conflictedModel.pendingSwitchTarget(), std::nullopt);
    QVERIFY(!conflictedModel.hasBranchStash(QStringLiteral("main")));
    QCOMPARE(conflicted.git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed(),
             QByteArray("main"));
}

void GitViewModelBranchTest::untrackedFilesAloneNeedNoStash()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1\n"}}, QStringLiteral("one"));
    repo.git({QStringLiteral("branch"), QStringLiteral("feature")});
    repo.writeFile(QStringLiteral("new.txt"), "untracked\n");
    GitViewModel model(repo.path());
    settle();
    // An untracked file counts as a change but does not raise the stash question.
    QVERIFY(model.hasChanges());
    model.switchBranch(QStringLiteral("feature"));
    QVERIFY(!model.showStashSwitchAlert());
    CORVANE_EXPECT_TOAST(QStringLiteral("Switched to feature"), Style::success, std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(model.currentBranch(), QStringLiteral("feature"), 30000);
    QVERIFY(!model.hasBranchStash(QStringLiteral("main")));
    QVERIFY(stashSubjects(repo).isEmpty());
    // The untracked file goes along unchanged, and no stash is made.
    QCOMPARE(repo.readFile(QStringLiteral("new.txt")), QByteArray("untracked\n"));
}

void GitViewModelBranchTest::switchRefusesAVanishedBranchNamedLikeAFile()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("notes"), "original\n"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    // An edit the model has not seen yet, to a file named like the branch asked for.
    repo.writeFile(QStringLiteral("notes"), "unsaved edit\n");
    // No branch is named notes, only a file; git checkout given only a file name would restore
    // that file. The switch must fail and keep the edit.
    model.switchBranch(QStringLiteral("notes"));
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Switch failed")).has_value(), 30000);
    QCOMPARE(repo.readFile(QStringLiteral("notes")), QByteArray("unsaved edit\n"));
}

CORVANE_TEST_MAIN(GitViewModelBranchTest)
#include "GitViewModelBranchTest.moc"
