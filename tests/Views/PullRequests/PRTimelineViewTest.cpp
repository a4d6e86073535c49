/*
 * Exercises PRTimelineView through its public setContent call, which takes the events, review
 * threads grouped by review id, threads with no review, the current login and a theme, and
 * rebuilds the conversation rows from them. The checks cover which comment cards offer Edit and
 * Delete, where review threads land, the inline editor's save flow through the onSaveEdit hook and
 * its Done callback, and reuse of rendered body views when the same content arrives again. A long
 * conversation must share at most one web page across all its comment bodies, while still loading
 * its image with the saved token and sending link clicks to the browser. Helpers in the anonymous
 * namespace build events and threads, read a card's menu entries and count web views across the
 * whole application.
 */
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QWebEngineView>

#include "Views/PullRequests/SelfSizingMarkdownView.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "Views/PullRequests/PRCommentMenu.h"
#include "Views/PullRequests/PRReviewThreadView.h"
#include "Views/PullRequests/PRTimelineView.h"
#include "support/FakeHttpServer.h"
#include "support/FakeImageHost.h"
#include "support/RecordingBrowser.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Builds a comment event whose string id, kind id and card name suffix all come from id; sortDate
// adds id seconds to one base time, so a higher id always sorts later, e.g. comment 3 sorts two
// seconds after comment 1.
PRTimelineEvent comment(qint64 id, const QString &login, const QString &body, bool bot = false)
{
    PRTimelineEvent e;
    e.id = QString::number(id);
    e.kind.type = PRTimelineEvent::Type::comment;
    e.kind.id = id;
    e.kind.user = GitHubUser{login, {}, {}, {}};
    e.kind.body = body;
    e.kind.isBot = bot;
    e.htmlUrl = QStringLiteral("https://example.com/c/%1").arg(id);
    e.sortDate = QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC).addSecs(id);
    return e;
}

// Builds a review event; every review shares one sortDate a day after the comments' base time, so
// for ids below 86400 a review sorts after all comments.
PRTimelineEvent review(qint64 id, const QString &login, const QString &state)
{
    PRTimelineEvent e;
    e.id = QString::number(id);
    e.kind.type = PRTimelineEvent::Type::reviewed;
    e.kind.id = id;
    e.kind.user = GitHubUser{login, {}, {}, {}};
    e.kind.state = state;
    e.sortDate = QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);
    return e;
}

PRReviewThread reviewThread(qint64 id, const QString &body)
{
    PRReviewComment root;
    root.id = id;
    root.body = body;
    root.path = QStringLiteral("a.c");
    root.line = 3;
    root.user = GitHubUser{QStringLiteral("rev"), {}, {}, {}};
    PRReviewThread t;
    t.id = id;
    t.rootComment = root;
    return t;
}

// Builds the card's menu afresh with buildMenu and keeps the text of each non-separator action in
// order; a card without a PRCommentMenu yields an empty list, which reads as offering nothing.
QStringList menuEntries(QWidget *card)
{
    QStringList texts;
    auto *menu = card->findChild<PRCommentMenu *>();
    if (!menu)
        return texts;
    for (QAction *action : menu->buildMenu()->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// Counts every QWebEngineView in the whole application, not only those under one view, so callers
// compare against a count taken beforehand.
int webViewCount()
{
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets())
        count += qobject_cast<QWebEngineView *>(widget) != nullptr;
    return count;
}

} // namespace

// The conversation's rows as the screen builds them: which comments may be edited, where review
// threads go, the inline editor, and rendered bodies kept across rebuilds.
class PRTimelineViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsCardsAndThreads();
    void inlineEditorSavesTrimmedText();
    void unchangedBodiesAreNotRenderedAgain();
    void aLongConversationNeedsNoWebPagePerComment();
};

