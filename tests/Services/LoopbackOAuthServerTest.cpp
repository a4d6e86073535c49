/*
 * Exercises LoopbackOAuthServer, a listener on the local host that takes one redirect, checks its
 * state parameter against the value given at construction and reports the code or a Failure
 * through its finished signal. Most tests set port 0 to get a free port, then talk to the listener
 * with exchange(). Because exchange() runs on the same thread as the listener, it has to keep the
 * event loop turning until the server closes the connection. The cases cover code extraction and
 * the HTML reply, the strict queryValue parser, a busy port, the wait timeout, cancel, and that no
 * non-loopback IPv4 address accepts a connection.
 */
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "Services/LoopbackOAuthServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// The expected state; a redirect carrying any other state, or none, is refused.
const QString kState = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// Sends a request to the listener and reads the whole answer, driven by the event loop that
// the listener, living on this same thread, needs to answer at all.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    QByteArray answer;
    // The request is written only once the connection is up.
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(request); });
    // The answer may arrive in several chunks, so each one is appended.
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    // The server closing the socket marks the end of the answer, and waiting on this spy runs the
    // event loop the listener needs.
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // After 30 seconds an empty answer is returned, which then fails the caller's comparisons.
    if (!closed.wait(30000))
        return {};
    // Picks up anything that arrived after the last readyRead.
    return answer + socket.readAll();
}

} // namespace

class LoopbackOAuthServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void redirects_data();
    void redirects();
    void queryValueIsStrict_data();
    void queryValueIsStrict();
    void portInUseFailsAtOnce();
    void waitTimesOut();
    void cancelEndsTheWait();
    void onlyLoopbackListens();
};

void LoopbackOAuthServerTest::redirects_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<std::optional<QString>>("code");
    const QByteArray state = "state=" + kState.toLatin1();
    // The state may come before or after code and the path is ignored; escapes in the code are
    // decoded, while a wrong or missing state, an empty code, a bad escape or an error reply all
    // give noCode.
    QTest::newRow("valid") << "/jira-callback?code=abc&" + state << std::optional(QStringLiteral("abc"));
    QTest::newRow("escaped slash") << "/jira-callback?code=a%2Fb&" + state << std::optional(QStringLiteral("a/b"));
    QTest::newRow("any path counts") << "/other?" + state + "&code=xyz" << std::optional(QStringLiteral("xyz"));
    QTest::newRow("wrong state") << QByteArray("/jira-callback?code=abc&state=OTHER") << std::optional<QString>();
    QTest::newRow("no state") << QByteArray("/jira-callback?code=abc") << std::optional<QString>();
    QTest::newRow("empty code") << "/jira-callback?code=&" + state << std::optional<QString>();
    QTest::newRow("no query") << QByteArray("/jira-callback") << std::optional<QString>();
    QTest::newRow("bad escape") << "/jira-callback?code=a%zz&" + state << std::optional<QString>();
    QTest::newRow("declined") << "/jira-callback?error=access_denied&" + state << std::optional<QString>();
}

