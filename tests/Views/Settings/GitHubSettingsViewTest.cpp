/*
 * Drives the GitHub settings pane through its pages (checking, login, device flow, profile)
 * against the fake HTTP server owned by FakeDeviceLogin, a shell-script gh stub placed first on
 * PATH, and the keychain. initTestCase builds the server, writes the stub and registers the avatar
 * route once for the whole run. init then removes the gh token file, clears the cached gh token,
 * resets the device login and registers /user again, so each test starts with gh signed out and a
 * server that answers by the Authorization header. Tests find controls by object name and read
 * opened addresses from m_opened, which the URL opener hook fills in place of a browser. cleanup
 * destroys the view, drains posted events and deletes any stored token, so the keyring carries
 * nothing into the next test.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "Views/Settings/GitHubSettingsView.h"
#include "support/FakeDeviceLogin.h"
#include "support/PngImage.h"
#include "support/Settle.h"
#include "support/StubTool.h"
#include "support/AccessibleNames.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;
using Page = GitHubSettingsView::Page;

namespace {

// Blue PNG bytes from the test support, served by the /avatar route so the pane gets an image it
// can decode.
QByteArray pngAvatar()
{
    return test::pngImage(Qt::blue);
}

} // namespace

// The GitHub pane against a local server standing in for the hosted-Git web host and API, a
// stub gh on PATH and the test session's real keyring.
class GitHubSettingsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void checkingThenSignedOut();
    void signInShowsTheProfile();
    void signInFailuresShowTheClientsText_data();
    void signInFailuresShowTheClientsText();
    void cancellingStoresNothing_data();
    void cancellingStoresNothing();
    void logoutShowsTheLoginAtOnce();
    void inboxTogglesStoreTheirKeys();
    void onlyWebPagesAreOpened_data();
    void onlyWebPagesAreOpened();
    void ghTokenStandsInForAMissingOrRefusedToken_data();
    void ghTokenStandsInForAMissingOrRefusedToken();
    void signOutLeavesTheGhLogin();
    void clientIdIsOfferedWhileNoneIsSet();
    void controlsAreNamed();

private:
    // Builds, sizes and shows a fresh pane; any earlier view in m_view is destroyed first.
    GitHubSettingsView *makeView();
    // Every control is looked up by object name, so the names the view sets are part of what these
    // tests check; a missing name gives nullptr.
    QPushButton *button(const char *name) const
    {
        return m_view->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Label text by object name; the label is assumed to exist.
    QString text(const char *name) const { return m_view->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    // Authorization header of each /user request the server saw, in arrival order; an
    // unauthenticated request adds an empty entry.
    QList<QByteArray> userRequestTokens() const;
    // The stub gh then prints "gho_from_gh".
    bool signInGh() const
    {
        // Writing the file is what signs gh in: the stub prints it, and init removes it so each
        // test begins with gh signed out.
        QFile token(m_ghTokenFile);
        return token.open(QIODevice::WriteOnly) && token.write("gho_from_gh\n") > 0;
    }

    // Owns the fake server for the whole run; reset per test in init.
    std::unique_ptr<test::FakeDeviceLogin> m_login;
    // Non-owning pointer into m_login, valid as long as m_login lives.
    FakeHttpServer *m_server = nullptr;
    // Path the gh stub reads its token from; absent means gh is signed out.
    QString m_ghTokenFile;
    std::unique_ptr<GitHubSettingsView> m_view;
    // Every address the pane asked to open, in order; cleared in init.
    QList<QUrl> m_opened;
};

// Runs once before all tests; the PATH change and the avatar route stay in place for every test.
void GitHubSettingsViewTest::initTestCase()
{
    m_login = std::make_unique<test::FakeDeviceLogin>();
    m_server = &m_login->server();
    // gh prints the token of this file, or fails as when signed out.
    const QString bin = QDir::temp().filePath(QStringLiteral("gh-stub/bin"));
    m_ghTokenFile = QDir::temp().filePath(QStringLiteral("gh-stub/token"));
    // The stub exits 2 unless called as "gh auth token", then prints the token file, or exits 1
    // when the file is missing.
    test::writeScript(bin + QStringLiteral("/gh"),
                      QStringLiteral("#!/bin/sh\n[ \"$1 $2\" = \"auth token\" ] || exit 2\ncat '%1' 2>/dev/null || exit 1\n")
                          .arg(m_ghTokenFile)
                          .toUtf8());
    // Prepended so this stub is found before any gh installed on the machine.
    qputenv("PATH", (bin + u':' + qEnvironmentVariable("PATH")).toUtf8());
    // Answers 200 with the PNG only when both s=104 and v=4 are present, otherwise 404. Example:
    // /user gives avatar_url "<base>/avatar?v=4", so the pane must ask for "/avatar?v=4&s=104"; an
    // address that dropped v or used another size gets no image.
    m_server->on("GET", QStringLiteral("/avatar"), [](const FakeHttpServer::Request &request) {
        FakeHttpServer::Response response = FakeHttpServer::reply(200, pngAvatar());
        response.contentType = "image/png";
        // The size goes in as its own query item, next to those the address has.
        if (request.query.queryItemValue(QStringLiteral("s")) != QStringLiteral("104") ||
            request.query.queryItemValue(QStringLiteral("v")) != QStringLiteral("4"))
            response.status = 404;
        return response;
    });
}

// Runs before each test so no gh token, device-login state or opened address leaks from the one
// before.
void GitHubSettingsViewTest::init()
{
    QFile::remove(m_ghTokenFile);
    // Clears the gh token GitHubAuth may hold from an earlier test, so removing the file above
    // takes effect.
    GitHubAuth::forgetGhTokenForTesting();
    m_login->reset();
    m_opened.clear();
    // Registered per test because the handler captures this. With no Authorization header it
    // answers 401; "Bearer gho_revoked" gets 401 Bad credentials; any other token gets the "octo"
    // profile with an empty bio and an avatar on this server.
    m_server->on("GET", QStringLiteral("/user"), [this](const FakeHttpServer::Request &request) {
        if (request.headers.value("authorization").isEmpty())
            return FakeHttpServer::reply(401, R"({"message":"Requires authentication"})");
        if (request.headers.value("authorization") == "Bearer gho_revoked")
            return FakeHttpServer::reply(401, R"({"message":"Bad credentials"})");
        return FakeHttpServer::reply(
            200, QStringLiteral(R"({"login":"octo","name":"Octo Cat","bio":"","avatar_url":"%1/avatar?v=4"})")
                     .arg(m_server->baseUrl().toString())
                     .toUtf8());
    });
}

void GitHubSettingsViewTest::cleanup()
{
    // The view goes first, then posted events are drained so its deferred work runs before the
    // token is deleted and the next test starts.
    m_view.reset();
    test::drainPostedEvents();
    (void)KeychainService::shared().deleteGitHubToken();
}

GitHubSettingsView *GitHubSettingsViewTest::makeView()
{
    m_view = std::make_unique<GitHubSettingsView>();
    // Records addresses instead of opening them, so the tests can count opens without a browser.
    m_view->setUrlOpener([this](const QUrl &url) { m_opened.append(url); });
    m_view->resize(500, 430);
    // Showing is what starts the pane's check; pages and visibility below depend on it.
    m_view->show();
    return m_view.get();
}

QList<QByteArray> GitHubSettingsViewTest::userRequestTokens() const
{
    QList<QByteArray> tokens;
    for (const FakeHttpServer::Request &request : m_server->requests())
        if (request.path == QStringLiteral("/user"))
            tokens.append(request.headers.value("authorization"));
    return tokens;
}

// Shown with no stored token and no gh login: checking synchronously, then the login page, with no
// error and no /user request.
void GitHubSettingsViewTest::checkingThenSignedOut()
{
    GitHubSettingsView *view = makeView();
    QCOMPARE(view->page(), Page::checking);
    QTRY_COMPARE(view->page(), Page::login);
    QVERIFY(!view->user());
    QVERIFY(button("githubLoginButton")->isVisible());
    QVERIFY(!m_view->findChild<QLabel *>(QStringLiteral("githubLoginError"))->isVisible());
    QVERIFY(userRequestTokens().isEmpty()); // no token anywhere: nothing asked
}

// Full device flow: the verification page opens once by itself, the Open button opens it again,
// Copy puts the user code on the clipboard, and a token granted later yields the profile, a stored
// token and exactly one gitHubAuthChanged notification.
void GitHubSettingsViewTest::signInShowsTheProfile()
{
    GitHubSettingsView *view = makeView();
    QTRY_COMPARE(view->page(), Page::login);
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    button("githubLoginButton")->click();
    QTRY_COMPARE(view->page(), Page::deviceFlow);
    QCOMPARE(text("githubUserCode"), QLatin1String(test::FakeDeviceLogin::kUserCode));
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://github.com/login/device"))});
    button("githubOpenButton")->click();
    QCOMPARE(m_opened.size(), 2);
    button("githubCopyCodeButton")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QLatin1String(test::FakeDeviceLogin::kUserCode));

    // The token route is registered only after the code is shown, so the poll can succeed only
    // from here on.
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"),
                 FakeHttpServer::reply(200, R"({"access_token":"gho_abc"})"));
    QTRY_COMPARE(view->page(), Page::profile);
    QCOMPARE(view->user()->login, QStringLiteral("octo"));
    QVERIFY(view->hasAvatarImage());
    QCOMPARE(text("githubName"), QStringLiteral("Octo Cat"));
    QCOMPARE(text("githubLogin"), QStringLiteral("@octo"));
    QVERIFY(!m_view->findChild<QLabel *>(QStringLiteral("githubBio"))->isVisible()); // empty bio: no row
    QCOMPARE(text("githubHost"), m_server->baseUrl().host());
    QCOMPARE(KeychainService::shared().getGitHubToken(), std::optional(QStringLiteral("gho_abc")));
    // The profile was fetched with the newly granted token.
    QCOMPARE(userRequestTokens().last(), QByteArray("Bearer gho_abc"));
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.first().first().toString(), AppNotifications::gitHubAuthChanged);
}

// Token-poll errors and the message the pane shows; a code outside expired_token and access_denied
// appears as it came, after the same prefix.
void GitHubSettingsViewTest::signInFailuresShowTheClientsText_data()
{
    QTest::addColumn<QByteArray>("tokenAnswer");
    QTest::addColumn<QString>("message");
    QTest::newRow("expired") << QByteArray(R"({"error":"expired_token"})")
                             << "GitHub login failed: Code expired. Please try again.";
    QTest::newRow("denied") << QByteArray(R"({"error":"access_denied"})") << "GitHub login failed: Authorization denied.";
    QTest::newRow("other") << QByteArray(R"({"error":"unsupported_grant_type"})")
                           << "GitHub login failed: unsupported_grant_type";
}

// Each failed poll returns to the login page with its message visible; pressing sign-in again
// hides it at once.
void GitHubSettingsViewTest::signInFailuresShowTheClientsText()
{
    QFETCH(QByteArray, tokenAnswer);
    QFETCH(QString, message);
    GitHubSettingsView *view = makeView();
    QTRY_COMPARE(view->page(), Page::login);
    button("githubLoginButton")->click();
    QTRY_COMPARE(view->page(), Page::deviceFlow);
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"), FakeHttpServer::reply(200, tokenAnswer));
    QTRY_COMPARE(view->page(), Page::login);
    auto *error = m_view->findChild<QLabel *>(QStringLiteral("githubLoginError"));
    QCOMPARE(error->text(), message);
    QVERIFY(error->isVisible());
    // The next press clears it.
    button("githubLoginButton")->click();
    QVERIFY(!error->isVisible());
}

// The two ways to abandon the device flow: the Cancel button, or hiding the pane.
void GitHubSettingsViewTest::cancellingStoresNothing_data()
{
    QTest::addColumn<bool>("byHiding");
    QTest::newRow("cancel") << false;
    QTest::newRow("pane hidden") << true;
}

// Either way the pane returns to login synchronously and, even if the server grants a token
// afterwards, nothing is stored, no notification is posted and no error appears.
void GitHubSettingsViewTest::cancellingStoresNothing()
{
    QFETCH(bool, byHiding);
    GitHubSettingsView *view = makeView();
    QTRY_COMPARE(view->page(), Page::login);
    button("githubLoginButton")->click();
    QTRY_COMPARE(view->page(), Page::deviceFlow);
    // Spy created after the flow started, so only notifications caused by the cancel are counted.
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    if (byHiding)
        view->hide();
    else
        button("githubCancelButton")->click();
    QCOMPARE(view->page(), Page::login);
    QVERIFY(!view->isLoggingIn());
    // A token the server would hand out now is never stored.
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"), FakeHttpServer::reply(200, R"({"access_token":"t"})"));
    // The poll ends (a request already under way answers first) and stores nothing.
    QTRY_VERIFY(!view->isPolling());
    // Lets any queued completion of the last request run before checking that nothing was stored.
    test::drainPostedEvents();
    QVERIFY(!GitHubService::isAuthenticated());
    QCOMPARE(posted.count(), 0);
    // isVisibleTo is used because a hidden pane makes isVisible false whatever the label's state.
    QVERIFY(!m_view->findChild<QLabel *>(QStringLiteral("githubLoginError"))->isVisibleTo(view));
    if (byHiding) {
        // Back in view: checking, then the login section again.
        view->show();
        QTRY_COMPARE(view->page(), Page::login);
    }
}

// A stored token gives the profile after one /user request; signing out returns to login straight
// away, posts one notification and makes no further fetch.
void GitHubSettingsViewTest::logoutShowsTheLoginAtOnce()
{
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_kept")).has_value());
    GitHubSettingsView *view = makeView();
    QTRY_COMPARE(view->page(), Page::profile);
    QCOMPARE(userRequestTokens(), QList<QByteArray>{"Bearer gho_kept"});
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    button("githubLogoutButton")->click();
    QTRY_COMPARE(view->page(), Page::login);
    QVERIFY(!view->user());
    QVERIFY(!GitHubService::isAuthenticated());
    QCOMPARE(posted.count(), 1);
    QCOMPARE(userRequestTokens().size(), 1); // no new fetch
}

// Ten inbox reason toggles, keys and titles in matching order. With their keys removed each starts
// checked, they sit top to bottom in list order, and each click writes false then true under
// "inbox.show." plus the key.
void GitHubSettingsViewTest::inboxTogglesStoreTheirKeys()
{
    const QStringList keys{"mention", "review_requested", "assign", "author", "comment", "ci_activity",
                           "state_change", "subscribed", "team_mention", "manual"};
    const QStringList titles{"Mentions", "Review requests", "Assigned", "Your threads", "Comments", "CI activity",
                             "State changes", "Subscribed", "Team mentions", "Manually subscribed"};
    for (const QString &key : keys)
        UserDefaults::standard().remove(QStringLiteral("inbox.show.") + key);
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_kept")).has_value());
    GitHubSettingsView *view = makeView();
    QTRY_COMPARE(view->page(), Page::profile);
    int previousY = -1;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString key = QStringLiteral("inbox.show.") + keys.at(i);
        auto *toggle = m_view->findChild<QCheckBox *>(QStringLiteral("toggle.") + key);
        QVERIFY2(toggle, qPrintable(key));
        QCOMPARE(toggle->text(), titles.at(i));
        QVERIFY(toggle->isChecked()); // nothing stored: every reason shows
        // Strictly increasing y shows the toggles are laid out in the same order as keys.
        QVERIFY(toggle->y() > previousY);
        previousY = toggle->y();
        toggle->click();
        QCOMPARE(UserDefaults::standard().boolean(key), std::optional(false));
        toggle->click();
        QCOMPARE(UserDefaults::standard().boolean(key), std::optional(true));
    }
    QVERIFY(!m_view->findChild<QCheckBox *>(QStringLiteral("toggle.inbox.show.other")));
}

// Verification addresses that are not web pages: a file path, a script URL, https with no host,
// and a non-web scheme.
void GitHubSettingsViewTest::onlyWebPagesAreOpened_data()
{
    QTest::addColumn<QString>("verificationUri");
    QTest::newRow("file") << "file:///etc/passwd";
    QTest::newRow("script") << "javascript:alert(1)";
    QTest::newRow("no host") << "https:///login/device";
    QTest::newRow("other scheme") << "ftp://github.com/login/device";
}

// The device-code answer carries the address under test; the pane shows an error, stays on login
// and opens nothing.
void GitHubSettingsViewTest::onlyWebPagesAreOpened()
{
    QFETCH(QString, verificationUri);
    m_server->on("POST", QStringLiteral("/login/device/code"),
                 FakeHttpServer::reply(200, test::FakeDeviceLogin::deviceCode(verificationUri)));
    GitHubSettingsView *view = makeView();
    QTRY_COMPARE(view->page(), Page::login);
    button("githubLoginButton")->click();
    // An address that is not a web page ends the sign-in before any code is shown.
    QTRY_VERIFY(m_view->findChild<QLabel *>(QStringLiteral("githubLoginError"))->isVisibleTo(view));
    QCOMPARE(view->page(), Page::login);
    QVERIFY(m_opened.isEmpty());
}

// Which tokens /user sees, in order: with nothing stored, only the gh token; with a refused stored
// token, that one first and then the gh token.
void GitHubSettingsViewTest::ghTokenStandsInForAMissingOrRefusedToken_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::newRow("none stored") << QString() << QList<QByteArray>{"Bearer gho_from_gh"};
    QTest::newRow("stored one refused") << "gho_revoked" << QList<QByteArray>{"Bearer gho_revoked", "Bearer gho_from_gh"};
}

// Either way the pane ends on the profile signed in as octo.
void GitHubSettingsViewTest::ghTokenStandsInForAMissingOrRefusedToken()
{
    QFETCH(QString, stored);
    QFETCH(QList<QByteArray>, sent);
    if (!stored.isEmpty())
        QVERIFY(KeychainService::shared().saveGitHubToken(stored).has_value());
    QVERIFY(signInGh());
    GitHubSettingsView *view = makeView();
    QTRY_COMPARE(view->page(), Page::profile);
    QCOMPARE(view->user()->login, QStringLiteral("octo"));
    QCOMPARE(userRequestTokens(), sent);
}

// Both an app token and a gh login exist: the app token is used first, with no source note and a
// visible sign-out button.
void GitHubSettingsViewTest::signOutLeavesTheGhLogin()
{
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_app")).has_value());
    QVERIFY(signInGh());
    GitHubSettingsView *view = makeView();
    QTRY_COMPARE(view->page(), Page::profile);
    // Waits for GitHubAuth to settle so the logout below does not race a running refresh.
    QTRY_VERIFY(!GitHubAuth::shared().isRefreshing());
    auto *note = m_view->findChild<QLabel *>(QStringLiteral("githubSourceNote"));
    QVERIFY(!note->isVisible());
    QVERIFY(button("githubLogoutButton")->isVisible());

    // The app's token goes; the gh tool's login still signs the app in, and the pane says so.
    button("githubLogoutButton")->click();
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("Signed in through the gh tool"));
    QTRY_COMPARE(view->page(), Page::profile);
    QTRY_COMPARE(userRequestTokens().last(), QByteArray("Bearer gho_from_gh"));
    QCOMPARE(view->user()->login, QStringLiteral("octo"));
    QVERIFY(!button("githubLogoutButton")->isVisible());
    QCOMPARE(KeychainService::shared().getGitHubToken(), std::nullopt);
    QCOMPARE(GitHubAuth::shared().source(), GitHubAuth::Source::ghTool);
}

// With no client id stored the pane offers a field for one; typed text is stored trimmed, "
// Ov23liTyped " becoming "Ov23liTyped", and the field stays while typing.
void GitHubSettingsViewTest::clientIdIsOfferedWhileNoneIsSet()
{
    UserDefaults::standard().remove(GitHubService::oauthClientIdKey);
    GitHubSettingsView *view = makeView();
    QTRY_COMPARE(view->page(), Page::login);
    QVERIFY(view->isClientIdOffered());
    auto *field = m_view->findChild<QLineEdit *>(QStringLiteral("githubClientId"));
    QVERIFY(field && field->isVisible());
    QCOMPARE(field->accessibleName(), QStringLiteral("OAuth App client ID"));
    QTest::keyClicks(field, QStringLiteral(" Ov23liTyped "));
    QCOMPARE(GitHubService::oauthClientId(), QStringLiteral("Ov23liTyped"));
    QVERIFY(view->isClientIdOffered()); // stays while it is being typed

    // With the id set the pane shows only the sign-in.
    m_login->reset();
    // makeView replaces the first pane; the new one, now with an id set, offers only the sign-in.
    GitHubSettingsView *again = makeView();
    QTRY_COMPARE(again->page(), Page::login);
    QVERIFY(!again->isClientIdOffered());
}

// Every control of the pane, as first shown, has an accessible name; a failure lists the unnamed
// ones.
void GitHubSettingsViewTest::controlsAreNamed()
{
    QWidget *view = makeView();
    const QStringList unnamed = test::unnamedControls(view);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

CORVANE_TEST_MAIN(GitHubSettingsViewTest)
#include "GitHubSettingsViewTest.moc"
