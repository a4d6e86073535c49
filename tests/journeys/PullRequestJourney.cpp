#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "support/FakeHttpServer.h"
#include "support/Journey.h"
#include "support/PullRequestStandIn.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;

// A pull request through the real window: the user signs in through the gh tool, opens a
// repository whose origin is the hosting service, goes to Pull Requests, opens one from the
// list, reads its conversation, comments on it, and goes back to the list.
class PullRequestJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pullRequest();
};

using namespace corvane::test::pull_request_stand_in;


void PullRequestJourney::pullRequest()
{
    Journey j(QStringLiteral("pullRequest"));
    const QString signIn = j.signInThroughStubGh(QStringLiteral("octo"));
    QVERIFY2(signIn.isEmpty(), qPrintable(signIn));
    serveRepository(j.github());
    TempGitRepo repo;
    cloneOf(j.github(), repo);
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open the repository from the Changes screen"));
    JOURNEY_VERIFY(j, j.openRepository(QStringLiteral("Changes"), repo.path()));

    j.step(QStringLiteral("Pull Requests lists the open pull request"));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Pull Requests")));
    JOURNEY_FIND(j, row, QWidget, QStringLiteral("#5 Speed up the parser"));

    j.step(QStringLiteral("open it: the header, the conversation and the merge section show"));
    j.click(row);
    JOURNEY_TRY(j, j.find<QAbstractButton>(QStringLiteral("Back to pull requests")), 15000);
    JOURNEY_TRY(j, j.find<QAbstractButton>(QStringLiteral("Squash and Merge")), 20000);
    JOURNEY_VERIFY(j, j.shows(QStringLiteral("perf")));
    JOURNEY_VERIFY(j, j.shows(QStringLiteral("build")));
    JOURNEY_VERIFY(j, j.find<QAbstractButton>(QStringLiteral("Conversation  1")));
    // The list's header gives way to the pull request's own.
    JOURNEY_VERIFY(j, !j.find<QAbstractButton>(QStringLiteral("Search pull requests")));

    j.step(QStringLiteral("write a comment and post it"));
    JOURNEY_FIND(j, comment, QPlainTextEdit, QStringLiteral("Comment"));
    j.type(comment, QStringLiteral("Thanks!"));
    JOURNEY_FIND(j, send, QAbstractButton, QStringLiteral("Post comment"));
    JOURNEY_TRY(j, send->isEnabled(), 5000);
    j.click(send);
    QJsonObject body;
    JOURNEY_TRY(j, posted(j.github(), QStringLiteral("/repos/acme/widgets/issues/5/comments"), &body), 15000);
    JOURNEY_VERIFY(j, body.value(QStringLiteral("body")).toString() == QStringLiteral("Thanks!"));
    JOURNEY_TRY(j, comment->toPlainText().isEmpty(), 15000);
    JOURNEY_TRY(j, j.find<QAbstractButton>(QStringLiteral("Conversation  2")), 15000);

    j.step(QStringLiteral("back to the list"));
    // Found again: the header is rebuilt with each load.
    JOURNEY_FIND(j, backAgain, QAbstractButton, QStringLiteral("Back to pull requests"));
    j.click(backAgain);
    JOURNEY_TRY(j, j.find(QStringLiteral("#5 Speed up the parser")), 15000);
    JOURNEY_TRY(j, !j.find(QStringLiteral("Back to pull requests")), 15000);

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(PullRequestJourney)
#include "PullRequestJourney.moc"