void PRTimelineViewTest::rowsCardsAndThreads()
{
    PRTimelineView view({});
    view.resize(700, 900);
    view.show();
    QMap<qint64, QList<PRReviewThread>> byReview{{50, {reviewThread(900, QStringLiteral("Why?"))}}};
    // Comment 0 has no id yet, thread 900 is attached to review 50 through byReview, thread 901
    // goes in as a thread with no review, and "me" is the login that decides which cards count as
    // the user's own.
    view.setContent({comment(1, QStringLiteral("me"), QStringLiteral("mine")),
                     comment(0, QStringLiteral("me"), QStringLiteral("posted here, no id yet")),
                     comment(2, QStringLiteral("other"), QStringLiteral("theirs")),
                     comment(3, QStringLiteral("ci-bot"), QStringLiteral("built"), true),
                     review(50, QStringLiteral("rev"), QStringLiteral("changes_requested"))},
                    byReview, {reviewThread(901, QStringLiteral("Orphan"))}, QStringLiteral("me"), AppTheme::defaultDark());

    // Only the user's own comments with a known id offer Edit and Delete.
    const QStringList all{QStringLiteral("Copy link"), QStringLiteral("Copy Markdown"), QStringLiteral("Quote reply"),
                          QStringLiteral("Edit"), QStringLiteral("Delete")};
    // Card 1 is by "me" and has a real id, so it gets all five entries in exactly this order.
    QCOMPARE(menuEntries(view.findChild<QWidget *>(QStringLiteral("prCommentCard-1"))), all);
    // Id 0 counts as not yet known, so even the user's own comment gets no Edit.
    QVERIFY(!menuEntries(view.findChild<QWidget *>(QStringLiteral("prCommentCard-0"))).contains(QStringLiteral("Edit")));
    // Card 2 belongs to "other", so Delete is withheld even though its id is known.
    QVERIFY(!menuEntries(view.findChild<QWidget *>(QStringLiteral("prCommentCard-2"))).contains(QStringLiteral("Delete")));

    // A bot's comment carries the tag; nobody else's does.
    const auto hasBotTag = [&](qint64 id) {
        // Scans every label in the card for the exact text "Bot" rather than one named child.
        for (QLabel *l : view.findChild<QWidget *>(QStringLiteral("prCommentCard-%1").arg(id))->findChildren<QLabel *>())
            if (l->text() == QLatin1String("Bot"))
                return true;
        return false;
    };
    QVERIFY(hasBotTag(3));
    QVERIFY(!hasBotTag(2));

    // The review's thread sits inside the review; the orphan thread is a row of its own after the events.
    QWidget *reviewBlock = view.findChild<QWidget *>(QStringLiteral("prReview-50"));
    QVERIFY(reviewBlock);
    QVERIFY(reviewBlock->findChild<PRReviewThreadView *>(QStringLiteral("prReviewThread|900")));
    auto *orphan = view.findChild<PRReviewThreadView *>(QStringLiteral("prReviewThread|901"));
    // isAncestorOf proves the orphan thread is not nested anywhere under the review block.
    QVERIFY(orphan && !reviewBlock->isAncestorOf(orphan));
    // Six rows: four comments, the review, and the orphan thread; thread 900 adds no row because
    // it lives inside the review's row.
    QCOMPARE(view.rows().size(), 6);
    QCOMPARE(view.rows().last().kind, PRConversation::Row::Kind::thread);
    // One rail badge per row.
    QCOMPARE(view.findChildren<QWidget *>(QStringLiteral("prRailBadge")).size(), 6);
}

