/*
 * Tests GitHubService, and one GitService call, against a FakeHttpServer whose base URL stands in
 * for both the API host and the web host. The tests read the server's recorded requests and give
 * it canned replies. initTestCase points the service at the server once and makes one device-flow
 * second last 10 ms. init clears the recorded requests and stores an OAuth client id before each
 * test. cleanup deletes any keychain token, so sign-in state never carries into the next test. The
 * calls under test return QFutures, which the wait helper finishes by running the event loop, so
 * the server can answer on the same thread.
 */
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "Services/KeychainService.h"
#include "support/FakeHttpServer.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Builds a pull-request object holding every field that decoding needs. The number feeds both the
// title and html_url, and head sets head.ref. Tests change copies of it one field at a time to
// make a single part invalid.
QJsonObject pullRequest(int number, const QString &head)
{
    return QJsonObject{{"number", number},
                       {"title", QStringLiteral("PR %1").arg(number)},
                       {"user", QJsonObject{{"login", "octo"}, {"avatar_url", "https://example.com/a.png"}}},
                       {"created_at", "2024-05-01T10:00:00Z"},
                       {"state", "open"},
                       {"html_url", QStringLiteral("https://github.com/acme/widgets/pull/%1").arg(number)},
                       {"head", QJsonObject{{"ref", head}, {"sha", "abc"}}},
                       {"base", QJsonObject{{"ref", "main"}}}};
}

// qWaitFor keeps processing events while it polls, which lets the fake server's replies reach the
// future. After 30 s it only warns, and result() then waits by itself for the value.
template <typename T> T wait(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000))
        qWarning("the request did not finish");
    return future.result();
}

} // namespace

// The hosted-Git calls the repository model makes, against a local server.
class GitHubServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void repositoryFromRemoteUrl_data();
    void repositoryFromRemoteUrl();
    void pullRequestDecoding();
    void fetchPullRequestsOfTheOriginRepository();
    void fetchFailuresGiveAnEmptyListWithAnError_data();
    void fetchFailuresGiveAnEmptyListWithAnError();
    void createRepository_data();
    void createRepository();
    void listOrgs();
    void isAuthenticatedFollowsTheKeychain();
    void deviceCodeDecoding_data();
    void deviceCodeDecoding();
    void startDeviceFlowSendsTheClientAndScope();
    void signInNeedsAClientId();
    void pollOutcomes_data();
    void pollOutcomes();
    void pollWaitsTheIntervalAndMoreAfterSlowDown();
    void cancelledPollStoresNothing();
    void pollEndsWhenTheCodeExpires();
    void fetchCurrentUser_data();
    void fetchCurrentUser();
    void logoutDeletesTheTokenAndTellsTheApp();

private:
    // Created once in initTestCase and shared by every test. Each test sets its own routes with
    // on(), and a later on() for the same method and path replaces the earlier reply, as listOrgs
    // and the device-flow tests rely on.
    FakeHttpServer *m_server = nullptr;
};

void GitHubServiceTest::initTestCase()
{
    m_server = new FakeHttpServer;
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    GitHubService::setWebBaseUrl(m_server->baseUrl());
    // Makes one device-flow second last 10 ms, so intervals and code lifetimes in the poll tests
    // take tens of milliseconds; the timing checks below are written in this scale.
    GitHubService::setPollSecondMs(10);
}

void GitHubServiceTest::init()
{
    m_server->clearRequests();
    // Sign-in needs a client id. signInNeedsAClientId removes it to test that failure, and init
    // puts it back for the next test. The device-flow tests compare the client_id they send
    // against this value.
    UserDefaults::standard().setValue(GitHubService::oauthClientIdKey, QStringLiteral("Ov23liTestClient0001"));
}

// Deletes any stored token after each test and ignores the result, since there may be nothing to
// delete. Tests that expect a signed-out start, such as isAuthenticatedFollowsTheKeychain, depend
// on this.
void GitHubServiceTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

