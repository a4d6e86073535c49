/*
 * Checks GitViewModel's remote actions: push, force push with lease, pull, pulling a branch that
 * is not checked out, fetch, the pull-output summary, and publishing to GitHub. Most tests use
 * RepoWithRemote, pushing from a work repository and using cloneRemote or pushTheirs to add
 * commits from elsewhere. GitHub API calls go to one FakeHttpServer, which initTestCase creates
 * and installs through GitHubService::setApiBaseUrl before any model exists. init() clears its
 * request log and the toasts; cleanup() deletes any saved GitHub token, so tests that need a
 * sign-in save a token first and the others run signed out.
 */
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModelTestSupport.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;
using Style = ToastManager::Style;

namespace {

// Builds a JSON array shaped like a pull-request list. For example, {41, "other"} becomes number
// 41, title "PR 41", state "open", head.ref "other" and base.ref "main". The model matches a pull
// request to a local branch through head.ref.
QByteArray pullRequestsJson(const QList<std::pair<int, QString>> &prs)
{
    QJsonArray array;
    for (const auto &[number, head] : prs) {
        array.append(
            QJsonObject{{"number", number},
                        {"title", QStringLiteral("PR %1").arg(number)},
                        {"user", QJsonObject{{"login", "octo"}}},
                        {"created_at", "2024-05-01T10:00:00Z"},
                        {"state", "open"},
                        {"html_url", QStringLiteral("https://github.com/acme/widgets/pull/%1").arg(number)},
                        {"head", QJsonObject{{"ref", head}}},
                        {"base", QJsonObject{{"ref", "main"}}}});
    }
    return QJsonDocument(array).toJson();
}

// Fetches go to the hosted-Git address (for the pull-request lookup), pushes to the bare remote.
void pointOriginAtHostedGit(const RepoWithRemote &repos)
{
    // Setting the fetch URL to the hosted address is what leads the model to request
    // /repos/acme/widgets/pulls from the fake server.
    repos.work.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                    QStringLiteral("https://github.com/acme/widgets.git")});
    // --push changes only the push URL, so pushes still land in the local bare remote.
    repos.work.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("--push"),
                    QStringLiteral("origin"), repos.remote.path()});
}

} // namespace

// Push, pull, fetch and publishing through the model, against a bare remote.
class GitViewModelRemoteTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void actionsNeedARemote_data();
    void actionsNeedARemote();
    void pushSetsTheUpstreamAndStampsTheSelfPush();
    void pushNamesTheBranchesPullRequest();
    void rejectedPushFails();
    void forcePushWithLeaseLeavesTheSelfPushAlone();
    void pullSummarisesTheOutput();
    void pullWithAConflictFails();
    void pullWhoseAutostashConflictsIsAConflict();
    void pullBranchUpdatesAnotherBranch();
    void fetchShowsItsToastBeforeTheRefresh();
    void pullSummary_data();
    void pullSummary();
    void publishNeedsASignIn();
    void publishCreatesAddsAndPushes();
    void publishReportsTheServicesRefusal();

private:
    // Created once in initTestCase and shared by every test; init() clears its recorded requests
    // so each test sees only its own.
    FakeHttpServer *m_server = nullptr;
};

void GitViewModelRemoteTest::initTestCase()
{
    m_server = new FakeHttpServer;
    // Set before any model exists, so every GitHub request in this test class reaches the fake
    // server.
    GitHubService::setApiBaseUrl(m_server->baseUrl());
}

void GitViewModelRemoteTest::init()
{
    clearToasts();
    m_server->clearRequests();
}

// The result is discarded because most tests never saved a token.
void GitViewModelRemoteTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

// Each number selects one case of the switch in actionsNeedARemote: 0 push, 1 force push, 2 pull,
// 3 pullBranch, 4 pushBranch.
void GitViewModelRemoteTest::actionsNeedARemote_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("push") << 0;
    QTest::newRow("force push") << 1;
    QTest::newRow("pull") << 2;
    QTest::newRow("pull branch") << 3;
    QTest::newRow("push branch") << 4;
}

