#include <QFutureInterface>
#include <QPlainTextEdit>
#include <QPromise>
#include <QScrollBar>
#include <QTest>

#include "Views/Components/FlatButton.h"
#include "Views/PullRequests/PRReviewThreadView.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

PRReviewComment comment(qint64 id, const char *login, const char *body)
{
    PRReviewComment c;
    c.id = id;
    // A null login leaves the comment without a user.
    if (login) {
        GitHubUser user;
        user.login = QLatin1String(login);
        c.user = user;
    }
    c.body = QLatin1String(body);
    c.path = QStringLiteral("src/app.c");
    // Created an hour before now.
    c.createdAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    return c;
}

PRReviewThread makeThread()
{
    PRReviewThread t;
    t.id = 1;
    t.rootComment = comment(1, "ada", "Why?");
    t.rootComment.line = 42;
    t.replies = {comment(2, "me", "Because."), comment(3, nullptr, "ghost")};
    return t;
}

} // namespace

// One review thread card with a host whose answers the test decides.
class PRReviewThreadViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codeLines_data();
    void codeLines();
    void pillBadgesAndBubbles();
    void replySendsTheTrimmedTextAndKeepsItOnFailure();
    void resolveFollowsTheHost();
    void theReplyFieldFitsItsLines_data();
    void theReplyFieldFitsItsLines();
};

void PRReviewThreadViewTest::codeLines_data()
{
    QTest::addColumn<QString>("hunk");
    QTest::addColumn<QStringList>("fallback");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("hunk without header and blank tail")
        << "@@ -1,3 +1,3 @@\n a\n-b\n+c\n\n  \n" << QStringList{"x"} << QStringList{" a", "-b", "+c"};
    // Once only the header is left, the fallback lines are shown instead.
    QTest::newRow("header only: the fallback") << "@@ -1 +1 @@" << QStringList{"x", "y"} << QStringList{"x", "y"};
    QTest::newRow("nothing at all") << "" << QStringList() << QStringList();
}

void PRReviewThreadViewTest::codeLines()
{
    QFETCH(QString, hunk);
    QFETCH(QStringList, fallback);
    QFETCH(QStringList, shown);
    PRReviewThread t = makeThread();
    t.rootComment.diffHunk = hunk;
    QCOMPARE(PRReviewThreadView::displayedCodeLines(t, fallback), shown);
    using Kind = PRReviewThreadView::CodeLineKind;
    QCOMPARE(PRReviewThreadView::codeLineKind(QStringLiteral("+x")), Kind::added);
    // File header lines starting with "+++" or "---" are plain, not added or removed.
    QCOMPARE(PRReviewThreadView::codeLineKind(QStringLiteral("+++ b/x")), Kind::plain);
    QCOMPARE(PRReviewThreadView::codeLineKind(QStringLiteral("-x")), Kind::removed);
    QCOMPARE(PRReviewThreadView::codeLineKind(QStringLiteral("--- a/x")), Kind::plain);
    QCOMPARE(PRReviewThreadView::codeLineKind(QStringLiteral(" x")), Kind::plain);
}

void PRReviewThreadViewTest::pillBadgesAndBubbles()
{
    PRReviewThread t = makeThread();
    t.isOutdated = true;
    t.isResolved = true;
    // The viewer is "me"; the three trailing arguments are left empty.
    PRReviewThreadView card(t, QStringLiteral("me"), AppTheme::defaultDark(), {}, {}, {});
    QCOMPARE(PRReviewThreadView::pillText(t), QStringLiteral("src/app.c:42"));
    QCOMPARE(card.badges(), (QStringList{"Outdated", "Resolved"}));
    // Resolved without a thread id: the badge, no control.
    QVERIFY(card.resolveButton()->isHidden());
    // Own comments on the trailing side; a login that differs in case is not one's own.
    const QList<QPair<QString, bool>> bubbles{{"Why?", false}, {"Because.", true}, {"ghost", false}};
    QCOMPARE(card.bubbles(), bubbles);
    // Logins are compared case-sensitively, and with no viewer login no comment is one's own.
    QVERIFY(!PRReviewThreadView::isMe(comment(9, "Me", "x"), QStringLiteral("me")));
    QVERIFY(!PRReviewThreadView::isMe(comment(9, "me", "x"), std::nullopt));

    // Without line the pill uses originalLine, and without either just the path.
    t.rootComment.line.reset();
    t.rootComment.originalLine = 7;
    QCOMPARE(PRReviewThreadView::pillText(t), QStringLiteral("src/app.c:7"));
    t.rootComment.originalLine.reset();
    QCOMPARE(PRReviewThreadView::pillText(t), QStringLiteral("src/app.c"));
}