// Each row pairs a remote URL with the owner and name expected from it; an empty owner means the
// URL must not parse. Accepted forms are https with or without .git, a trailing slash or user
// info, scp form and ssh. Rejected are other hosts, local paths, ".." segments, extra path
// segments, and a host that only begins with github.com.
void GitHubServiceTest::repositoryFromRemoteUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::newRow("https") << "https://github.com/acme/widgets.git"
                           << "acme"
                           << "widgets";
    QTest::newRow("https without .git") << "https://github.com/acme/widgets"
                                        << "acme"
                                        << "widgets";
    QTest::newRow("https with user") << "https://x-access-token@github.com/acme/widgets.git/"
                                     << "acme"
                                     << "widgets";
    QTest::newRow("scp form") << "git@github.com:acme/widgets.git"
                              << "acme"
                              << "widgets";
    QTest::newRow("ssh") << "ssh://git@github.com/acme/w.i-dgets"
                         << "acme"
                         << "w.i-dgets";
    QTest::newRow("other host") << "https://gitlab.com/acme/widgets.git"
                                << ""
                                << "";
    QTest::newRow("local path") << "/srv/git/widgets.git"
                                << ""
                                << "";
    QTest::newRow("path escape") << "https://github.com/acme/../widgets"
                                 << ""
                                 << "";
    QTest::newRow("extra segment") << "https://github.com/acme/widgets/tree/main"
                                   << ""
                                   << "";
    QTest::newRow("host only as a substring") << "https://github.com.evil.example/acme/widgets"
                                              << ""
                                              << "";
    // Only a final ".git" suffix is removed; the ".git" that opens ".github" inside the name
    // stays.
    QTest::newRow(".git inside the name stays") << "git@github.com:acme/my.github-tools.git"
                                                << "acme"
                                                << "my.github-tools";
}

void GitHubServiceTest::repositoryFromRemoteUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, owner);
    QFETCH(QString, name);
    // The parser follows the web host's setting.
    GitHubService::setWebBaseUrl(QUrl(QStringLiteral("https://github.com/")));
    // Restores the fake server's address when the function exits, including an early return from a
    // failed QVERIFY, so later tests still reach the server.
    const auto restore = qScopeGuard([this] { GitHubService::setWebBaseUrl(m_server->baseUrl()); });
    const auto repo = GitHubService::repositoryFromRemoteUrl(url);
    // An empty expected owner stands for "no repository", so the parse must return no value.
    if (owner.isEmpty()) {
        QVERIFY(!repo);
    } else {
        QVERIFY(repo);
        QCOMPARE(repo->owner, owner);
        QCOMPARE(repo->name, name);
    }
}

void GitHubServiceTest::pullRequestDecoding()
{
    // Full decode first. The steps after it check that a null draft reads as false, that merged_at
    // makes isMerged true, and that a null user, a head without ref or a draft given as text each
    // make decoding fail.
    QJsonObject object = pullRequest(12, QStringLiteral("feature"));
    auto pr = GitHubPullRequest::fromJson(object);
    QVERIFY(pr);
    QCOMPARE(pr->number, 12);
    QCOMPARE(pr->headRefName, QStringLiteral("feature"));
    QCOMPARE(pr->baseRefName, QStringLiteral("main"));
    QCOMPARE(pr->url(), QStringLiteral("https://github.com/acme/widgets/pull/12"));
    QVERIFY(!pr->draft);
    QVERIFY(!pr->isMerged());
    QCOMPARE(pr->user.avatarUrl, std::optional<QString>(QStringLiteral("https://example.com/a.png")));
    // The user object has no name key, so name is nullopt rather than an empty string.
    QCOMPARE(pr->user.name, std::nullopt);

    // A null draft counts as absent and gives false; a text draft, tested further down, is
    // rejected instead.
    object.insert("draft", QJsonValue::Null);
    object.insert("merged_at", "2024-05-02T10:00:00Z");
    pr = GitHubPullRequest::fromJson(object);
    QVERIFY(pr && !pr->draft && pr->isMerged());

    object.insert("user", QJsonValue::Null);
    // error().key names the field that failed; here it is "user".
    QCOMPARE(GitHubPullRequest::fromJson(object).error().key, QStringLiteral("user"));
    object = pullRequest(1, "x");
    object.insert("head", QJsonObject{{"label", "x"}});
    QVERIFY(!GitHubPullRequest::fromJson(object));
    object = pullRequest(1, "x");
    object.insert("draft", "yes");
    QVERIFY(!GitHubPullRequest::fromJson(object));
}