void GitViewModelRemoteTest::actionsNeedARemote()
{
    QFETCH(int, action);
    // A plain repository with no remote, so every action must be refused.
    TempGitRepo repo;
    const QString head = repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    QSignalSpy pushing(&model, &GitViewModel::isPushingChanged);
    QSignalSpy pulling(&model, &GitViewModel::isPullingChanged);
    switch (action) {
    case 0:
        model.push();
        break;
    case 1:
        model.pushForceWithLease();
        break;
    case 2:
        model.pull();
        break;
    case 3:
        model.pullBranch(QStringLiteral("main"));
        break;
    case 4:
        model.pushBranch(QStringLiteral("other"));
        break;
    }
    // Checked without waiting: the refusal happens inside the call, as an error toast with no
    // subtitle.
    QCOMPARE(toastTitles(), QStringList{GitViewModel::kNoRemoteMessage});
    QCOMPARE(ToastManager::shared().activeToasts().first().subtitle, std::nullopt);
    QCOMPARE(ToastManager::shared().activeToasts().first().style, Style::error);
    // Neither busy flag changes, because the refusal comes before any work starts.
    QCOMPARE(pushing.count() + pulling.count(), 0);
    settle();
    QCOMPARE(repo.head(), head);
}

void GitViewModelRemoteTest::pushSetsTheUpstreamAndStampsTheSelfPush()
{
    RepoWithRemote repos;
    // The new branch has no upstream, so the push must create one; the last check reads @{u} as
    // origin/feature.
    repos.work.git(
        {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature")});
    const QString head = repos.work.commitFiles({{QStringLiteral("f"), "1"}}, QStringLiteral("feature work"));
    GitViewModel model(repos.work.path());
    settle();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    QSignalSpy pushing(&model, &GitViewModel::isPushingChanged);
    model.push();
    // isPushing is already true when push() returns; the spy then sees it go on and off, two
    // changes.
    QVERIFY(model.isPushing());
    CORVANE_EXPECT_TOAST(QStringLiteral("Pushed to remote"), Style::success,
                         std::optional<QString>(QStringLiteral("feature → origin")));
    QVERIFY(!model.isPushing());
    QCOMPARE(pushing.count(), 2);
    // A successful push stamps AppState::lastSelfPush with the current time. The check allows one
    // second before the time taken just ahead of the push.
    QVERIFY(AppState::lastSelfPush >= before.addSecs(-1));
    QCOMPARE(QString::fromUtf8(
                 repos.remote.git({QStringLiteral("rev-parse"), QStringLiteral("feature")}).trimmed()),
             head);
    QCOMPARE(
        repos.work.git({QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("@{u}")})
            .trimmed(),
        QByteArray("origin/feature"));
}

void GitViewModelRemoteTest::pushNamesTheBranchesPullRequest()
{
    // Signed out, no pull request is asked for.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_prs")).has_value());
    RepoWithRemote repos;
    pointOriginAtHostedGit(repos);
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls"),
                 FakeHttpServer::reply(
                     200, pullRequestsJson({{41, QStringLiteral("other")}, {42, QStringLiteral("main")}})));
    repos.work.commitFiles({{QStringLiteral("f"), "1"}}, QStringLiteral("more"));
    GitViewModel model(repos.work.path());
    settle();
    QSignalSpy prs(&model, &GitViewModel::branchPRsChanged);
    model.loadBranches();
    QTRY_VERIFY_WITH_TIMEOUT(!prs.isEmpty(), 30000);
    QCOMPARE(model.prForBranch(QStringLiteral("main"))->number, 42);
    // The list request asks only for open pull requests.
    QCOMPARE(m_server->requests().first().query.queryItemValue(QStringLiteral("state")),
             QStringLiteral("open"));
    model.push();
    // Because main has a known pull request, the success toast names it instead of saying "Pushed
    // to remote".
    CORVANE_EXPECT_TOAST(QStringLiteral("Pushed to PR #42"), Style::success,
                         std::optional<QString>(QStringLiteral("main → origin")));
}

void GitViewModelRemoteTest::rejectedPushFails()
{
    RepoWithRemote repos;
    // pushTheirs puts a commit on the remote that the work repository lacks. The local commit then
    // makes the push a non-fast-forward, which is rejected.
    repos.pushTheirs();
    repos.work.commitFiles({{QStringLiteral("f"), "1"}}, QStringLiteral("mine"));
    GitViewModel model(repos.work.path());
    settle();
    const QDateTime stamp = AppState::lastSelfPush;
    model.push();
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Push failed")).has_value(), 30000);
    const auto toast = *findToast(QStringLiteral("Push failed"));
    QCOMPARE(toast.style, Style::error);
    QVERIFY(toast.subtitle->contains(QStringLiteral("rejected")));
    QVERIFY(!model.isPushing());
    // A failed push leaves the self-push stamp untouched.
    QCOMPARE(AppState::lastSelfPush, stamp);
}

void GitViewModelRemoteTest::forcePushWithLeaseLeavesTheSelfPushAlone()
{
    RepoWithRemote repos;
    // Amending the commit main already pushed rewrites history, so only a forced push can replace
    // the remote's main.
    repos.work.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--amend"),
                    QStringLiteral("-m"), QStringLiteral("rewritten")});
    GitViewModel model(repos.work.path());
    settle();
    const QDateTime stamp = AppState::lastSelfPush;
    model.pushForceWithLease();
    CORVANE_EXPECT_TOAST(QStringLiteral("Force pushed (with lease)"), Style::success, std::nullopt);
    // A force push with lease does not stamp lastSelfPush, unlike a plain push.
    QCOMPARE(AppState::lastSelfPush, stamp);
    QCOMPARE(repos.remote
                 .git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s"),
                       QStringLiteral("main")})
                 .trimmed(),
             QByteArray("rewritten"));
}

