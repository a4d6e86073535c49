/*
 * Tests GitLoginRequiredView's device-code sign-in, both alone and as the screen GitSectionView
 * shows when signed out. initTestCase points the service's web and API base URLs at the
 * FakeHttpServer and shortens its poll timing. init deletes any stored token and resets both
 * routes, so every test starts signed out with a code on offer and a token endpoint that answers
 * pending. Tests then swap the token route's reply mid-flow to drive the poll through pending,
 * slow_down, success or an error. A recording URL opener replaces the browser.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "Views/Git/GitLoginRequiredView.h"
#include "Views/Git/GitSectionView.h"
#include "support/ClippedLabels.h"
#include "support/FakeHttpServer.h"
#include "support/Settle.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;

namespace {
// Builds the device-code reply with a fixed user code and an interval of 1. expiresIn defaults to
// 900; the deadline row passes 3 so the code runs out while authorization stays pending.
QByteArray deviceCode(int expiresIn = 900, const QString &uri = QStringLiteral("https://github.com/login/device"))
{
    return QStringLiteral(R"({"device_code":"dc-7","user_code":"ABCD-1234","verification_uri":"%1","expires_in":%2,"interval":1})")
        .arg(uri)
        .arg(expiresIn)
        .toUtf8();
}
const QString kTokenPath = QStringLiteral("/login/oauth/access_token");
} // namespace

// The Git section's sign-in screen against a local server standing in for the web host, with
// the real keyring of the test session.
class GitLoginRequiredViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void signInSwitchesTheSection();
    void endsWithTheClientsMessage_data();
    void endsWithTheClientsMessage();
    void cancelAndLeavingEndThePoll();
    void secondPressWhileStartingIsIgnored();

private:
    FakeHttpServer *m_server = nullptr;
    QList<QUrl> m_opened;
};

void GitLoginRequiredViewTest::initTestCase()
{
    m_server = new FakeHttpServer;
    GitHubService::setWebBaseUrl(m_server->baseUrl());
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    // Sets the service's poll second to 20 ms so polling runs fast in these tests.
    GitHubService::setPollSecondMs(20);
}

void GitLoginRequiredViewTest::init()
{
    (void)KeychainService::shared().deleteGitHubToken();
    // Stores a client id so the flow has one to send.
    UserDefaults::standard().setValue(GitHubService::oauthClientIdKey, QStringLiteral("Ov23liTestClient0001"));
    m_server->clearRequests();
    m_opened.clear();
    // With these default routes a code is always handed out and every token poll answers pending,
    // so a flow waits until a test changes the token route.
    m_server->on("POST", QStringLiteral("/login/device/code"), FakeHttpServer::reply(200, deviceCode()));
    m_server->on("POST", kTokenPath, FakeHttpServer::reply(200, R"({"error":"authorization_pending"})"));
}

void GitLoginRequiredViewTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

void GitLoginRequiredViewTest::signInSwitchesTheSection()
{
    AppState state;
    GitSectionView section(state, GitSection::history);
    section.show();
    // The first look-up (the gh tool included) answers off the GUI thread.
    QTRY_VERIFY(qobject_cast<GitLoginRequiredView *>(section.currentView()));
    auto *login = qobject_cast<GitLoginRequiredView *>(section.currentView());
    // Records opened URLs instead of launching a browser. The first entry shows that the
    // verification page opens by itself once the code arrives.
    login->setUrlOpener([this](const QUrl &url) { m_opened.append(url); });
    QVERIFY(!login->isCodeViewShown());
    // Both pages show their wrapped text whole in the section's first size.
    QTRY_VERIFY2(test::clippedLabels(login).isEmpty(), qPrintable(test::clippedLabels(login).join(", ")));
    login->loginButton()->click();
    // isLoggingIn is already true right after the click, before the server answers.
    QVERIFY(login->isLoggingIn());
    QTRY_VERIFY(login->isCodeViewShown());
    QCOMPARE(login->userCodeLabel()->text(), QStringLiteral("ABCD-1234"));
    QTRY_VERIFY2(test::clippedLabels(login).isEmpty(), qPrintable(test::clippedLabels(login).join(", ")));
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://github.com/login/device"))});
    login->openButton()->click();
    QCOMPARE(m_opened.size(), 2);
    // Seeds the clipboard with other text so the check proves the copy button wrote the user code.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    login->copyButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ABCD-1234"));

    // Pending, then slow_down, then the token: the poll keeps going through both.
    const qsizetype before = m_server->requests().size();
    m_server->on("POST", kTokenPath, FakeHttpServer::reply(200, R"({"error":"slow_down"})"));
    QTRY_VERIFY(m_server->requests().size() > before);
    m_server->on("POST", kTokenPath, FakeHttpServer::reply(200, R"({"access_token":"gho_section"})"));
    // The client posts "gitHubAuthChanged": the router leaves the sign-in screen by itself.
    QTRY_COMPARE(section.currentView()->objectName(), QStringLiteral("gitNoRepo"));
    // The token ends up in the keychain and the section reports itself authenticated.
    QCOMPARE(KeychainService::shared().getGitHubToken(), std::optional(QStringLiteral("gho_section")));
    QVERIFY(section.isAuthenticated());
}

// Each row pairs a token reply with the exact text the view must show. An unrecognised error code
// is shown raw after the common prefix.
void GitLoginRequiredViewTest::endsWithTheClientsMessage_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("tokenAnswer");
    QTest::addColumn<QString>("message");
    QTest::newRow("expired") << deviceCode() << QByteArray(R"({"error":"expired_token"})")
                             << "GitHub login failed: Code expired. Please try again.";
    QTest::newRow("denied") << deviceCode() << QByteArray(R"({"error":"access_denied"})")
                            << "GitHub login failed: Authorization denied.";
    QTest::newRow("other code") << deviceCode() << QByteArray(R"({"error":"unsupported_grant_type"})")
                                << "GitHub login failed: unsupported_grant_type";
    // A code the user never approves ends at its expiry, not never.
    QTest::newRow("deadline") << deviceCode(3) << QByteArray(R"({"error":"authorization_pending"})")
                              << "GitHub login failed: Code expired. Please try again.";
}

void GitLoginRequiredViewTest::endsWithTheClientsMessage()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, tokenAnswer);
    QFETCH(QString, message);
    m_server->on("POST", QStringLiteral("/login/device/code"), FakeHttpServer::reply(200, code));
    m_server->on("POST", kTokenPath, FakeHttpServer::reply(200, tokenAnswer));
    GitLoginRequiredView view(AppTheme::nord());
    view.setUrlOpener([](const QUrl &) {});
    view.show();
    view.loginButton()->click();
    // After the error the view is back on its first page, not logging in, with no token stored.
    QTRY_COMPARE(view.loginError(), std::optional(message));
    QCOMPARE(view.errorLabel()->text(), message);
    QVERIFY(view.errorLabel()->isVisibleTo(&view));
    QTRY_VERIFY2(test::clippedLabels(&view).isEmpty(), qPrintable(test::clippedLabels(&view).join(", ")));
    QVERIFY(!view.isCodeViewShown());
    QVERIFY(!view.isLoggingIn());
    QVERIFY(!GitHubService::isAuthenticated());
    // Pressing again clears the red text at once, before the service answers.
    m_server->on("POST", kTokenPath, FakeHttpServer::reply(200, R"({"error":"authorization_pending"})"));
    view.loginButton()->click();
    // Checked right after the click, with no wait.
    QVERIFY(!view.loginError());
    QVERIFY(!view.errorLabel()->isVisibleTo(&view));
    QTRY_VERIFY(view.isCodeViewShown());
}

void GitLoginRequiredViewTest::cancelAndLeavingEndThePoll()
{
    {
        GitLoginRequiredView view(AppTheme::nord());
        view.setUrlOpener([](const QUrl &) {});
        view.show();
        view.loginButton()->click();
        QTRY_VERIFY(view.isCodeViewShown());
        // Cancel hides the code page and clears logging-in at once, but a request already in
        // flight can still finish. QTRY waits for polling to stop, and draining posted events lets
        // a late reply surface before the error check.
        view.cancelButton()->click();
        QVERIFY(!view.isCodeViewShown());
        QVERIFY(!view.isLoggingIn());
        // A token handed out now is never fetched, and the interrupted request leaves no red text.
        m_server->on("POST", kTokenPath, FakeHttpServer::reply(200, R"({"access_token":"late"})"));
        QTRY_VERIFY(!view.isPolling());
        test::drainPostedEvents();
        QVERIFY(!view.loginError());
        QVERIFY(!GitHubService::isAuthenticated());
    }
    m_server->on("POST", kTokenPath, FakeHttpServer::reply(200, R"({"error":"authorization_pending"})"));
    // Leaving the section while waiting, then coming back: a fresh prompt, no code, no error.
    AppState state;
    auto section = std::make_unique<GitSectionView>(state, GitSection::tags);
    QTRY_VERIFY(qobject_cast<GitLoginRequiredView *>(section->currentView()));
    auto *login = qobject_cast<GitLoginRequiredView *>(section->currentView());
    login->setUrlOpener([](const QUrl &) {});
    login->loginButton()->click();
    QTRY_VERIFY(login->isCodeViewShown());
    // Destroying the section while a code is shown ends that flow. A new section over the same
    // AppState starts from a fresh prompt.
    section.reset();
    GitSectionView again(state, GitSection::tags);
    QTRY_VERIFY(qobject_cast<GitLoginRequiredView *>(again.currentView()));
    auto *fresh = qobject_cast<GitLoginRequiredView *>(again.currentView());
    QVERIFY(fresh && !fresh->isCodeViewShown() && !fresh->isLoggingIn() && !fresh->loginError());
}

void GitLoginRequiredViewTest::secondPressWhileStartingIsIgnored()
{
    GitLoginRequiredView view(AppTheme::nord());
    view.setUrlOpener([](const QUrl &) {});
    view.show();
    // Two clicks before the code request returns must send only one device-code request. Draining
    // posted events first gives any second request time to reach the server.
    view.loginButton()->click();
    view.loginButton()->click();
    QTRY_VERIFY(view.isCodeViewShown());
    test::drainPostedEvents();
    qsizetype codeRequests = 0;
    // Each bool comparison adds 0 or 1 to the count.
    for (const auto &request : m_server->requests())
        codeRequests += request.path == QStringLiteral("/login/device/code");
    QCOMPARE(codeRequests, 1);
}

CORVANE_TEST_MAIN(GitLoginRequiredViewTest)
#include "GitLoginRequiredViewTest.moc"