void GitHubServiceTest::fetchPullRequestsOfTheOriginRepository()
{
    // Adds an origin on the fake server's host. Because the web base URL is that host, the parser
    // accepts the remote and reads acme/widgets from its path.
    TempGitRepo repo;
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
              m_server->baseUrl().toString() + QStringLiteral("/acme/widgets.git")});
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("secret-token")).has_value());
    m_server->on(
        "GET", QStringLiteral("/repos/acme/widgets/pulls"),
        FakeHttpServer::reply(
            200,
            QJsonDocument(QJsonArray{pullRequest(2, "b"), QJsonObject{}, pullRequest(1, "a")}).toJson()));
    const auto result = wait(GitHubService::fetchPullRequestsResult(repo.path(), QStringLiteral("open")));
    QCOMPARE(result.errorMessage, std::nullopt);
    QCOMPARE(result.pullRequests.size(), 2);
    QCOMPARE(result.pullRequests[0].number, 2);
    QCOMPARE(result.pullRequests[1].number, 1);
    // The first recorded request is the list call. It asks for the given state, 30 per page, most
    // recently updated first, and sends the keychain token as a Bearer authorization.
    const auto request = m_server->requests().first();
    QCOMPARE(request.query.queryItemValue("state"), QStringLiteral("open"));
    QCOMPARE(request.query.queryItemValue("per_page"), QStringLiteral("30"));
    QCOMPARE(request.query.queryItemValue("sort"), QStringLiteral("updated"));
    QCOMPARE(request.query.queryItemValue("direction"), QStringLiteral("desc"));
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer secret-token"));
    // fetchPullRequests returns only the list part of the same result, so the same two entries
    // come back.
    QCOMPARE(wait(GitHubService::fetchPullRequests(repo.path(), QStringLiteral("open"))).size(), 2);
}

void GitHubServiceTest::fetchFailuresGiveAnEmptyListWithAnError_data()
{
    // When true, the repo gets an origin at the fake host under acme/fail; without it, repository
    // info cannot be found and no request can be made.
    QTest::addColumn<bool>("origin"); // on the fake host
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<QString>>("message");
    const QString noRepo = QStringLiteral("Could not determine repository info \u2014 check your git remote.");
    QTest::newRow("no origin") << false << 200 << QByteArray("[]") << std::optional(noRepo);
    // The 404 message names the owner, acme, taken from the remote's path.
    QTest::newRow("404 names the owner")
        << true << 404 << QByteArray("[]")
        << std::optional(QStringLiteral("GitHub returned 404 \u2014 neither the app's login nor your gh CLI token can "
                                        "see acme's repo. Authorize SAML SSO for acme, or run `gh auth login`."));
    QTest::newRow("500") << true << 500 << QByteArray("oops") << std::optional(QStringLiteral("GitHub API error (HTTP 500)."));
    QTest::newRow("empty body") << true << 200 << QByteArray() << std::optional(QStringLiteral("Empty response from GitHub."));
    // All three entries fail to decode, and the message reports the count of entries received.
    QTest::newRow("none decodes")
        << true << 200 << QByteArray(R"([{"number":1},{},{"title":"x"}])")
        << std::optional(QStringLiteral("GitHub returned 3 PRs but none could be parsed."));
    // A JSON object instead of an array gives an empty list with no message, exactly like an empty
    // array.
    QTest::newRow("not a list: empty, no message") << true << 200 << QByteArray("{}") << std::optional<QString>();
    QTest::newRow("no pull requests") << true << 200 << QByteArray("[]") << std::optional<QString>();
    // Signed out (no stored token, no gh token): nothing is sent.
    QTest::newRow("signed out")
        << true << 200 << QByteArray("[]")
        << std::optional(QStringLiteral("GitHub auth failed (401) \u2014 token expired or invalid. Re-login in Settings."));
}