void GitViewModelRemoteTest::pullSummarisesTheOutput()
{
    RepoWithRemote repos;
    QString clonePath;
    const auto dir = repos.cloneRemote(&clonePath);
    // The second clone deletes README.md and pushes. The fetch below makes the work repository
    // behind by one commit, so canPull() is true.
    TempGitRepo::runGit(clonePath, {QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("README.md")});
    TempGitRepo::runGit(clonePath, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                                    QStringLiteral("drop readme")});
    TempGitRepo::runGit(clonePath, {QStringLiteral("push"), QStringLiteral("-q")});
    repos.work.git({QStringLiteral("fetch"), QStringLiteral("-q")});
    GitViewModel model(repos.work.path());
    settle();
    QVERIFY(model.canPull());
    model.pull();
    QVERIFY(model.isPulling());
    CORVANE_EXPECT_TOAST(QStringLiteral("Pulled from remote"), Style::success,
                         std::optional<QString>(QStringLiteral("1 file changed, 1 deletion(-)")));
    QVERIFY(!model.isPulling());
    settle();
    QCOMPARE(model.behindCount(), 0);

    clearToasts();
    // Nothing is left to pull, so the summary becomes "Already up to date".
    model.pull();
    CORVANE_EXPECT_TOAST(QStringLiteral("Pulled from remote"), Style::success,
                         std::optional<QString>(QStringLiteral("Already up to date")));
}

void GitViewModelRemoteTest::pullWithAConflictFails()
{
    RepoWithRemote repos;
    repos.pushTheirs("theirs\n");
    repos.work.commitFiles({{QStringLiteral("README.md"), "mine\n"}}, QStringLiteral("mine"));
    // Forcing a merge pull makes the diverged README.md edits end in a merge conflict.
    repos.work.git({QStringLiteral("config"), QStringLiteral("pull.rebase"), QStringLiteral("false")});
    GitViewModel model(repos.work.path());
    settle();
    model.pull();
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Pull failed")).has_value(), 30000);
    QCOMPARE(findToast(QStringLiteral("Pull failed"))->style, Style::error);
    QVERIFY(findToast(QStringLiteral("Pull failed"))->subtitle.has_value());
    // A failed pull shows only the error toast, never the success one.
    QVERIFY(!findToast(QStringLiteral("Pulled from remote")));
    QVERIFY(!model.isPulling());
}

void GitViewModelRemoteTest::pullWhoseAutostashConflictsIsAConflict()
{
    RepoWithRemote repos;
    repos.pushTheirs("theirs\n");
    // The uncommitted edit is stashed for the pull and reapplied afterwards. Reapplying conflicts
    // with the pulled README.md, so the result is reported as an error even though the pull itself
    // succeeded.
    repos.work.writeFile(QStringLiteral("README.md"), "my uncommitted edit\n");
    GitViewModel model(repos.work.path());
    settle();
    model.pull();
    QTRY_VERIFY_WITH_TIMEOUT(findToast(QStringLiteral("Pulled, but your local changes conflict")).has_value(),
                             30000);
    const auto toast = *findToast(QStringLiteral("Pulled, but your local changes conflict"));
    QCOMPARE(toast.style, Style::error);
    QVERIFY(toast.subtitle->contains(QStringLiteral("Applying autostash resulted in conflicts")));
    QVERIFY(!findToast(QStringLiteral("Pulled from remote")));
    settle();
    // The local edit is safe in the stash, and the model shows the conflicted file.
    QCOMPARE(repos.work.git({QStringLiteral("stash"), QStringLiteral("list")}).count('\n'), 1);
    QCOMPARE(paths(model.unstagedFiles()), QStringList{QStringLiteral("README.md")});
    QVERIFY(model.unstagedFiles().first().isConflicted());
}

