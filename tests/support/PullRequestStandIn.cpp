#include "support/PullRequestStandIn.h"

#include <QJsonDocument>

#include "Services/GitHubService.h"
#include "support/FakeHttpServer.h"
#include "support/TempGitRepo.h"

namespace corvane::test::pull_request_stand_in {

void serveRepository(FakeHttpServer &github)
{
    const QString pr = QStringLiteral("/repos/acme/widgets/pulls/5");
    // The pull request's JSON is built once and serves both as the single pull request's answer
    // and as the only element of the list. Its head sha is kHead, so the check-runs route below
    // answers for the same commit the pull request reports.
    const QByteArray header = QStringLiteral(R"({"number":5,"title":"Speed up the parser","body":"Makes **parsing** faster.",
        "state":"open","draft":false,"mergeable":true,"mergeable_state":"clean","user":{"login":"ada"},
        "created_at":"2026-01-01T10:00:00Z","html_url":"https://github.com/acme/widgets/pull/5",
        "head":{"ref":"parser","sha":"%1"},"base":{"ref":"main"},"labels":[{"name":"perf","color":"00aa00"}]})")
                                  .arg(QLatin1String(kHead))
                                  .toUtf8();
    github.on("GET", QStringLiteral("/repos/acme/widgets/pulls"), [header](const FakeHttpServer::Request &) {
        // Wraps the same object in brackets, giving a one-element array for the list of pull
        // requests.
        return FakeHttpServer::reply(200, "[" + header + "]");
    });
    github.on("GET", pr, FakeHttpServer::reply(200, header));
    github.on("GET", QStringLiteral("/repos/acme/widgets"), FakeHttpServer::reply(200, R"({"allow_auto_merge":false})"));
    github.on("GET", pr + QStringLiteral("/reviews"), FakeHttpServer::reply(200, "[]"));
    github.on("GET", QStringLiteral("/repos/acme/widgets/issues/5/comments"),
              FakeHttpServer::reply(200, R"([{"id":11,"body":"Looks good to me.","user":{"login":"bob"},
                  "created_at":"2026-01-01T11:00:00Z"}])"));
    github.on("GET", pr + QStringLiteral("/commits"), FakeHttpServer::reply(200, "[]"));
    github.on("GET", pr + QStringLiteral("/files"),
              FakeHttpServer::reply(200, R"([{"filename":"parser.c","status":"modified","additions":1,"deletions":0,
                  "changes":1,"patch":"@@ -1,1 +1,2 @@\n a\n+b"}])"));
    github.on("GET", pr + QStringLiteral("/comments"), FakeHttpServer::reply(200, "[]"));
    github.on("GET", QStringLiteral("/repos/acme/widgets/commits/%1/check-runs").arg(QLatin1String(kHead)),
              FakeHttpServer::reply(200, R"({"check_runs":[{"id":1,"name":"build","status":"completed",
                  "conclusion":"success"}]})"));
    github.on("GET", QStringLiteral("/repos/acme/widgets/issues/5/timeline"), [](const FakeHttpServer::Request &r) {
        // Only page 1 holds the comment event. Every other page, including a request without a
        // page value, gets an empty array, so a client that pages until it meets an empty page
        // stops after page 2.
        if (r.query.queryItemValue("page") != QLatin1String("1"))
            return FakeHttpServer::reply(200, "[]");
        return FakeHttpServer::reply(200, R"([{"event":"commented","id":11,"body":"Looks good to me.",
            "user":{"login":"bob"},"created_at":"2026-01-01T11:00:00Z"}])");
    });
    // Any comment post gets the same 201 body whatever was sent; the body actually sent is checked
    // through posted().
    github.on("POST", QStringLiteral("/repos/acme/widgets/issues/5/comments"),
              FakeHttpServer::reply(201, R"({"id":12,"body":"Thanks!"})"));
}

void cloneOf(const FakeHttpServer &github, TempGitRepo &repo)
{
    corvane::GitHubService::setWebBaseUrl(github.baseUrl());
    repo.commitFiles({{QStringLiteral("parser.c"), QByteArray("a\n")}}, QStringLiteral("First"));
    repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
              github.baseUrl().toString() + QStringLiteral("/acme/widgets.git")});
}

bool posted(const FakeHttpServer &github, const QString &path, QJsonObject *body)
{
    for (const FakeHttpServer::Request &request : github.requests()) {
        // Returns at the first match, so when the app posted twice to one path only the first body
        // is seen.
        if (request.method == "POST" && request.path == path) {
            *body = QJsonDocument::fromJson(request.body).object();
            return true;
        }
    }
    return false;
}

} // namespace corvane::test::pull_request_stand_in
