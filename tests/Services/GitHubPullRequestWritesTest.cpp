/*
 * Tests GitHubService's pull request writes and reads. REST calls go to a FakeHttpServer. Its URL
 * is the API and web base, and it is also the origin remote of a fresh temp repo, so the service
 * derives the owner acme and the repo widgets from it. Calls that go through gh reach a stub that
 * saves its arguments NUL-separated, prints a prepared output file and exits with the code kept in
 * an exit file. SHELL names a script that drops its first argument and runs the next one through
 * /bin/sh -c. init recreates the repo, clears recorded requests and stub files and stores a
 * keychain token; every async call is awaited through wait.
 */
#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// qWaitFor keeps processing events between checks for up to 60 s. On a timeout it only warns, and
// result() then blocks until the future finishes.
template <typename T> T wait(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qWarning("the request did not finish");
    return future.result();
}

using Result = GitHubService::GhResult;

} // namespace

// The writes on one pull request against a local server, and the gh-backed ones through a stub
// gh behind a stand-in login shell.
class GitHubPullRequestWritesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void restWrites_data();
    void restWrites();
    void updateFallsBackToGh_data();
    void updateFallsBackToGh();
    void ghWrites_data();
    void ghWrites();
    void reviewThreadStates();
    void detailLoadsEverySection();
    void withoutARepository();

private:
    QStringList lastGhArguments() const;
    void ghExits(int code);

    FakeHttpServer *m_server = nullptr;
    std::unique_ptr<TempGitRepo> m_repo;
    QString m_root;
};

void GitHubPullRequestWritesTest::initTestCase()
{
    // One server serves the whole run; init only clears the requests it has recorded.
    m_server = new FakeHttpServer;
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    GitHubService::setWebBaseUrl(m_server->baseUrl());
    m_root = QDir::temp().filePath(QStringLiteral("gh-writes-stub"));
    // The stub empties args, then writes each argument followed by a NUL; "pr ready 7" becomes
    // "pr\0ready\07\0". It exits 1 for "auth", prints output if that file exists, and exits with
    // the code in exit, or 0 if there is none.
    writeScript(m_root + QStringLiteral("/bin/gh"), R"SH(#!/bin/sh
root=$(dirname "$0")/..
: > "$root/args"
for a in "$@"; do printf '%s\0' "$a" >> "$root/args"; done
[ "$1" = auth ] && exit 1
[ -f "$root/output" ] && cat "$root/output"
exit "$(cat "$root/exit" 2>/dev/null || echo 0)"
)SH");
    // shift drops the first argument; the next one becomes the command string for /bin/sh -c, and
    // any further ones become its positional parameters.
    writeScript(m_root + QStringLiteral("/shell"), "#!/bin/sh\nshift\nexec /bin/sh -c \"$@\"\n");
    qputenv("PATH", (m_root + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")).toUtf8());
    qputenv("SHELL", (m_root + QStringLiteral("/shell")).toUtf8());
}

void GitHubPullRequestWritesTest::init()
{
    m_server->clearRequests();
    GitHubAuth::forgetGhTokenForTesting();
    // With these files gone, lastGhArguments returns empty unless gh runs, and the stub prints
    // nothing and exits 0.
    for (const char *file : {"args", "output", "exit"})
        QFile::remove(m_root + u'/' + QLatin1String(file));
    m_repo = std::make_unique<TempGitRepo>();
    // The path /acme/widgets.git on the server's base URL is where the expected
    // /repos/acme/widgets paths and the "--repo acme/widgets" arguments come from.
    m_repo->git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                 m_server->baseUrl().toString() + QStringLiteral("/acme/widgets.git")});
    // A stored token gives the REST calls a credential, and the stub's refusal of "auth" keeps gh
    // from supplying one.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("stored")).has_value());
}

void GitHubPullRequestWritesTest::cleanup()
{
    (void)KeychainService::shared().deleteGitHubToken();
}

