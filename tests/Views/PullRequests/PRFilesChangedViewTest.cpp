/*
 * Drives PRFilesChangedView, the per-file diff review screen for pull request 7, against a
 * temporary git repository whose origin points at a local HTTP server that also serves as both API
 * and web base. initTestCase points GitHubService at that server once. init gives each test a
 * fresh repository, a saved token and a new AppState, and cleanup tears them down again, waiting
 * for the global thread pool so background work cannot reach the next test. Tests build screens
 * through screen() and wait in shownDiff() before touching diff rows, because parsing a diff
 * finishes asynchronously. Two screens over the same repository, number and commit see each
 * other's viewed marks and pending comments, which several tests check from both sides.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include "Platform/AppNotifications.h"
#include "Services/GitHubService.h"
#include "Services/KeychainService.h"
#include "Services/PRViewedStore.h"
#include "ViewModels/AppState.h"
#include "ViewModels/PRReviewSession.h"
#include "ViewModels/ToastManager.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlatButton.h"
#include "Views/Git/DiffContentView.h"
#include "Views/PullRequests/PRFileTreeSidebar.h"
#include "Views/PullRequests/PRFilesChangedView.h"
#include "Views/PullRequests/PRFinishReviewSheet.h"
#include "Views/PullRequests/PRReviewWindow.h"
#include "support/FakeHttpServer.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// A patch whose new side has lines 1..count.
QString addedPatch(int count)
{
    QString patch = QStringLiteral("@@ -0,0 +1,%1 @@\n").arg(count);
    for (int i = 1; i <= count; ++i)
        patch += QStringLiteral("+line %1\n").arg(i);
    return patch;
}

// Three files covering the status badges: 30 added lines, a nested path with 3, and a removed file
// with no patch at all, which fileHeaderLooks expects to show the no-diff label instead of a diff.
QList<PRFile> threeFiles()
{
    PRFile a;
    a.filename = QStringLiteral("src/app.c");
    a.status = QStringLiteral("modified");
    a.additions = 30;
    a.patch = addedPatch(30);
    PRFile b;
    b.filename = QStringLiteral("src/lib/util.c");
    b.status = QStringLiteral("added");
    b.additions = 3;
    b.patch = addedPatch(3);
    PRFile c;
    c.filename = QStringLiteral("logo.png");
    c.status = QStringLiteral("removed");
    c.deletions = 0;
    return {a, b, c};
}

// The head commit every screen reviews; viewed marks are stored under it, and the submit test
// expects it back as commit_id.
const QString kCommit = QStringLiteral("abc123");

// Sends a move with the left button held but no button changing, which is how a drag looks to the
// receiver. The event goes straight to the pressed widget, as a real drag keeps delivering moves
// to the widget that got the press, and it carries both local and global positions.
void sendMove(QWidget *widget, QPoint global)
{
    const QPoint local = widget->mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

// The changed-files review over a repository whose origin names a local stand-in server.
class PRFilesChangedViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void viewedMarksAreSharedByTwoScreens();
    void clickAndDragOpenComposers();
    void pendingCommentsAreShared();
    void submitSendsRangesAndTheCommit();
    void aFailedSubmitKeepsEverything();
    void theReviewWindowClosesAfterASubmit_data();
    void theReviewWindowClosesAfterASubmit();
    void fileHeaderLooks();
    void aLargeReviewBuildsOnlyTheBlocksInView();
    void theFinishSheetShowsItsRowsAndButtons();

private:
    // Builds and shows an 1100×800 screen over threeFiles; embedded picks the embedded layout, and
    // popOut is handed to the view unchanged.
    std::unique_ptr<PRFilesChangedView> screen(bool embedded, std::function<void()> popOut = {});
    // Returns the path's diff once it exists and has parsed, or null after 30 seconds.
    DiffContentView *shownDiff(PRFilesChangedView &view, const QString &path);

    // Created once for the whole run, so the base URL given to GitHubService stays the same while
    // repositories come and go.
    FakeHttpServer *m_server = nullptr;
    std::unique_ptr<TempGitRepo> m_repo;
    std::unique_ptr<AppState> m_state;
};

void PRFilesChangedViewTest::initTestCase()
{
    m_server = new FakeHttpServer;
    // Both bases go to the local server, so every request the views make lands there and can be
    // inspected.
    GitHubService::setApiBaseUrl(m_server->baseUrl());
    GitHubService::setWebBaseUrl(m_server->baseUrl());
    // Confetti is shortened to 100 ms so the review window can close within the waits of
    // theReviewWindowClosesAfterASubmit.
    PRFilesChangedView::setConfettiDurationForTesting(100);
}

void PRFilesChangedViewTest::init()
{
    // Each test counts only its own requests.
    m_server->clearRequests();
    m_repo = std::make_unique<TempGitRepo>();
    // The origin path ends in acme/widgets.git, matching the /repos/acme/widgets/pulls/7/reviews
    // routes the submit tests register.
    m_repo->git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                 m_server->baseUrl().toString() + QStringLiteral("/acme/widgets.git")});
    // A token has to be in the keychain before any review can be sent; has_value means the save
    // succeeded.
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_review")).has_value());
    m_state = std::make_unique<AppState>();
}

void PRFilesChangedViewTest::cleanup()
{
    // A review window opened by one test is deleted here so it does not remain open in the next.
    if (PRReviewWindow *window = PRReviewWindow::instance())
        delete window;
    m_state.reset();
    (void)KeychainService::shared().deleteGitHubToken();
    // Background parsing may still be running; waiting for the pool and then delivering queued
    // events keeps its results from arriving during a later test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

std::unique_ptr<PRFilesChangedView> PRFilesChangedViewTest::screen(bool embedded, std::function<void()> popOut)
{
    // Each screen reviews pull request 7, titled "Speed up", over threeFiles at kCommit.
    auto view = std::make_unique<PRFilesChangedView>(*m_state, m_repo->path(), 7, QStringLiteral("Speed up"),
                                                     threeFiles(), kCommit, embedded, std::move(popOut));
    view->resize(1100, 800);
    view->show();
    return view;
}

DiffContentView *PRFilesChangedViewTest::shownDiff(PRFilesChangedView &view, const QString &path)
{
    // diffView can be null until the block is built, hence the null check before parsed().
    if (!QTest::qWaitFor([&] { return view.diffView(path) && view.diffView(path)->parsed(); }, 30000))
        return nullptr;
    // One more pass of events lets layout settle after parsing.
    QCoreApplication::processEvents();
    return view.diffView(path);
}

void PRFilesChangedViewTest::viewedMarksAreSharedByTwoScreens()
{
    const QString app = QStringLiteral("src/app.c");
    const QString util = QStringLiteral("src/lib/util.c");
    // Marked before the screens open: the file still starts unfolded, its switch on.
    PRViewedStore::shared().setViewed(true, util, {m_repo->path(), 7, kCommit});
    auto embedded = screen(true);
    auto alone = screen(false);
    // Both screens read the mark already in the store, and the count is 1 of the 3 files.
    for (PRFilesChangedView *view : {embedded.get(), alone.get()}) {
        QVERIFY(!view->block(util)->isFolded());
        QVERIFY(view->isViewed(util));
        QCOMPARE(view->sidebar()->countText(), QStringLiteral("1/3 viewed"));
    }

    // Marking in one screen folds it there; the other screen's switch and tree follow at once.
    QTest::mouseClick(embedded->block(app)->viewedToggle(), Qt::LeftButton);
    QVERIFY(embedded->block(app)->isFolded());
    // The other screen's toggle is checked but its block stays unfolded: folding happens only in
    // the screen where the click happened.
    QVERIFY(static_cast<QAbstractButton *>(alone->block(app)->viewedToggle())->isChecked());
    QVERIFY(!alone->block(app)->isFolded());
    QCOMPARE(alone->sidebar()->countText(), QStringLiteral("2/3 viewed"));

    // The chevron folds without touching the mark; unmarking unfolds.
    QTest::mouseClick(alone->block(app)->foldButton(), Qt::LeftButton);
    QVERIFY(alone->block(app)->isFolded());
    QVERIFY(alone->isViewed(app));
    QTest::mouseClick(embedded->block(app)->viewedToggle(), Qt::LeftButton);
    QVERIFY(!embedded->block(app)->isFolded());
    QCOMPARE(alone->sidebar()->countText(), QStringLiteral("1/3 viewed"));

    // Marks belong to the commit: another head of the same pull request has none.
    PRFilesChangedView other(*m_state, m_repo->path(), 7, QStringLiteral("Speed up"), threeFiles(),
                             QStringLiteral("def456"), true);
    // def456 is another head, so none of the marks made on kCommit apply here.
    QCOMPARE(other.sidebar()->countText(), QStringLiteral("0/3 viewed"));

    // The tree's choice unfolds a folded file.
    embedded->toggleCollapsed(util);
    QVERIFY(embedded->block(util)->isFolded());
    // util.c was folded by toggleCollapsed just above; choosing it in the tree must unfold it.
    embedded->selectFile(util);
    QVERIFY(!embedded->block(util)->isFolded());
}

void PRFilesChangedViewTest::clickAndDragOpenComposers()
{
    const QString app = QStringLiteral("src/app.c");
    auto view = screen(false);
    DiffContentView *diff = shownDiff(*view, app);
    QVERIFY(diff);
    QTRY_VERIFY_WITH_TIMEOUT(view->lineFrames().contains(app + QStringLiteral("|RIGHT|2")), 30000);
    const auto gutterOf = [&](int line) {
        // Gutter widgets are found by the object name "prCommentGutter|path|SIDE|line".
        return view->diffListContent()->findChild<QWidget *>(QStringLiteral("prCommentGutter|%1|RIGHT|%2").arg(app).arg(line));
    };
    const auto centreOf = [&](int line) {
        const QRect frame = view->lineFrames().value(app + QStringLiteral("|RIGHT|%1").arg(line));
        // Frames are in diffListContent coordinates, so the centre is mapped to global for
        // sendMove.
        return view->diffListContent()->mapToGlobal(frame.center());
    };

    // A drag from line 6 up to line 2: the range highlights while dragging, then a composer
    // with its header opens beneath line 6.
    QWidget *gutter = gutterOf(6);
    QVERIFY(gutter);
    QTest::mousePress(gutter, Qt::LeftButton, {}, gutter->rect().center());
    sendMove(gutter, centreOf(2));
    QCOMPARE(view->dragAnchor(), (PRLineRef{app, 6, QStringLiteral("RIGHT")}));
    QCOMPARE(view->dragOver(), 2);
    QVERIFY(view->isSelected(app, 4, QStringLiteral("RIGHT")));
    QVERIFY(!view->isSelected(app, 7, QStringLiteral("RIGHT")));
    QTest::mouseRelease(gutter, Qt::LeftButton, {}, gutter->mapFromGlobal(centreOf(2)));
    QCOMPARE(view->composing(), (PRCommentTarget{app, 2, 6, QStringLiteral("RIGHT")}));
    QVERIFY(!view->dragAnchor());
    QTRY_VERIFY_WITH_TIMEOUT(diff->findChild<QLabel *>(QStringLiteral("prComposerRange")), 30000);
    QCOMPARE(diff->findChild<QLabel *>(QStringLiteral("prComposerRange"))->text(),
             QStringLiteral("Commenting on lines 2\u20136"));
    QWidget *content = diff->findChild<QWidget *>(QStringLiteral("prLineContent|%1|RIGHT|6").arg(app));
    QVERIFY(content && content->findChild<QPlainTextEdit *>(QStringLiteral("prComposerText")));

    // Releasing off any row of the file (far below) falls back to the anchor: a one-line composer.
    gutter = gutterOf(3);
    QTest::mousePress(gutter, Qt::LeftButton, {}, gutter->rect().center());
    // Two pixels above the bottom of the list content, below every row of this 30-line file.
    const QPoint below = view->diffListContent()->mapToGlobal(QPoint(40, view->diffListContent()->height() - 2));
    sendMove(gutter, below);
    // With no row under the pointer, the line under the drag stays at the anchor 3.
    QCOMPARE(view->dragOver(), 3);
    QTest::mouseRelease(gutter, Qt::LeftButton, {}, gutter->mapFromGlobal(below));
    QCOMPARE(view->composing(), (PRCommentTarget{app, 3, 3, QStringLiteral("RIGHT")}));
    QTRY_VERIFY_WITH_TIMEOUT(!diff->findChild<QWidget *>(QStringLiteral("prLineContent|%1|RIGHT|6").arg(app)), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(diff->findChild<QWidget *>(QStringLiteral("prLineContent|%1|RIGHT|3").arg(app)), 30000);
    // A one-line target shows no range header.
    QVERIFY(!diff->findChild<QLabel *>(QStringLiteral("prComposerRange")));

    // Typing, then "Add comment": the trimmed text becomes a pending comment shown under line 3.
    auto *editor = diff->findChild<QPlainTextEdit *>(QStringLiteral("prComposerText"));
    QVERIFY(editor);
    auto *add = diff->findChild<FlatButton *>(QStringLiteral("prComposerAdd"));
    // Add stays disabled while the editor is empty.
    QVERIFY(!add->isEnabled());
    // A leading blank line and surrounding spaces; only "Needs a test" should remain after
    // trimming.
    editor->setPlainText(QStringLiteral("  \n  Needs a test  \n\n"));
    QVERIFY(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    QVERIFY(!view->composing());
    // The single-line comment keeps startLine and line both at 3.
    QCOMPARE(view->session()->pending().size(), 1);
    const auto pending = view->session()->pending().first();
    QCOMPARE(pending.body, QStringLiteral("Needs a test"));
    QCOMPARE(pending.startLine, 3);
    QCOMPARE(pending.line, 3);
    QTRY_VERIFY_WITH_TIMEOUT(diff->findChild<QLabel *>(QStringLiteral("prPendingBody")), 30000);
    QCOMPARE(diff->findChild<QLabel *>(QStringLiteral("prPendingBody"))->text(), QStringLiteral("Needs a test"));
    QVERIFY(!diff->findChild<QPlainTextEdit *>(QStringLiteral("prComposerText")));

    // Its delete button removes it.
    QTest::mouseClick(diff->findChild<FlatButton *>(QStringLiteral("prDeletePending")), Qt::LeftButton);
    // The delete button empties the session's pending list.
    QVERIFY(view->session()->pending().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!diff->findChild<QLabel *>(QStringLiteral("prPendingBody")), 30000);
}

void PRFilesChangedViewTest::pendingCommentsAreShared()
{
    // Only the embedded screen gets a pop-out action, here one that does nothing.
    auto embedded = screen(true, [] {});
    auto alone = screen(false);
    // The pending count on the finish button stays hidden while there are no pending comments.
    auto *count = embedded->finishButton()->findChild<QLabel *>(QStringLiteral("prPendingCount"));
    QVERIFY(count->isHidden());
    // A comment written in the window shows in the embedded screen's count and under its line.
    PRReviewSession::PendingComment comment;
    comment.path = QStringLiteral("src/lib/util.c");
    comment.startLine = 2;
    comment.line = 2;
    comment.side = QStringLiteral("RIGHT");
    comment.body = QStringLiteral("from the window");
    // Set through the other screen's session, yet the embedded badge shows 1 at once, without
    // waiting for events.
    alone->session()->setPending({comment});
    QVERIFY(!count->isHidden());
    QCOMPARE(count->text(), QStringLiteral("1"));
    DiffContentView *diff = shownDiff(*embedded, comment.path);
    QVERIFY(diff);
    QTRY_VERIFY_WITH_TIMEOUT(diff->findChild<QLabel *>(QStringLiteral("prPendingBody")), 30000);
    // The pop-out button is the embedded screen's only.
    QVERIFY(embedded->findChild<QWidget *>(QStringLiteral("prPopOut")));
    QVERIFY(!alone->findChild<QWidget *>(QStringLiteral("prPopOut")));
    QVERIFY(alone->findChild<QLabel *>(QStringLiteral("prReviewTitle")));
    QVERIFY(!embedded->findChild<QLabel *>(QStringLiteral("prReviewTitle")));
    // Clears the comment so it does not remain for later tests.
    alone->session()->setPending({});
}

void PRFilesChangedViewTest::submitSendsRangesAndTheCommit()
{
    // Any 200 reply counts as success; the body is an empty object.
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/pulls/7/reviews"), FakeHttpServer::reply(200, "{}"));
    auto view = screen(true);
    PRReviewSession::PendingComment range;
    range.path = QStringLiteral("src/app.c");
    range.startLine = 15;
    range.line = 20;
    range.side = QStringLiteral("RIGHT");
    range.body = QStringLiteral("range");
    PRReviewSession::PendingComment single;
    single.path = QStringLiteral("src/app.c");
    single.startLine = 4;
    single.line = 4;
    single.side = QStringLiteral("LEFT");
    single.body = QStringLiteral("one");
    // One range on the new side (15 to 20) and one single line on the old side.
    view->session()->setPending({range, single});

    view->openFinish();
    PRFinishReviewSheet *sheet = view->finishSheet();
    QVERIFY(sheet);
    // Request changes needs a text that is not blank.
    QTest::mouseClick(sheet->option(QStringLiteral("REQUEST_CHANGES")), Qt::LeftButton);
    QCOMPARE(view->session()->reviewEvent(), QStringLiteral("REQUEST_CHANGES"));
    // A body of only spaces and newlines counts as blank for REQUEST_CHANGES.
    sheet->bodyEditor()->setPlainText(QStringLiteral("  \n "));
    QVERIFY(!sheet->submitButton()->isEnabled());
    sheet->bodyEditor()->setPlainText(QStringLiteral("Please split this"));
    QVERIFY(sheet->submitButton()->isEnabled());

    int changed = 0;
    // Counts only pullRequestsChanged posts; each match adds the bool as 1.
    const auto watch = connect(&AppNotifications::instance(), &AppNotifications::posted, this,
                               [&](const QString &name) { changed += name == AppNotifications::pullRequestsChanged; });
    QSignalSpy finished(view.get(), &PRFilesChangedView::submitFinished);
    QTest::mouseClick(sheet->submitButton(), Qt::LeftButton);
    // Submitting is already true right after the click, before any reply arrives.
    QVERIFY(view->isSubmitting());
    QVERIFY(finished.wait(30000));
    disconnect(watch);
    // The signal's first argument is true on success.
    QCOMPARE(finished.first().first().toBool(), true);

    QCOMPARE(m_server->requests().size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().first().body).object();
    // The range adds start_line and start_side to line and side; the single comment has neither.
    // Comparing whole objects also rules out any extra keys.
    const QJsonObject expected{
        {"event", "REQUEST_CHANGES"},
        {"body", "Please split this"},
        {"commit_id", kCommit},
        {"comments",
         QJsonArray{QJsonObject{{"path", "src/app.c"},
                                {"line", 20},
                                {"side", "RIGHT"},
                                {"body", "range"},
                                {"start_line", 15},
                                {"start_side", "RIGHT"}},
                    QJsonObject{{"path", "src/app.c"}, {"line", 4}, {"side", "LEFT"}, {"body", "one"}}}}};
    QCOMPARE(sent, expected);
    // Success: the sheet closes, the review is emptied everywhere, others are told once.
    QTRY_VERIFY_WITH_TIMEOUT(!view->finishSheet(), 30000);
    QVERIFY(view->session()->pending().isEmpty());
    QCOMPARE(view->session()->reviewEvent(), QStringLiteral("COMMENT"));
    QVERIFY(view->session()->reviewBody().isEmpty());
    QCOMPARE(changed, 1);
    // The toast title follows the chosen event.
    QCOMPARE(ToastManager::shared().activeToasts().first().title, QStringLiteral("Requested changes"));
}

void PRFilesChangedViewTest::aFailedSubmitKeepsEverything()
{
    // A 422 whose message should reach the failure toast.
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/pulls/7/reviews"),
                 FakeHttpServer::reply(422, R"({"message":"Line could not be resolved"})"));
    auto view = screen(true);
    PRReviewSession::PendingComment single;
    single.path = QStringLiteral("src/app.c");
    single.startLine = 1;
    single.line = 1;
    single.side = QStringLiteral("RIGHT");
    single.body = QStringLiteral("one");
    view->session()->setPending({single});
    view->session()->setReviewBody(QStringLiteral("summary"));
    view->openFinish();
    QSignalSpy finished(view.get(), &PRFilesChangedView::submitFinished);
    // submit() is called directly, without the sheet's button.
    view->submit();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    // On failure the sheet stays open with submit enabled again, so the review can be retried.
    QVERIFY(view->finishSheet() && view->finishSheet()->isVisible());
    QVERIFY(view->finishSheet()->submitButton()->isEnabled());
    QCOMPARE(view->session()->pending().size(), 1);
    QCOMPARE(view->session()->reviewBody(), QStringLiteral("summary"));
    const auto toast = ToastManager::shared().activeToasts().first();
    QCOMPARE(toast.title, QStringLiteral("Review failed"));
    // The server's message becomes the toast subtitle.
    QCOMPARE(toast.subtitle.value_or(QString()), QStringLiteral("Line could not be resolved"));
    // No commit: the key is left out.
    PRFilesChangedView noCommit(*m_state, m_repo->path(), 7, QStringLiteral("x"), {}, QString(), true);
    // This screen has no files and an empty commit; clearing first makes the first recorded
    // request its own.
    m_server->clearRequests();
    QSignalSpy again(&noCommit, &PRFilesChangedView::submitFinished);
    noCommit.submit();
    QVERIFY(again.wait(30000));
    // The server still answers 422; only the sent body matters here.
    QVERIFY(!QJsonDocument::fromJson(m_server->requests().first().body).object().contains("commit_id"));
    // Empties what the failure kept, so it does not carry into later tests.
    view->session()->clear();
}

void PRFilesChangedViewTest::theReviewWindowClosesAfterASubmit_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("confetti");
    // Only approving is expected to show confetti.
    QTest::newRow("approve") << "APPROVE" << true;
    QTest::newRow("comment") << "COMMENT" << false;
}

void PRFilesChangedViewTest::theReviewWindowClosesAfterASubmit()
{
    QFETCH(QString, event);
    QFETCH(bool, confetti);
    // 201 must count as success just like 200.
    m_server->on("POST", QStringLiteral("/repos/acme/widgets/pulls/7/reviews"), FakeHttpServer::reply(201, "{}"));
    PRReviewWindowStore::Request request{m_repo->path(), 7, QStringLiteral("Speed up"), threeFiles(), kCommit};
    // QPointer becomes null once the window is destroyed, which the wait below relies on.
    QPointer<PRReviewWindow> window = PRReviewWindow::open(*m_state, request);
    QVERIFY(window->review());
    QCOMPARE(window->windowTitle(), QStringLiteral("Reviewing Speed up"));
    // The embedded screen of the same review stays open.
    auto embedded = screen(true);
    window->review()->session()->setReviewEvent(event);
    QSignalSpy finished(window->review(), &PRFilesChangedView::submitFinished);
    window->review()->submit();
    QVERIFY(finished.wait(30000));
    // Confetti is checked before the window closes; initTestCase cut its duration to 100 ms.
    if (confetti)
        QVERIFY(window && window->review()->showsConfetti());
    QTRY_VERIFY_WITH_TIMEOUT(!window, 30000);
    QVERIFY(embedded->isVisible());
    // The embedded screen of the same review sees the session reset as well.
    QCOMPARE(embedded->session()->reviewEvent(), QStringLiteral("COMMENT"));
}

void PRFilesChangedViewTest::fileHeaderLooks()
{
    auto view = screen(true);
    QCOMPARE(view->block(QStringLiteral("src/app.c"))->statusBadge()->text(), QStringLiteral("M"));
    QCOMPARE(view->block(QStringLiteral("src/lib/util.c"))->statusBadge()->text(), QStringLiteral("A"));
    // An empty status gives an empty letter.
    QCOMPARE(PRFileBlock::statusLetter(QString()), QString());
    // The full word and its single letter map to the same colour.
    QCOMPARE(PRFileBlock::statusColor(QStringLiteral("added")), PRFileBlock::statusColor(QStringLiteral("a")));
    QVERIFY(PRFileBlock::statusColor(QStringLiteral("removed")) != PRFileBlock::statusColor(QStringLiteral("modified")));
    // A dot in a folder name does not count; Makefile itself has no extension.
    QCOMPARE(PRFileBlock::fileExtension(QStringLiteral("src/lib.d/Makefile")), QString());
    // Only the last dot counts, so app.test.ts gives "ts".
    QCOMPARE(PRFileBlock::fileExtension(QStringLiteral("src/app.test.ts")), QStringLiteral("ts"));
    // No patch: the text instead of a diff.
    QVERIFY(view->block(QStringLiteral("logo.png"))->findChild<QLabel *>(QStringLiteral("prNoDiff")));
    // The tree switch is remembered.
    const bool before = view->showsTree();
    QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("prTreeToggle")), Qt::LeftButton);
    QCOMPARE(view->showsTree(), !before);
    QCOMPARE(view->sidebar()->isVisible(), !before);
    // Turns the tree back on, since the choice is remembered beyond this view.
    view->setShowTree(true);
}

void PRFilesChangedViewTest::aLargeReviewBuildsOnlyTheBlocksInView()
{
    QList<PRFile> files;
    for (int i = 0; i < 300; ++i) {
        PRFile file;
        // Three-digit zero-padded names, from src/f000.c to src/f299.c.
        file.filename = QStringLiteral("src/f%1.c").arg(i, 3, 10, QLatin1Char('0'));
        file.status = QStringLiteral("modified");
        file.additions = 20;
        file.patch = addedPatch(20);
        files << file;
    }
    PRFilesChangedView view(*m_state, m_repo->path(), 7, QStringLiteral("Big"), files, kCommit, false);
    view.resize(1100, 800);
    view.show();
    const auto builtNow = [&] {
        // Blocks dropped out of view are deleted later; flushing deferred deletes first makes the
        // count show only live blocks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.findChildren<PRFileBlock *>().size();
    };
    const QString first = files.first().filename;
    const QString last = files.last().filename;
    QVERIFY(shownDiff(view, first));
    // Fewer than 40 of the 300 blocks are built, and the last one is not.
    QVERIFY(builtNow() < 40);
    QVERIFY(!view.block(last));
    // The scroll range holds every block without building it.
    QScrollBar *bar = view.diffList()->verticalScrollBar();
    // The range exceeds 300 files × 20 lines × the placeholder row height, so unbuilt blocks still
    // reserve their space.
    QVERIFY(bar->maximum() > 300 * 20 * DiffContentView::kPlaceholderRowHeight);
    // A built block gets the height its parsed diff asks for, not the estimate.
    QTRY_COMPARE_WITH_TIMEOUT(view.block(first)->height(), view.block(first)->sizeHint().height(), 30000);

    // Marks and folds outlive a block dropped far out of view.
    view.setViewed(first, true);
    // Marking as viewed folds the block.
    QVERIFY(view.block(first)->isFolded());
    // Jumping to the end builds the last block and drops the first.
    bar->setValue(bar->maximum());
    QVERIFY(shownDiff(view, last));
    QVERIFY(!view.block(first));
    QVERIFY(builtNow() < 40);
    bar->setValue(0);
    QTRY_VERIFY_WITH_TIMEOUT(view.block(first), 30000);
    // The rebuilt block is folded and marked again.
    QVERIFY(view.block(first)->isFolded());
    QVERIFY(static_cast<QAbstractButton *>(view.block(first)->viewedToggle())->isChecked());

    // The tree's choice of a block far away builds it and brings it to the top of the view.
    const QString middle = files[150].filename;
    view.selectFile(middle);
    QVERIFY(shownDiff(view, middle));
    // The chosen block's top, measured in list content minus the scroll value, sits 12 px below
    // the top of the view, allowing 1 px either way.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(view.block(middle)->mapTo(view.diffListContent(), QPoint()).y() -
                                      bar->value() - 12) <= 1,
                             30000);
    QVERIFY(builtNow() < 40);
}

void PRFilesChangedViewTest::theFinishSheetShowsItsRowsAndButtons()
{
    auto view = screen(false);
    view->openFinish();
    PRFinishReviewSheet *sheet = view->finishSheet();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // Each verdict shows its title and its description, one under the other, without overlap.
    const int twoLines = QFontMetrics(CVFont::smallMedium()).height() + QFontMetrics(CVFont::tiny()).height();
    int below = 0;
    for (const QString &event : {QStringLiteral("COMMENT"), QStringLiteral("APPROVE"), QStringLiteral("REQUEST_CHANGES")}) {
        QAbstractButton *option = sheet->option(event);
        QVERIFY2(option->height() >= twoLines, qPrintable(event));
        QVERIFY2(option->y() >= below, qPrintable(event));
        // bottom() is the last row of the option, so the next one may start no higher than that.
        below = option->geometry().bottom();
    }
    // The buttons show their words from the first paint on: ink other than the background.
    const auto colours = [](QWidget *button) {
        // grab() paints the button into a pixmap, so the colours are those a first paint would
        // show.
        const QImage image = button->grab().toImage();
        QSet<QRgb> seen;
        int whiteish = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                seen.insert(colour.rgb());
                // Counts pixels with every channel above 200, as light text on the submit button
                // would give.
                whiteish += colour.red() > 200 && colour.green() > 200 && colour.blue() > 200;
            }
        }
        return std::pair{seen.size(), whiteish};
    };
    // All of the words: the width within the padding holds them without an ellipsis.
    const auto whole = [](FlatButton *button) {
        // The room for text is the width minus both paddings; elidedText returns the text
        // unchanged when it fits.
        const int room = button->width() - button->look().padding.left() - button->look().padding.right();
        return button->fontMetrics().elidedText(button->text(), Qt::ElideRight, room) == button->text();
    };
    FlatButton *submit = sheet->submitButton();
    QCOMPARE(submit->text(), QStringLiteral("Submit review"));
    QVERIFY(whole(submit));
    QVERIFY(colours(submit).second > 0);
    auto *cancel = sheet->findChild<FlatButton *>(QStringLiteral("prFinishCancel"));
    QVERIFY(whole(cancel));
    // More than one colour on the cancel button means something besides the background is painted.
    QVERIFY(colours(cancel).first > 1);
}

CORVANE_TEST_MAIN(PRFilesChangedViewTest)
#include "PRFilesChangedViewTest.moc"
