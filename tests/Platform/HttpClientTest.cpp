/*
 * Exercises HttpClient against FakeHttpServer, which records the requests it gets and answers from
 * routes set with on(). Each test builds a client with client() or by hand, starts an exchange
 * that returns a QFuture, and waits for it with await(); the recorded requests then show what was
 * sent. The tests cover how addresses are built, the JSON verbs, how error statuses, bad JSON,
 * deadlines and unreachable hosts become HttpError kinds, and which headers survive redirects and
 * other origins.
 */
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/HttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Spins this thread's event loop (the fake servers live here) until the exchange ends.
HttpResult<HttpResponse> await(const QFuture<HttpResult<HttpResponse>> &future)
{
    // The 30 s wait is longer than the 20 s deadline client() sets, so the client's own deadline
    // ends a stuck exchange first. A canceled future has no result to read, so it becomes an error
    // just like a wait that runs out.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000) || future.isCanceled()) {
        HttpError error;
        error.detail = QStringLiteral("the exchange never finished");
        return std::unexpected(error);
    }
    return future.result();
}

// The same server under another host name: another origin for the client.
QUrl elsewhere(const FakeHttpServer &server, const QString &path)
{
    // Keeping the port sends the request to m_server, where it is still recorded, while only the
    // host name changes.
    return QUrl(QStringLiteral("http://localhost:%1%2").arg(server.port()).arg(path));
}

} // namespace

class HttpClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void addressesBelowTheBase_data();
    void addressesBelowTheBase();
    void jsonRequests_data();
    void jsonRequests();
    void errorStatusCarriesTheServersMessage_data();
    void errorStatusCarriesTheServersMessage();
    void invalidJsonIsAnError();
    void deadlineEndsAServerThatNeverAnswers();
    void unreachableServer();
    void redirectsCarryCredentialsOnlyToTheirOrigin_data();
    void redirectsCarryCredentialsOnlyToTheirOrigin();
    void redirectLoopEnds();
    void absoluteAddressElsewhereGetsNoCredentials();
    void requestsStartFromAnyThread();

private:
    HttpClient client() const;
    // One server shared by every test function, which is why init() clears what it recorded.
    FakeHttpServer m_server;
};

// Sets one plain header and one credential, so tests can tell which kind a redirect or another
// origin drops. The 20 s deadline stays below await()'s wait.
HttpClient HttpClientTest::client() const
{
    HttpClient client(m_server.baseUrl());
    client.setHeader("X-Client", "test");
    client.setCredential("Authorization", "Bearer secret");
    client.setTimeoutMs(20000);
    return client;
}

// Only the recorded requests are cleared, so requests()[0] and the counts below refer to the
// current test.
void HttpClientTest::init()
{
    m_server.clearRequests();
}

void HttpClientTest::addressesBelowTheBase_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative path") << "https://api.example.com/"
                                   << "repos/a/b"
                                   << "https://api.example.com/repos/a/b";
    // A leading slash in the path does not replace the base's path. In the next row /proxy// plus
    // /v1/chat gives /proxy/v1/chat, with the extra slashes merged.
    QTest::newRow("absolute path, bare base") << "https://api.example.com"
                                              << "/v1/messages"
                                              << "https://api.example.com/v1/messages";
    QTest::newRow("base with a path") << "http://127.0.0.1:8080/proxy//"
                                      << "/v1/chat"
                                      << "http://127.0.0.1:8080/proxy/v1/chat";
    // %2F must stay encoded, otherwise a/b would become two segments.
    QTest::newRow("encoded segment stays encoded") << "https://h"
                                                   << "orgs/a%2Fb/repos"
                                                   << "https://h/orgs/a%2Fb/repos";
    // A question mark in the path is encoded as %3F, so path text cannot start a query of its own.
    QTest::newRow("question mark stays in the path") << "https://h"
                                                     << "a?admin=1"
                                                     << "https://h/a%3Fadmin=1";
    // Only a full address with a scheme replaces the base.
    QTest::newRow("absolute address") << "https://h/base"
                                      << "https://other.example/x"
                                      << "https://other.example/x";
}