void GitHubServiceTest::fetchFailuresGiveAnEmptyListWithAnError()
{
    QFETCH(bool, origin);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(std::optional<QString>, message);
    TempGitRepo repo;
    if (origin)
        repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                  m_server->baseUrl().toString() + QStringLiteral("/acme/fail")});
    // The signed-out row is found by its data tag rather than a column. It skips saving a token,
    // and every other row saves "t".
    const bool signedIn = QTest::currentDataTag() != QByteArrayLiteral("signed out");
    if (signedIn)
        QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("t")).has_value());
    m_server->on("GET", QStringLiteral("/repos/acme/fail/pulls"), FakeHttpServer::reply(status, body));
    const auto result = wait(GitHubService::fetchPullRequestsResult(repo.path(), QStringLiteral("open")));
    QVERIFY(result.pullRequests.isEmpty());
    QCOMPARE(result.errorMessage, message);
    // Only the signed-out row checks the server, because every other row sends exactly one
    // request.
    if (!signedIn)
        QVERIFY(m_server->requests().isEmpty());
}

// A missing org posts to /user/repos, and an org posts to /orgs/<org>/repos. Success needs a
// clone_url in the reply: a 201 without one still fails with the status message. A 422 message is
// passed through, and an unreadable body falls back to the status text.
void GitHubServiceTest::createRepository_data()
{
    QTest::addColumn<std::optional<QString>>("org");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    QTest::addColumn<std::optional<QString>>("error");
    QTest::newRow("created") << std::optional<QString>() << "/user/repos" << 201
                             << QByteArray(R"({"clone_url":"https://github.com/me/w.git"})") << true
                             << std::optional<QString>();
    QTest::newRow("in an organisation")
        << std::optional<QString>("acme") << "/orgs/acme/repos" << 201
        << QByteArray(R"({"clone_url":"https://github.com/acme/w.git"})") << true << std::optional<QString>();
    QTest::newRow("refused with a message") << std::optional<QString>() << "/user/repos" << 422
                                            << QByteArray(R"({"message":"Repository creation failed."})")
                                            << false << std::optional<QString>("Repository creation failed.");
    QTest::newRow("refused without one")
        << std::optional<QString>() << "/user/repos" << 500 << QByteArray("oops") << false
        << std::optional<QString>("Failed to create repository (status 500)");
    QTest::newRow("created without an address")
        << std::optional<QString>() << "/user/repos" << 201 << QByteArray("{}") << false
        << std::optional<QString>("Failed to create repository (status 201)");
}

void GitHubServiceTest::createRepository()
{
    QFETCH(std::optional<QString>, org);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    QFETCH(std::optional<QString>, error);
    m_server->on("POST", path, FakeHttpServer::reply(status, body));
    const auto result =
        wait(GitHubService::createRepository(QStringLiteral("w"), QStringLiteral("desc"), false, org));
    QCOMPARE(result.success, success);
    QCOMPARE(result.error, error);
    // cloneUrl is present exactly when the call succeeds.
    QCOMPARE(result.cloneUrl.has_value(), success);
    // The sent body is checked on every row, failures included, since the request goes out
    // whatever the reply turns out to be.
    const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().first().body).object();
    QCOMPARE(sent.value("name").toString(), QStringLiteral("w"));
    // The default of true means a missing "private" key fails the comparison instead of passing as
    // false.
    QCOMPARE(sent.value("private").toBool(true), false);
    QCOMPARE(sent.value("description").toString(), QStringLiteral("desc"));
}

void GitHubServiceTest::listOrgs()
{
    // The entry without login is skipped. The rest come back in case-sensitive order, so "Zeta"
    // sorts before "acme".
    m_server->on("GET", QStringLiteral("/user/orgs"),
                 FakeHttpServer::reply(200, R"([{"login":"globex"},{"id":3},{"login":"acme"},{"login":"Zeta"}])"));
    QCOMPARE(wait(GitService::listGitHubOrgs()),
             (QStringList{QStringLiteral("Zeta"), QStringLiteral("acme"), QStringLiteral("globex")}));
    // Organisations are requested 50 per page.
    QCOMPARE(m_server->requests().first().query.queryItemValue("per_page"), QStringLiteral("50"));
    // Replaces the route with a 401; listOrgs then gives an empty list rather than an error.
    m_server->on("GET", QStringLiteral("/user/orgs"), FakeHttpServer::reply(401, R"({"message":"no"})"));
    QVERIFY(wait(GitHubService::listOrgs()).isEmpty());
}

void GitHubServiceTest::isAuthenticatedFollowsTheKeychain()
{
    // cleanup has removed any token, so the first check sees no sign-in.
    QVERIFY(!GitHubService::isAuthenticated());
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("t")).has_value());
    QVERIFY(GitHubService::isAuthenticated());
    QVERIFY(KeychainService::shared().deleteGitHubToken().has_value());
    QVERIFY(!GitHubService::isAuthenticated());
    // Checking sign-in reads only the keychain and never contacts the server.
    QVERIFY(m_server->requests().isEmpty());
}

