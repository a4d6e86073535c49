/*
 * Tests GitHubService's REST core and its gh command runners. initTestCase points both the API and
 * web base URLs at one FakeHttpServer, writes a gh shell script and a login-shell script under a
 * temporary folder, and puts them first on PATH and in SHELL. The gh script writes each run's
 * arguments and first argument to files that lastGhArguments and ghRuns read back, and it answers
 * from the token and graphql files when they exist. init clears the server log, the remembered gh
 * token and those files, and cleanup deletes the keychain token, so each test row sets up its own
 * stored and gh tokens.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "Services/GitHubAuth.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "support/FakeHttpServer.h"
#include "support/StubTool.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

template <typename T> T wait(QFuture<T> future)
{
    // Runs the event loop until the future finishes, for up to 60 s, and warns if it does not.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qWarning("the request did not finish");
    return future.result();
}

QByteArray bearerOf(const FakeHttpServer::Request &request)
{
    return request.headers.value("authorization");
}

} // namespace

// The REST core (token choice, redirects, rate limit, ETags) against local servers and the real
// keychain; the gh runners and the badge queries through a recording login shell and a stub gh.
class GitHubApiRequestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void tokenMatrix_data();
    void tokenMatrix();
    void theGhTokenIsLookedUpOnce();
    void requestShape_data();
    void requestShape();
    void theTokenStaysWithTheApiHost();
    void rateLimitIsNamedAndNotRetried_data();
    void rateLimitIsNamedAndNotRetried();
    void notModifiedAnswersTheRememberedReply();
    void ghRunnersPassArgumentsAsTheyAre();
    void ghRunnerOutcomes_data();
    void ghRunnerOutcomes();
    void aHungGhRunEndsAtItsDeadline();
    void badgeQueries();
    void deriveReviewDecision_data();
    void deriveReviewDecision();
    void latestDecisiveReview();

private:
    void setGhToken(const std::optional<QByteArray> &token);
    QStringList lastGhArguments() const;
    int ghRuns(const QString &first) const;

    // Created in initTestCase and kept for the whole run; both base URLs point at it.
    FakeHttpServer *m_server = nullptr;
    // Folder holding the files the gh script reads (token, graphql) and writes (args, runs), and
    // the login-shell script.
    QString m_root;
    QString m_bin;
};

void GitHubApiRequestTest::initTestCase()
{
    m_server = new FakeHttpServer;
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    GitHubService::setWebBaseUrl(m_server->baseUrl());
    m_root = QDir::temp().filePath(QStringLiteral("gh-request-stub"));
    m_bin = m_root + QStringLiteral("/bin");
    // gh records each run's arguments (NUL-separated) and answers by its first argument.
    writeScript(m_bin + QStringLiteral("/gh"), R"(#!/bin/sh
root=$(dirname "$0")/..
: > "$root/args"
for a in "$@"; do printf '%s\0' "$a" >> "$root/args"; done
echo "$1" >> "$root/runs"
case "$1" in
  auth) [ -f "$root/token" ] && exec cat "$root/token"; exit 1 ;;
  api) [ -f "$root/graphql" ] && exec cat "$root/graphql"; echo "gh: not logged in" >&2; exit 4 ;;
  fail) printf '  it broke\n\n' >&2; exit 2 ;;
  quiet-fail) echo "only on stdout"; exit 3 ;;
  empty) exit 0 ;;
  sleep) exec sleep 60 ;;
esac
printf '%s' "$*"
)");
    // The login shell stand-in: Debian's login profile would reset PATH, so it runs the
    // command line plainly, with the arguments as they came.
    writeScript(m_root + QStringLiteral("/shell"), "#!/bin/sh\n[ \"$1\" = -lc ] || exit 99\nshift\nexec /bin/sh -c \"$@\"\n");
    // gh is found first on PATH. SHELL names the script, which exits 99 unless its first argument
    // is -lc, so a runner that does not call the shell that way fails.
    qputenv("PATH", (m_bin + u':' + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("SHELL", (m_root + QStringLiteral("/shell")).toUtf8());
}

void GitHubApiRequestTest::init()
{
    m_server->clearRequests();
    // Clears the gh token looked up by an earlier test, because the service looks it up only once
    // per process, as theGhTokenIsLookedUpOnce shows.
    GitHubAuth::forgetGhTokenForTesting();
    // Restores the long deadline after aHungGhRunEndsAtItsDeadline lowered it to 300 ms.
    GitHubService::setGhRunDeadlineMs(60000);
    // Without token and graphql, gh auth and gh api fail until a test writes those files.
    for (const char *file : {"args", "runs", "token", "graphql"})
        QFile::remove(m_root + u'/' + QLatin1String(file));
}

// Deleting the keychain token after each test stops a stored token from carrying over into the
// next data row.
void GitHubApiRequestTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

void GitHubApiRequestTest::setGhToken(const std::optional<QByteArray> &token)
{
    QFile::remove(m_root + QStringLiteral("/token"));
    if (!token)
        return;
    QFile file(m_root + QStringLiteral("/token"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // gh auth prints this file as it is, trailing newline included.
    file.write(*token + "\n");
}

QStringList GitHubApiRequestTest::lastGhArguments() const
{
    QFile file(m_root + QStringLiteral("/args"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray &piece : file.readAll().split('\0'))
        arguments.append(QString::fromUtf8(piece));
    // A run with no arguments leaves the file empty; split then gives one empty piece, and
    // removing it yields an empty list.
    arguments.removeLast(); // after the last NUL
    return arguments;
}

int GitHubApiRequestTest::ghRuns(const QString &first) const
{
    QFile file(m_root + QStringLiteral("/runs"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Counts the lines that equal the first argument; the empty piece after the final newline
    // never matches a command name.
    return int(QString::fromUtf8(file.readAll()).split(u'\n').count(first));
}

void GitHubApiRequestTest::tokenMatrix_data()
{
    QTest::addColumn<QString>("stored"); // "" for none
    QTest::addColumn<QString>("gh");     // "" for none
    QTest::addColumn<int>("storedStatus");
    QTest::addColumn<int>("ghStatus");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArrayList>("sent");
    const QByteArray S = "Bearer stored", G = "Bearer ghtok";
    // The stored token is sent first. Only a 401, 403 or 404 leads to one retry, and only with a
    // different gh token. If the retry fails too, as in the 403 row, the first reply is returned.
    QTest::newRow("404, other gh token succeeds") << "stored" << "ghtok" << 404 << 200 << 200 << QByteArrayList{S, G};
    QTest::newRow("401, other gh token succeeds") << "stored" << "ghtok" << 401 << 201 << 201 << QByteArrayList{S, G};
    QTest::newRow("403, gh token fails too: first reply") << "stored" << "ghtok" << 403 << 500 << 403 << QByteArrayList{S, G};
    QTest::newRow("402 is not retried") << "stored" << "ghtok" << 402 << 200 << 402 << QByteArrayList{S};
    QTest::newRow("500 is not retried") << "stored" << "ghtok" << 500 << 200 << 500 << QByteArrayList{S};
    QTest::newRow("same gh token is not retried") << "stored" << "stored" << 404 << 200 << 404 << QByteArrayList{S};
    QTest::newRow("no gh token") << "stored" << "" << 404 << 200 << 404 << QByteArrayList{S};
    QTest::newRow("only gh: its reply as it is") << "" << "ghtok" << 0 << 401 << 401 << QByteArrayList{G};
    // With no token at all no request is made, and the result is 401 with no data.
    QTest::newRow("no token: nothing sent") << "" << "" << 0 << 200 << 401 << QByteArrayList{};
}

void GitHubApiRequestTest::tokenMatrix()
{
    QFETCH(QString, stored);
    QFETCH(QString, gh);
    QFETCH(int, storedStatus);
    QFETCH(int, ghStatus);
    QFETCH(int, status);
    QFETCH(QByteArrayList, sent);
    if (!stored.isEmpty())
        QVERIFY(KeychainService::shared().saveGitHubToken(stored).has_value());
    setGhToken(gh.isEmpty() ? std::nullopt : std::optional(gh.toUtf8()));
    // The handler copies both statuses. Its body echoes the status, so the returned data shows
    // which reply the result came from.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets"), [=](const FakeHttpServer::Request &request) {
        const int answer = bearerOf(request) == "Bearer stored" ? storedStatus : ghStatus;
        return FakeHttpServer::reply(answer, QStringLiteral(R"({"answer":%1})").arg(answer).toUtf8());
    });
    const auto result = wait(GitHubService::apiRequest(QStringLiteral("repos/acme/widgets")));
    QCOMPARE(result.statusCode, status);
    QByteArrayList tokens;
    for (const auto &request : m_server->requests())
        tokens.append(bearerOf(request));
    QCOMPARE(tokens, sent);
    if (!sent.isEmpty())
        QCOMPARE(QJsonDocument::fromJson(result.data.value_or(QByteArray())).object().value("answer").toInt(), status);
    else
        QCOMPARE(result.data, std::nullopt);
}

void GitHubApiRequestTest::theGhTokenIsLookedUpOnce()
{
    setGhToken(QByteArray("ghtok"));
    m_server->on("GET", QStringLiteral("/user"), FakeHttpServer::reply(404, "{}"));
    QList<QFuture<GitHubService::ApiResult>> requests;
    // Four requests are started together, and the single gh auth run counted below shows that they
    // shared one lookup.
    for (int i = 0; i < 4; ++i)
        requests.append(GitHubService::apiRequest(QStringLiteral("user")));
    for (const auto &request : requests)
        QCOMPARE(wait(request).statusCode, 404);
    // Signing in to gh later is not seen by this process.
    setGhToken(QByteArray("other"));
    QCOMPARE(wait(GitHubService::apiRequest(QStringLiteral("user"))).statusCode, 404);
    QCOMPARE(ghRuns(QStringLiteral("auth")), 1);
    // The last request still used the token found by the first lookup.
    QCOMPARE(bearerOf(m_server->requests().last()), QByteArray("Bearer ghtok"));
}

void GitHubApiRequestTest::requestShape_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<std::optional<QJsonObject>>("body");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("sentBody");
    QTest::addColumn<QByteArray>("contentType");
    // The endpoint's query string reaches the server unchanged, + and @ included.
    QTest::newRow("GET with its query as written")
        << "search/issues?q=is:pr+is:open+author:@me&per_page=50" << QByteArray("GET") << std::optional<QJsonObject>()
        << "/search/issues" << "q=is:pr+is:open+author:@me&per_page=50" << QByteArray() << QByteArray();
    // The JSON body is sent compact with its keys in sorted order, and only a request with a body
    // gets application/json as its content type.
    QTest::newRow("POST with a body")
        << "repos/acme/widgets/pulls" << QByteArray("POST")
        << std::optional(QJsonObject{{"title", "T"}, {"draft", false}}) << "/repos/acme/widgets/pulls" << ""
        << QByteArray(R"({"draft":false,"title":"T"})") << QByteArray("application/json");
    QTest::newRow("POST without a body has no content type")
        << "repos/acme/widgets/pulls/3/merge" << QByteArray("POST") << std::optional<QJsonObject>()
        << "/repos/acme/widgets/pulls/3/merge" << "" << QByteArray() << QByteArray();
    // The stand-in server hands the path over decoded.
    QTest::newRow("DELETE of an encoded label")
        << "repos/acme/widgets/issues/3/labels/needs%2Freview" << QByteArray("DELETE") << std::optional<QJsonObject>()
        << "/repos/acme/widgets/issues/3/labels/needs/review" << "" << QByteArray() << QByteArray();
}

void GitHubApiRequestTest::requestShape()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, method);
    QFETCH(std::optional<QJsonObject>, body);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, sentBody);
    QFETCH(QByteArray, contentType);
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("stored")).has_value());
    FakeHttpServer::Request seen;
    // The fallback answers any path and records the request. It is cleared right after the call so
    // later tests do not use it.
    m_server->setFallback([&](const FakeHttpServer::Request &request) {
        seen = request;
        return FakeHttpServer::reply(200, "{}");
    });
    QCOMPARE(wait(GitHubService::apiRequest(endpoint, method, body)).statusCode, 200);
    m_server->setFallback({});
    QCOMPARE(seen.method, method);
    QCOMPARE(seen.path, path);
    QCOMPARE(seen.query.query(QUrl::FullyEncoded), query);
    QCOMPARE(seen.body, sentBody);
    QCOMPARE(seen.headers.value("content-type"), contentType);
    // Every request carries the v3 JSON Accept header, a non-empty User-Agent and the stored token
    // as Bearer.
    QCOMPARE(seen.headers.value("accept"), QByteArray("application/vnd.github.v3+json"));
    QVERIFY(!seen.headers.value("user-agent").isEmpty());
    QCOMPARE(bearerOf(seen), QByteArray("Bearer stored"));
}

void GitHubApiRequestTest::theTokenStaysWithTheApiHost()
{
    // A second server with its own base URL, where the redirect lands.
    FakeHttpServer other;
    other.on("GET", QStringLiteral("/landing"), FakeHttpServer::reply(200, R"({"ok":true})"));
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("stored")).has_value());
    QUrl landing = other.baseUrl();
    landing.setPath(QStringLiteral("/landing"));
    // The API host answers /hop with a redirect to the other server, and the request finishes
    // there with 200.
    m_server->on("GET", QStringLiteral("/hop"), FakeHttpServer::redirect(landing));
    QCOMPARE(wait(GitHubService::apiRequest(QStringLiteral("hop"))).statusCode, 200);
    // Only the first leg, to the API host, carried the token.
    QCOMPARE(bearerOf(m_server->requests().first()), QByteArray("Bearer stored"));
    // An absolute endpoint on another host gets no token either.
    QCOMPARE(wait(GitHubService::apiRequest(landing.toString())).statusCode, 200);
    // The other server got two requests, the redirected one and the direct absolute one, and
    // neither carried a token.
    QCOMPARE(other.requests().size(), 2);
    for (const auto &request : other.requests())
        QVERIFY(!request.headers.contains("authorization"));
}

void GitHubApiRequestTest::rateLimitIsNamedAndNotRetried_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    // A 403 counts as a rate limit when X-RateLimit-Remaining is 0, and a 429 when it comes with
    // Retry-After.
    QTest::newRow("403, none remaining") << 403 << QByteArray("X-RateLimit-Remaining") << QByteArray("0");
    QTest::newRow("429 with Retry-After") << 429 << QByteArray("Retry-After") << QByteArray("120");
}

void GitHubApiRequestTest::rateLimitIsNamedAndNotRetried()
{
    QFETCH(int, status);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("stored")).has_value());
    setGhToken(QByteArray("ghtok"));
    FakeHttpServer::Response limited = FakeHttpServer::reply(status, R"({"message":"API rate limit exceeded"})");
    limited.headers.append(qMakePair(header, value));
    // A reset ten minutes ahead gives the HH:MM time that the message must show.
    limited.headers.append(qMakePair(QByteArray("X-RateLimit-Reset"), QByteArray::number(QDateTime::currentSecsSinceEpoch() + 600)));
    m_server->on("GET", QStringLiteral("/user"), limited);
    const auto result = wait(GitHubService::apiRequest(QStringLiteral("user")));
    QCOMPARE(result.statusCode, status);
    QVERIFY(result.rateLimitMessage);
    QVERIFY2(QRegularExpression(QStringLiteral("^GitHub rate limit reached \u2014 try again after \\d\\d:\\d\\d\\.$"))
                 .match(*result.rateLimitMessage)
                 .hasMatch(),
             qPrintable(*result.rateLimitMessage));
    // One request and no gh auth run: a rate-limited reply is neither retried nor followed by a gh
    // token lookup, even with a gh token present.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(ghRuns(QStringLiteral("auth")), 0);
}

void GitHubApiRequestTest::notModifiedAnswersTheRememberedReply()
{
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("stored")).has_value());
    // Answers 304 when the request sends back ETag v1, and otherwise answers 200 with that ETag.
    m_server->on("GET", QStringLiteral("/notifications"), [](const FakeHttpServer::Request &request) {
        if (request.headers.value("if-none-match") == "\"v1\"")
            return FakeHttpServer::reply(304, {});
        FakeHttpServer::Response fresh = FakeHttpServer::reply(200, R"([{"id":"1"}])");
        fresh.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
        return fresh;
    });
    const auto first = wait(GitHubService::apiRequest(QStringLiteral("notifications")));
    const auto second = wait(GitHubService::apiRequest(QStringLiteral("notifications")));
    QCOMPARE(first.statusCode, 200);
    QCOMPARE(second.statusCode, 200);
    // The 304 reaches the caller as a 200 carrying the body remembered from the first reply, and
    // only the second request sent If-None-Match.
    QCOMPARE(second.data, first.data);
    QCOMPARE(m_server->requests().size(), 2);
    QVERIFY(!m_server->requests().first().headers.contains("if-none-match"));
    QCOMPARE(m_server->requests().last().headers.value("if-none-match"), QByteArray("\"v1\""));
    QVERIFY(!first.notModified);
    QVERIFY(second.notModified);
    // A 304 hands back what the same reply decoded to, without decoding; another type decodes.
    int decodes = 0;
    // Each decoder counts its calls, so the test can see whether decodeOnce ran it or reused an
    // earlier result.
    const auto countIds = [&decodes](const GitHubService::ApiResult &reply) {
        ++decodes;
        return int(QJsonDocument::fromJson(*reply.data).array().size());
    };
    QCOMPARE(GitHubService::decodeOnce<int>(first, countIds), 1);
    // On the 304, decodeOnce with the same result type returns the value decoded from the first
    // reply without calling the decoder again.
    QCOMPARE(GitHubService::decodeOnce<int>(second, countIds), 1);
    QCOMPARE(decodes, 1);
    const auto asText = [&decodes](const GitHubService::ApiResult &reply) {
        ++decodes;
        return QString::fromUtf8(*reply.data);
    };
    // A different result type on the same reply runs its own decoder, which brings the count to 2.
    QCOMPARE(GitHubService::decodeOnce<QString>(second, asText), QStringLiteral(R"([{"id":"1"}])"));
    QCOMPARE(decodes, 2);
    // A new reply (another ETag) is decoded afresh, and its 304 hands back the new decoding.
    m_server->on("GET", QStringLiteral("/notifications"), [](const FakeHttpServer::Request &request) {
        if (request.headers.value("if-none-match") == "\"v2\"")
            return FakeHttpServer::reply(304, {});
        FakeHttpServer::Response fresh = FakeHttpServer::reply(200, R"([{"id":"1"},{"id":"2"}])");
        fresh.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v2\"")));
        return fresh;
    });
    const auto third = wait(GitHubService::apiRequest(QStringLiteral("notifications")));
    QVERIFY(!third.notModified);
    QCOMPARE(GitHubService::decodeOnce<int>(third, countIds), 2);
    // The fourth request gets a 304 for v2 and returns the cached count of 2 without decoding, so
    // the counter ends at 3.
    QCOMPARE(GitHubService::decodeOnce<int>(wait(GitHubService::apiRequest(QStringLiteral("notifications"))), countIds), 2);
    QCOMPARE(decodes, 3);
    // Another token does not get this token's remembered reply.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("another")).has_value());
    (void)wait(GitHubService::apiRequest(QStringLiteral("notifications")));
    // The stored token changed, so no If-None-Match was sent.
    QVERIFY(!m_server->requests().last().headers.contains("if-none-match"));
}

void GitHubApiRequestTest::ghRunnersPassArgumentsAsTheyAre()
{
    // Spaces, quotes, $ expansions, command substitution and ; would be split, expanded or run by
    // a shell that parsed them again; each one must reach gh as a single argument, unchanged.
    const QStringList arguments{QStringLiteral("pr"), QStringLiteral("two words"), QStringLiteral("say \"hi\" 'there'"),
                                QStringLiteral("$HOME"), QStringLiteral("a; touch pwned"), QStringLiteral("$(id)")};
    // The same list goes through all three runners, and each time the arguments gh records match
    // it exactly.
    const auto captured = wait(GitHubService::runGhCapture(arguments));
    QVERIFY(captured);
    QCOMPARE(lastGhArguments(), arguments);
    QVERIFY(wait(GitHubService::runGhCommand(arguments)).success);
    QCOMPARE(lastGhArguments(), arguments);
    QVERIFY(wait(GitHubService::runGhArgs(arguments)).success);
    QCOMPARE(lastGhArguments(), arguments);
    // No file named pwned exists in the working directory, so the ; did not start a second
    // command.
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
}

void GitHubApiRequestTest::ghRunnerOutcomes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<std::optional<QString>>("capture");
    QTest::addColumn<bool>("success");
    QTest::addColumn<std::optional<QString>>("error");
    // runGhCapture gives an empty string for a silent successful run, and nullopt whenever the run
    // fails.
    QTest::newRow("success without output") << "empty" << std::optional(QString()) << true << std::optional<QString>();
    // The error is stderr with its leading spaces and trailing blank lines trimmed.
    QTest::newRow("error output, trimmed") << "fail" << std::optional<QString>() << false
                                           << std::optional(QStringLiteral("it broke"));
    // Output on stdout is not used as the error; a failure with empty stderr gets the generic
    // text.
    QTest::newRow("failing with stdout only") << "quiet-fail" << std::optional<QString>() << false
                                              << std::optional(QStringLiteral("gh command failed"));
}

void GitHubApiRequestTest::ghRunnerOutcomes()
{
    QFETCH(QString, command);
    QFETCH(std::optional<QString>, capture);
    QFETCH(bool, success);
    QFETCH(std::optional<QString>, error);
    QCOMPARE(wait(GitHubService::runGhCapture({command})), capture);
    const auto result = wait(GitHubService::runGhCommand({command}));
    QCOMPARE(result.success, success);
    QCOMPARE(result.error, error);
}

void GitHubApiRequestTest::aHungGhRunEndsAtItsDeadline()
{
    // With a 300 ms deadline the 60 s sleep does not finish in time: runGhCommand reports the
    // timeout, and runGhCapture yields nullopt.
    GitHubService::setGhRunDeadlineMs(300);
    const auto result = wait(GitHubService::runGhCommand({QStringLiteral("sleep")}));
    QVERIFY(!result.success);
    QVERIFY(result.error && result.error->contains(QStringLiteral("did not finish")));
    QCOMPARE(wait(GitHubService::runGhCapture({QStringLiteral("sleep")})), std::nullopt);
}

void GitHubApiRequestTest::badgeQueries()
{
    TempGitRepo repo;
    // The origin is an http URL on the test server ending in acme/widgets.git, and the generated
    // query reads owner acme and name widgets from it.
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
              m_server->baseUrl().toString() + QStringLiteral("/acme/widgets.git")});
    // Writes the reply gh api prints, with the nodes under data.repository.pullRequests.nodes.
    const auto answer = [this](const QJsonArray &nodes) {
        QFile file(m_root + QStringLiteral("/graphql"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{
                                     {"data", QJsonObject{{"repository",
                                                           QJsonObject{{"pullRequests", QJsonObject{{"nodes", nodes}}}}}}}})
                       .toJson());
    };
    // A node with a null decision or with no number is dropped, which leaves pull requests 1 and
    // 3.
    answer({QJsonObject{{"number", 1}, {"reviewDecision", "APPROVED"}}, QJsonObject{{"number", 2}, {"reviewDecision", QJsonValue::Null}},
            QJsonObject{{"reviewDecision", "APPROVED"}}, QJsonObject{{"number", 3}, {"reviewDecision", "CHANGES_REQUESTED"}}});
    const auto decisions = wait(GitHubService::fetchReviewDecisions(repo.path(), QStringLiteral("Closed")));
    QCOMPARE(decisions, (QHash<qint64, QString>{{1, "APPROVED"}, {3, "CHANGES_REQUESTED"}}));
    // Closed maps to states [CLOSED, MERGED], and the query asks for the 100 most recently updated
    // pull requests.
    QCOMPARE(lastGhArguments(),
             (QStringList{"api", "graphql", "-f",
                          "query={ repository(owner: \"acme\", name: \"widgets\") { pullRequests(first: 100, states: "
                          "[CLOSED, MERGED], orderBy: {field: UPDATED_AT, direction: DESC}) { nodes { number "
                          "reviewDecision } } } }"}));

    // Builds commits.nodes[0].commit.statusCheckRollup with the given state, or with a null rollup
    // when the state is null.
    const auto rollup = [](const QJsonValue &state) {
        const QJsonValue check = state.isNull() ? QJsonValue() : QJsonValue(QJsonObject{{"state", state}});
        const QJsonObject commit{{"commit", QJsonObject{{"statusCheckRollup", check}}}};
        return QJsonObject{{"nodes", QJsonArray{commit}}};
    };
    // Only PR 4 has a rollup state; a null rollup and an empty commit list give no entry.
    answer({QJsonObject{{"number", 4}, {"commits", rollup("SUCCESS")}}, QJsonObject{{"number", 5}, {"commits", rollup(QJsonValue::Null)}},
            QJsonObject{{"number", 6}, {"commits", QJsonObject{{"nodes", QJsonArray{}}}}}});
    QCOMPARE(wait(GitHubService::fetchCheckRollups(repo.path(), QStringLiteral("all"))),
             (QHash<qint64, QString>{{4, "SUCCESS"}}));
    // all asks for open, closed and merged pull requests.
    QVERIFY(lastGhArguments().last().contains(QStringLiteral("states: [OPEN, CLOSED, MERGED]")));

    // A comment count of zero is left out of the map.
    answer({QJsonObject{{"number", 7}, {"comments", QJsonObject{{"totalCount", 12}}}},
            QJsonObject{{"number", 8}, {"comments", QJsonObject{{"totalCount", 0}}}}});
    QCOMPARE(wait(GitHubService::fetchCommentCounts(repo.path(), QStringLiteral("open"))), (QHash<qint64, qint64>{{7, 12}}));

    // gh signed out, or no hosted origin: empty maps.
    QFile::remove(m_root + QStringLiteral("/graphql"));
    QVERIFY(wait(GitHubService::fetchReviewDecisions(repo.path(), QStringLiteral("open"))).isEmpty());
    TempGitRepo bare;
    // runs is removed so that ghRuns counts only what follows; the repository with no origin
    // returns an empty map without running gh api.
    QFile::remove(m_root + QStringLiteral("/runs"));
    QVERIFY(wait(GitHubService::fetchCommentCounts(bare.path(), QStringLiteral("open"))).isEmpty());
    QCOMPARE(ghRuns(QStringLiteral("api")), 0);

    // A name the parser accepts can hold no quote, but the query escapes one all the same.
    QVERIFY(GitHubService::badgeQuery({QStringLiteral("a\"b"), QStringLiteral("c\\d")}, QStringLiteral("open"), {})
                .startsWith(QStringLiteral("{ repository(owner: \"a\\\"b\", name: \"c\\\\d\")")));
}

void GitHubApiRequestTest::deriveReviewDecision_data()
{
    QTest::addColumn<QStringList>("reviews"); // "login STATE", "" login for none
    QTest::addColumn<int>("decision");
    using D = PullRequestInfo::ReviewDecision;
    // Only each reviewer's latest review counts, so the second reviewer's approval replaces their
    // earlier change request.
    QTest::newRow("a later approval replaces a change request")
        << QStringList{"alice APPROVED", "bob CHANGES_REQUESTED", "bob APPROVED"} << int(D::approved);
    QTest::newRow("a later comment replaces an approval") << QStringList{"alice APPROVED", "alice COMMENTED"} << int(D::none);
    QTest::newRow("comments only") << QStringList{"alice COMMENTED"} << int(D::none);
    // No reviews at all means a review is required, while comments alone give none.
    QTest::newRow("no reviews") << QStringList{} << int(D::reviewRequired);
    // A single outstanding change request wins over any number of approvals.
    QTest::newRow("one change request outweighs approvals")
        << QStringList{"alice CHANGES_REQUESTED", "bob APPROVED", "carol APPROVED"} << int(D::changesRequested);
    QTest::newRow("a review without a reviewer is ignored") << QStringList{" APPROVED"} << int(D::none);
}

void GitHubApiRequestTest::deriveReviewDecision()
{
    QFETCH(QStringList, reviews);
    QFETCH(int, decision);
    QJsonArray array;
    for (const QString &review : reviews) {
        // parts[0] is the login; when it is empty the user object is left out, as for a review
        // with no reviewer.
        const QStringList parts = review.split(u' ');
        QJsonObject object{{"state", parts[1]}};
        if (!parts[0].isEmpty())
            object.insert("user", QJsonObject{{"login", parts[0]}});
        array.append(object);
    }
    QCOMPARE(int(GitHubService::deriveReviewDecision(array)), decision);
}

void GitHubApiRequestTest::latestDecisiveReview()
{
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("stored")).has_value());
    // The reviews come oldest first. The latest one from a named reviewer that approves or
    // requests changes is returned, so the approval with a null user and the later comment are
    // passed over.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls/9/reviews"),
                 FakeHttpServer::reply(200, R"([{"state":"CHANGES_REQUESTED","user":{"login":"alice"}},
                                                 {"state":"APPROVED","user":null},
                                                 {"state":"COMMENTED","user":{"login":"bob"}}])"));
    QCOMPARE(wait(GitHubService::fetchLatestDecisiveReview(QStringLiteral("acme/widgets"), 9)),
             std::optional(GitHubService::DecisiveReview{"alice", "CHANGES_REQUESTED"}));
    // Reviews are requested 100 per page.
    QCOMPARE(m_server->requests().first().query.queryItemValue("per_page"), QStringLiteral("100"));
    // A server error gives nullopt instead of a review.
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/pulls/9/reviews"), FakeHttpServer::reply(500, "[]"));
    QCOMPARE(wait(GitHubService::fetchLatestDecisiveReview(QStringLiteral("acme/widgets"), 9)), std::nullopt);
}

CORVANE_TEST_MAIN(GitHubApiRequestTest)
#include "GitHubApiRequestTest.moc"
