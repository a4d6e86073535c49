#pragma once

#include <QJsonObject>
#include <QString>

namespace corvane::test {
class FakeHttpServer;
class TempGitRepo;
}

// The stand-in GitHub of the pull-request journeys: one open pull request, acme/widgets#5, with
// one changed file, one comment and a passing check, in the list of open pull requests.
namespace corvane::test::pull_request_stand_in {

// The pull request's head commit.
inline constexpr const char *kHead = "0123456789abcdef0123456789abcdef01234567";

// The hosting service's answers for the pull request and the list it is in.
void serveRepository(FakeHttpServer &github);
// Makes `repo` a local clone of acme/widgets: parser.c committed, and its origin on the
// stand-in service's host, which the app then takes for GitHub's.
void cloneOf(const FakeHttpServer &github, TempGitRepo &repo);
// Whether `github` has had a POST to `path`; `body` is then the first one's JSON.
bool posted(const FakeHttpServer &github, const QString &path, QJsonObject *body);

} // namespace corvane::test::pull_request_stand_in
