/*
 * Runs WorkHubStore end to end against a local fake HTTP server for the Linear, Jira and GitHub
 * endpoints and against real temporary git repositories. initTestCase builds the repositories and
 * GitHub replies once. init clears recorded requests and restores the default tracker replies and
 * credentials before each test, because some tests replace those replies or delete keychain
 * entries. refreshAndWait drives one refresh to its refreshFinished signal. requestsTo counts
 * recorded requests to a path, which shows how many fetches really ran when refreshes overlap,
 * repeat or outlive their store.
 */
#include <QSignalSpy>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "Services/TrackerEndpoints.h"
#include "ViewModels/WorkHubStore.h"
#include "support/FakeHttpServer.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;
using corvane::test::TempGitRepo;
using Key = KeychainService::KeychainKey;

namespace {

// Three Linear issues assigned to the viewer. ENG-5 and ENG-6 match dated branches in the main
// clone, and ENG-7 matches a branch only in the other repository, so each issue ends up with a
// different signal.
const QByteArray kLinear = "{\"data\":{\"viewer\":{\"assignedIssues\":{\"nodes\":[\n"
" {\"id\":\"l5\",\"identifier\":\"ENG-5\",\"title\":\"Old work\",\"url\":\"https://linear.example/ENG-5\",\"state\":{\"name\":\"Todo\",\"type\":\"unstarted\"}},\n"
" {\"id\":\"l6\",\"identifier\":\"ENG-6\",\"title\":\"Fresh work\",\"url\":\"https://linear.example/ENG-6\",\"state\":{\"name\":\"Doing\",\"type\":\"started\"}},\n"
" {\"id\":\"l7\",\"identifier\":\"ENG-7\",\"title\":\"Not begun\",\"url\":\"https://linear.example/ENG-7\",\"state\":{\"name\":\"Doing\",\"type\":\"started\"}}\n"
"]}}}}";
// One Jira issue whose key ABC-1 matches the pushed work branch that the GitHub pull request below
// points at.
const QByteArray kJira = R"({"issues":[{"id":"1","key":"ABC-1","fields":{"summary":"Login","status":{"name":"In Progress","statusCategory":{"key":"indeterminate"}}}}]})";

// Reduces items to their ids so that a single QCOMPARE can check both membership and order.
QStringList ids(const QList<WorkItem> &items)
{
    QStringList result;
    for (const WorkItem &item : items)
        result.append(item.id);
    return result;
}

} // namespace

class WorkHubStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void sourcesAreJoined();
    void trackerErrorsAreJoined_data();
    void trackerErrorsAreJoined();
    void refreshWhileRunningIsDropped();
    void repositoryChangeMidRefreshRefreshesAgain();
    void keysSavedMidRefreshRefreshAgain();
    void pollingStartsOnceAndStops();
    void destroyedStoreGetsNothing();

private:
    void commitAt(const QString &branch, const QDateTime &date);
    void refreshAndWait(WorkHubStore &store);
    int requestsTo(const QString &path) const;

    // Serves every tracker and GitHub endpoint. The tests register replies with on() and read back
    // what was asked through requests().
    FakeHttpServer m_api;
    // A bare repository that acts as the clone's origin, so branches can have an upstream to be
    // ahead of.
    std::unique_ptr<TempGitRepo> m_remote;
    std::unique_ptr<TempGitRepo> m_repo;
    // A second repository holding only the ENG-7 branch, used to tell which repository a refresh
    // read.
    std::unique_ptr<TempGitRepo> m_other;
    // Taken once per run. It dates the commits and is injected as the store's clock, so branch
    // ages are measured from the same instant.
    QDateTime m_now;
};

