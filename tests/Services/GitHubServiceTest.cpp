#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "Services/KeychainService.h"
#include "support/FakeHttpServer.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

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

private:
    FakeHttpServer *m_server = nullptr;
};

void GitHubServiceTest::initTestCase()
{
    m_server = new FakeHttpServer;
    GitHubService::setApiBaseUrl(m_server->baseUrl());
}

void GitHubServiceTest::init()
{
    m_server->clearRequests();
}

void GitHubServiceTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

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
}

void GitHubServiceTest::repositoryFromRemoteUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, owner);
    QFETCH(QString, name);
    const auto repo = GitHubService::repositoryFromRemoteUrl(url);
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
    QCOMPARE(pr->user.name, std::nullopt);

    object.insert("draft", QJsonValue::Null);
    object.insert("merged_at", "2024-05-02T10:00:00Z");
    pr = GitHubPullRequest::fromJson(object);
    QVERIFY(pr && !pr->draft && pr->isMerged());

    object.insert("user", QJsonValue::Null);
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
    TempGitRepo repo;
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
              QStringLiteral("git@github.com:acme/widgets.git")});
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("secret-token")).has_value());
    m_server->on(
        "GET", QStringLiteral("/repos/acme/widgets/pulls"),
        FakeHttpServer::reply(
            200,
            QJsonDocument(QJsonArray{pullRequest(2, "b"), QJsonObject{}, pullRequest(1, "a")}).toJson()));
    const auto result = wait(GitHubService::fetchPullRequestsResult(repo.path(), QStringLiteral("open")));
    QCOMPARE(result.error, std::nullopt);
    QCOMPARE(result.pullRequests.size(), 2);
    QCOMPARE(result.pullRequests[0].number, 2);
    QCOMPARE(result.pullRequests[1].number, 1);
    const auto request = m_server->requests().first();
    QCOMPARE(request.query.queryItemValue("state"), QStringLiteral("open"));
    QCOMPARE(request.query.queryItemValue("per_page"), QStringLiteral("30"));
    QCOMPARE(request.query.queryItemValue("sort"), QStringLiteral("updated"));
    QCOMPARE(request.query.queryItemValue("direction"), QStringLiteral("desc"));
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer secret-token"));
    QCOMPARE(wait(GitHubService::fetchPullRequests(repo.path(), QStringLiteral("open"))).size(), 2);
}

void GitHubServiceTest::fetchFailuresGiveAnEmptyListWithAnError_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no origin") << "" << 200 << QByteArray("[]");
    QTest::newRow("not the hosted service") << "/srv/git/x.git" << 200 << QByteArray("[]");
    QTest::newRow("status") << "https://github.com/acme/fail" << 404 << QByteArray("[]");
    QTest::newRow("empty body") << "https://github.com/acme/fail" << 200 << QByteArray();
    QTest::newRow("not an array") << "https://github.com/acme/fail" << 200 << QByteArray("{}");
}

void GitHubServiceTest::fetchFailuresGiveAnEmptyListWithAnError()
{
    QFETCH(QString, origin);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    TempGitRepo repo;
    if (!origin.isEmpty())
        repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), origin});
    m_server->on("GET", QStringLiteral("/repos/acme/fail/pulls"), FakeHttpServer::reply(status, body));
    const auto result = wait(GitHubService::fetchPullRequestsResult(repo.path(), QStringLiteral("open")));
    QVERIFY(result.pullRequests.isEmpty());
    QVERIFY(result.error.has_value());
}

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
    QCOMPARE(result.cloneUrl.has_value(), success);
    const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().first().body).object();
    QCOMPARE(sent.value("name").toString(), QStringLiteral("w"));
    QCOMPARE(sent.value("private").toBool(true), false);
    QCOMPARE(sent.value("description").toString(), QStringLiteral("desc"));
}

void GitHubServiceTest::listOrgs()
{
    m_server->on("GET", QStringLiteral("/user/orgs"),
                 FakeHttpServer::reply(200, R"([{"login":"acme"},{"id":3},{"login":"globex"}])"));
    QCOMPARE(wait(GitService::listGitHubOrgs()),
             (QStringList{QStringLiteral("acme"), QStringLiteral("globex")}));
    QCOMPARE(m_server->requests().first().query.queryItemValue("per_page"), QStringLiteral("50"));
    m_server->on("GET", QStringLiteral("/user/orgs"), FakeHttpServer::reply(401, R"({"message":"no"})"));
    QVERIFY(wait(GitHubService::listOrgs()).isEmpty());
}

void GitHubServiceTest::isAuthenticatedFollowsTheKeychain()
{
    QVERIFY(!GitHubService::isAuthenticated());
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("t")).has_value());
    QVERIFY(GitHubService::isAuthenticated());
    QVERIFY(KeychainService::shared().deleteGitHubToken().has_value());
    QVERIFY(!GitHubService::isAuthenticated());
    QVERIFY(m_server->requests().isEmpty());
}

CORVANE_TEST_MAIN(GitHubServiceTest)
#include "GitHubServiceTest.moc"