void GitViewModelRemoteTest::pullBranchUpdatesAnotherBranch()
{
    RepoWithRemote repos;
    QString clonePath;
    const auto dir = repos.cloneRemote(&clonePath);
    // The clone creates feature and publishes it. The work repository then fetches it and makes a
    // local feature branch from origin/feature.
    TempGitRepo::runGit(clonePath, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                                    QStringLiteral("feature")});
    TempGitRepo::runGit(clonePath, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"),
                                    QStringLiteral("origin"), QStringLiteral("feature")});
    repos.work.git({QStringLiteral("fetch"), QStringLiteral("-q")});
    repos.work.git({QStringLiteral("branch"), QStringLiteral("feature"), QStringLiteral("origin/feature")});
    // A later empty commit pushed from the clone leaves the work repository's feature one commit
    // behind, while main stays checked out.
    TempGitRepo::runGit(clonePath,
                        {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                         QStringLiteral("-m"), QStringLiteral("new on feature")});
    TempGitRepo::runGit(clonePath, {QStringLiteral("push"), QStringLiteral("-q")});

    GitViewModel model(repos.work.path());
    settle();
    QSignalSpy pulling(&model, &GitViewModel::isPullingChanged);
    model.pullBranch(QStringLiteral("feature"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Updated feature"), Style::success, std::nullopt);
    // Updating a branch that is not checked out does not touch the isPulling flag.
    QCOMPARE(pulling.count(), 0);
    QCOMPARE(repos.work
                 .git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s"),
                       QStringLiteral("feature")})
                 .trimmed(),
             QByteArray("new on feature"));

    // The checked-out branch goes through pull().
    model.pullBranch(QStringLiteral("main"));
    CORVANE_EXPECT_TOAST(QStringLiteral("Pulled from remote"), Style::success,
                         std::optional<QString>(QStringLiteral("Already up to date")));
    // pullBranch on the checked-out branch routes through pull(), so isPulling goes on and off,
    // two changes.
    QCOMPARE(pulling.count(), 2);
}

void GitViewModelRemoteTest::fetchShowsItsToastBeforeTheRefresh()
{
    RepoWithRemote repos;
    repos.pushTheirs();
    GitViewModel model(repos.work.path());
    settle();
    // Before the fetch, the work repository does not know about the remote commit, so it reports 0
    // behind.
    QCOMPARE(model.behindCount(), 0);
    model.fetch();
    QVERIFY(model.isFetching());
    CORVANE_EXPECT_TOAST(QStringLiteral("Fetched from remotes"), Style::success, std::nullopt);
    // isFetching is already cleared when the success toast is shown. behindCount reaches 1 only
    // later, once the refresh has run, so it is polled.
    QVERIFY(!model.isFetching());
    QTRY_COMPARE_WITH_TIMEOUT(model.behindCount(), 1, 30000);
}

// Cases shown: both "up to date" forms become "Already up to date", but the hyphenated form does
// not. The last lowercase "files changed" line wins, with its leading tab removed. Without one,
// the "Updating" or "Fast-forward" line is used. Empty output and merge messages give no summary.
void GitViewModelRemoteTest::pullSummary_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<std::optional<QString>>("expected");
    const auto some = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };
    QTest::newRow("already") << "Already up to date.\n" << some("Already up to date");
    QTest::newRow("current branch") << "Current branch main is up to date.\n" << some("Already up to date");
    QTest::newRow("hyphenated") << "Already up-to-date.\n" << std::optional<QString>();
    QTest::newRow("statistics")
        << "Updating 1a2b3c4..5d6e7f8\nFast-forward\n src/a.c | 2 +-\n 1 file changed, "
           "1 insertion(+), 1 deletion(-)\n"
        << some("1 file changed, 1 insertion(+), 1 deletion(-)");
    QTest::newRow("later statistics line wins") << "2 files changed\n\t3 files changed, 4 insertions(+)\n"
                                                << some("3 files changed, 4 insertions(+)");
    QTest::newRow("capital File does not count") << "Files changed: 3\nUpdating a..b\n"
                                                 << some("Updating a..b");
    QTest::newRow("no statistics") << "Updating a..b\nFast-forward\n" << some("Updating a..b");
    QTest::newRow("fast-forward only") << "Fast-forward\n" << some("Fast-forward");
    QTest::newRow("empty") << "" << std::optional<QString>();
    QTest::newRow("nothing known") << "Merge made by the 'ort' strategy.\n" << std::optional<QString>();
}

