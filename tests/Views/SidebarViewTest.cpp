/*
 * Drives the sidebar's account card against a local HTTP server that GitHubService uses for both
 * its web and API base URLs. initTestCase creates that server once and registers the avatar route.
 * init builds a fresh AppState and SidebarView for each test and stores an OAuth client id.
 * cleanup destroys the sidebar before the state it refers to and deletes any saved GitHub token,
 * so every test starts signed out. Each test registers its own routes, shows the sidebar (which
 * starts the profile load), waits on profileLoaded, and then reads the card, the sign-in sheet or
 * the settings window.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QScopeGuard>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/ClaudeCodeService.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "Views/SidebarLoginSheet.h"
#include "Views/SidebarView.h"
#include "Views/Git/GitSectionView.h"
#include "ViewModels/KeybindingStore.h"
#include "Views/Settings/SettingsWindow.h"
#include "support/FakeHttpServer.h"
#include "support/PngImage.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;

namespace {
QByteArray pngAvatar()
{
    // The avatar route serves this image with an image/png content type.
    return test::pngImage(Qt::red);
}
} // namespace

// The sidebar's account card: the profile load, the sign-in sheet it presents and signing out.
class SidebarViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void profileStates_data();
    void profileStates();
    void signInFromTheCardThenSignOut();
    void signedInWhileTheProfileLoads();
    void cardAndGitScreensAgreeOnTheGhLogin();
    void notSetUpLeadsToTheSettings();

private:
    // Created once in initTestCase and shared by every test; GitHubService reaches it through the
    // base URLs set there.
    FakeHttpServer *m_server = nullptr;
    std::unique_ptr<AppState> m_state;
    // Built on a reference to m_state, which is why cleanup resets it first.
    std::unique_ptr<SidebarView> m_sidebar;
};

void SidebarViewTest::initTestCase()
{
    m_server = new FakeHttpServer;
    GitHubService::setWebBaseUrl(m_server->baseUrl());
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    // Shortens GitHubService's polling so the device sign-in in signInFromTheCardThenSignOut
    // completes within the QTRY timeouts.
    GitHubService::setPollSecondMs(10);
    m_server->on("GET", QStringLiteral("/avatar"), [](const FakeHttpServer::Request &request) {
        FakeHttpServer::Response response = FakeHttpServer::reply(200, pngAvatar());
        response.contentType = "image/png";
        // Only s=64 gets the image, and any other size gets 404, so an avatar on the card shows
        // that the card asked for that size on top of the stored avatar_url.
        if (request.query.queryItemValue(QStringLiteral("s")) != QStringLiteral("64"))
            response.status = 404;
        return response;
    });
}

void SidebarViewTest::init()
{
    // Every test starts with a client id configured; notSetUpLeadsToTheSettings removes it to
    // reach the not-set-up path.
    UserDefaults::standard().setValue(GitHubService::oauthClientIdKey, QStringLiteral("Ov23liTestClient0001"));
    // Clears the log so the last check in profileStates counts only this test's requests.
    m_server->clearRequests();
    m_state = std::make_unique<AppState>();
    m_sidebar = std::make_unique<SidebarView>(*m_state);
    m_sidebar->resize(220, 700);
}

void SidebarViewTest::cleanup()
{
    // The sidebar holds a reference to the state, so it must go first.
    m_sidebar.reset();
    m_state.reset();
    (void)KeychainService::shared().deleteGitHubToken();
}

void SidebarViewTest::profileStates_data()
{
    QTest::addColumn<bool>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("avatar");
    // %1 is replaced with the server's base URL in profileStates, so the card fetches its avatar
    // from the /avatar route above.
    const QString avatarUrl = QStringLiteral("\"avatar_url\":\"%1/avatar?v=4\"");
    // With a name, the title is the name and the subtitle is "@" plus the login; avatar_url leads
    // to a loaded image.
    QTest::newRow("name and login") << true << 200 << QStringLiteral("{\"login\":\"octo\",\"name\":\"Octo Cat\",") + avatarUrl + "}"
                                    << true << "Octo Cat" << "@octo" << true;
    // With no name, the title falls back to the login and the subtitle is empty; with no
    // avatar_url there is no image.
    QTest::newRow("login alone") << true << 200 << "{\"login\":\"octo\"}" << true << "octo" << "" << false;
    // A stored token still signs the app in (the Git screens open): the card says so.
    QTest::newRow("refused token") << true << 401 << "{\"message\":\"Bad credentials\"}" << true << "GitHub"
                                   << "Signed in" << false;
    // With no token, no request is made at all, even though /user would answer 200; the card asks
    // the user to sign in.
    QTest::newRow("no token") << false << 200 << "{\"login\":\"octo\"}" << false << "Login with GitHub"
                              << "Connect to use Git" << false;
}

void SidebarViewTest::profileStates()
{
    QFETCH(bool, token);
    QFETCH(int, status);
    QFETCH(QString, user);
    QFETCH(bool, loggedIn);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(bool, avatar);
    if (token)
        QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_t")).has_value());
    // user is copied before replace(), which edits in place; rows without %1 pass through
    // unchanged.
    m_server->on("GET", QStringLiteral("/user"),
                 FakeHttpServer::reply(status, QString(user).replace(QStringLiteral("%1"), m_server->baseUrl().toString()).toUtf8()));
    // The spy is attached before show(), so the emission that show() sets off is caught.
    QSignalSpy loaded(m_sidebar.get(), &SidebarView::profileLoaded);
    m_sidebar->show(); // showing the sidebar loads the profile
    QTRY_COMPARE(loaded.count(), 1);
    SidebarAccountCard *card = m_sidebar->accountCard();
    QCOMPARE(card->isLoggedIn(), loggedIn);
    QCOMPARE(card->titleText(), title);
    QCOMPARE(card->subtitleText(), subtitle);
    QCOMPARE(card->hasAvatarImage(), avatar);
    QCOMPARE(card->toolTip(), loggedIn ? QStringLiteral("GitHub Settings") : QString());
    // The accessible name starts with the visible title, so screen readers announce the same
    // account.
    QVERIFY(card->accessibleName().startsWith(title));
    // With a token, at least the /user request reaches the server; without one, nothing does.
    QCOMPARE(m_server->requests().isEmpty(), !token);
}

void SidebarViewTest::signedInWhileTheProfileLoads()
{
    // A host that takes the connection and never answers: the profile stays loading.
    QTcpServer silent;
    // Nothing accepts or answers the connection, so the profile request stays pending for the rest
    // of the test.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    GitHubService::setApiBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    // Puts the API URL back even when a QVERIFY returns early, so later tests reach the local
    // server again.
    const auto restore = qScopeGuard([this] { GitHubService::setApiBaseUrl(m_server->baseUrl()); });
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_t")).has_value());
    QSignalSpy loaded(m_sidebar.get(), &SidebarView::profileLoaded);
    m_sidebar->show();
    SidebarAccountCard *card = m_sidebar->accountCard();
    // The stored token alone marks the card signed in before any profile arrives.
    QTRY_VERIFY(card->isLoggedIn());
    QCOMPARE(card->subtitleText(), QStringLiteral("Signed in"));
    QCOMPARE(loaded.count(), 0);
}

void SidebarViewTest::signInFromTheCardThenSignOut()
{
    m_server->on("POST", QStringLiteral("/login/device/code"),
                 FakeHttpServer::reply(200, R"({"device_code":"dc","user_code":"AB-CD","verification_uri":"https://github.com/login/device","expires_in":900,"interval":1})"));
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"), FakeHttpServer::reply(200, R"({"access_token":"gho_new"})"));
    m_server->on("GET", QStringLiteral("/user"), FakeHttpServer::reply(200, R"({"login":"octo","name":"Octo Cat"})"));
    QSignalSpy loaded(m_sidebar.get(), &SidebarView::profileLoaded);
    m_sidebar->show();
    // No token is stored (cleanup deleted it), so this first load leaves the card signed out.
    QTRY_COMPARE(loaded.count(), 1);
    SidebarAccountCard *card = m_sidebar->accountCard();
    QVERIFY(!card->isLoggedIn());

    QTest::mouseClick(card, Qt::LeftButton);
    QPointer<SidebarLoginSheet> sheet = m_sidebar->loginSheet();
    QVERIFY(sheet);
    // The no-op opener keeps the login button from opening a browser on the verification URL.
    sheet->setUrlOpener([](const QUrl &) {});
    sheet->loginButton()->click();
    // The sheet closes itself after the sign-in, and the card shows the account.
    QTRY_VERIFY(!sheet);
    QTRY_VERIFY(card->isLoggedIn());
    QTRY_COMPARE(card->titleText(), QStringLiteral("Octo Cat"));

    // The signed-in card opens the settings window on its GitHub tab.
    KeybindingStore keybindings;
    // The settings window must be installed before a signed-in click can open it; uninstall undoes
    // this below.
    SettingsWindow::install(*m_state, keybindings);
    QTest::mouseClick(card, Qt::LeftButton);
    // A signed-in click opens settings and presents no sheet.
    QVERIFY(!m_sidebar->loginSheet());
    QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("settingsTab")), QStringLiteral("github"));
    QVERIFY(SettingsWindow::instance()->isVisible());
    SettingsWindow::instance()->close();
    // Setting another tab checks that the settings row keeps the stored tab instead of forcing
    // "github".
    UserDefaults::standard().setValue(QStringLiteral("settingsTab"), QStringLiteral("keyboard"));
    // The settings row opens it on the tab last used.
    m_sidebar->findChild<QAbstractButton *>(QStringLiteral("settingsEntry"))->click();
    QVERIFY(SettingsWindow::instance()->isVisible());
    QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("settingsTab")), QStringLiteral("keyboard"));
    SettingsWindow::uninstall();

    // The request count before logout, used to show that signing out sends nothing.
    const qsizetype requests = m_server->requests().size();
    GitHubService::logout();
    QTRY_VERIFY(!card->isLoggedIn());
    QVERIFY(!GitHubService::isAuthenticated());
    QCOMPARE(m_server->requests().size(), requests); // signing out asks no server
}

void SidebarViewTest::cardAndGitScreensAgreeOnTheGhLogin()
{
    // A user signed in with the gh tool only: the card and the Git section both count it.
    const QString bin = QDir::temp().filePath(QStringLiteral("sidebar-gh/bin"));
    // The script answers only `gh auth token`, printing a token; any other arguments exit with
    // status 2.
    test::writeScript(bin + QStringLiteral("/gh"),
                      "#!/bin/sh\n[ \"$1 $2\" = \"auth token\" ] || exit 2\necho gho_gh\n");
    // The tool is looked up on the login shell's PATH, which an earlier test may have cached.
    ClaudeCodeService::setToolFoldersForTesting(QStringList{bin});
    // Drops any gh token cached by GitHubAuth so the script is the one consulted.
    GitHubAuth::forgetGhTokenForTesting();
    m_server->on("GET", QStringLiteral("/user"), FakeHttpServer::reply(200, R"({"login":"octo"})"));
    QSignalSpy loaded(m_sidebar.get(), &SidebarView::profileLoaded);
    m_sidebar->show();
    QTRY_COMPARE(loaded.count(), 1);
    SidebarAccountCard *card = m_sidebar->accountCard();
    QVERIFY(card->isLoggedIn());
    QCOMPARE(card->titleText(), QStringLiteral("octo"));
    // A Git section on the same AppState must reach the same conclusion as the card.
    GitSectionView git(*m_state, GitSection::changes);
    QTRY_VERIFY(git.isAuthenticationKnown());
    QVERIFY(git.isAuthenticated());
    // Authenticated with no repository open, the section shows its no-repository page, not a
    // sign-in prompt.
    QCOMPARE(git.currentView()->objectName(), QStringLiteral("gitNoRepo"));

    // Teardown in order: restore tool lookup, delete the script, forget the token, then announce
    // the auth change so listeners refresh without gh.
    ClaudeCodeService::setToolFoldersForTesting(std::nullopt);
    QFile::remove(bin + QStringLiteral("/gh"));
    GitHubAuth::forgetGhTokenForTesting();
    AppNotifications::instance().post(AppNotifications::gitHubAuthChanged);
    // Waits for that refresh to end so it cannot run into the next test.
    QTRY_VERIFY(!GitHubAuth::shared().isRefreshing());
}

void SidebarViewTest::notSetUpLeadsToTheSettings()
{
    UserDefaults::standard().remove(GitHubService::oauthClientIdKey);
    QSignalSpy loaded(m_sidebar.get(), &SidebarView::profileLoaded);
    m_sidebar->show();
    QTRY_COMPARE(loaded.count(), 1);
    QTest::mouseClick(m_sidebar->accountCard(), Qt::LeftButton);
    QPointer<SidebarLoginSheet> sheet = m_sidebar->loginSheet();
    QVERIFY(sheet);
    // The settings button stays hidden until a sign-in attempt fails.
    QVERIFY(!sheet->openSettingsButton()->isVisible());
    sheet->loginButton()->click();
    QTRY_VERIFY(sheet->errorLabel()->isVisible());
    QVERIFY(sheet->errorLabel()->text().contains(QStringLiteral("Settings → GitHub")));
    QVERIFY(sheet->openSettingsButton()->isVisible());
    KeybindingStore keybindings;
    SettingsWindow::install(*m_state, keybindings);
    sheet->openSettingsButton()->click();
    // Opening settings from the sheet closes the sheet and opens the GitHub tab.
    QTRY_VERIFY(!sheet);
    QVERIFY(SettingsWindow::instance()->isVisible());
    QCOMPARE(UserDefaults::standard().stringValue(QStringLiteral("settingsTab")), QStringLiteral("github"));
    SettingsWindow::instance()->close();
    SettingsWindow::uninstall();
}

CORVANE_TEST_MAIN(SidebarViewTest)
#include "SidebarViewTest.moc"
