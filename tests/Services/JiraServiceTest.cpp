/*
 * Tests how JiraService fetches the issues assigned to the user. Three fake HTTP servers stand in
 * for the cloud gateway, the token-refresh service and a tracker site served over TLS, and their
 * addresses are written into UserDefaults once. Each test stores credentials in the keychain,
 * calls fetchAssignedIssues, then checks which server received which request and what came back.
 * The routes covered are basic auth straight to a site host, a bearer token through the gateway,
 * and refreshing an expired token. Every log message is captured, so the final cleanup can check
 * that none contains a stored secret.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/JiraService.h"
#include "Services/KeychainService.h"
#include "Services/TrackerEndpoints.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;
using Key = KeychainService::KeychainKey;

namespace {

// Filled by capture, which the message handler calls for every log message whatever its type.
QStringList g_log;
void capture(QtMsgType, const QMessageLogContext &, const QString &message) { g_log.append(message); }

// Four issues: one complete, one with only a key and an unreadable update time, one without an id,
// and one whose key contains a space. Only the first two survive parsing.
const QByteArray kIssues = "{\"issues\":[\n"
" {\"id\":\"10001\",\"key\":\"ABC-1\",\"fields\":{\"summary\":\"Login fails\",\"status\":{\"name\":\"In Progress\",\"statusCategory\":{\"key\":\"indeterminate\"}},\n"
"  \"issuetype\":{\"name\":\"Bug\"},\"priority\":{\"name\":\"High\"},\"updated\":\"2026-03-01T10:20:30.123+0000\"}},\n"
" {\"id\":\"10002\",\"key\":\"ABC-2\",\"fields\":{\"updated\":\"yesterday\"}},\n"
" {\"key\":\"NOID\",\"fields\":{}},\n"
" {\"id\":\"10004\",\"key\":\"BAD KEY\",\"fields\":{}}\n"
"]}";

// Declared ahead because fetch, defined first, calls it.
JiraResult fetchResult();

// Turns any error into an empty list. Tests that need the error itself call fetchResult.
QList<JiraIssue> fetch() { return fetchResult().value_or(QList<JiraIssue>()); }

JiraResult fetchResult()
{
    auto future = JiraService::fetchAssignedIssues();
    // Waits up to 60 s while running the event loop. The macro returns from the enclosing function
    // on failure, so it sits in a void lambda inside this value-returning function.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60000); }();
    return future.result();
}

// Deletes every tracker and cloud key, so each test starts with nothing stored. Deleting a key
// that is absent must still succeed.
void clearKeychain()
{
    for (Key key : {Key::jiraHost, Key::jiraEmail, Key::jiraToken, Key::atlassianAccessToken,
                    Key::atlassianRefreshToken, Key::atlassianCloudId, Key::atlassianSite, Key::atlassianExpiry})
        QVERIFY(KeychainService::shared().deleteItem(key).has_value());
}

QString futureExpiry(qint64 seconds)
{
    // Current epoch seconds plus the offset, written with three decimals. A negative offset gives
    // an expiry already in the past.
    return QString::number(double(QDateTime::currentSecsSinceEpoch() + seconds), 'f', 3);
}

} // namespace

class JiraServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void searchQueryBytes();
    void nothingStoredAsksNothing_data();
    void nothingStoredAsksNothing();
    void basicRouteUsesHttpsAndTheBareHost();
    void cloudRouteUsesTheBearerAndTheSite();
    void expiredTokenWithoutRefreshIsStillSent();
    void refusedRefreshAsksToConnectAgain();
    void refreshedTokenIsStoredAndSent();
    void repliesBecomeResults_data();
    void repliesBecomeResults();
    void unreachableGatewayIsANetworkError();
    void parsingFillsDefaultsAndSkipsBadIssues();

private:
    // The cloud gateway, the token-refresh service and the tracker site, in that order.
    FakeHttpServer m_gateway;
    FakeHttpServer m_tokens;
    FakeHttpServer m_site;
};

void JiraServiceTest::initTestCase()
{
    // Installed first, so every later log message is captured.
    qInstallMessageHandler(capture);
    // TLS is needed because the basic route always sends https, even when the stored host says
    // http.
    m_site.enableTls();
    UserDefaults::standard().setValue(TrackerEndpoints::kGatewayKey, m_gateway.baseUrl().toString());
    UserDefaults::standard().setValue(TrackerEndpoints::kTokenServiceKey, m_tokens.baseUrl().toString());
    // This domain builds issue links when the stored cloud site is unusable.
    UserDefaults::standard().setValue(TrackerEndpoints::kSiteDomainKey, QStringLiteral("fallback.example"));
}

void JiraServiceTest::init()
{
    // Runs before every test and data row, so request counts and keychain contents belong to that
    // row alone.
    clearKeychain();
    m_gateway.clearRequests();
    m_tokens.clearRequests();
    m_site.clearRequests();
}

void JiraServiceTest::cleanupTestCase()
{
    clearKeychain();
    qInstallMessageHandler(nullptr);
    // No secret ever reaches the log.
    for (const QString &line : std::as_const(g_log)) {
        // Each string is a credential value that some test stores.
        for (const char *secret : {"site-token", "cloud-access", "fresh-access", "stale-access", "refresh-1", "me@example.com"})
            QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }
}

void JiraServiceTest::searchQueryBytes()
{
    // The exact bytes: spaces become %20, while '=', '!', '(', ')' and ',' are left as they are.
    // Results are capped at 50.
    QCOMPARE(JiraService::searchPathAndQuery(),
             QStringLiteral("/rest/api/3/search/jql?jql=assignee%20=%20currentUser()%20AND%20statusCategory%20!=%20Done"
                            "%20ORDER%20BY%20updated%20DESC&fields=summary,status,issuetype,priority,updated&maxResults=50"));
}

// Each row leaves at least one of host, e-mail and token empty. Any gap gives missingCredentials
// without sending a request.
void JiraServiceTest::nothingStoredAsksNothing_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("token");
    QTest::newRow("nothing") << QString() << QString() << QString();
    QTest::newRow("no e-mail") << QStringLiteral("team.example") << QString() << QStringLiteral("site-token");
    QTest::newRow("no token") << QStringLiteral("team.example") << QStringLiteral("me@example.com") << QString();
}

void JiraServiceTest::nothingStoredAsksNothing()
{
    QFETCH(QString, host);
    QFETCH(QString, email);
    QFETCH(QString, token);
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.saveTrackerCredential(Key::jiraHost, host).has_value());
    QVERIFY(keychain.saveTrackerCredential(Key::jiraEmail, email).has_value());
    QVERIFY(keychain.saveTrackerCredential(Key::jiraToken, token).has_value());
    const JiraResult result = fetchResult();
    QVERIFY(!result);
    QCOMPARE(result.error().kind, JiraError::Kind::missingCredentials);
    QCOMPARE(result.error().description(), QStringLiteral("Jira credentials are missing."));
    QVERIFY(m_site.requests().isEmpty() && m_gateway.requests().isEmpty());
}

void JiraServiceTest::basicRouteUsesHttpsAndTheBareHost()
{
    m_site.on("GET", JiraService::kSearchPath, FakeHttpServer::reply(200, kIssues));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_site.port());
    KeychainService &keychain = KeychainService::shared();
    // Spaces, a scheme (even plain http) and a trailing slash all go: the request is https.
    QVERIFY(keychain.saveTrackerCredential(Key::jiraHost, QStringLiteral("  http://") + host + QStringLiteral("/")).has_value());
    QVERIFY(keychain.saveTrackerCredential(Key::jiraEmail, QStringLiteral("me@example.com")).has_value());
    QVERIFY(keychain.saveTrackerCredential(Key::jiraToken, QStringLiteral("site-token")).has_value());
    const QList<JiraIssue> issues = fetch();
    QCOMPARE(m_site.requests().size(), 1);
    const FakeHttpServer::Request request = m_site.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("jql"), QUrl::FullyDecoded), JiraService::kAssignedJQL);
    QCOMPARE(request.query.queryItemValue(QStringLiteral("fields")), QStringLiteral("summary,status,issuetype,priority,updated"));
    QCOMPARE(request.query.queryItemValue(QStringLiteral("maxResults")), QStringLiteral("50"));
    // Basic auth is the base64 of e-mail, a colon, then the token.
    QCOMPARE(request.headers.value("authorization"), "Basic " + QByteArray("me@example.com:site-token").toBase64());
    QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
    // Two of kIssues' four issues survive parsing.
    QCOMPARE(issues.size(), 2);
    QCOMPARE(issues.first().url, QUrl(QStringLiteral("https://") + host + QStringLiteral("/browse/ABC-1")));
}

void JiraServiceTest::cloudRouteUsesTheBearerAndTheSite()
{
    // The cloud route's path is /ex/jira/ followed by the cloud id, then the search path.
    m_gateway.on("GET", QStringLiteral("/ex/jira/cloud-1") + JiraService::kSearchPath, FakeHttpServer::reply(200, kIssues));
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.saveAtlassianCloudId(QStringLiteral("cloud-1")).has_value());
    QVERIFY(keychain.saveAtlassianAccessToken(QStringLiteral("cloud-access")).has_value());
    // Expiry is an hour away, so no refresh is attempted.
    QVERIFY(keychain.saveAtlassianExpiry(futureExpiry(3600)).has_value());
    QVERIFY(keychain.saveAtlassianSite(QStringLiteral("https://team.example.net")).has_value());
    // Basic credentials stored too: the cloud route wins.
    QVERIFY(keychain.saveTrackerCredential(Key::jiraHost, QStringLiteral("127.0.0.1:%1").arg(m_site.port())).has_value());
    QVERIFY(keychain.saveTrackerCredential(Key::jiraEmail, QStringLiteral("me@example.com")).has_value());
    QVERIFY(keychain.saveTrackerCredential(Key::jiraToken, QStringLiteral("site-token")).has_value());
    const QList<JiraIssue> issues = fetch();
    QCOMPARE(m_gateway.requests().size(), 1);
    QCOMPARE(m_gateway.requests().first().headers.value("authorization"), QByteArray("Bearer cloud-access"));
    // Neither the site nor the token service is contacted.
    QVERIFY(m_site.requests().isEmpty());
    QVERIFY(m_tokens.requests().isEmpty());
    QCOMPARE(issues.first().url, QUrl(QStringLiteral("https://team.example.net/browse/ABC-1")));
    // Without a site the cloud's own domain serves the pages.
    QVERIFY(keychain.saveAtlassianSite(QStringLiteral("not a url")).has_value());
    QCOMPARE(fetch().first().url, QUrl(QStringLiteral("https://fallback.example/browse/ABC-1")));
}

// With an empty expiry and no refresh token, the stale token is sent anyway. The 401 becomes an
// http error carrying its status code, and no refresh is attempted.
void JiraServiceTest::expiredTokenWithoutRefreshIsStillSent()
{
    m_gateway.on("GET", QStringLiteral("/ex/jira/cloud-1") + JiraService::kSearchPath,
                 FakeHttpServer::reply(401, R"({"message":"expired"})"));
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.saveAtlassianCloudId(QStringLiteral("cloud-1")).has_value());
    QVERIFY(keychain.saveAtlassianAccessToken(QStringLiteral("stale-access")).has_value());
    QVERIFY(keychain.saveAtlassianExpiry(QString()).has_value());
    const JiraResult result = fetchResult();
    QVERIFY(!result);
    QCOMPARE(result.error().kind, JiraError::Kind::http);
    QCOMPARE(result.error().statusCode, 401);
    QCOMPARE(m_gateway.requests().first().headers.value("authorization"), QByteArray("Bearer stale-access"));
    QVERIFY(m_tokens.requests().isEmpty());
}

// The expiry is 10 s in the past and a refresh token exists, so a refresh is asked for. Its 400
// ends the fetch as signInExpired, and the stored basic credentials are not tried in its place.
void JiraServiceTest::refusedRefreshAsksToConnectAgain()
{
    m_tokens.on("POST", QStringLiteral("/api/atlassian/refresh"), FakeHttpServer::reply(400, R"({"error":"invalid_grant"})"));
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.saveAtlassianCloudId(QStringLiteral("cloud-1")).has_value());
    QVERIFY(keychain.saveAtlassianAccessToken(QStringLiteral("stale-access")).has_value());
    QVERIFY(keychain.saveAtlassianRefreshToken(QStringLiteral("refresh-1")).has_value());
    QVERIFY(keychain.saveAtlassianExpiry(futureExpiry(-10)).has_value());
    QVERIFY(keychain.saveTrackerCredential(Key::jiraHost, QStringLiteral("127.0.0.1:%1").arg(m_site.port())).has_value());
    QVERIFY(keychain.saveTrackerCredential(Key::jiraEmail, QStringLiteral("me@example.com")).has_value());
    QVERIFY(keychain.saveTrackerCredential(Key::jiraToken, QStringLiteral("site-token")).has_value());
    const JiraResult result = fetchResult();
    QVERIFY(!result);
    QCOMPARE(result.error().kind, JiraError::Kind::signInExpired);
    QCOMPARE(result.error().description(), QStringLiteral("sign-in expired — connect again."));
    QVERIFY(m_gateway.requests().isEmpty());
    QVERIFY(m_site.requests().isEmpty());
    // The stored tokens stay as they were.
    QCOMPARE(keychain.getAtlassianAccessToken(), std::optional(QStringLiteral("stale-access")));
}

void JiraServiceTest::refreshedTokenIsStoredAndSent()
{
    m_tokens.on("POST", QStringLiteral("/api/atlassian/refresh"),
                FakeHttpServer::reply(200, R"({"access_token":"fresh-access","expires_in":3600})"));
    m_gateway.on("GET", QStringLiteral("/ex/jira/cloud-1") + JiraService::kSearchPath,
                 FakeHttpServer::reply(200, R"({"issues":[]})"));
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.saveAtlassianCloudId(QStringLiteral("cloud-1")).has_value());
    QVERIFY(keychain.saveAtlassianAccessToken(QStringLiteral("stale-access")).has_value());
    QVERIFY(keychain.saveAtlassianRefreshToken(QStringLiteral("refresh-1")).has_value());
    // An unreadable expiry counts as needing a refresh.
    QVERIFY(keychain.saveAtlassianExpiry(QStringLiteral(" 99999999999")).has_value()); // leading space: unreadable
    const JiraResult result = fetchResult();
    QVERIFY(result && result->isEmpty());
    QCOMPARE(m_tokens.requests().size(), 1);
    // The refresh request body carries only the refresh token.
    QCOMPARE(QJsonDocument::fromJson(m_tokens.requests().first().body).object(),
             QJsonObject({{QStringLiteral("refreshToken"), QStringLiteral("refresh-1")}}));
    QCOMPARE(m_gateway.requests().first().headers.value("authorization"), QByteArray("Bearer fresh-access"));
    QCOMPARE(keychain.getAtlassianAccessToken(), std::optional(QStringLiteral("fresh-access")));
    // No refresh token in the reply: the earlier one stays. The expiry is 60 s early.
    QCOMPARE(keychain.getAtlassianRefreshToken(), std::optional(QStringLiteral("refresh-1")));
    const double expiry = keychain.getAtlassianExpiry().value_or(QString()).toDouble();
    // With expires_in at 3600 and 60 s taken off, the stored expiry is about now plus 3540. A 60 s
    // tolerance allows for clock drift during the test.
    QVERIFY(qAbs(expiry - double(QDateTime::currentSecsSinceEpoch() + 3540)) < 60);
    // Now valid: the next search sends it without asking the token service.
    QVERIFY(fetchResult().has_value());
    QCOMPARE(m_tokens.requests().size(), 1);
}

void JiraServiceTest::repliesBecomeResults_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description");
    // 1000 x's after two leading spaces: the spaces are trimmed and the text is cut to 198
    // characters after "HTTP 500: ".
    const QByteArray longBody = "  " + QByteArray(1000, 'x');
    QTest::newRow("500 long body") << 500 << longBody << QStringLiteral("HTTP 500: ") + QString(198, u'x');
    // An empty body leaves just "HTTP 404", with no colon.
    QTest::newRow("404 empty") << 404 << QByteArray() << QStringLiteral("HTTP 404");
    QTest::newRow("410 gone") << 410 << QByteArray(R"({"errorMessages":["gone"]})")
                              << QStringLiteral(R"(HTTP 410: {"errorMessages":["gone"]})");
    QTest::newRow("not json") << 200 << QByteArray("<html>") << QStringLiteral("Decoding error: Missing issues array.");
    QTest::newRow("issues not objects") << 200 << QByteArray(R"({"issues":[1]})")
                                        << QStringLiteral("Decoding error: Missing issues array.");
    // An empty issues array is a success, so the expected description is empty.
    QTest::newRow("empty list") << 200 << QByteArray(R"({"issues":[]})") << QString();
}

void JiraServiceTest::repliesBecomeResults()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, description);
    m_gateway.on("GET", QStringLiteral("/ex/jira/c") + JiraService::kSearchPath, FakeHttpServer::reply(status, body));
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.saveAtlassianCloudId(QStringLiteral("c")).has_value());
    QVERIFY(keychain.saveAtlassianAccessToken(QStringLiteral("cloud-access")).has_value());
    QVERIFY(keychain.saveAtlassianExpiry(futureExpiry(3600)).has_value());
    const JiraResult result = fetchResult();
    // A success maps to an empty string, so one column covers both successes and errors.
    QCOMPARE(result ? QString() : result.error().description(), description);
}

void JiraServiceTest::unreachableGatewayIsANetworkError()
{
    QTcpServer closed;
    // Takes a free port and then closes it, so connecting there is refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl address(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    UserDefaults::standard().setValue(TrackerEndpoints::kGatewayKey, address.toString());
    KeychainService &keychain = KeychainService::shared();
    QVERIFY(keychain.saveAtlassianCloudId(QStringLiteral("c")).has_value());
    QVERIFY(keychain.saveAtlassianAccessToken(QStringLiteral("cloud-access")).has_value());
    QVERIFY(keychain.saveAtlassianExpiry(futureExpiry(3600)).has_value());
    const JiraResult result = fetchResult();
    // Restores the gateway address before any check, because a failing QVERIFY returns early and
    // would leave later tests pointing at the closed port.
    UserDefaults::standard().setValue(TrackerEndpoints::kGatewayKey, m_gateway.baseUrl().toString());
    QVERIFY(!result);
    QCOMPARE(result.error().kind, JiraError::Kind::transport);
    QVERIFY(result.error().description().startsWith(QStringLiteral("Network error: ")));
}

void JiraServiceTest::parsingFillsDefaultsAndSkipsBadIssues()
{
    // The site URL is trimmed and its trailing slash dropped before browse links are built from
    // it.
    const JiraResult result = JiraService::parseIssues(kIssues, QStringLiteral(" https://team.example/ "));
    QVERIFY(result);
    QCOMPARE(result->size(), 2);
    const JiraIssue &full = result->at(0);
    QCOMPARE(full.id, QStringLiteral("10001"));
    QCOMPARE(full.summary, QStringLiteral("Login fails"));
    QCOMPARE(full.statusName, QStringLiteral("In Progress"));
    QCOMPARE(full.statusCategory, QStringLiteral("indeterminate"));
    QCOMPARE(full.issueTypeName, QStringLiteral("Bug"));
    QCOMPARE(full.priorityName, std::optional(QStringLiteral("High")));
    // The "+0000" offset and the milliseconds are read into a UTC time.
    QCOMPARE(full.updatedAt, std::optional(QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30, 123), Qt::UTC)));
    QCOMPARE(full.url, QUrl(QStringLiteral("https://team.example/browse/ABC-1")));
    const JiraIssue &bare = result->at(1);
    QCOMPARE(bare.summary, QString());
    // Missing fields fall back to "Unknown", "new" and "Task". A missing priority, and an update
    // time that cannot be read, become nullopt.
    QCOMPARE(bare.statusName, QStringLiteral("Unknown"));
    QCOMPARE(bare.statusCategory, QStringLiteral("new"));
    QCOMPARE(bare.issueTypeName, QStringLiteral("Task"));
    QCOMPARE(bare.priorityName, std::nullopt);
    QCOMPARE(bare.updatedAt, std::nullopt);
    // Both scheme prefixes and the trailing slash are stripped, while the path is kept.
    QCOMPARE(JiraService::normalizeHost(QStringLiteral("https://http://a.example/x/")), QStringLiteral("a.example/x"));
}

CORVANE_TEST_MAIN(JiraServiceTest)
#include "JiraServiceTest.moc"