void HttpClientTest::addressesBelowTheBase()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(HttpClient(QUrl(base)).url(path).toString(QUrl::FullyEncoded), expected);
    // Every row, the absolute address included, also gets a query. Decoding it gives back the
    // item's text, with the space and the ampersand inside the value.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), QStringLiteral("a b&c"));
    QCOMPARE(HttpClient(QUrl(base)).url(path, query).query(QUrl::FullyDecoded), QStringLiteral("q=a b&c"));
}

void HttpClientTest::jsonRequests_data()
{
    // sent is empty for the verbs without a body, and answer is empty for the 204 row.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("GET") << QByteArray("GET") << QByteArray() << 200 << QByteArray(R"({"a":1})");
    QTest::newRow("POST") << QByteArray("POST") << QByteArray(R"({"name":"w"})") << 201
                          << QByteArray(R"([1,"two"])");
    QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray(R"({"title":"t"})") << 200
                           << QByteArray(R"({"ok":true})");
    QTest::newRow("DELETE without content") << QByteArray("DELETE") << QByteArray() << 204 << QByteArray();
}

void HttpClientTest::jsonRequests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    m_server.on(method, QStringLiteral("/items/7"), FakeHttpServer::reply(status, answer));
    const HttpClient c = client();
    const QJsonDocument body = QJsonDocument::fromJson(sent);
    QFuture<HttpResult<HttpResponse>> future;
    if (method == "GET")
        future = c.getJson(QStringLiteral("items/7"));
    else if (method == "POST")
        future = c.postJson(QStringLiteral("items/7"), body);
    else if (method == "PATCH")
        future = c.patchJson(QStringLiteral("items/7"), body);
    else
        future = c.deleteJson(QStringLiteral("items/7"));
    const auto result = await(future);
    QVERIFY2(result, qPrintable(result ? QString() : result.error().description()));
    QCOMPARE(result->statusCode, status);
    // For the 204 row both sides are fromJson of an empty array, which is a null document.
    QCOMPARE(result->json, QJsonDocument::fromJson(answer));
    // Header names are looked up in lower case, here and in the recorded requests.
    QCOMPARE(result->header("content-type"), QByteArray("application/json"));

    // value(0) gives an empty request when nothing was recorded, so the checks below fail instead
    // of reading out of range.
    const auto request = m_server.requests().value(0);
    QCOMPARE(request.method, method);
    // A request without a body parses to a null document, which matches the null body built from
    // an empty sent.
    QCOMPARE(QJsonDocument::fromJson(request.body), body);
    // Content-Type is expected only when a body was sent.
    QCOMPARE(request.headers.value("content-type"),
             sent.isEmpty() ? QByteArray() : QByteArray("application/json"));
    QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("x-client"), QByteArray("test"));
    // On the base's own origin the credential is sent just like a plain header.
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer secret"));
}

void HttpClientTest::errorStatusCarriesTheServersMessage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    // The rows fix where the message is looked for: a top-level message, a message inside an error
    // object, error_description before an error code, and error as plain text. A number at
    // message, or a body that isn't JSON, leaves serverMessage empty, and the description falls
    // back to the bare status.
    QTest::newRow("message") << 404 << QByteArray(R"({"message":"Not Found","documentation_url":"x"})")
                             << "Not Found"
                             << "Not Found (HTTP 404)";
    QTest::newRow("error object")
        << 529 << QByteArray(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})")
        << "Overloaded"
        << "Overloaded (HTTP 529)";
    QTest::newRow("error code with description")
        << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"The code expired."})")
        << "The code expired."
        << "The code expired. (HTTP 400)";
    QTest::newRow("error text") << 503 << QByteArray(R"({"error":"Service unavailable"})")
                                << "Service unavailable"
                                << "Service unavailable (HTTP 503)";
    QTest::newRow("message not text") << 429 << QByteArray(R"({"error":{"message":7}})") << ""
                                      << "The server answered with HTTP status 429.";
    QTest::newRow("not JSON") << 500 << QByteArray("<html>oops</html>") << ""
                              << "The server answered with HTTP status 500.";
    // A 302 with no address to follow ends as a status error rather than a redirect.
    QTest::newRow("redirect without an address") << 302 << QByteArray() << ""
                                                 << "The server answered with HTTP status 302.";
}