void PRReviewThreadViewTest::replySendsTheTrimmedTextAndKeepsItOnFailure()
{
    QStringList sent;
    // Each send makes a new promise; emplace replaces the previous one.
    std::optional<QPromise<bool>> reply;
    PRReviewThreadView card(
        makeThread(), std::nullopt, AppTheme::defaultLight(), {},
        [&](const QString &text) {
            sent << text;
            reply.emplace();
            reply->start();
            return reply->future();
        },
        {});
    QVERIFY(!card.sendButton()->isEnabled());
    card.replyField()->setPlainText(QStringLiteral("  \n "));
    QVERIFY(!card.sendButton()->isEnabled());
    card.replyField()->setPlainText(QStringLiteral("  word \n"));
    QVERIFY(card.sendButton()->isEnabled());
    QTest::mouseClick(card.sendButton(), Qt::LeftButton);
    // The host receives the trimmed text.
    QCOMPARE(sent, QStringList{"word"});
    QVERIFY(card.isSendingReply());
    QVERIFY(!card.sendButton()->isEnabled());
    // Failure: the text stays as typed.
    reply->addResult(false);
    reply->finish();
    QTRY_VERIFY(!card.isSendingReply());
    QCOMPARE(card.replyField()->toPlainText(), QStringLiteral("  word \n"));
    QVERIFY(card.sendButton()->isEnabled());
    // Success: the field empties, also of what was typed meanwhile.
    card.sendReply();
    card.replyField()->setPlainText(QStringLiteral("  word \n more"));
    reply->addResult(true);
    reply->finish();
    QTRY_VERIFY(!card.isSendingReply());
    QVERIFY(card.replyField()->toPlainText().isEmpty());
}

void PRReviewThreadViewTest::resolveFollowsTheHost()
{
    PRReviewThread t = makeThread();
    t.graphQLThreadId = QStringLiteral("PRRT_1");
    std::optional<QPromise<void>> toggle;
    int calls = 0;
    PRReviewThreadView card(t, std::nullopt, AppTheme::defaultDark(), {}, {}, [&] {
        ++calls;
        toggle.emplace();
        toggle->start();
        return toggle->future();
    });
    // With a thread id the resolve control is shown.
    QVERIFY(!card.resolveButton()->isHidden());
    QCOMPARE(card.resolveButton()->text(), QStringLiteral("Resolve conversation"));
    QTest::mouseClick(card.resolveButton(), Qt::LeftButton);
    QVERIFY(card.isTogglingResolve());
    QVERIFY(!card.resolveButton()->isEnabled());
    card.toggleResolve(); // a second press while running does nothing
    QCOMPARE(calls, 1);
    toggle->finish();
    QTRY_VERIFY(!card.isTogglingResolve());
    // The label changes only when the host hands over the resolved thread.
    QCOMPARE(card.resolveButton()->text(), QStringLiteral("Resolve conversation"));
    t.isResolved = true;
    // The second argument of setThread is left empty.
    card.setThread(t, {});
    QCOMPARE(card.resolveButton()->text(), QStringLiteral("Unresolve conversation"));
    QCOMPARE(card.badges(), QStringList{"Resolved"});
}

void PRReviewThreadViewTest::theReplyFieldFitsItsLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("one line") << QStringLiteral("Looks good") << false;
    QTest::newRow("five lines") << QStringLiteral("1\n2\n3\n4\n5") << false;
    // Five lines fit within the field's height cap, eight do not.
    QTest::newRow("eight lines: capped") << QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8") << true;
}

void PRReviewThreadViewTest::theReplyFieldFitsItsLines()
{
    QFETCH(QString, text);
    QFETCH(bool, scrolls);
    PRReviewThreadView card(makeThread(), std::nullopt, AppTheme::defaultLight(), {}, {}, {});
    // Width 480, height from sizeHint at that width.
    card.resize(480, card.sizeHint().height());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QPlainTextEdit *field = card.replyField();
    // Typed as the user would, so the field grows with every line.
    field->setFocus();
    // Types the first line, then Return before each further line, so the field reacts to real key
    // events.
    QTest::keyClicks(field, text.left(text.indexOf(u'\n') < 0 ? text.size() : text.indexOf(u'\n')));
    for (const QString &line : text.split(u'\n').mid(1)) {
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, line);
    }
    QCOMPARE(field->toPlainText(), text);
    // Lets the field resize before the scroll bar is read.
    QCoreApplication::processEvents();
    // Within its limit the field shows every line: nothing to scroll, no arrows.
    QCOMPARE(field->verticalScrollBar()->maximum() > 0, scrolls);
    QCOMPARE(field->verticalScrollBar()->isVisible(), scrolls);
}

CORVANE_TEST_MAIN(PRReviewThreadViewTest)
#include "PRReviewThreadViewTest.moc"
