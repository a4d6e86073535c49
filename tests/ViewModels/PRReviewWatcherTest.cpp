/*
 * Tests PRReviewWatcher and GitHubService::fetchMyOpenPullRequests against a FakeHttpServer that
 * serves both the API and the web base URL. Notifications go to a FakeNotificationServer on a
 * private D-Bus bus. initTestCase registers a search answer with two items and the details of pull
 * request 1. Between polls, reviews() swaps the reviews answer for pull 1, and poll() waits for
 * refreshed. Each test starts signed in with a fresh notification pair; cleanup() clears the
 * review switch and the token.
 */
#include <memory>

#include <QSignalSpy>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/PRReviewWatcher.h"
#include "support/FakeHttpServer.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

// The review-decision watcher against a local stand-in of the service and a stand-in
// notification service on a private session bus.
class PRReviewWatcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void reportsChangedDecisionsOnly();
    void theSwitchAndTheSearch();

private:
    void reviews(int status, const QByteArray &body);
    void poll(PRReviewWatcher &watcher);
    QStringList shown() const;

    FakeHttpServer *m_api = nullptr;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<DesktopNotifications> m_desktop;
    int m_connections = 0;
};

void PRReviewWatcherTest::initTestCase()
{
    m_api = new FakeHttpServer;
    GitHubService::setApiBaseUrl(m_api->baseUrl());
    GitHubService::setWebBaseUrl(m_api->baseUrl());
    m_bus = std::make_unique<PrivateSessionBus>();
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
    // Item 2 has no html_url; the search check later expects it to be dropped.
    m_api->on("GET", QStringLiteral("/search/issues"), FakeHttpServer::reply(200, R"({"items":[
        {"number":1,"title":"Faster parser","html_url":"https://github.com/acme/widgets/pull/1",
         "repository_url":"https://api.github.com/repos/acme/widgets","state":"open"},
        {"number":2,"title":"No URL","repository_url":"https://api.github.com/repos/acme/widgets"}]})"));
    // Only pull 1 gets details; its head branch fast is checked in theSwitchAndTheSearch.
    m_api->on("GET", QStringLiteral("/repos/acme/widgets/pulls/1"),
              FakeHttpServer::reply(200, R"({"head":{"ref":"fast"},"draft":false,"merged":false})"));
}

void PRReviewWatcherTest::init()
{
    // Clears the request log so that theSwitchAndTheSearch can read its first request as the
    // search.
    m_api->clearRequests();
    m_server = std::make_unique<FakeNotificationServer>(m_bus->connect(QStringLiteral("s%1").arg(++m_connections)),
                                                        QStringList{QStringLiteral("body")});
    m_desktop = std::make_unique<DesktopNotifications>(m_bus->connect(QStringLiteral("c%1").arg(++m_connections)));
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop->isAuthorized(), 30000);
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_watch")).has_value());
    GitHubAuth::shared().refresh();
    QTRY_VERIFY_WITH_TIMEOUT(GitHubAuth::shared().isSignedIn(), 30000);
}

void PRReviewWatcherTest::cleanup()
{
    m_desktop.reset();
    m_server.reset();
    UserDefaults::standard().remove(PRReviewWatcher::reviewNotificationsKey);
    (void)KeychainService::shared().deleteGitHubToken();
}

void PRReviewWatcherTest::reviews(int status, const QByteArray &body)
{
    // Each call sets the answer that the next poll gets for pull 1's reviews.
    m_api->on("GET", QStringLiteral("/repos/acme/widgets/pulls/1/reviews"), FakeHttpServer::reply(status, body));
}

void PRReviewWatcherTest::poll(PRReviewWatcher &watcher)
{
    QSignalSpy done(&watcher, &PRReviewWatcher::refreshed);
    watcher.refresh();
    // refreshed may already have fired inside refresh(), so a count of one is accepted without
    // waiting.
    QVERIFY(done.count() == 1 || done.wait(30000));
}

QStringList PRReviewWatcherTest::shown() const
{
    QStringList texts;
    for (const auto &notification : m_server->shown())
        texts.append(notification.summary + u'|' + notification.body);
    return texts;
}

void PRReviewWatcherTest::reportsChangedDecisionsOnly()
{
    PRReviewWatcher watcher(*m_desktop);
    const QByteArray approved = R"([{"state":"APPROVED","user":{"login":"alice"}}])";
    reviews(200, approved);
    poll(watcher); // the first poll only learns
    QVERIFY(watcher.isPrimed());
    // Losing the approval produces no notification; only the return to approved below is shown.
    reviews(200, "[]");
    poll(watcher);
    reviews(200, approved);
    poll(watcher);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringList{QStringLiteral("@alice approved your pull request|Faster parser #1")},
                              30000);
    // Review notifications use identifiers that start with review-.
    QVERIFY(m_desktop->deliveredIdentifiers().first().startsWith(QStringLiteral("review-")));

    // Reviews that could not be read are no news, before or after.
    reviews(500, "{}");
    // A 500 is not read as "no reviews". The approved answer after it matches what was known
    // before, so the count stays at one.
    poll(watcher);
    reviews(200, approved);
    poll(watcher);
    QCOMPARE(m_server->shown().size(), 1);

    // The review with a null user is skipped. The new decision comes from the changes request by
    // @bob.
    reviews(200, R"([{"state":"APPROVED","user":{"login":"alice"}},{"state":"CHANGES_REQUESTED","user":null},
                     {"state":"CHANGES_REQUESTED","user":{"login":"bob"}}])");
    poll(watcher);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->shown().size(), 2, 30000);
    QCOMPARE(shown().last(), QStringLiteral("@bob requested changes on your pull request|Faster parser #1"));
}

void PRReviewWatcherTest::theSwitchAndTheSearch()
{
    // With the switch off from the start, the move from no reviews to approved is learned without
    // a notification.
    UserDefaults::standard().setValue(PRReviewWatcher::reviewNotificationsKey, false);
    PRReviewWatcher watcher(*m_desktop);
    reviews(200, "[]");
    poll(watcher);
    reviews(200, R"([{"state":"APPROVED","user":{"login":"alice"}}])");
    poll(watcher);
    // Switched back on: only later changes are told.
    UserDefaults::standard().setValue(PRReviewWatcher::reviewNotificationsKey, true);
    // Switching on again does not replay a change that was already learned.
    poll(watcher);
    QVERIFY(m_server->shown().isEmpty());

    const auto mine = GitHubService::fetchMyOpenPullRequests();
    QVERIFY(QTest::qWaitFor([&] { return mine.isFinished(); }, 30000));
    QCOMPARE(mine.result().size(), 1); // the item without an address is left out
    const PullRequestInfo pr = mine.result().first();
    QCOMPARE(pr.repoFullName, QStringLiteral("acme/widgets"));
    QCOMPARE(pr.headBranch, QStringLiteral("fast"));
    QCOMPARE(pr.reviewDecision, PullRequestInfo::ReviewDecision::approved);
    // The first request since init is the search. Read fully encoded, its q value must be exactly
    // is:pr+is:open+author:@me.
    const auto search = m_api->requests().first();
    QCOMPARE(search.query.queryItemValue("q", QUrl::FullyEncoded), QStringLiteral("is:pr+is:open+author:@me"));
}

CORVANE_TEST_MAIN(PRReviewWatcherTest)
#include "PRReviewWatcherTest.moc"