void WorkHubStoreTest::initTestCase()
{
    m_now = QDateTime::currentDateTimeUtc();
    UserDefaults &defaults = UserDefaults::standard();
    // Linear gets the /graphql path appended, while the gateway gets the bare base. This makes the
    // Jira search registered in init resolve as /ex/jira/cloud-1/... on the same server.
    defaults.setValue(TrackerEndpoints::kLinearKey, QString(m_api.baseUrl().toString() + QStringLiteral("/graphql")));
    defaults.setValue(TrackerEndpoints::kGatewayKey, m_api.baseUrl().toString());
    GitHubService::setApiBaseUrl(m_api.baseUrl());
    GitHubService::setWebBaseUrl(m_api.baseUrl());
    // Unlike the tracker credentials, the GitHub token is saved once for the whole run and removed
    // in cleanupTestCase.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_hub")).has_value());

    // A clone of a bare remote: one branch a commit ahead of its upstream, one exactly seven
    // days old, one 6 d 23 h old.
    m_remote = std::make_unique<TempGitRepo>(true);
    // A throwaway repository pushes main to the bare remote, so the clone has a main branch with
    // an upstream.
    TempGitRepo seed;
    seed.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("start"));
    seed.git({QStringLiteral("push"), m_remote->path(), QStringLiteral("main")});
    m_repo = TempGitRepo::cloneOf(m_remote->path());
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("ABC-1-work")});
    m_repo->commitFiles({{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("work"));
    // Pushing with -u gives the branch an upstream. The commit that follows stays local, which
    // leaves the branch exactly one commit ahead (checked as branch->ahead == 1).
    m_repo->git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"), QStringLiteral("ABC-1-work")});
    m_repo->commitFiles({{QStringLiteral("c.txt"), "c\n"}}, QStringLiteral("unpushed"));
    commitAt(QStringLiteral("eng-5-old"), m_now.addDays(-7));
    // 6 × 86400 + 23 × 3600 = 601200 s, one hour short of seven days. sourcesAreJoined expects
    // ENG-5 at exactly seven days to be staleBranch and ENG-6 to be inProgress.
    commitAt(QStringLiteral("eng-6-new"), m_now.addSecs(-(6 * 86400 + 23 * 3600)));
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    m_other = std::make_unique<TempGitRepo>();
    m_other->commitFiles({{QStringLiteral("x.txt"), "x\n"}}, QStringLiteral("x"));
    // The branch points at the single commit x and is never checked out.
    m_other->git({QStringLiteral("branch"), QStringLiteral("ENG-7-elsewhere")});

    // The search finds PR 42. Its head ref ABC-1-work ties it to the Jira branch, and with no
    // draft, no merge, a clean mergeable state and an approving review, it is expected to yield
    // readyToMerge.
    m_api.on("GET", QStringLiteral("/search/issues"), FakeHttpServer::reply(200, "{\"items\":[\n"
"        {\"number\":42,\"title\":\"Login work\",\"html_url\":\"https://github.com/acme/app/pull/42\",\n"
"         \"repository_url\":\"https://api.github.com/repos/acme/app\",\"state\":\"open\"}]}"));
    m_api.on("GET", QStringLiteral("/repos/acme/app/pulls/42"),
             FakeHttpServer::reply(200, R"({"head":{"ref":"ABC-1-work"},"draft":false,"merged":false,"mergeable_state":"clean"})"));
    m_api.on("GET", QStringLiteral("/repos/acme/app/pulls/42/reviews"),
             FakeHttpServer::reply(200, R"([{"state":"APPROVED","user":{"login":"alice"}}])"));
}

void WorkHubStoreTest::commitAt(const QString &branch, const QDateTime &date)
{
    // Each dated branch starts from main, not from whatever is checked out, so it carries exactly
    // one commit of its own.
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), branch, QStringLiteral("main")});
    const QByteArray stamp = QByteArray::number(date.toSecsSinceEpoch()) + " +0000";
    // Setting both dates as epoch seconds with a +0000 offset makes git record the given instant.
    // Unsetting them afterwards keeps later commits on the real time.
    qputenv("GIT_COMMITTER_DATE", stamp);
    qputenv("GIT_AUTHOR_DATE", stamp);
    m_repo->commitFiles({{branch + QStringLiteral(".txt"), "x\n"}}, branch);
    qunsetenv("GIT_COMMITTER_DATE");
    qunsetenv("GIT_AUTHOR_DATE");
}

void WorkHubStoreTest::init()
{
    // Clearing per test keeps the counts from requestsTo limited to the current test.
    m_api.clearRequests();
    // Registered again each test, so the failing replies set by trackerErrorsAreJoined do not
    // carry into later tests.
    m_api.on("POST", QStringLiteral("/graphql"), FakeHttpServer::reply(200, kLinear));
    m_api.on("GET", QStringLiteral("/ex/jira/cloud-1/rest/api/3/search/jql"), FakeHttpServer::reply(200, kJira));
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.saveTrackerCredential(Key::linearApiKey, QStringLiteral("lin_key")).has_value());
    QVERIFY(keychain.saveAtlassianCloudId(QStringLiteral("cloud-1")).has_value());
    QVERIFY(keychain.saveAtlassianAccessToken(QStringLiteral("access")).has_value());
    // The expiry is set an hour after the current time.
    QVERIFY(keychain.saveAtlassianExpiry(QString::number(QDateTime::currentSecsSinceEpoch() + 3600)).has_value());
}