void LoopbackOAuthServerTest::redirects()
{
    QFETCH(QByteArray, target);
    QFETCH(std::optional<QString>, code);
    LoopbackOAuthServer server(kState);
    // Port 0 lets the system pick a free port, which serverPort() then reports.
    server.setPort(0);
    QVERIFY(server.start().has_value());
    QSignalSpy finished(&server, &LoopbackOAuthServer::finished);
    const QByteArray answer = exchange(server.serverPort(), "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    const auto result = finished.first().first().value<LoopbackOAuthServer::Result>();
    if (code) {
        QCOMPARE(result.value_or(QString()), *code);
    } else {
        QVERIFY(!result);
        QCOMPARE(result.error(), LoopbackOAuthServer::Failure::noCode);
    }
    // The reply bytes depend only on whether a code was found.
    QCOMPARE(answer, LoopbackOAuthServer::replyBytes(code.has_value()));
    // Only a usable redirect is told it connected.
    QCOMPARE(answer.contains("connected to Jira \xE2\x9C\x93"), code.has_value());
    QCOMPARE(answer.contains("Jira sign-in failed"), !code.has_value());
    QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "));
    const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
    const QByteArray body = answer.mid(headerEnd + 4);
    // Content-Length has to match the body actually sent, and the connection is closed after it.
    QVERIFY(answer.contains(QByteArray("Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n")));
    QCOMPARE(body.count('\n'), 4);
    // One redirect, usable or not, ends the listening.
    QVERIFY(!server.isListening());
}

void LoopbackOAuthServerTest::queryValueIsStrict_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<std::optional<QString>>("value");
    // A plus sign is not read as a space, escapes have to decode to valid UTF-8, only the first =
    // splits name from value, the first matching pair wins and the name match is case-sensitive.
    QTest::newRow("plus stays") << QStringLiteral("GET /?code=a+b HTTP/1.1\r\n") << std::optional(QStringLiteral("a+b"));
    QTest::newRow("utf-8 escape") << QStringLiteral("GET /?code=%C3%A9 HTTP/1.1\r\n") << std::optional(QStringLiteral("é"));
    QTest::newRow("not utf-8") << QStringLiteral("GET /?code=%FF HTTP/1.1\r\n") << std::optional<QString>();
    QTest::newRow("truncated escape") << QStringLiteral("GET /?code=ab%2 HTTP/1.1\r\n") << std::optional<QString>();
    QTest::newRow("value keeps later =") << QStringLiteral("GET /?code=a=b HTTP/1.1\r\n") << std::optional(QStringLiteral("a=b"));
    QTest::newRow("first pair wins") << QStringLiteral("GET /?code=1&code=2 HTTP/1.1\r\n") << std::optional(QStringLiteral("1"));
    QTest::newRow("name is exact") << QStringLiteral("GET /?Code=1 HTTP/1.1\r\n") << std::optional<QString>();
    // A request line with no target, or no text at all, gives no value.
    QTest::newRow("no target") << QStringLiteral("GET\r\n") << std::optional<QString>();
    QTest::newRow("empty") << QString() << std::optional<QString>();
}

void LoopbackOAuthServerTest::queryValueIsStrict()
{
    QFETCH(QString, request);
    QFETCH(std::optional<QString>, value);
    QCOMPARE(LoopbackOAuthServer::queryValue(QStringLiteral("code"), request), value);
}

void LoopbackOAuthServerTest::portInUseFailsAtOnce()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    LoopbackOAuthServer server(kState);
    // Binding the port that holder already uses fails in start() itself, not later through
    // finished.
    server.setPort(holder.serverPort());
    const auto started = server.start();
    QVERIFY(!started);
    QVERIFY(started.error().contains(QStringLiteral("in use")));
    QVERIFY(!server.isListening());
}

void LoopbackOAuthServerTest::waitTimesOut()
{
    LoopbackOAuthServer server(kState);
    server.setPort(0);
    // A 50 ms wait with no redirect ever arriving.
    server.setWaitMs(50);
    QVERIFY(server.start().has_value());
    const quint16 port = server.serverPort();
    QSignalSpy finished(&server, &LoopbackOAuthServer::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().first().value<LoopbackOAuthServer::Result>().error(),
             LoopbackOAuthServer::Failure::timedOut);
    // The listener is gone: nobody answers any more.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Either the connection is refused or nothing is ever sent back.
    QVERIFY(!socket.waitForConnected(2000) || !socket.waitForReadyRead(500));
}

void LoopbackOAuthServerTest::cancelEndsTheWait()
{
    LoopbackOAuthServer server(kState);
    server.setPort(0);
    QVERIFY(server.start().has_value());
    QSignalSpy finished(&server, &LoopbackOAuthServer::finished);
    server.cancel();
    // A second cancel emits nothing more, so finished fires only once.
    server.cancel();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<LoopbackOAuthServer::Result>().error(),
             LoopbackOAuthServer::Failure::cancelled);
}

void LoopbackOAuthServerTest::onlyLoopbackListens()
{
    LoopbackOAuthServer server(kState);
    server.setPort(0);
    QVERIFY(server.start().has_value());
    const auto addresses = QNetworkInterface::allAddresses();
    int tried = 0;
    for (const QHostAddress &address : addresses) {
        // Only non-loopback IPv4 addresses are tried, and each one has to refuse the connection.
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket socket;
        socket.connectToHost(address, server.serverPort());
        QVERIFY2(!socket.waitForConnected(3000), qPrintable(address.toString()));
        ++tried;
    }
    // With nothing but loopback addresses there is nothing to check, so the test is skipped
    // instead of passing silently.
    if (tried == 0)
        QSKIP("This machine has no address besides the loopback one");
}

CORVANE_TEST_MAIN(LoopbackOAuthServerTest)
#include "LoopbackOAuthServerTest.moc"