void HttpClientTest::errorStatusCarriesTheServersMessage()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(QString, description);
    m_server.on("GET", QStringLiteral("/fail"), FakeHttpServer::reply(status, body));
    const auto result = await(client().getJson(QStringLiteral("/fail")));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, HttpError::Kind::status);
    // statusCode is kept on the error alongside the kind.
    QCOMPARE(result.error().statusCode, status);
    QCOMPARE(result.error().serverMessage, message);
    QCOMPARE(result.error().description(), description);
}

void HttpClientTest::invalidJsonIsAnError()
{
    m_server.on("GET", QStringLiteral("/text"), FakeHttpServer::reply(200, "plain words"));
    const auto json = await(client().getJson(QStringLiteral("/text")));
    QVERIFY(!json);
    QCOMPARE(json.error().kind, HttpError::Kind::invalidJson);
    // The status of a successful exchange is kept when its body fails to parse.
    QCOMPARE(json.error().statusCode, 200);
    QVERIFY2(json.error().description().startsWith(QStringLiteral("The server's answer isn't valid JSON: ")),
             qPrintable(json.error().description()));
    // The same answer is fine when no JSON was asked for.
    const auto raw = await(client().send("GET", QStringLiteral("/text")));
    QVERIFY(raw);
    QCOMPARE(raw->body, QByteArray("plain words"));
}

void HttpClientTest::deadlineEndsAServerThatNeverAnswers()
{
    FakeHttpServer::Response silence;
    // neverAnswer keeps the request open without a reply, so only the client's deadline can end
    // it.
    silence.neverAnswer = true;
    m_server.on("POST", QStringLiteral("/slow"), silence);
    HttpClient c = client();
    c.setTimeoutMs(150);
    const auto result = await(c.postJson(QStringLiteral("/slow"), QJsonDocument(QJsonObject{{"a", 1}})));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, HttpError::Kind::timedOut);
    // timeoutMs keeps the deadline in milliseconds as set, while the description states it in
    // whole seconds: 150 ms is shown as 1.
    QCOMPARE(result.error().timeoutMs, 150);
    QCOMPARE(result.error().description(), QStringLiteral("The server didn't answer within 1 seconds."));
}

void HttpClientTest::unreachableServer()
{
    // Binding a local port and then closing it gives an address where no server listens any more.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QUrl address(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    const auto result = await(HttpClient(address).getJson(QStringLiteral("/x")));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, HttpError::Kind::network);
    // No response arrived, so statusCode stays 0 and detail carries the network error text.
    QCOMPARE(result.error().statusCode, 0);
    QVERIFY(!result.error().detail.isEmpty());
    QVERIFY2(result.error().description().startsWith(QStringLiteral("The server couldn't be reached: ")),
             qPrintable(result.error().description()));
}

void HttpClientTest::redirectsCarryCredentialsOnlyToTheirOrigin_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("otherHost");
    QTest::addColumn<QByteArray>("finalMethod");
    // The rows fix the method rules: 307 and 308 keep the method and the body, 303 turns a POST
    // into a GET, and so does 301 after a POST. otherHost decides whether credentials follow.
    QTest::newRow("307 on the same origin keeps all")
        << QByteArray("POST") << 307 << false << QByteArray("POST");
    QTest::newRow("308 to another host keeps the body")
        << QByteArray("POST") << 308 << true << QByteArray("POST");
    QTest::newRow("302 to another host") << QByteArray("GET") << 302 << true << QByteArray("GET");
    QTest::newRow("303 turns a POST into a GET") << QByteArray("POST") << 303 << false << QByteArray("GET");
    QTest::newRow("301 after a POST to another host")
        << QByteArray("POST") << 301 << true << QByteArray("GET");
}