void WorkHubStoreTest::cleanupTestCase()
{
    KeychainService &keychain = KeychainService::shared();
    // Every key the run saved is removed, including the GitHub token. Results are ignored because
    // some keys may already be gone.
    for (Key key : {Key::linearApiKey, Key::atlassianCloudId, Key::atlassianAccessToken, Key::atlassianExpiry, Key::githubToken})
        (void)keychain.deleteItem(key);
}

void WorkHubStoreTest::refreshAndWait(WorkHubStore &store)
{
    // The spy is attached before refresh() so that a finish arriving quickly is still counted.
    QSignalSpy finished(&store, &WorkHubStore::refreshFinished);
    store.refresh();
    // Checked straight after the call, before any event loop runs, so the refreshing flag must be
    // set synchronously.
    QVERIFY(store.isRefreshing());
    QVERIFY(finished.wait(60000));
    QVERIFY(!store.isRefreshing());
}

int WorkHubStoreTest::requestsTo(const QString &path) const
{
    int count = 0;
    for (const auto &request : m_api.requests())
        count += request.path == path;
    return count;
}

void WorkHubStoreTest::sourcesAreJoined()
{
    WorkHubStore store;
    store.setClock([this] { return m_now; });
    store.bindToRepo(m_repo->path());
    refreshAndWait(store);
    QCOMPARE(store.errorMessage(), std::nullopt);
    QCOMPARE(store.lastRefresh(), std::optional(m_now));
    const QList<WorkItem> &items = store.items();
    // Ids carry a source prefix over the tracker's own id. The Jira item comes first, then the
    // Linear items in response order.
    QCOMPARE(ids(items), (QStringList{"jira:1", "linear:l5", "linear:l6", "linear:l7"}));
    // ABC-1 gets readyToMerge from its pull request and aheadOfRemote from its unpushed commit, in
    // that order.
    QCOMPARE(items.at(0).signalList, (QList<WorkItemSignal>{WorkItemSignal::readyToMerge, WorkItemSignal::aheadOfRemote}));
    QCOMPARE(items.at(0).branch->name, QStringLiteral("ABC-1-work"));
    QCOMPARE(items.at(0).branch->ahead, 1);
    QCOMPARE(items.at(0).pullRequest->number, 42);
    QCOMPARE(items.at(1).signalList, QList<WorkItemSignal>{WorkItemSignal::staleBranch});
    QCOMPARE(items.at(2).signalList, QList<WorkItemSignal>{WorkItemSignal::inProgress});
    QCOMPARE(items.at(3).signalList, QList<WorkItemSignal>{WorkItemSignal::noBranch});
    // The same result again changes nothing.
    QSignalSpy changed(&store, &WorkHubStore::itemsChanged);
    // An identical second result must not emit itemsChanged.
    refreshAndWait(store);
    QCOMPARE(changed.size(), 0);
}

void WorkHubStoreTest::trackerErrorsAreJoined_data()
{
    QTest::addColumn<bool>("jiraStored");
    QTest::addColumn<QString>("error");
    // Messages are joined with " · ", Jira first, each as "HTTP status: body".
    QTest::newRow("both fail") << true << QStringLiteral("Jira: HTTP 500: boom · Linear: HTTP 401: nope");
    // With no access token, Jira counts as not configured and adds no error, so only Linear's
    // failure is reported.
    QTest::newRow("jira not set up is silent") << false << QStringLiteral("Linear: HTTP 401: nope");
}

void WorkHubStoreTest::trackerErrorsAreJoined()
{
    QFETCH(bool, jiraStored);
    QFETCH(QString, error);
    m_api.on("POST", QStringLiteral("/graphql"), FakeHttpServer::reply(401, "nope"));
    m_api.on("GET", QStringLiteral("/ex/jira/cloud-1/rest/api/3/search/jql"), FakeHttpServer::reply(500, "boom"));
    if (!jiraStored)
        QVERIFY(KeychainService::shared().deleteItem(Key::atlassianAccessToken).has_value());
    WorkHubStore store;
    store.bindToRepo(m_repo->path());
    refreshAndWait(store);
    QCOMPARE(store.errorMessage(), std::optional(error));
    QVERIFY(store.items().isEmpty());
    // A failed refresh still records its time even though it yields no items.
    QVERIFY(store.lastRefresh());
}