void PRTimelineViewTest::inlineEditorSavesTrimmedText()
{
    QList<QPair<qint64, QString>> saves;
    PRTimelineView::Done finish;
    PRTimelineView::Hooks hooks;
    // The hook records each save and keeps its Done callback, so the test decides when, and
    // whether, a save succeeds.
    hooks.onSaveEdit = [&](qint64 id, const QString &text, PRTimelineView::Done done) {
        saves.append({id, text});
        finish = std::move(done);
    };
    PRTimelineView view(std::move(hooks));
    view.resize(700, 600);
    view.show();
    view.setContent({comment(1, QStringLiteral("me"), QStringLiteral("old"))}, {}, {}, QStringLiteral("me"),
                    AppTheme::defaultDark());
    // Opens the inline editor on comment 1 with "old" as the starting draft.
    view.setEditing(1, QStringLiteral("old"));
    auto *editor = view.findChild<QPlainTextEdit *>(QStringLiteral("prCommentEditor"));
    auto *save = view.findChild<QPushButton *>(QStringLiteral("prCommentEditSave"));
    QVERIFY(editor && save);
    QCOMPARE(editor->toPlainText(), QStringLiteral("old"));
    // Whitespace-only text leaves Save disabled.
    editor->setPlainText(QStringLiteral("   "));
    QVERIFY(!save->isEnabled());
    editor->setPlainText(QStringLiteral("  new text \n"));
    // The text handed to the hook is trimmed: "  new text \n" arrives as "new text".
    save->click();
    // A second click while the first is out sends nothing more.
    save->click();
    // A single recorded save shows the second click was ignored while the first was still pending.
    QCOMPARE(saves, (QList<QPair<qint64, QString>>{{1, QStringLiteral("new text")}}));
    // A failed save keeps the editor and what was typed; a good one closes it.
    finish(false);
    QCOMPARE(view.editingCommentId(), std::optional<qint64>(1));
    QCOMPARE(view.editDraft(), QStringLiteral("  new text \n"));
    // Save is enabled again after the failure, so the user can retry.
    QVERIFY(save->isEnabled());
    // The retry calls the hook again, which replaces finish with the new Done; finish(true)
    // therefore completes the retry and closes the editor.
    save->click();
    finish(true);
    QCOMPARE(view.editingCommentId(), std::nullopt);
}

void PRTimelineViewTest::unchangedBodiesAreNotRenderedAgain()
{
    PRTimelineView view({});
    view.resize(700, 600);
    view.show();
    const QList<PRTimelineEvent> events{comment(1, QStringLiteral("a"), QStringLiteral("first")),
                                        comment(2, QStringLiteral("b"), QStringLiteral("second"))};
    // No current login is given, so no card is treated as the user's own.
    view.setContent(events, {}, {}, std::nullopt, AppTheme::defaultDark());
    QList<SelfSizingMarkdownView *> before = view.bodyViews();
    QCOMPARE(before.size(), 2);
    // The same comments again (a reload) reuse the rendered views; a changed one gets its text.
    view.setContent(events, {}, {}, std::nullopt, AppTheme::defaultDark());
    QList<SelfSizingMarkdownView *> after = view.bodyViews();
    // bodyViews order is not part of the contract, so both lists are sorted by pointer; equal
    // lists mean the same view objects were reused.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    QCOMPARE(after, before);
    QList<PRTimelineEvent> edited = events;
    // Only the second comment's body changes; ids and dates stay the same.
    edited[1].kind.body = QStringLiteral("second, edited");
    view.setContent(edited, {}, {}, std::nullopt, AppTheme::defaultDark());
    // Shown ones only: the spare views wait hidden for a later rebuild.
    const auto shownTexts = [&] {
        QStringList texts;
        for (SelfSizingMarkdownView *body : view.bodyViews())
            if (body->isVisibleTo(&view))
                texts << body->markdown();
        texts.sort();
        return texts;
    };
    // Waits up to 30 s because a changed body may be rendered asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(shownTexts(), (QStringList{QStringLiteral("first"), QStringLiteral("second, edited")}), 30000);
}

