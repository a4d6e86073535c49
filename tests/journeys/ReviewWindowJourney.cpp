/*
 * Drives the app end to end through a single test slot that reviews a pull request in its own
 * window. A Journey signs in through the stub gh tool, the pull request helpers serve a repository
 * on the FakeHttpServer, and a TempGitRepo holds a clone of it. The test then clicks and types
 * through the interface, finding widgets by their accessible text and waiting on each JOURNEY_TRY
 * condition up to a time limit. The reviews endpoint is registered before start, so the POST sent
 * at the end gets its reply. The test then reads back the JSON the server received and checks its
 * fields one by one.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTest>

#include "support/FakeHttpServer.h"
#include "support/Journey.h"
#include "support/PullRequestStandIn.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane::test;
using namespace corvane::test::pull_request_stand_in;

// A review in its own window: the user signs in through the gh tool, opens a pull request from
// the list, goes to its changed files and pops them out into the review window, reads the file's
// diff, leaves a comment on a line, finishes the review with a summary, and the review with its
// comment reaches the service.
class ReviewWindowJourney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reviewInItsWindow();
};

namespace {

// Looks for the popped-out window among all top-level widgets by its exact title, which must carry
// the same pull request title as the list row. Only a visible window counts, so a closed or hidden
// one reads as null, which lets JOURNEY_TRY keep waiting.
QWidget *reviewWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Reviewing Speed up the parser"))
            return w;
    return nullptr;
}

} // namespace

void ReviewWindowJourney::reviewInItsWindow()
{
    Journey j(QStringLiteral("reviewWindow"));
    // An empty string means the sign-in went through; otherwise the string holds the reason, which
    // QVERIFY2 prints.
    const QString signIn = j.signInThroughStubGh(QStringLiteral("octo"));
    QVERIFY2(signIn.isEmpty(), qPrintable(signIn));
    serveRepository(j.github());
    // The route is registered before start, so the submit at the end gets this reply. Its body
    // matches the summary the test types later.
    j.github().on("POST", QStringLiteral("/repos/acme/widgets/pulls/5/reviews"),
                  FakeHttpServer::reply(200, R"({"id":77,"state":"COMMENTED","body":"Two notes."})"));
    TempGitRepo repo;
    cloneOf(j.github(), repo);
    QVERIFY2(j.start(), qPrintable(j.failure(QStringLiteral("the window never showed"))));

    j.step(QStringLiteral("open the repository and the pull request from the list"));
    JOURNEY_VERIFY(j, j.openRepository(QStringLiteral("Changes"), repo.path()));
    JOURNEY_VERIFY(j, j.openSection(QStringLiteral("Pull Requests")));
    JOURNEY_FIND(j, row, QWidget, QStringLiteral("#5 Speed up the parser"));
    j.click(row);

    j.step(QStringLiteral("its changed files, popped out into the review window"));
    JOURNEY_FIND(j, filesTab, QAbstractButton, QStringLiteral("Files changed"));
    // Waiting for the tab to be enabled and to end in 1, the changed-file count, means the file
    // list has loaded before the tab is clicked.
    JOURNEY_TRY(j, filesTab->isEnabled() && filesTab->text().endsWith(QStringLiteral("1")), 20000);
    j.click(filesTab);
    JOURNEY_FIND(j, popOut, QAbstractButton, QStringLiteral("Open in review window"));
    j.click(popOut);
    QWidget *window = nullptr;
    // The assignment inside the condition keeps the window found on the successful try. Later
    // finds are scoped to it, so they cannot hit the same labels on the pull request page behind
    // it.
    JOURNEY_TRY(j, (window = reviewWindow()), 15000);

    j.step(QStringLiteral("the file's diff shows in the window"));
    JOURNEY_TRY(j, j.find(QStringLiteral("Diff of parser.c"), window), 15000);
    QWidget *lineTwo = nullptr;
    JOURNEY_TRY(j, (lineTwo = j.find(QStringLiteral("Comment on line 2"), window)), 15000);

    j.step(QStringLiteral("comment on the added line"));
    j.click(lineTwo);
    QPlainTextEdit *comment = nullptr;
    JOURNEY_TRY(j, (comment = j.find<QPlainTextEdit>(QStringLiteral("Comment"), window)), 10000);
    j.type(comment, QStringLiteral("Why b?"));
    JOURNEY_FIND(j, add, QAbstractButton, QStringLiteral("Add comment"));
    j.click(add);
    // A delete button for a pending comment appears, and the comment box goes away. Together these
    // show that the comment was added before the review is finished.
    JOURNEY_TRY(j, j.find(QStringLiteral("Delete pending comment"), window), 10000);
    JOURNEY_TRY(j, !j.find<QPlainTextEdit>(QStringLiteral("Comment"), window), 10000);

    j.step(QStringLiteral("finish the review with a summary"));
    JOURNEY_FIND(j, finish, QAbstractButton, QStringLiteral("Finish review"));
    // The window's own button, not the one of the pull request's page behind it.
    for (QWidget *w : j.findAll(QStringLiteral("Finish review"), window))
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            finish = button;
    j.click(finish);
    QPlainTextEdit *summary = nullptr;
    JOURNEY_TRY(j, (summary = j.find<QPlainTextEdit>(QStringLiteral("Review text"))), 10000);
    j.type(summary, QStringLiteral("Two notes."));
    JOURNEY_FIND(j, submit, QAbstractButton, QStringLiteral("Submit review"));
    // The button is waited on rather than checked once, so a button that enables only after the
    // typed text lands still passes.
    JOURNEY_TRY(j, submit->isEnabled(), 5000);
    j.click(submit);

    j.step(QStringLiteral("the review and its comment reach the service"));
    QJsonObject review;
    // posted fills review with the JSON body of the POST to this path once one has arrived. Every
    // check below reads from that object.
    JOURNEY_TRY(j, posted(j.github(), QStringLiteral("/repos/acme/widgets/pulls/5/reviews"), &review), 15000);
    // COMMENT is the event for a review that neither approves nor requests changes. commit_id must
    // be kHead, the head commit the pull request helpers serve.
    JOURNEY_VERIFY(j, review.value(QStringLiteral("event")).toString() == QStringLiteral("COMMENT"));
    JOURNEY_VERIFY(j, review.value(QStringLiteral("body")).toString() == QStringLiteral("Two notes."));
    JOURNEY_VERIFY(j, review.value(QStringLiteral("commit_id")).toString() == QLatin1String(kHead));
    const QJsonArray comments = review.value(QStringLiteral("comments")).toArray();
    JOURNEY_VERIFY(j, comments.size() == 1);
    const QJsonObject first = comments.first().toObject();
    JOURNEY_VERIFY(j, first.value(QStringLiteral("path")).toString() == QStringLiteral("parser.c"));
    JOURNEY_VERIFY(j, first.value(QStringLiteral("line")).toInt() == 2);
    // RIGHT is the new side of the diff, where an added line lives.
    JOURNEY_VERIFY(j, first.value(QStringLiteral("side")).toString() == QStringLiteral("RIGHT"));
    JOURNEY_VERIFY(j, first.value(QStringLiteral("body")).toString() == QStringLiteral("Why b?"));
    JOURNEY_TRY(j, j.toasts().contains(QStringLiteral("Review submitted")), 10000);

    JOURNEY_CHECK_STALLS(j);
}

CORVANE_TEST_MAIN(ReviewWindowJourney)
#include "ReviewWindowJourney.moc"