void WorkHubStoreTest::refreshWhileRunningIsDropped()
{
    // No repository is bound, yet the Linear fetch still runs.
    WorkHubStore store;
    QSignalSpy finished(&store, &WorkHubStore::refreshFinished);
    store.refresh();
    // Issued while the first refresh runs, this call is ignored: one GraphQL request and one
    // finish.
    store.refresh();
    QVERIFY(finished.wait(60000));
    QCOMPARE(requestsTo(QStringLiteral("/graphql")), 1);
    QCOMPARE(finished.size(), 1);
}

void WorkHubStoreTest::repositoryChangeMidRefreshRefreshesAgain()
{
    WorkHubStore store;
    store.bindToRepo(m_repo->path());
    QSignalSpy finished(&store, &WorkHubStore::refreshFinished);
    store.refresh();
    // The explicit refresh after rebinding is dropped, but the rebind itself schedules a second
    // refresh, giving two finishes and two GraphQL requests.
    store.bindToRepo(m_other->path());
    store.refresh(); // dropped: one runs
    // The first result is dropped, and a refresh for the new repository follows.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    // A QTRY is needed because the follow-up refresh may still be running when the second finish
    // is counted.
    QTRY_VERIFY_WITH_TIMEOUT(!store.isRefreshing(), 60000);
    // Any branch found must come from m_other, whose only matching branch is ENG-7-elsewhere.
    for (const WorkItem &item : store.items()) {
        if (item.branch)
            QCOMPARE(item.branch->name, QStringLiteral("ENG-7-elsewhere"));
    }
    QCOMPARE(requestsTo(QStringLiteral("/graphql")), 2);
}

void WorkHubStoreTest::keysSavedMidRefreshRefreshAgain()
{
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.deleteItem(Key::linearApiKey).has_value());
    WorkHubStore store;
    store.bindToRepo(m_repo->path());
    QSignalSpy finished(&store, &WorkHubStore::refreshFinished);
    store.refresh(); // begins without the key
    QVERIFY(keychain.saveTrackerCredential(Key::linearApiKey, QStringLiteral("lin_key")).has_value());
    // Called directly while the keyless refresh is in flight, which should discard that result and
    // run again.
    store.credentialsChanged();
    // The first result, fetched without the key, is dropped; the second shows the key's issues.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!store.isRefreshing(), 60000);
    QVERIFY(ids(store.items()).contains(QStringLiteral("linear:l7")));
    QCOMPARE(store.hasStoredCredentials(), std::optional(true));
    // With nothing running it refreshes at once.
    store.credentialsChanged();
    // With no refresh running, the call starts one synchronously.
    QVERIFY(store.isRefreshing());
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.size(), 3);
}

void WorkHubStoreTest::pollingStartsOnceAndStops()
{
    WorkHubStore store;
    // At 50 ms per poll, three finishes arrive quickly.
    store.setPollIntervalMs(50);
    QSignalSpy finished(&store, &WorkHubStore::refreshFinished);
    store.startPollingIfNeeded();
    store.startPollingIfNeeded();
    QVERIFY(store.isRefreshing());
    QVERIFY(store.isPolling());
    // Reaching three finishes shows the timer keeps firing after the immediate first refresh.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 3, 60000);
    // Stopping ends the timer but not a refresh already in flight, which is awaited next.
    store.stopPolling();
    QVERIFY(!store.isPolling());
    QTRY_VERIFY_WITH_TIMEOUT(!store.isRefreshing(), 60000);
    // Started again: a new timer and an immediate refresh.
    store.startPollingIfNeeded();
    QVERIFY(store.isRefreshing());
    store.stopPolling();
    QTRY_VERIFY_WITH_TIMEOUT(!store.isRefreshing(), 60000);
}

void WorkHubStoreTest::destroyedStoreGetsNothing()
{
    // The store is heap-allocated so it can be deleted while its fetches run.
    auto *store = new WorkHubStore;
    store->bindToRepo(m_repo->path());
    store->refresh();
    delete store;
    // The fetches still finish; their results find no store and are dropped quietly.
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(QStringLiteral("/graphql")), 1, 60000);
    // The reviews request is the last in the GitHub chain, so waiting for it means every fetch was
    // answered after the deletion.
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(QStringLiteral("/repos/acme/app/pulls/42/reviews")) == 1, 60000);
    WorkHubStore fresh;
    // A new store still completes a normal refresh afterwards.
    refreshAndWait(fresh);
}

CORVANE_TEST_MAIN(WorkHubStoreTest)
#include "WorkHubStoreTest.moc"