void HttpClientTest::redirectsCarryCredentialsOnlyToTheirOrigin()
{
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(bool, otherHost);
    QFETCH(QByteArray, finalMethod);
    // A relative target resolves against the start request's address, so it stays on the same
    // origin.
    const QUrl target =
        otherHost ? elsewhere(m_server, QStringLiteral("/final")) : QUrl(QStringLiteral("/final"));
    m_server.on(method, QStringLiteral("/start"), FakeHttpServer::redirect(target, status));
    m_server.on(finalMethod, QStringLiteral("/final"), FakeHttpServer::reply(200, R"({"done":true})"));
    HttpClient c = client();
    // A second credential under another name shows that every credential is dropped, not only
    // Authorization.
    c.setCredential("x-api-key", "key");
    const QJsonDocument body(QJsonObject{{"n", 1}});
    const auto result = await(
        c.sendJson(method, QStringLiteral("/start"), method == "POST" ? std::optional(body) : std::nullopt));
    QVERIFY2(result, qPrintable(result ? QString() : result.error().description()));
    QCOMPARE(result->json.object().value("done").toBool(), true);

    const auto requests = m_server.requests();
    // Exactly two requests: the start request and the one that follows the redirect.
    QCOMPARE(requests.size(), 2);
    const auto &first = requests[0];
    const auto &last = requests[1];
    QCOMPARE(first.headers.value("authorization"), QByteArray("Bearer secret"));
    QCOMPARE(last.method, finalMethod);
    // A plain header follows the redirect to any origin, while credentials follow only on the same
    // origin.
    QCOMPARE(last.headers.value("x-client"), QByteArray("test"));
    QCOMPARE(last.headers.contains("authorization"), !otherHost);
    QCOMPARE(last.headers.contains("x-api-key"), !otherHost);
    // The body is sent again only when the method stays the same. For 303, POST becomes GET and
    // the last body is empty.
    QCOMPARE(last.body, finalMethod == method ? first.body : QByteArray());
}

void HttpClientTest::redirectLoopEnds()
{
    // The route redirects to itself, so only the redirect limit stops the client.
    m_server.on("GET", QStringLiteral("/loop"), FakeHttpServer::redirect(QUrl(QStringLiteral("/loop"))));
    const auto result = await(client().getJson(QStringLiteral("/loop")));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, HttpError::Kind::tooManyRedirects);
    // The first request plus one for each followed redirect. After kMaxRedirects have been
    // followed, the next redirect is refused and no further request is made.
    QCOMPARE(m_server.requests().size(), HttpClient::kMaxRedirects + 1);
}

void HttpClientTest::absoluteAddressElsewhereGetsNoCredentials()
{
    m_server.on("GET", QStringLiteral("/page2"), FakeHttpServer::reply(200, "[]"));
    // An absolute address on another host replaces the base, and the credential is held back even
    // on this first request.
    const auto result = await(client().getJson(elsewhere(m_server, QStringLiteral("/page2")).toString()));
    QVERIFY(result);
    QCOMPARE(m_server.requests().size(), 1);
    QVERIFY(!m_server.requests()[0].headers.contains("authorization"));
}

void HttpClientTest::requestsStartFromAnyThread()
{
    m_server.on("GET", QStringLiteral("/ok"), FakeHttpServer::reply(200, R"({"ok":1})"));
    const HttpClient c = client();
    // A pool thread has no event loop of its own; the request must not need one.
    const QFuture<HttpResult<HttpResponse>> future =
        QtConcurrent::run([c] { return c.getJson(QStringLiteral("/ok")); }).result();
    const auto result = await(future);
    QVERIFY(result);
    QCOMPARE(result->json.object().value("ok").toInt(), 1);
}

CORVANE_TEST_MAIN(HttpClientTest)
#include "HttpClientTest.moc"
