/*
 * Tests ApprovalHUD, the overlay that shows the front permission request from
 * PermissionHookService's queue as a card with peek cards stacked behind it. Each test builds an
 * AppState, a parent window and the HUD, then enqueues requests on the real broker. Each request
 * carries one end of a HookSocket, so the answer a button sends can be read back from the other
 * end. The cases cover stack geometry and the count badge, agent labels taken from panes, the
 * summary box's height limit, what each button answers, and responsiveness while a 2 MB write
 * waits.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Models/TextPreview.h"
#include "Services/PermissionHookService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/ApprovalHUD.h"
#include "Views/Components/TextPreviewBlock.h"
#include "support/AccessibleNames.h"
#include "support/HookSocket.h"
#include "support/StallWatchdog.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::HookSocket;
using Request = PermissionHookService::PermissionRequest;

namespace {
// Replies travel as newline-terminated lines, so the expected answers include the '\n'.
const QByteArray kAllow = PermissionHookService::allowReply + '\n';
const QByteArray kDeny = PermissionHookService::denyReply + '\n';

// Fills the request fields in order: id, agent, tool name, input with a command, an empty string,
// and the socket's end for the reply.
Request bash(const QString &id, const QString &command, const HookSocket &socket, const QString &agent = "A")
{
    return {id, agent, "Bash", {{"command", command}}, "", socket.theirs};
}
} // namespace

// The overlay offscreen over a window, fed by the real broker's queue.
class ApprovalHUDTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stackAndBadge_data();
    void stackAndBadge();
    void agentLabels_data();
    void agentLabels();
    void summaryBox_data();
    void summaryBox();
    void buttonsAnswerTheFrontRequest();
    void largeWriteStaysResponsive();
};

void ApprovalHUDTest::stackAndBadge_data()
{
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("peeks");
    QTest::addColumn<QString>("badge"); // empty: none
    // Peeks are queued − 1, capped at two. The badge "+N" counts every request behind the front
    // and appears from two requests up, so six give two peeks and "+5".
    QTest::newRow("none") << 0 << 0 << "";
    QTest::newRow("one") << 1 << 0 << "";
    QTest::newRow("two") << 2 << 1 << "+1";
    QTest::newRow("three") << 3 << 2 << "+2";
    QTest::newRow("six") << 6 << 2 << "+5";
}

void ApprovalHUDTest::stackAndBadge()
{
    QFETCH(int, queued);
    QFETCH(int, peeks);
    QFETCH(QString, badge);
    AppState appState;
    QWidget window;
    window.resize(900, 700);
    auto *hud = new ApprovalHUD(appState, &window);
    window.show();
    std::vector<std::unique_ptr<HookSocket>> sockets;
    for (int i = 0; i < queued; ++i) {
        sockets.push_back(std::make_unique<HookSocket>());
        appState.terminalPermissionBroker()->enqueue(bash(QString::number(i), "ls", *sockets.back()));
    }
    QCOMPARE(hud->isVisible(), queued > 0);
    // peekDepths takes the number of requests behind the front; with none queued that is −1, which
    // yields no depths.
    QCOMPARE(ApprovalHUD::peekDepths(queued - 1).size(), peeks);
    if (!queued)
        return;
    QCOMPARE(hud->peekRects().size(), peeks);
    QWidget *card = hud->frontCard();
    QVERIFY(card);
    QCOMPARE(card->findChild<QLabel *>("approvalTitle")->text(), "Bash needs permission");
    // Bottom centre, at most 580 wide, 16 from the bottom edge.
    const QRect onWindow(hud->mapTo(&window, card->geometry().topLeft()), card->size());
    QCOMPARE(onWindow.width(), 580);
    // For width 900 the card's left is (900 − 580) / 2 = 160, and QRect::center gives 160 + 579 /
    // 2 = 449, which equals 900 / 2 − 1 + 0.
    QCOMPARE(onWindow.center().x(), window.width() / 2 - 1 + (window.width() % 2));
    // The + 1 is needed because QRect::bottom is inclusive.
    QCOMPARE(onWindow.bottom() + 1, window.height() - 16);
    for (int i = 0; i < peeks; ++i) {
        // The first rect is the deepest. With two peeks it sits 16 px above the card, inset 20 px,
        // and 40 px narrower.
        const int depth = peeks - i;
        const QRect peek = hud->peekRects().at(i);
        QCOMPARE(peek.top(), card->geometry().top() - 8 * depth);
        QCOMPARE(peek.left(), 10 * depth);
        QCOMPARE(peek.width(), card->width() - 20 * depth);
    }
    auto *badgeLabel = hud->findChild<QLabel *>("approvalBadge");
    QCOMPARE(badgeLabel->isVisible(), !badge.isEmpty());
    if (!badge.isEmpty()) {
        QCOMPARE(badgeLabel->text(), badge);
        // The badge sits 6 px above the topmost peek (22 px above the card with two peeks) and 6
        // px in from the card's right edge.
        QCOMPARE(badgeLabel->geometry().top(), card->geometry().top() - (6 + 8 * peeks));
        QCOMPARE(badgeLabel->geometry().right() + 1, card->geometry().right() + 1 - 6);
    }
}

void ApprovalHUDTest::agentLabels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("repo"); // empty: none
    QTest::addColumn<bool>("otherCase");
    QTest::addColumn<QString>("expected"); // "ID8": the id's first 8 characters
    // The folder contributes only its last path component, joined to the name by a middle dot.
    QTest::newRow("name and folder") << "Fixer" << "/src/corvane" << true << "Fixer \u00b7 corvane";
    QTest::newRow("name alone") << "Fixer" << "" << false << "Fixer";
    QTest::newRow("folder alone") << "" << "/src/corvane" << false << "corvane";
    QTest::newRow("nothing") << "" << "" << false << "Agent";
}

void ApprovalHUDTest::agentLabels()
{
    QFETCH(QString, name);
    QFETCH(QString, repo);
    QFETCH(bool, otherCase);
    QFETCH(QString, expected);
    AppState appState;
    const QString stranger = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // An id with no pane, or no model at all, falls back to the id's first eight characters.
    QCOMPARE(ApprovalHUD::agentLabel(nullptr, stranger), stranger.left(8));
    ClaudeTerminalSplitViewModel *model = appState.getClaudeTerminalSplitVM();
    ClaudeTerminalSplitViewModel::Pane pane =
        ClaudeTerminalSplitViewModel::Pane::make(repo.isEmpty() ? std::nullopt : std::optional<QString>(repo));
    pane.name = name;
    model->setPanes({pane});
    const QString id = pane.id.toString(QUuid::WithoutBraces);
    // The pane is found whatever case the id is given in.
    QCOMPARE(ApprovalHUD::agentLabel(model, otherCase ? id.toLower() : id.toUpper()), expected);
    QCOMPARE(ApprovalHUD::agentLabel(model, stranger), stranger.left(8));

    // The card shows it.
    QWidget window;
    window.resize(800, 600);
    auto *hud = new ApprovalHUD(appState, &window);
    HookSocket socket;
    appState.terminalPermissionBroker()->enqueue(bash("1", "ls", socket, id));
    QCOMPARE(hud->frontCard()->findChild<QLabel *>("approvalAgent")->text(), expected);
    // Renamed while its request waits.
    model->renamePane(pane.id, "Renamed");
    QCOMPARE(hud->frontCard()->findChild<QLabel *>("approvalAgent")->text(),
             repo.isEmpty() ? QString("Renamed") : QString("Renamed \u00b7 corvane"));
}

void ApprovalHUDTest::summaryBox_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<QJsonObject>("input");
    QTest::addColumn<int>("limit"); // -1: no box
    QString tall;
    for (int i = 0; i < 200; ++i)
        tall += QStringLiteral("line %1\n").arg(i);
    // The summary box limit grows with window height: 300 → 120, 500 → 300, 1000 → 560. A short
    // command gets no limit, and an empty one gets no box.
    QTest::newRow("300 tall") << 300 << QJsonObject{{"command", tall}} << 120;
    QTest::newRow("500 tall") << 500 << QJsonObject{{"command", tall}} << 300;
    QTest::newRow("1000 tall") << 1000 << QJsonObject{{"command", tall}} << 560;
    QTest::newRow("short shows whole") << 1000 << QJsonObject{{"command", "ls"}} << 0;
    QTest::newRow("empty command") << 1000 << QJsonObject{{"command", ""}} << -1;
}

void ApprovalHUDTest::summaryBox()
{
    QFETCH(int, height);
    QFETCH(QJsonObject, input);
    QFETCH(int, limit);
    // Rows with no limit all use a 1000-tall window, where the maximum is 560.
    QCOMPARE(ApprovalHUD::maxSummaryHeight(height), limit > 0 ? limit : 560);
    AppState appState;
    QWidget window;
    window.resize(800, height);
    auto *hud = new ApprovalHUD(appState, &window);
    window.show();
    HookSocket socket;
    appState.terminalPermissionBroker()->enqueue({"1", "A", "Bash", input, "", socket.theirs});
    auto *box = hud->frontCard()->findChild<QScrollArea *>("approvalSummary");
    QCOMPARE(box != nullptr, limit >= 0);
    if (!box)
        return;
    auto *text = box->findChild<QLabel *>("approvalSummaryText");
    // The label shows TextPreview's rendering of the command, not the raw text.
    QCOMPARE(text->text(), TextPreview::of(input.value("command").toString()).text);
    if (limit > 0) {
        QCOMPARE(box->height(), limit);
        // A scroll range above zero shows the 200 lines overflow the capped box.
        QVERIFY(box->verticalScrollBar()->maximum() > 0);
    } else {
        QVERIFY(box->height() < 120);
    }
}

void ApprovalHUDTest::buttonsAnswerTheFrontRequest()
{
    AppState appState;
    QWidget window;
    window.resize(900, 700);
    auto *hud = new ApprovalHUD(appState, &window);
    window.show();
    PermissionHookService *broker = appState.terminalPermissionBroker();
    HookSocket first, second, third, fourth, fifth;
    broker->enqueue(bash("1", "rm -rf build", first));
    broker->enqueue(bash("2", "make", second));
    broker->enqueue({"3", "A", "Write", {{"file_path", "/r/a.txt"}}, "", third.theirs});
    broker->enqueue(bash("4", "make", fourth));
    broker->enqueue(bash("5", "bash build.sh", fifth));
    const auto click = [hud](const char *name) {
        auto *button = hud->frontCard()->findChild<QPushButton *>(name);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    click("approvalDeny");
    // Deny answers only the front request; the next request stays unanswered until its own click.
    QCOMPARE(first.answer(), kDeny);
    QCOMPARE(second.answer(), std::nullopt);
    QCOMPARE(hud->frontCard()->findChild<QPushButton *>("approvalAlways")->toolTip(), "Always allow: make");
    {
        // Every control on the card must carry an accessible name; any unnamed ones are listed in
        // the failure.
        const QStringList unnamed = test::unnamedControls(hud);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    }
    click("approvalAlways");
    QCOMPARE(second.answer(), kAllow);
    // Always-allowing "make" also answers the queued request 4, so the front jumps to the Write
    // request, whose scope is its folder "r/".
    QCOMPARE(fourth.answer(), kAllow); // the same scope
    QCOMPARE(hud->frontCard()->findChild<QLabel *>("approvalTitle")->text(), "Write needs permission");
    QCOMPARE(hud->frontCard()->findChild<QPushButton *>("approvalAlways")->toolTip(), "Always allow: Write in r/");
    click("approvalAllowOnce");
    QCOMPARE(third.answer(), kAllow);
    // A shell runs anything: allowed once only, and the hover says why.
    QVERIFY(hud->frontCard()->findChild<QPushButton *>("approvalAlways")->isHidden());
    QCOMPARE(hud->frontCard()->findChild<QPushButton *>("approvalAllowOnce")->toolTip(),
             "Allows this request only: bash can run any command, so it is never always allowed");
    click("approvalAllowOnce");
    QCOMPARE(fifth.answer(), kAllow);
    // Answering the last request empties the queue and hides the HUD.
    QVERIFY(!hud->isVisible());
    QVERIFY(broker->pendingRequests().isEmpty());
}

// An agent writing a 2 MB file: the card shows a bounded preview, and the window keeps answering
// while the queue changes and the window is resized; the whole text is one click away.
void ApprovalHUDTest::largeWriteStaysResponsive()
{
    QString content;
    // The loop repeats one generated line until the content reaches two million characters.
    for (int i = 0; content.size() < 2'000'000; ++i)
        content += QStringLiteral("export const value%1 = 'some generated text to fill the file';\n").arg(i);
    {
        // The first card of a process loads fonts and styles: not what is measured here.
        AppState warm;
        QWidget window;
        // The HUD is parented to the window and is deleted with it at the end of the block.
        new ApprovalHUD(warm, &window);
        window.show();
        HookSocket socket;
        warm.terminalPermissionBroker()->enqueue({"0", "A", "Write", {{"file_path", "/r/a"}, {"content", "x"}}, "",
                                                  socket.theirs});
        QCoreApplication::processEvents();
    }
    AppState appState;
    QWidget window;
    window.resize(900, 700);
    auto *hud = new ApprovalHUD(appState, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PermissionHookService *broker = appState.terminalPermissionBroker();
    HookSocket first, second;
    // The watchdog runs across the queue changes and resizes, and each setStep labels the phase
    // reported by describe().
    StallWatchdog watchdog;
    watchdog.start();
    watchdog.setStep("queue the write");
    broker->enqueue({"1", "A", "Write", {{"file_path", "/r/big.ts"}, {"content", content}}, "", first.theirs});
    // Events are processed after each change so that the card's layout work falls inside the
    // measured step.
    QCoreApplication::processEvents();
    watchdog.setStep("queue another");
    broker->enqueue(bash("2", "make", second));
    QCoreApplication::processEvents();
    // Each resize relays the card out with the large request still queued behind the front.
    for (const int width : {700, 1000, 800}) {
        watchdog.setStep(QStringLiteral("resize to %1").arg(width));
        window.resize(width, 700);
        QCoreApplication::processEvents();
    }
    watchdog.stop();
    // Laying out the whole text took about ten seconds per megabyte (twenty here); the bound
    // leaves room for a machine loaded twice over. The bounded text below is the exact check.
    QVERIFY2(watchdog.longestGapMs() < 5000, qPrintable(watchdog.describe()));

    auto *text = hud->frontCard()->findChild<QLabel *>("approvalSummaryText");
    QVERIFY(text);
    // The preview stays within TextPreview::kMaxChars and begins with the path line, then the
    // content.
    QVERIFY(text->text().size() <= TextPreview::kMaxChars);
    QVERIFY(text->text().startsWith("/r/big.ts\nexport const value0"));
    auto *block = hud->frontCard()->findChild<TextPreviewBlock *>();
    // The footer reports how many lines the preview left out.
    QVERIFY(block->footerLabel()->text().startsWith("… "));
    QVERIFY(block->footerLabel()->text().endsWith(" more lines"));
    QTest::mouseClick(block->showAllButton(), Qt::LeftButton);
    auto *viewer = window.findChild<QPlainTextEdit *>("textViewerText");
    QVERIFY(viewer);
    QVERIFY(viewer->isReadOnly());
    // The file's path line, then every line of the content.
    QCOMPARE(viewer->document()->blockCount(), int(content.count(u'\n')) + 2);
    QCOMPARE(test::unnamedControls(hud), QStringList());
    // The viewer's own window is checked for unnamed controls as well as the HUD.
    QCOMPARE(test::unnamedControls(viewer->window()), QStringList());
}

CORVANE_TEST_MAIN(ApprovalHUDTest)
#include "ApprovalHUDTest.moc"