QStringList GitHubPullRequestWritesTest::lastGhArguments() const
{
    QFile file(m_root + QStringLiteral("/args"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray &piece : file.readAll().split('\0'))
        arguments.append(QString::fromUtf8(piece));
    // Splitting on NUL leaves an empty piece after the final terminator; "pr\0edit\0" gives
    // ["pr","edit",""], and removeLast drops the empty piece.
    arguments.removeLast();
    return arguments;
}

void GitHubPullRequestWritesTest::ghExits(int code)
{
    QFile file(m_root + QStringLiteral("/exit"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The stub reads this file as its exit code until init removes it.
    file.write(QByteArray::number(code));
}

using Operation = std::function<QFuture<Result>(const QString &repo)>;
// Registering the std::function type lets it serve as a test data column.
Q_DECLARE_METATYPE(Operation)

void GitHubPullRequestWritesTest::restWrites_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Result>("result");
    const Result ok{true, std::nullopt};
    const Operation merge = [](const QString &repo) { return GitHubService::mergePR(repo, 7, MergeStrategy::squash); };
    const Operation close = [](const QString &repo) { return GitHubService::closePR(repo, 7); };
    const Operation review = [](const QString &repo) {
        return GitHubService::submitReview(repo, 7, QStringLiteral("APPROVE"), {}, {});
    };
    // A 200 reply is success even with "merged": false, so only the status is judged here.
    QTest::newRow("merge") << merge << QByteArray("PUT") << "/repos/acme/widgets/pulls/7/merge"
                           << QJsonObject{{"merge_method", "squash"}} << 200 << QByteArray(R"({"merged":false})") << ok;
    // The JSON "message" of a refused reply becomes the error text.
    QTest::newRow("merge refused with a message")
        << merge << QByteArray("PUT") << "/repos/acme/widgets/pulls/7/merge" << QJsonObject{{"merge_method", "squash"}}
        << 405 << QByteArray(R"({"message":"Pull Request is not mergeable"})")
        << Result{false, QStringLiteral("Pull Request is not mergeable")};
    // With no message to read, the error falls back to the action name and the status.
    QTest::newRow("merge refused without one") << merge << QByteArray("PUT") << "/repos/acme/widgets/pulls/7/merge"
                                               << QJsonObject{{"merge_method", "squash"}} << 409 << QByteArray()
                                               << Result{false, QStringLiteral("Merge failed (status 409)")};
    QTest::newRow("close") << close << QByteArray("PATCH") << "/repos/acme/widgets/pulls/7"
                           << QJsonObject{{"state", "closed"}} << 200 << QByteArray("{}") << ok;
    // A body that is not JSON, "oops", also falls back to the status text.
    QTest::newRow("close refused") << close << QByteArray("PATCH") << "/repos/acme/widgets/pulls/7"
                                   << QJsonObject{{"state", "closed"}} << 500 << QByteArray("oops")
                                   << Result{false, QStringLiteral("Close failed (status 500)")};
    // With an empty body and no comments, the request carries only the event key.
    QTest::newRow("approve without a body") << review << QByteArray("POST") << "/repos/acme/widgets/pulls/7/reviews"
                                            << QJsonObject{{"event", "APPROVE"}} << 201 << QByteArray("{}") << ok;
    // A JSON array has no message, so the error again names the status.
    QTest::newRow("review refused") << review << QByteArray("POST") << "/repos/acme/widgets/pulls/7/reviews"
                                    << QJsonObject{{"event", "APPROVE"}} << 422 << QByteArray("[]")
                                    << Result{false, QStringLiteral("Review failed (status 422)")};
}

void GitHubPullRequestWritesTest::restWrites()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(Result, result);
    m_server->on(method, path, FakeHttpServer::reply(status, reply));
    const Result got = wait(operation(m_repo->path()));
    QCOMPARE(got.success, result.success);
    QCOMPARE(got.error, result.error);
    // Exactly one request is made: none of these writes retries or falls back.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().method, method);
    // The whole JSON object is compared, so any extra key fails the row.
    QCOMPARE(QJsonDocument::fromJson(m_server->requests().first().body).object(), body);
}

void GitHubPullRequestWritesTest::updateFallsBackToGh_data()
{
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<std::optional<QString>>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("ghExit");
    QTest::addColumn<QStringList>("ghArguments"); // empty: gh not run
    QTest::addColumn<Result>("result");
    // Quotes, a semicolon, $HOME and backticks must reach gh unchanged, as one argument.
    const QString tricky = QStringLiteral("a \"quoted\" body; $HOME `id`");
    // Neither field is given, so no request is expected; a status of 0 marks that case in the
    // check below.
    QTest::newRow("nothing to change") << std::optional<QString>() << std::optional<QString>() << 0 << 0
                                       << QStringList{} << Result{true, std::nullopt};
    QTest::newRow("updated") << std::optional(QStringLiteral("T")) << std::optional<QString>() << 200 << 0
                             << QStringList{} << Result{true, std::nullopt};
    // A 403 on the PATCH makes the service retry the edit through "gh pr edit".
    QTest::newRow("403: gh edits the body as one argument")
        << std::optional<QString>() << std::optional(tricky) << 403 << 0
        << QStringList{"pr", "edit", "7", "--repo", "acme/widgets", "--body", tricky} << Result{true, std::nullopt};
    // When the gh retry fails too, the REST status error is returned, not gh's.
    QTest::newRow("404 and gh fails: the REST error")
        << std::optional(QStringLiteral("T")) << std::optional<QString>() << 404 << 1
        << QStringList{"pr", "edit", "7", "--repo", "acme/widgets", "--title", "T"}
        << Result{false, QStringLiteral("Update failed (status 404)")};
    // A 422 is returned at once and gh is never run.
    QTest::newRow("422 does not fall back") << std::optional(QStringLiteral("T")) << std::optional<QString>() << 422
                                            << 0 << QStringList{} << Result{false, QStringLiteral("Update failed (status 422)")};
}

void GitHubPullRequestWritesTest::updateFallsBackToGh()
{
    QFETCH(std::optional<QString>, title);
    QFETCH(std::optional<QString>, body);
    QFETCH(int, status);
    QFETCH(int, ghExit);
    QFETCH(QStringList, ghArguments);
    QFETCH(Result, result);
    // The exit code is written before the call, so the fallback run picks it up.
    ghExits(ghExit);
    m_server->on("PATCH", QStringLiteral("/repos/acme/widgets/pulls/7"), FakeHttpServer::reply(status, {}));
    const Result got = wait(GitHubService::updatePR(m_repo->path(), 7, title, body));
    QCOMPARE(got.success, result.success);
    QCOMPARE(got.error, result.error);
    QCOMPARE(lastGhArguments(), ghArguments);
    // Otherwise the PATCH body has exactly one key: title when one was given, else body.
    if (status == 0)
        QVERIFY(m_server->requests().isEmpty());
    else
        QCOMPARE(QJsonDocument::fromJson(m_server->requests().first().body).object().keys(),
                 QStringList{title ? QStringLiteral("title") : QStringLiteral("body")});
}

void GitHubPullRequestWritesTest::ghWrites_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QStringList>("arguments");
    // Converting to a draft is "pr ready" with "--undo".
    QTest::newRow("draft") << Operation([](const QString &r) { return GitHubService::convertToDraft(r, 7); })
                           << QStringList{"pr", "ready", "7", "--undo", "--repo", "acme/widgets"};
    QTest::newRow("ready") << Operation([](const QString &r) { return GitHubService::markReadyForReview(r, 7); })
                           << QStringList{"pr", "ready", "7", "--repo", "acme/widgets"};
    // The subject is trimmed, and a body of only whitespace is left out.
    QTest::newRow("auto-merge squash, trimmed subject")
        << Operation([](const QString &r) {
               return GitHubService::enableAutoMerge(r, 7, MergeStrategy::squash, QStringLiteral("  Subject \n"),
                                                     QStringLiteral(" \n "));
           })
        << QStringList{"pr", "merge", "7", "--repo", "acme/widgets", "--auto", "--squash", "--subject", "Subject"};
    // Rebase passes neither the subject nor the body.
    QTest::newRow("auto-merge rebase takes no texts")
        << Operation([](const QString &r) {
               return GitHubService::enableAutoMerge(r, 7, MergeStrategy::rebase, QStringLiteral("S"), QStringLiteral("B"));
           })
        << QStringList{"pr", "merge", "7", "--repo", "acme/widgets", "--auto", "--rebase"};
}

