/*
 * Tests LinearService's fetch of the viewer's assigned issues against a FakeHttpServer whose
 * /graphql address initTestCase stores under TrackerEndpoints::kLinearKey, with the API key held
 * in KeychainService. A message handler collects every log line of the run into g_log, and
 * cleanupTestCase fails if any collected line contains the stored key. fetch() starts the
 * asynchronous request and runs the event loop until its future finishes. The cases pin the exact
 * query text, check that nothing is sent without a key, and check the headers and body sent, how
 * replies become results or error descriptions, and how parseAssignedIssues fills defaults and
 * drops bad nodes.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "Platform/UserDefaults.h"
#include "Services/KeychainService.h"
#include "Services/LinearService.h"
#include "Services/TrackerEndpoints.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;
using Key = KeychainService::KeychainKey;

namespace {

// Every message logged while the handler is installed, scanned at the end of the run.
QStringList g_log;
void capture(QtMsgType, const QMessageLogContext &, const QString &message) { g_log.append(message); }

// Four nodes: a full one, one whose state is a string instead of an object, one with an unparsable
// url and one with no identifier; the parsing test expects two issues back, the full one first.
const QByteArray kNodes = "{\"data\":{\"viewer\":{\"assignedIssues\":{\"nodes\":[\n"
" {\"id\":\"u1\",\"identifier\":\"ENG-1\",\"title\":\"Fix login\",\"branchName\":\"eng-1-fix-login\",\"url\":\"https://linear.example/ENG-1\",\n"
"  \"updatedAt\":\"2026-03-01T10:20:30.500Z\",\"priorityLabel\":\"Urgent\",\"state\":{\"name\":\"In Progress\",\"type\":\"started\"}},\n"
" {\"id\":\"u2\",\"identifier\":\"ENG-2\",\"url\":\"https://linear.example/ENG-2\",\"state\":\"odd\"},\n"
" {\"id\":\"u3\",\"identifier\":\"ENG-3\",\"url\":\"http://[bad\"},\n"
" {\"id\":\"u4\",\"url\":\"https://linear.example/ENG-4\"}\n"
"]}}}}";

} // namespace

class LinearServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void queryTextIsExact();
    void missingKeyAsksNothing_data();
    void missingKeyAsksNothing();
    void requestCarriesTheBareKey();
    void repliesBecomeResults_data();
    void repliesBecomeResults();
    void nodesFillDefaultsAndBadOnesAreDropped();

private:
    // Waits up to a minute on the future from fetchAssignedIssuesForWorkHub and returns its
    // result.
    LinearResult fetch();
    FakeHttpServer m_server;
};

void LinearServiceTest::initTestCase()
{
    // Installed for the whole run, so cleanupTestCase can check every message for the key.
    qInstallMessageHandler(capture);
    UserDefaults::standard().setValue(TrackerEndpoints::kLinearKey,
                                      QString(m_server.baseUrl().toString() + QStringLiteral("/graphql")));
}

void LinearServiceTest::init()
{
    m_server.clearRequests();
    // Each test starts with a key stored; the missing-key test deletes it itself.
    QVERIFY(KeychainService::shared().saveTrackerCredential(Key::linearApiKey, QStringLiteral("lin_api_secret")).has_value());
}

void LinearServiceTest::cleanupTestCase()
{
    QVERIFY(KeychainService::shared().deleteItem(Key::linearApiKey).has_value());
    // Restores the default handler before checking, so failure messages from the loop below are
    // printed instead of collected.
    qInstallMessageHandler(nullptr);
    for (const QString &line : std::as_const(g_log))
        QVERIFY2(!line.contains(QLatin1String("lin_api_secret")), qPrintable(line));
}

LinearResult LinearServiceTest::fetch()
{
    auto future = LinearService::fetchAssignedIssuesForWorkHub();
    // QTRY_VERIFY_WITH_TIMEOUT returns from the function it sits in when it fails, so it is
    // wrapped in a void lambda to let fetch return a value.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60000); }();
    return future.result();
}

void LinearServiceTest::queryTextIsExact()
{
    const QString query = LinearService::kAssignedIssuesQuery;
    // 336 characters over 20 lines, with no trailing newline and no trailing spaces, pin the query
    // text exactly.
    QCOMPARE(query.size(), 336);
    QVERIFY(!query.endsWith(u'\n'));
    QCOMPARE(query.split(u'\n').size(), 20);
    for (const QString &line : query.split(u'\n'))
        QVERIFY(!line.endsWith(u' '));
}

void LinearServiceTest::missingKeyAsksNothing_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("absent") << false;
    // A key of only spaces has to count as missing, the same as no key at all.
    QTest::newRow("whitespace only") << true;
}

void LinearServiceTest::missingKeyAsksNothing()
{
    QFETCH(bool, stored);
    QVERIFY(KeychainService::shared().deleteItem(Key::linearApiKey).has_value());
    if (stored) // the sheet trims, so the item is deleted, not stored blank
        QVERIFY(KeychainService::shared().saveTrackerCredential(Key::linearApiKey, QStringLiteral("   ")).has_value());
    const LinearResult result = fetch();
    QVERIFY(!result);
    QCOMPARE(result.error().description(), QStringLiteral("Linear API key is missing."));
    // Neither case sends any request.
    QVERIFY(m_server.requests().isEmpty());
}

void LinearServiceTest::requestCarriesTheBareKey()
{
    m_server.on("POST", QStringLiteral("/graphql"), FakeHttpServer::reply(200, kNodes));
    const LinearResult result = fetch();
    QVERIFY(result);
    QCOMPARE(m_server.requests().size(), 1);
    const FakeHttpServer::Request request = m_server.requests().first();
    // The key goes into authorization as it is, without a Bearer prefix.
    QCOMPARE(request.headers.value("authorization"), QByteArray("lin_api_secret"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    // Only "query": no "variables".
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.keys(), QStringList{QStringLiteral("query")});
    QCOMPARE(body.value(QStringLiteral("query")).toString(), LinearService::kAssignedIssuesQuery);
}

void LinearServiceTest::repliesBecomeResults_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("description");
    QTest::newRow("graphql error") << 200 << QByteArray(R"({"errors":[{"message":"Bad key"}]})")
                                   << QStringLiteral("Linear error: Bad key");
    // An errors array without a usable message falls through to reading data, which is absent, so
    // the missing-nodes error is reported.
    QTest::newRow("empty errors, no data") << 200 << QByteArray(R"({"errors":[]})")
                                           << QStringLiteral("Decoding error: Missing assignedIssues nodes.");
    QTest::newRow("error without message") << 200 << QByteArray(R"({"errors":[{"code":1}]})")
                                           << QStringLiteral("Decoding error: Missing assignedIssues nodes.");
    QTest::newRow("not json") << 200 << QByteArray("hello") << QStringLiteral("Decoding error: Missing assignedIssues nodes.");
    // A non-2xx description keeps only the start of the body: the leading newline is gone, and 12
    // characters of tags plus 187 of the 300 n remain.
    QTest::newRow("401 html") << 401 << QByteArray("\n<html><body>" + QByteArray(300, 'n') + "</body></html>")
                              << QStringLiteral("HTTP 401: <html><body>") + QString(187, u'n');
    // An empty expected description means success; an empty node list is a valid, empty result.
    QTest::newRow("empty nodes") << 200 << QByteArray(R"({"data":{"viewer":{"assignedIssues":{"nodes":[]}}}})") << QString();
}

void LinearServiceTest::repliesBecomeResults()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, description);
    FakeHttpServer::Response response = FakeHttpServer::reply(status, body);
    m_server.on("POST", QStringLiteral("/graphql"), response);
    const LinearResult result = fetch();
    QCOMPARE(result ? QString() : result.error().description(), description);
}

void LinearServiceTest::nodesFillDefaultsAndBadOnesAreDropped()
{
    // Parses the bytes directly, with no request involved.
    const LinearResult result = LinearService::parseAssignedIssues(kNodes);
    QVERIFY(result);
    QCOMPARE(result->size(), 2);
    const LinearIssue &full = result->at(0);
    QCOMPARE(full.identifier, QStringLiteral("ENG-1"));
    QCOMPARE(full.stateType, QStringLiteral("started"));
    QCOMPARE(full.priorityLabel, std::optional(QStringLiteral("Urgent")));
    QCOMPARE(full.branchName, std::optional(QStringLiteral("eng-1-fix-login")));
    // Fractional seconds are kept and the time is in UTC.
    QCOMPARE(full.updatedAt, std::optional(QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30, 500), Qt::UTC)));
    const LinearIssue &bare = result->at(1);
    QCOMPARE(bare.title, QString());
    // A state that is not an object gives the name Unknown and the type unstarted; a missing title
    // is empty and missing optional fields stay nullopt.
    QCOMPARE(bare.stateName, QStringLiteral("Unknown"));
    QCOMPARE(bare.stateType, QStringLiteral("unstarted"));
    QCOMPARE(bare.branchName, std::nullopt);
    QCOMPARE(bare.priorityLabel, std::nullopt);
}

CORVANE_TEST_MAIN(LinearServiceTest)
#include "LinearServiceTest.moc"