void GitHubServiceTest::deviceCodeDecoding_data()
{
    // The "missing" column names the key that decoding must report.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("missing"); // "" when it decodes
    const QByteArray full =
        R"({"device_code":"dc","user_code":"WDJB-MJHT","verification_uri":"https://github.com/login/device","expires_in":900,"interval":5})";
    QTest::newRow("complete") << full << "";
    QTest::newRow("no interval")
        << QByteArray(R"({"device_code":"dc","user_code":"u","verification_uri":"v","expires_in":900})") << "interval";
    // An interval given as text fails like a missing one, so the number must be a JSON number.
    QTest::newRow("interval as text")
        << QByteArray(R"({"device_code":"dc","user_code":"u","verification_uri":"v","expires_in":900,"interval":"5"})")
        << "interval";
    // An error answer has none of the expected keys, and device_code is the one reported.
    QTest::newRow("error answer") << QByteArray(R"({"error":"unauthorized_client"})") << "device_code";
}

void GitHubServiceTest::deviceCodeDecoding()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, missing);
    // fromJson on a body that is not an object gives an empty object, which then fails on the
    // first key.
    const auto code = DeviceCodeResponse::fromJson(QJsonDocument::fromJson(body).object());
    if (missing.isEmpty()) {
        QVERIFY(code);
        QCOMPARE(code->userCode, QStringLiteral("WDJB-MJHT"));
        QCOMPARE(code->interval, 5);
        QCOMPARE(code->expiresIn, 900);
    } else {
        QVERIFY(!code);
        QCOMPARE(code.error().key, missing);
    }
}