void GitHubPullRequestWritesTest::ghWrites()
{
    QFETCH(Operation, operation);
    QFETCH(QStringList, arguments);
    QVERIFY(wait(operation(m_repo->path())).success);
    QCOMPARE(lastGhArguments(), arguments);
    // The same operation is run again with the stub failing; every gh write must then report the
    // same generic error.
    ghExits(1);
    const Result failed = wait(operation(m_repo->path()));
    QCOMPARE(failed.success, false);
    QCOMPARE(failed.error, std::optional(QStringLiteral("gh command failed")));
}

void GitHubPullRequestWritesTest::reviewThreadStates()
{
    QFile output(m_root + QStringLiteral("/output"));
    QVERIFY(output.open(QIODevice::WriteOnly));
    // Only T1 and T2 are expected in the result: T3 has no comment, T4's comment has no
    // databaseId, and the fifth thread's id is a number. The result is keyed by the first
    // comment's databaseId, and T2's missing isOutdated reads as false.
    output.write(R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"nodes":[
        {"id":"T1","isResolved":true,"isOutdated":true,"comments":{"nodes":[{"databaseId":11}]}},
        {"id":"T2","isResolved":false,"comments":{"nodes":[{"databaseId":12}]}},
        {"id":"T3","isResolved":false,"comments":{"nodes":[]}},
        {"id":"T4","isResolved":false,"comments":{"nodes":[{}]}},
        {"id":5,"isResolved":false,"comments":{"nodes":[{"databaseId":15}]}}]}}}}})");
    output.close();
    const auto states = wait(GitHubService::fetchReviewThreadStates(m_repo->path(), 7));
    QCOMPARE(states.keys().size(), 2);
    QCOMPARE(states.value(11).threadId, QStringLiteral("T1"));
    QVERIFY(states.value(11).isResolved && states.value(11).isOutdated);
    QVERIFY(!states.value(12).isResolved && !states.value(12).isOutdated);
    // The GraphQL query is the last argument: up to 100 threads, each with its first comment.
    QCOMPARE(lastGhArguments().last(),
             QStringLiteral("query={ repository(owner: \"acme\", name: \"widgets\") { pullRequest(number: 7) { "
                            "reviewThreads(first: 100) { nodes { id isResolved isOutdated comments(first: 1) { nodes "
                            "{ databaseId } } } } } } }"));
    // Input that is not JSON parses to an empty result.
    QVERIFY(GitHubService::parseReviewThreadStates("not json").isEmpty());

    QVERIFY(output.open(QIODevice::WriteOnly));
    output.write(R"({"data":{"resolveReviewThread":{"thread":{"id":"T1"}}}})");
    output.close();
    // Resolving T1 with true must send the resolveReviewThread mutation for it.
    QVERIFY(wait(GitHubService::setReviewThreadResolved(QStringLiteral("T1"), true)));
    QCOMPARE(lastGhArguments().last(),
             QStringLiteral("query=mutation { resolveReviewThread(input: {threadId: \"T1\"}) { thread { id } } }"));
    QVERIFY(output.open(QIODevice::WriteOnly));
    // A reply with errors must make setReviewThreadResolved return false.
    output.write(R"({"errors":[{"message":"no"}]})");
    output.close();
    QVERIFY(!wait(GitHubService::setReviewThreadResolved(QStringLiteral("T1"), false)));
}

