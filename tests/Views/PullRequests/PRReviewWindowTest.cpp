#include <QLabel>
#include <QTest>

#include "ViewModels/AppState.h"
#include "ViewModels/PRReviewSession.h"
#include "Views/PullRequests/PRFileTreeSidebar.h"
#include "Views/PullRequests/PRFilesChangedView.h"
#include "Views/PullRequests/PRReviewWindow.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

QList<PRFile> files(std::initializer_list<const char *> names)
{
    QList<PRFile> list;
    for (const char *name : names) {
        PRFile file;
        file.filename = QLatin1String(name);
        file.status = QStringLiteral("modified");
        list << file;
    }
    return list;
}

} // namespace

// The one review window: its empty state, and which requests keep or replace the shown review.
class PRReviewWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void emptyBeforeAnyRequest();
    void theRequestIdDecidesWhetherTheReviewIsKept();
};

void PRReviewWindowTest::cleanup()
{
    delete PRReviewWindow::instance();
}

void PRReviewWindowTest::emptyBeforeAnyRequest()
{
    AppState state;
    PRReviewWindow *window = PRReviewWindow::show(state);
    QCOMPARE(window->windowTitle(), QStringLiteral("Review"));
    QVERIFY(!window->review());
    QVERIFY(window->emptyState()->isVisible());
    QCOMPARE(window->emptyState()->findChild<QLabel *>(QStringLiteral("prReviewEmptyText"))->text(),
             QStringLiteral("Start a review to see it here"));
    // Opening it again raises the same window.
    QCOMPARE(PRReviewWindow::show(state), window);
    QCOMPARE(window->size(), PRReviewWindow::kDefaultSize);
}

void PRReviewWindowTest::theRequestIdDecidesWhetherTheReviewIsKept()
{
    AppState state;
    using Request = PRReviewWindowStore::Request;
    QCOMPARE((Request{"/r", 12, "t", {}, {}}.id()), QStringLiteral("12:"));
    PRReviewWindow *window = PRReviewWindow::open(state, Request{"/r", 12, "First", files({"a.c", "b.c"}), "c1"});
    QPointer<PRFilesChangedView> first = window->review();
    QVERIFY(first);
    first->toggleCollapsed(QStringLiteral("a.c"));
    first->sidebar()->setQuery(QStringLiteral("b"));
    first->session()->setReviewBody(QStringLiteral("draft at c1"));

    // Same pull request and commit: the review stays, with the new title and files.
    QCOMPARE(PRReviewWindow::open(state, Request{"/r", 12, "Renamed", files({"a.c", "b.c", "c.c"}), "c1"}), window);
    QCOMPARE(window->review(), first.data());
    QCOMPARE(first->collapsedFiles(), QSet<QString>{QStringLiteral("a.c")});
    QCOMPARE(first->treeQuery(), QStringLiteral("b"));
    QCOMPARE(first->prTitle(), QStringLiteral("Renamed"));
    QCOMPARE(first->files().size(), 3);
    QCOMPARE(window->windowTitle(), QStringLiteral("Reviewing Renamed"));

    // A new head: a fresh review; the earlier commit's review text stays with that commit.
    PRReviewWindow::open(state, Request{"/r", 12, "Renamed", files({"a.c"}), "c2"});
    QTRY_VERIFY(!first);
    QVERIFY(window->review());
    QVERIFY(window->review()->collapsedFiles().isEmpty());
    QVERIFY(window->review()->session()->reviewBody().isEmpty());

    // Another repository with the same number and commit is another review too.
    QPointer<PRFilesChangedView> second = window->review();
    PRReviewWindow::open(state, Request{"/other", 12, "Renamed", files({"a.c"}), "c2"});
    QTRY_VERIFY(!second);

    // Back to the first: its text is there again.
    PRReviewWindow::open(state, Request{"/r", 12, "First", files({"a.c"}), "c1"});
    QCOMPARE(window->review()->session()->reviewBody(), QStringLiteral("draft at c1"));
    window->review()->session()->clear();

    // Closing drops the window; the last request opens again afresh.
    window->close();
    QTRY_VERIFY(!PRReviewWindow::instance());
    PRReviewWindow *again = PRReviewWindow::show(state);
    QVERIFY(again->review());
    QCOMPARE(again->review()->prTitle(), QStringLiteral("First"));
}

CORVANE_TEST_MAIN(PRReviewWindowTest)
#include "PRReviewWindowTest.moc"