void GitHubServiceTest::startDeviceFlowSendsTheClientAndScope()
{
    // Decoded whatever the status; an answer without the keys is a decoding error.
    m_server->on("POST", QStringLiteral("/login/device/code"),
                 FakeHttpServer::reply(200, R"({"device_code":"dc","user_code":"AB-12","verification_uri":"https://x/y","expires_in":900,"interval":5})"));
    const auto code = wait(GitHubService::startDeviceFlow());
    QVERIFY(code);
    QCOMPARE(code->deviceCode, QStringLiteral("dc"));
    const auto request = m_server->requests().first();
    // The request asks for and sends JSON. It carries no authorization header, since the device
    // flow runs before any token exists.
    QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QVERIFY(!request.headers.contains("authorization"));
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(sent.value("client_id").toString(), QStringLiteral("Ov23liTestClient0001"));
    // All three scopes go in one space-separated string.
    QCOMPARE(sent.value("scope").toString(), QStringLiteral("repo read:user read:org"));

    // An OAuth error answer with status 200 counts as a decoding error, not a service error,
    // because the keys are missing.
    m_server->on("POST", QStringLiteral("/login/device/code"), FakeHttpServer::reply(200, R"({"error":"x"})"));
    const auto failed = wait(GitHubService::startDeviceFlow());
    QVERIFY(!failed);
    QCOMPARE(failed.error().kind, GitHubAuthError::Kind::decoding);
    // A body that is not JSON is also a decoding error.
    m_server->on("POST", QStringLiteral("/login/device/code"), FakeHttpServer::reply(200, "<html>"));
    const auto unreadable = wait(GitHubService::startDeviceFlow());
    QVERIFY(!unreadable);
    QCOMPARE(unreadable.error().kind, GitHubAuthError::Kind::decoding);

    // The user is never sent to an address that is not a web page.
    m_server->on("POST", QStringLiteral("/login/device/code"),
                 FakeHttpServer::reply(200, R"({"device_code":"dc","user_code":"AB-12","verification_uri":"file:///etc/passwd","expires_in":900,"interval":5})"));
    // A file: address in verification_uri makes the whole start fail, even though every key is
    // present.
    const auto local = wait(GitHubService::startDeviceFlow());
    QVERIFY(!local);
    QCOMPARE(local.error().description(), QStringLiteral("GitHub login failed: The verification address is not a web page."));
}

void GitHubServiceTest::signInNeedsAClientId()
{
    // Without a client id, startDeviceFlow fails as notConfigured, points the user to the settings
    // page, and sends nothing.
    UserDefaults::standard().remove(GitHubService::oauthClientIdKey);
    const auto code = wait(GitHubService::startDeviceFlow());
    QVERIFY(!code);
    QCOMPARE(code.error().kind, GitHubAuthError::Kind::notConfigured);
    QVERIFY(code.error().description().contains(QStringLiteral("Settings → GitHub")));
    QVERIFY(m_server->requests().isEmpty());
}

void GitHubServiceTest::pollOutcomes_data()
{
    // The answers are served in order, one per request, and the last one repeats if polling goes
    // on. The outcome is either the expected token or the expected error description.
    QTest::addColumn<QList<FakeHttpServer::Response>>("answers");
    QTest::addColumn<QString>("outcome"); // the token, or the error's description
    const auto ok = [](const QByteArray &body) { return FakeHttpServer::reply(200, body); };
    const auto pending = ok(R"({"error":"authorization_pending"})");
    QTest::newRow("pending, then a token")
        << QList{pending, pending, ok(R"({"access_token":"gho_1","token_type":"bearer"})")} << "gho_1";
    // When one answer has both access_token and error, the token wins.
    QTest::newRow("a token wins over an error") << QList{ok(R"({"access_token":"t","error":"x"})")} << "t";
    // An unreadable answer is a passing fault of the service: the poll asks again.
    const auto token = ok(R"({"access_token":"t2"})");
    QTest::newRow("not json goes on") << QList{pending, ok("not json"), token} << "t2";
    QTest::newRow("an array goes on") << QList{ok(R"([1])"), token} << "t2";
    QTest::newRow("a token that is no text goes on") << QList{ok(R"({"access_token":5})"), token} << "t2";
    // A 500 with an empty body is treated as a passing fault and polled again.
    QTest::newRow("a 500 without a message goes on") << QList{pending, FakeHttpServer::reply(500, ""), token} << "t2";
    QTest::newRow("an HTML 502 goes on")
        << QList{FakeHttpServer::reply(502, "<html><body>Bad Gateway</body></html>"), token} << "t2";
    QTest::newRow("an HTML 404 goes on")
        << QList{FakeHttpServer::reply(404, "<html><body>Not Found</body></html>"), token} << "t2";
    // A 400 carrying authorization_pending is handled the same as a 200 with that error.
    QTest::newRow("a 400 with the pending error goes on")
        << QList{FakeHttpServer::reply(400, R"({"error":"authorization_pending"})"), ok(R"({"access_token":"t4"})")}
        << "t4";
    // The error code, not error_description, picks the message: access_denied gives the fixed
    // "Authorization denied." text instead of the server's sentence.
    QTest::newRow("a 400 with a description reads the error code")
        << QList{FakeHttpServer::reply(
                     400, R"({"error":"authorization_pending","error_description":"The authorization request is still pending."})"),
                 FakeHttpServer::reply(400, R"({"error":"access_denied","error_description":"The user said no."})")}
        << "GitHub login failed: Authorization denied.";
    QTest::newRow("expired") << QList{pending, ok(R"({"error":"expired_token"})")}
                             << "GitHub login failed: Code expired. Please try again.";
    QTest::newRow("denied") << QList{ok(R"({"error":"access_denied"})")}
                            << "GitHub login failed: Authorization denied.";
    // Codes without their own message appear as they are after the "GitHub login failed:" prefix.
    QTest::newRow("other error") << QList{ok(R"({"error":"unsupported_grant_type"})")}
                                 << "GitHub login failed: unsupported_grant_type";
}

void GitHubServiceTest::pollOutcomes()
{
    QFETCH(QList<FakeHttpServer::Response>, answers);
    QFETCH(QString, outcome);
    int next = 0;
    // next counts requests. min keeps serving the last answer once the list runs out, so any extra
    // poll shows up as next going past answers.size().
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"),
                 [&](const FakeHttpServer::Request &) { return answers.at(std::min<int>(next++, answers.size() - 1)); });
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    // Interval 1 is 10 ms at the test scale, and the 900 s lifetime is long enough that no row
    // expires.
    const auto token = wait(GitHubService::pollForToken(QStringLiteral("dc"), 1, 900));
    // The count must equal the number of answers, which shows polling stops right after the
    // deciding answer.
    QCOMPARE(next, answers.size());
    const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().first().body).object();
    QCOMPARE(sent.value("device_code").toString(), QStringLiteral("dc"));
    QCOMPARE(sent.value("client_id").toString(), QStringLiteral("Ov23liTestClient0001"));
    QCOMPARE(sent.value("grant_type").toString(), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code"));
    // Success stores the token in the keychain and posts gitHubAuthChanged exactly once. Failure
    // stores nothing and posts nothing.
    if (token) {
        QCOMPARE(*token, outcome);
        QCOMPARE(KeychainService::shared().getGitHubToken(), std::optional(outcome));
        QCOMPARE(posted.count(), 1);
        QCOMPARE(posted.first().first().toString(), AppNotifications::gitHubAuthChanged);
    } else {
        QCOMPARE(token.error().description(), outcome);
        QVERIFY(!GitHubService::isAuthenticated());
        QCOMPARE(posted.count(), 0);
    }
}

void GitHubServiceTest::pollWaitsTheIntervalAndMoreAfterSlowDown()
{
    // 10 ms stand for a second: interval 3 is 30 ms, and a slow_down adds 50 ms.
    QList<qint64> sentAt;
    QElapsedTimer clock;
    const QList<QByteArray> answers{R"({"error":"slow_down"})", R"({"error":"slow_down"})",
                                    R"({"error":"authorization_pending"})", R"({"access_token":"t"})"};
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"), [&](const FakeHttpServer::Request &) {
        // Records when each request arrives and chooses the answer by how many requests have come
        // in so far.
        sentAt.append(clock.elapsed());
        return FakeHttpServer::reply(200, answers.at(sentAt.size() - 1));
    });
    // Starting the clock just before the poll makes sentAt[0] the length of the first wait.
    clock.start();
    QVERIFY(wait(GitHubService::pollForToken(QStringLiteral("dc"), 3, 900)));
    QCOMPARE(sentAt.size(), 4);
    QVERIFY2(sentAt[0] >= 30, "the first poll waits one interval");
    // After a slow_down each gap must be at least 30 + 50 = 80 ms. Only lower bounds are checked,
    // so a late timer can't fail the test.
    QVERIFY(sentAt[1] - sentAt[0] >= 80);
    QVERIFY(sentAt[2] - sentAt[1] >= 80);
    QVERIFY(sentAt[3] - sentAt[2] >= 30); // the interval itself is unchanged
}

void GitHubServiceTest::cancelledPollStoresNothing()
{
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    // Cancelled during the wait: it ends at once, before any request.
    auto waiting = GitHubService::pollForToken(QStringLiteral("dc"), 1000, 2000);
    waiting.cancel();
    // QTRY_VERIFY keeps running the event loop until the cancelled future reports finished.
    QTRY_VERIFY(waiting.isFinished());
    QVERIFY(m_server->requests().isEmpty());

    // Cancelled while the request is under way: the token that comes back is not stored.
    QFuture<GitHubService::TokenResult> inFlight;
    // The handler reaches the future by reference, so it sees the assignment below. It cancels
    // that future while the request is being answered, and then returns a token anyway.
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"), [&](const FakeHttpServer::Request &) {
        inFlight.cancel();
        return FakeHttpServer::reply(200, R"({"access_token":"late"})");
    });
    inFlight = GitHubService::pollForToken(QStringLiteral("dc"), 0, 900);
    QTRY_VERIFY(inFlight.isFinished());
    // The future ends as cancelled rather than with the late token.
    QVERIFY(inFlight.isCanceled());
    QCOMPARE(m_server->requests().size(), 1);
    // Runs queued events, so any delayed keychain write or notification would already have
    // happened before the checks.
    test::drainPostedEvents();
    QVERIFY(!GitHubService::isAuthenticated());
    QCOMPARE(posted.count(), 0);
}