void GitHubPullRequestWritesTest::detailLoadsEverySection()
{
    const QString pull = QStringLiteral("/repos/acme/widgets/pulls/7");
    // The head sha abc123 is what the check-runs path below is built from.
    m_server->on("GET", pull, FakeHttpServer::reply(200, R"({"number":7,"title":"T","state":"open",
        "head":{"ref":"feat","sha":"abc123"},"base":{"ref":"main"}})"));
    m_server->on("GET", QStringLiteral("/repos/acme/widgets"), FakeHttpServer::reply(200, R"({"allow_auto_merge":true})"));
    // A 403 reply on reviews leaves that section empty but does not fail the detail.
    m_server->on("GET", pull + QStringLiteral("/reviews"), FakeHttpServer::reply(403, R"({"message":"no"})"));
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/issues/7/comments"),
                 FakeHttpServer::reply(200, R"([{"id":1,"body":"hi","created_at":"2024-05-01T10:00:00Z"}])"));
    m_server->on("GET", pull + QStringLiteral("/files"),
                 FakeHttpServer::reply(200, R"([{"filename":"a","status":"added","additions":1,"deletions":0,"changes":1}])"));
    m_server->on("GET", QStringLiteral("/repos/acme/widgets/commits/abc123/check-runs"),
                 FakeHttpServer::reply(200, R"({"check_runs":[{"id":1,"name":"ci","status":"queued"}]})"));
    const auto detail = wait(GitHubService::fetchPRDetail(m_repo->path(), 7));
    QVERIFY(detail);
    QCOMPARE(detail->pr.headRefName, std::optional(QStringLiteral("feat")));
    QVERIFY(detail->allowAutoMerge);
    QVERIFY(detail->reviews.isEmpty()); // an error object is no list
    QCOMPARE(detail->comments.size(), 1);
    QCOMPARE(detail->files.size(), 1);
    QVERIFY(detail->commits.isEmpty()); // not served: 404
    QCOMPARE(detail->checks.size(), 1);
    // The seven reads, the head's check runs and the timeline's first page.
    const auto requests = m_server->requests();
    // The commits request is answered 404 because no route is registered for it, yet it still
    // counts.
    QCOMPARE(requests.size(), 9);
    // The timeline page is requested even though its content isn't checked.
    QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [](const auto &r) {
        return r.path == QLatin1String("/repos/acme/widgets/issues/7/timeline");
    }));

    // Re-registering the pull path with 404 makes the whole detail fail, unlike a failed section.
    m_server->on("GET", pull, FakeHttpServer::reply(404, R"({"message":"Not Found"})"));
    QCOMPARE(wait(GitHubService::fetchPRDetail(m_repo->path(), 7)).has_value(), false);
}

void GitHubPullRequestWritesTest::withoutARepository()
{
    // A fresh repo with no origin remote has no owner or name to derive.
    TempGitRepo bare;
    const Result merged = wait(GitHubService::mergePR(bare.path(), 1, MergeStrategy::merge));
    QCOMPARE(merged.error, std::optional(QStringLiteral("Could not determine repository info")));
    QVERIFY(wait(GitHubService::fetchReviewThreadStates(bare.path(), 1)).isEmpty());
    QVERIFY(!wait(GitHubService::addPRComment(bare.path(), 1, QStringLiteral("x"))).posted);
    QVERIFY(wait(GitHubService::fetchCollaborators(bare.path())).isEmpty());
    // Each call failed before reaching the server.
    QVERIFY(m_server->requests().isEmpty());
}

CORVANE_TEST_MAIN(GitHubPullRequestWritesTest)
#include "GitHubPullRequestWritesTest.moc"