void PRTimelineViewTest::aLongConversationNeedsNoWebPagePerComment()
{
    using namespace corvane::test;
    FakeHttpServer site;
    // The web base URL and the attachment link in comment 75 both name the local server; the image
    // request is later checked for the saved token in its Authorization header.
    GitHubService::setWebBaseUrl(site.baseUrl());
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_timeline")).has_value());
    // Serves a 40×30 PNG; its height of 30 is why the body's content height must reach at least
    // 30.
    site.on("GET", QStringLiteral("/user-attachments/shot.png"), pngResponse(40, 30));
    // Records the URLs opened through the browser, checked after the link click.
    RecordingBrowser recorder;

    QList<PRTimelineEvent> events;
    // 150 comments by user0 to user6 (id modulo 7); only comment 75 has a link and an image, every
    // other one is a single line of inline Markdown.
    for (qint64 id = 1; id <= 150; ++id)
        events.append(comment(id, QStringLiteral("user%1").arg(id % 7),
                              id == 75 ? QStringLiteral("See [the docs](https://example.com/docs) and this:\n\n"
                                                        "![shot](%1/user-attachments/shot.png)")
                                             .arg(site.baseUrl().toString())
                                       : QStringLiteral("Comment %1 with **bold** and `code`.").arg(id)));
    // Taken before building the view so widgets made elsewhere do not count.
    const int webViewsBefore = webViewCount();
    QScrollArea area;
    area.setWidgetResizable(true);
    // The scroll area takes the view through setWidget, so the view is not deleted separately.
    auto *view = new PRTimelineView({});
    area.setWidget(view);
    area.resize(700, 800);
    area.show();
    // "user1" is the current login, which makes comments 1, 8, 15 and so on the user's own.
    view->setContent(events, {}, {}, QStringLiteral("user1"), AppTheme::defaultDark());
    // The whole conversation takes one web page at the most, not one per comment.
    QVERIFY2(webViewCount() - webViewsBefore <= 1, qPrintable(QString::number(webViewCount() - webViewsBefore)));
    // Each comment still gets its own body view even though they share at most one web page.
    QCOMPARE(view->bodyViews().size(), 150);

    auto *card = view->findChild<QWidget *>(QStringLiteral("prCommentCard-75"));
    QVERIFY(card);
    auto *body = card->findChild<SelfSizingMarkdownView *>();
    QVERIFY(body);
    // Its text, its image (fetched with the token) and its link all show.
    QVERIFY(body->toPlainText().contains(QStringLiteral("See the docs and this:")));
    QTRY_COMPARE_WITH_TIMEOUT(body->loadedImageCount(), 1, 30000);
    // Exactly one request reached the server: the image was fetched once.
    QCOMPARE(site.requests().size(), 1);
    QCOMPARE(site.requests().first().headers.value("authorization"), QByteArray("Bearer gho_timeline"));
    QTRY_VERIFY_WITH_TIMEOUT(body->contentHeight() >= 30, 10000);
    area.ensureWidgetVisible(body);
    // Waits until at least half of the body is actually on screen, so the click below lands on the
    // text.
    QTRY_VERIFY_WITH_TIMEOUT(body->visibleRegion().boundingRect().height() >= body->height() / 2, 10000);
    QSignalSpy clicked(body, &SelfSizingMarkdownView::linkClicked);
    // Finds "the docs" in the body's document and clicks the centre of the cursor rectangle at its
    // middle character, in viewport coordinates.
    const QTextCursor words = body->document()->find(QStringLiteral("the docs"));
    QVERIFY(!words.isNull());
    QTextCursor middle(body->document());
    middle.setPosition((words.selectionStart() + words.selectionEnd()) / 2);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->cursorRect(middle).center());
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, 10000);
    // The link opens through the recording browser exactly once, with its target unchanged.
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/docs"))});
    // Every body is as tall as its text: one line for the plain comments.
    auto *plain = view->findChild<QWidget *>(QStringLiteral("prCommentCard-3"))->findChild<SelfSizingMarkdownView *>();
    // Under three line spacings tall: one line of text plus the body's margins.
    QVERIFY(plain->height() > 0 && plain->height() < 3 * plain->fontMetrics().lineSpacing());
}

CORVANE_TEST_MAIN(PRTimelineViewTest)
#include "PRTimelineViewTest.moc"