void GitHubServiceTest::pollEndsWhenTheCodeExpires()
{
    // 10 ms stand for a second: polls every 10 ms, the code lives 100 ms, the server never decides.
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"),
                 FakeHttpServer::reply(200, R"({"error":"authorization_pending"})"));
    // Polls every 10 ms for a code that lives 100 ms; the server keeps answering pending, so only
    // expiry can end the poll.
    const auto token = wait(GitHubService::pollForToken(QStringLiteral("dc"), 1, 10));
    QVERIFY(!token);
    QCOMPARE(token.error().description(), QStringLiteral("GitHub login failed: Code expired. Please try again."));
    QVERIFY(!m_server->requests().isEmpty());

    // A service that only answers with error pages is asked until the code's end, then fails.
    m_server->clearRequests();
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"),
                 FakeHttpServer::reply(503, "<html><body>Service Unavailable</body></html>"));
    // Error pages are retried, so more than one request goes out, but expiry still ends the poll
    // with the same message as the pending case.
    const auto unreadable = wait(GitHubService::pollForToken(QStringLiteral("dc"), 1, 10));
    QVERIFY(!unreadable);
    QCOMPARE(unreadable.error().description(), QStringLiteral("GitHub login failed: Code expired. Please try again."));
    QVERIFY(m_server->requests().size() > 1);

    // A slow_down wait that runs past the end is cut short.
    m_server->clearRequests();
    m_server->on("POST", QStringLiteral("/login/oauth/access_token"), FakeHttpServer::reply(200, R"({"error":"slow_down"})"));
    // The code lives 30 ms. After the first slow_down the next wait would be at least 10 + 50 = 60
    // ms, which passes the end, so the poll fails as expired after exactly one request.
    const auto slowed = wait(GitHubService::pollForToken(QStringLiteral("dc"), 1, 3));
    QVERIFY(!slowed);
    // Compares the whole error value. The kind is deviceFlowFailed and the message has no prefix;
    // description() is what adds "GitHub login failed: ".
    QCOMPARE(slowed.error(), (GitHubAuthError{GitHubAuthError::Kind::deviceFlowFailed, "Code expired. Please try again."}));
    QCOMPARE(m_server->requests().size(), 1);
}