void GitViewModelRemoteTest::pullSummary()
{
    QFETCH(QString, output);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(GitViewModel::pullSummary(output), expected);
}

// No token is saved (cleanup() deletes it), so publishing stops with an error toast before any
// request reaches the server.
void GitViewModelRemoteTest::publishNeedsASignIn()
{
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    GitViewModel model(repo.path());
    settle();
    model.publishToGitHub(QStringLiteral("widgets"), QString(), true);
    CORVANE_EXPECT_TOAST(
        QStringLiteral("Publish failed"), Style::error,
        std::optional<QString>(QStringLiteral("Not connected to GitHub. Please login first.")));
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!model.isPushing());
}

void GitViewModelRemoteTest::publishCreatesAddsAndPushes()
{
    // Signs in so the create-repository request is sent with this token.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("token-123")).has_value());
    // Stands in for the newly created repository: its path is returned as clone_url, so the
    // publish pushes into it.
    TempGitRepo remote(true);
    TempGitRepo repo;
    const QString head = repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    m_server->on(
        "POST", QStringLiteral("/user/repos"),
        FakeHttpServer::reply(201, QJsonDocument(QJsonObject{{"clone_url", remote.path()}}).toJson()));
    GitViewModel model(repo.path());
    settle();
    QVERIFY(!model.hasRemote());
    model.publishToGitHub(QStringLiteral("widgets"), QStringLiteral("A widget kit"), true);
    // isPushing is set as soon as publishing starts.
    QVERIFY(model.isPushing());
    CORVANE_EXPECT_TOAST(QStringLiteral("Published to GitHub"), Style::success, std::nullopt);
    QVERIFY(!model.isPushing());
    const auto request = m_server->requests().first();
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer token-123"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.value("name").toString(), QStringLiteral("widgets"));
    QCOMPARE(body.value("private").toBool(), true);
    // The default of true means a missing auto_init field would fail this check, so the field must
    // be present and false.
    QCOMPARE(body.value("auto_init").toBool(true), false);
    QCOMPARE(body.value("description").toString(), QStringLiteral("A widget kit"));
    QCOMPARE(QString::fromUtf8(remote.git({QStringLiteral("rev-parse"), QStringLiteral("main")}).trimmed()),
             head);
    // hasRemote() becomes true only after the model refreshes, so it is polled.
    QTRY_VERIFY_WITH_TIMEOUT(model.hasRemote(), 30000);
}

void GitViewModelRemoteTest::publishReportsTheServicesRefusal()
{
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("token-123")).has_value());
    TempGitRepo repo;
    repo.commitFiles({{QStringLiteral("a"), "1"}}, QStringLiteral("one"));
    m_server->on("POST", QStringLiteral("/user/repos"),
                 FakeHttpServer::reply(422, R"({"message":"name already exists on this account"})"));
    GitViewModel model(repo.path());
    settle();
    model.publishToGitHub(QStringLiteral("widgets"), QString(), false);
    CORVANE_EXPECT_TOAST(QStringLiteral("Publish failed"), Style::error,
                         std::optional<QString>(QStringLiteral("name already exists on this account")));
    const QJsonObject body = QJsonDocument::fromJson(m_server->requests().first().body).object();
    // An empty description is left out of the request body entirely.
    QVERIFY(!body.contains("description"));
    // git remote prints nothing, so no remote was added after the refusal.
    QVERIFY(repo.git({QStringLiteral("remote")}).isEmpty());
}

CORVANE_TEST_MAIN(GitViewModelRemoteTest)
#include "GitViewModelRemoteTest.moc"
