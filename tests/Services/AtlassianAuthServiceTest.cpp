/*
 * Drives the sign-in service end to end against two local fake HTTP servers, one serving the
 * authorisation address and the resources lookup and one serving the token exchange, with a fake
 * browser that makes the loopback redirect request itself. initTestCase points the stored endpoint
 * settings at the fakes and captures every log message. init wipes the stored sign-in items and
 * registers default replies before each test, and cleanupTestCase finally checks that no captured
 * line holds a token or the code. Most tests go through run(), which sets port 0 and the opener,
 * starts sign-in and waits for the one finished signal, returning its error or nullopt.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "Platform/UserDefaults.h"
#include "Services/AtlassianAuthService.h"
#include "Services/KeychainService.h"
#include "Services/TrackerEndpoints.h"
#include "support/FakeHttpServer.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;
using Key = KeychainService::KeychainKey;

namespace {

// Every message logged during the whole run, filled by capture and scanned in cleanupTestCase.
QStringList g_log;
// Installed as the Qt message handler: it drops type and context and keeps only the text, so
// nothing is printed while it is installed.
void capture(QtMsgType, const QMessageLogContext &, const QString &message) { g_log.append(message); }

// A stand-in browser: follows the authorisation address to the redirect, as the cloud would
// after consent, with the state it was given (or another one).
struct FakeBrowser
{
    // Every address passed to open, recorded whether or not it is followed.
    QList<QUrl> opened;
    // The listener's answer, appended on each readyRead; tests look in it for the success or
    // failure page text.
    QByteArray page;
    // The return type is spelled out: a deduced one would be a string builder that refers to
    // temporaries gone by the time the std::function converts it.
    std::function<QString(const QUrlQuery &)> target = [](const QUrlQuery &query) -> QString {
        // The default echoes the state from the authorisation query, so the listener sees a
        // matching state; failedSignInsSayWhy swaps in a forged one.
        return QStringLiteral("?code=the-code&state=") + query.queryItemValue(QStringLiteral("state"));
    };
    // When false, open only records the address and the service is left waiting, as the timeout
    // tests need.
    bool follow = true;

    void open(const QUrl &url)
    {
        opened.append(url);
        if (!follow)
            return;
        // The query of the opened address, from which both the redirect and the state are read.
        const QUrlQuery query(url);
        // Read fully decoded because the redirect arrives percent-encoded inside the authorisation
        // query.
        const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // A bare request line with no headers, e.g. "GET
        // /jira-callback?code=the-code&state=<state> HTTP/1.1" followed by the empty line that
        // ends the header block.
        const QByteArray request = "GET " + redirect.path().toUtf8() + target(query).toUtf8() + " HTTP/1.1\r\n\r\n";
        // Not owned by the browser: the disconnected connection below deletes it once the listener
        // closes.
        auto *socket = new QTcpSocket;
        // The request is written only once the connection is up.
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
        // Captures this, so the browser object must outlive the socket; init assigns a new value
        // to m_browser instead of replacing the member, which keeps this address valid.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { page += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
    }
};

// Deletes each of the five stored sign-in items and fails the current test if any deletion reports
// an error, so deleting an item that is absent must also succeed.
void clearKeychain()
{
    for (Key key : {Key::atlassianAccessToken, Key::atlassianRefreshToken, Key::atlassianCloudId, Key::atlassianSite,
                    Key::atlassianExpiry})
        QVERIFY(KeychainService::shared().deleteItem(key).has_value());
}

// The token reply; these values and the code are the secrets cleanupTestCase looks for in the log.
const QByteArray kTokens = R"({"access_token":"access-1","refresh_token":"refresh-1","expires_in":3600})";
// Two resources; the tests expect the first to be taken, giving cloud id cloud-9 and site
// team.example.net.
const QByteArray kResources = "[{\"id\":\"cloud-9\",\"name\":\"Team\",\"url\":\"https://team.example.net\"},{\"id\":\"x\",\"name\":\"y\",\"url\":\"z\"}]";

} // namespace

class AtlassianAuthServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void signInStoresEverything();
    void failedSignInsSayWhy_data();
    void failedSignInsSayWhy();
    void notSetUpOpensNothing();
    void portInUseOpensNothing();
    void waitTimesOut();
    void secondSignInEndsTheFirstWait();
    void storedSignInIsConnectedAtStart();

private:
    // Returns the error carried by finished, nullopt on success, or "did not finish" when no
    // signal came within 60 seconds.
    std::optional<QString> run(AtlassianAuthService &service);
    // Serves the authorisation path and the accessible-resources lookup.
    FakeHttpServer m_gateway;
    // Serves only the token exchange.
    FakeHttpServer m_tokens;
    FakeBrowser m_browser;
};

void AtlassianAuthServiceTest::initTestCase()
{
    qInstallMessageHandler(capture);
    UserDefaults &defaults = UserDefaults::standard();
    // The authorisation address sits on the gateway fake under /authorize, the path
    // signInStoresEverything checks.
    defaults.setValue(TrackerEndpoints::kAuthorizeKey, QString(m_gateway.baseUrl().toString() + QStringLiteral("/authorize")));
    defaults.setValue(TrackerEndpoints::kGatewayKey, m_gateway.baseUrl().toString());
    defaults.setValue(TrackerEndpoints::kTokenServiceKey, m_tokens.baseUrl().toString());
    // A non-empty client id; notSetUpOpensNothing clears it to get the not-set-up error.
    defaults.setValue(TrackerEndpoints::kClientIdKey, QStringLiteral("client-1"));
}

void AtlassianAuthServiceTest::init()
{
    // The keychain is shared by all tests and the service, so every test starts with nothing
    // stored.
    clearKeychain();
    m_gateway.clearRequests();
    m_tokens.clearRequests();
    // Restores the default target and follow; see the note on the socket's readyRead connection.
    m_browser = FakeBrowser{};
    // Default replies; tests that need other answers register new ones for the same routes.
    m_tokens.on("POST", QStringLiteral("/api/atlassian/token"), FakeHttpServer::reply(200, kTokens));
    m_gateway.on("GET", QStringLiteral("/oauth/token/accessible-resources"), FakeHttpServer::reply(200, kResources));
}

void AtlassianAuthServiceTest::cleanupTestCase()
{
    clearKeychain();
    // Removed first so that a failing check below prints its message instead of feeding the log it
    // scans.
    qInstallMessageHandler(nullptr);
    for (const QString &line : std::as_const(g_log)) {
        for (const char *secret : {"access-1", "refresh-1", "the-code"})
            QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }
}

std::optional<QString> AtlassianAuthServiceTest::run(AtlassianAuthService &service)
{
    // Port 0 lets the listener take any free port.
    service.setListenerPort(0);
    service.setUrlOpener([this](const QUrl &url) { m_browser.open(url); });
    QSignalSpy finished(&service, &AtlassianAuthService::finished);
    service.signIn();
    // On failure the QTRY_ and QVERIFY macros expand to a bare return, which cannot compile in a
    // function returning an optional; inside the lambda a failure only ends the lambda, and the
    // empty spy then yields "did not finish".
    [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000); }();
    if (finished.isEmpty())
        return QStringLiteral("did not finish");
    // However it ended, the service must have left the connecting state by the time finished is
    // emitted.
    [&] { QVERIFY(!service.isConnecting()); }();
    // The finished signal's first argument holds the optional error as a QVariant.
    return finished.first().first().value<std::optional<QString>>();
}

void AtlassianAuthServiceTest::signInStoresEverything()
{
    AtlassianAuthService service;
    QCOMPARE(run(service), std::nullopt);
    QVERIFY(service.isConnected());
    QCOMPARE(service.siteName(), std::optional(QStringLiteral("team.example.net")));
    // The authorisation address: its items in order, each encoded.
    QCOMPARE(m_browser.opened.size(), 1);
    const QUrl authorize = m_browser.opened.first();
    QCOMPARE(authorize.path(), QStringLiteral("/authorize"));
    const auto items = QUrlQuery(authorize).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &item : items)
        names.append(item.first);
    // Checks the whole order of the query items, not only their presence.
    QCOMPARE(names, (QStringList{"audience", "client_id", "scope", "redirect_uri", "state", "response_type", "prompt"}));
    QCOMPARE(items.at(0).second, QStringLiteral("127.0.0.1"));
    QCOMPARE(items.at(2).second, AtlassianAuthService::kScope);
    // Checks the raw encoding: the colon goes out as %3A and the space as %20, not as a plus.
    QVERIFY(authorize.toEncoded().contains("scope=read%3Ajira-work%20read%3Ajira-user"));
    // The state must be an upper-case UUID in 8-4-4-4-12 form.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                .match(items.at(4).second)
                .hasMatch());
    const QString redirect = items.at(3).second;
    // The redirect names localhost and ends in /jira-callback; its port is whatever the listener
    // took.
    QVERIFY(redirect.startsWith(QStringLiteral("http://localhost:")) && redirect.endsWith(QStringLiteral("/jira-callback")));
    // The exchange carries the code and the same redirect address, and nothing else.
    const QJsonObject exchange = QJsonDocument::fromJson(m_tokens.requests().first().body).object();
    QCOMPARE(exchange, QJsonObject({{QStringLiteral("code"), QStringLiteral("the-code")},
                                    {QStringLiteral("redirect_uri"), redirect}}));
    // The last gateway request, the resources lookup, carries the freshly received access token.
    QCOMPARE(m_gateway.requests().last().headers.value("authorization"), QByteArray("Bearer access-1"));
    KeychainService &keychain = KeychainService::shared();
    QCOMPARE(keychain.getAtlassianAccessToken(), std::optional(QStringLiteral("access-1")));
    QCOMPARE(keychain.getAtlassianRefreshToken(), std::optional(QStringLiteral("refresh-1")));
    QCOMPARE(keychain.getAtlassianCloudId(), std::optional(QStringLiteral("cloud-9")));
    // The site is stored as the full URL, while siteName above gives only its host.
    QCOMPARE(keychain.getAtlassianSite(), std::optional(QStringLiteral("https://team.example.net")));
    // The page text has its own wait because the listener's answer can reach the browser after
    // finished has fired.
    QTRY_VERIFY_WITH_TIMEOUT(m_browser.page.contains("connected to Jira"), 10000);
}

void AtlassianAuthServiceTest::failedSignInsSayWhy_data()
{
    // HTTP status the fake token service answers with.
    QTest::addColumn<int>("tokenStatus");
    // Body of the resources lookup.
    QTest::addColumn<QByteArray>("resources");
    // When true the browser sends a forged state.
    QTest::addColumn<bool>("wrongState");
    QTest::addColumn<QString>("error");
    // Whether the access token is still stored after the failure.
    QTest::addColumn<bool>("tokensStored");
    // Only 200 counts as success: 201 is refused just like 500, and no tokens are kept.
    QTest::newRow("201 is refused") << 201 << kResources << false
                                    << QStringLiteral("The sign-in service refused the sign-in (HTTP 201).") << false;
    QTest::newRow("500 is refused") << 500 << kResources << false
                                    << QStringLiteral("The sign-in service refused the sign-in (HTTP 500).") << false;
    // The exchange succeeded but no site exists: the tokens stay stored while no cloud id is.
    QTest::newRow("no site") << 200 << QByteArray("[]") << false << QStringLiteral("This account has no Jira site.") << true;
    // An object where a list is expected counts as an unreadable answer.
    QTest::newRow("error object") << 200 << QByteArray(R"({"code":401})") << false
                                  << QStringLiteral("The sign-in service sent an answer that could not be read.") << true;
    // A forged state fails before any exchange, so nothing is stored.
    QTest::newRow("wrong state") << 200 << kResources << true
                                 << QStringLiteral("Jira sign-in was declined or did not complete.") << false;
}

void AtlassianAuthServiceTest::failedSignInsSayWhy()
{
    QFETCH(int, tokenStatus);
    QFETCH(QByteArray, resources);
    QFETCH(bool, wrongState);
    QFETCH(QString, error);
    QFETCH(bool, tokensStored);
    m_tokens.on("POST", QStringLiteral("/api/atlassian/token"), FakeHttpServer::reply(tokenStatus, kTokens));
    m_gateway.on("GET", QStringLiteral("/oauth/token/accessible-resources"), FakeHttpServer::reply(200, resources));
    if (wrongState)
        m_browser.target = [](const QUrlQuery &) { return QStringLiteral("?code=the-code&state=forged"); };
    AtlassianAuthService service;
    QCOMPARE(run(service), std::optional(error));
    QVERIFY(!service.isConnected());
    QCOMPARE(service.lastError(), std::optional(error));
    KeychainService &keychain = KeychainService::shared();
    QCOMPARE(keychain.getAtlassianAccessToken().has_value(), tokensStored);
    // No failing row leaves a cloud id behind.
    QVERIFY(!keychain.getAtlassianCloudId());
    if (wrongState) {
        QTRY_VERIFY_WITH_TIMEOUT(m_browser.page.contains("Jira sign-in failed"), 10000);
        // The forged state must end the flow before the token service is ever asked.
        QVERIFY(m_tokens.requests().isEmpty());
    }
}

void AtlassianAuthServiceTest::notSetUpOpensNothing()
{
    // Clearing the client id makes the service report that it is not set up; it is restored right
    // after run so a failing comparison below cannot leave it empty for later tests.
    UserDefaults::standard().setValue(TrackerEndpoints::kClientIdKey, QString());
    AtlassianAuthService service;
    const auto error = run(service);
    UserDefaults::standard().setValue(TrackerEndpoints::kClientIdKey, QStringLiteral("client-1"));
    QCOMPARE(error, std::optional(QStringLiteral("Atlassian sign-in is not set up in this build.")));
    QVERIFY(m_browser.opened.isEmpty());
}

void AtlassianAuthServiceTest::portInUseOpensNothing()
{
    // Holds a free loopback port so the service's own listen on that port fails.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    AtlassianAuthService service;
    // run is not used here because it would reset the listener port to 0.
    service.setUrlOpener([this](const QUrl &url) { m_browser.open(url); });
    service.setListenerPort(holder.serverPort());
    QSignalSpy finished(&service, &AtlassianAuthService::finished);
    service.signIn();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // The error is only checked to mention "in use", and the browser must never have been opened.
    QVERIFY(finished.first().first().value<std::optional<QString>>().value_or(QString()).contains(QStringLiteral("in use")));
    QVERIFY(m_browser.opened.isEmpty());
}

void AtlassianAuthServiceTest::waitTimesOut()
{
    // The browser records the address but never calls back, so only the 100 ms wait below can end
    // the sign-in.
    m_browser.follow = false;
    AtlassianAuthService service;
    service.setListenerWaitMs(100);
    const auto error = run(service);
    QVERIFY(error.value_or(QString()).contains(QStringLiteral("timed out")));
    // The address was still opened once before the wait began.
    QCOMPARE(m_browser.opened.size(), 1);
}

void AtlassianAuthServiceTest::secondSignInEndsTheFirstWait()
{
    // The first sign-in is left waiting with no callback.
    m_browser.follow = false;
    AtlassianAuthService service;
    service.setListenerPort(0);
    service.setUrlOpener([this](const QUrl &url) { m_browser.open(url); });
    QSignalSpy finished(&service, &AtlassianAuthService::finished);
    service.signIn();
    QVERIFY(service.isConnecting());
    // The second sign-in follows through; the first one's wait ends without a word.
    m_browser.follow = true;
    // Starting again while the first still waits; this one's redirect is followed.
    service.signIn();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    // Exactly one finished signal, and it is the second sign-in's success; the ended first wait
    // emits nothing.
    QCOMPARE(finished.first().first().value<std::optional<QString>>(), std::nullopt);
    QVERIFY(service.isConnected());
    // Both attempts opened the browser, but only the second reached the token service.
    QCOMPARE(m_browser.opened.size(), 2);
    QCOMPARE(m_tokens.requests().size(), 1);
}

void AtlassianAuthServiceTest::storedSignInIsConnectedAtStart()
{
    KeychainService &keychain = KeychainService::shared();
    // Only the access token, cloud id and site are saved, with a trailing slash on the site; no
    // refresh token or expiry.
    QVERIFY(keychain.saveAtlassianAccessToken(QStringLiteral("access-1")).has_value());
    QVERIFY(keychain.saveAtlassianCloudId(QStringLiteral("cloud-9")).has_value());
    QVERIFY(keychain.saveAtlassianSite(QStringLiteral("https://team.example.net/")).has_value());
    AtlassianAuthService service;
    QSignalSpy loaded(&service, &AtlassianAuthService::loaded);
    // The service reads the stored items after construction and signals loaded; up to 30 seconds
    // are allowed.
    QVERIFY(loaded.wait(30000));
    QVERIFY(service.isConnected());
    // The trailing slash is gone from the reported host.
    QCOMPARE(service.siteName(), std::optional(QStringLiteral("team.example.net")));
}

CORVANE_TEST_MAIN(AtlassianAuthServiceTest)
#include "AtlassianAuthServiceTest.moc"