void GitHubServiceTest::fetchCurrentUser_data()
{
    // token says whether a keychain token is saved first; an empty login means no user is
    // expected.
    QTest::addColumn<bool>("token");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("login"); // "" for none
    const QByteArray user = R"({"login":"octo","name":"Octo Cat","avatar_url":"https://a/u/1?v=4"})";
    QTest::newRow("signed in") << true << 200 << user << "octo";
    QTest::newRow("no token: no request") << false << 200 << user << "";
    QTest::newRow("refused token") << true << 401 << QByteArray(R"({"message":"Bad credentials"})") << "";
    // A body without login fails decoding and gives no user, even with status 200.
    QTest::newRow("undecodable") << true << 200 << QByteArray(R"({"name":"x"})") << "";
}

void GitHubServiceTest::fetchCurrentUser()
{
    QFETCH(bool, token);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, login);
    if (token)
        QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_secret")).has_value());
    m_server->on("GET", QStringLiteral("/user"), FakeHttpServer::reply(status, body));
    const auto user = wait(GitHubService::fetchCurrentUser());
    // A missing user compares as an empty string, which matches the "" rows.
    QCOMPARE(user ? user->login : QString(), login);
    // With no token, fetchCurrentUser sends no request at all.
    QCOMPARE(m_server->requests().size(), token ? 1 : 0);
    if (token)
        QCOMPARE(m_server->requests().first().headers.value("authorization"), QByteArray("Bearer gho_secret"));
}

void GitHubServiceTest::logoutDeletesTheTokenAndTellsTheApp()
{
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("t")).has_value());
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    // logout returns nullopt when it has no error, removes the token, and posts gitHubAuthChanged.
    QCOMPARE(wait(GitHubService::logout()), std::nullopt);
    QVERIFY(!GitHubService::isAuthenticated());
    QCOMPARE(posted.first().first().toString(), AppNotifications::gitHubAuthChanged);
    QCOMPARE(wait(GitHubService::logout()), std::nullopt); // nothing stored: still tells the app
    // Both logouts posted, which shows the notification does not depend on a token being present.
    QCOMPARE(posted.count(), 2);
}

CORVANE_TEST_MAIN(GitHubServiceTest)
#include "GitHubServiceTest.moc"
