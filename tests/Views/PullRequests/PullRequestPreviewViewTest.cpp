/*
 * Runs PullRequestPreviewView against real git repositories: before each test a bare remote gets a
 * main branch holding a.txt and src/keep.c, and a clone adds a topic branch with src/new.c and a
 * 501-line big.txt. Every test builds the view through preview() on that clone, then waits on
 * loadCount, diffCache or stalenessChanged, because loading, diffing and polling finish
 * asynchronously. The poll interval is set once to 150 ms for the whole run, and cleanup drains
 * the global thread pool so background work from one test cannot reach the next. The tests cover
 * branch against branch and working tree against merge base, folding of large files, filtering,
 * reloads when the head changes, fetching with its behind count, and the state with no base.
 */
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTest>
#include <QThreadPool>

#include "ViewModels/AppState.h"
#include "Views/Components/FlatButton.h"
#include "Views/PullRequests/PreviewFileSection.h"
#include "Views/PullRequests/PullRequestPreviewView.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Returns the paths in the list's own order, so comparisons check ordering too.
QStringList paths(const QList<GitFileStatus> &files)
{
    QStringList list;
    for (const GitFileStatus &file : files)
        list << file.path;
    return list;
}

// Only name is set on each branch; other fields keep their defaults.
QList<GitBranch> branches(std::initializer_list<const char *> names)
{
    QList<GitBranch> list;
    for (const char *name : names) {
        GitBranch branch;
        branch.name = QLatin1String(name);
        list << branch;
    }
    return list;
}

} // namespace

// The branch preview on real repositories: a clone of a bare remote with a topic branch.
class PullRequestPreviewViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void branchComparisonAndItsSections();
    void workingTreeComparisonFollowsSavesNotStaging();
    void refreshFetchesAndCountsBehind();
    void noBaseAsksForOne();

private:
    std::unique_ptr<PullRequestPreviewView> preview(const QString &head, const std::optional<QString> &base);

    // Created with true; this is the repository the clones push to and fetch from.
    std::unique_ptr<TempGitRepo> m_remote;
    // The working copy under test, left on the topic branch by init.
    std::unique_ptr<TempGitRepo> m_clone;
    // A fresh AppState per test, destroyed first in cleanup.
    std::unique_ptr<AppState> m_state;
};

void PullRequestPreviewViewTest::initTestCase()
{
    // 150 ms lets the poll-driven tests see several polls well inside their timeouts.
    PullRequestPreviewView::setPollIntervalForTesting(150);
}

void PullRequestPreviewViewTest::init()
{
    m_remote = std::make_unique<TempGitRepo>(true);
    // A first clone pushes the initial commit to main, so the test clone made next starts with
    // main and origin/main.
    auto seed = TempGitRepo::cloneOf(m_remote->path());
    seed->commitFiles({{QStringLiteral("a.txt"), "one\ntwo\n"}, {QStringLiteral("src/keep.c"), "int x;\n"}},
                      QStringLiteral("initial"));
    seed->git({QStringLiteral("push"), QStringLiteral("origin"), QStringLiteral("HEAD:main")});
    m_clone = TempGitRepo::cloneOf(m_remote->path());
    m_clone->git({QStringLiteral("checkout"), QStringLiteral("-b"), QStringLiteral("topic")});
    QByteArray big;
    // 501 lines, one past the 500-line limit for folding; with src/new.c's one line this makes 502
    // added lines.
    for (int i = 0; i < 501; ++i)
        big += "line " + QByteArray::number(i) + '\n';
    m_clone->commitFiles({{QStringLiteral("src/new.c"), "int y;\n"}, {QStringLiteral("big.txt"), big}},
                         QStringLiteral("topic work"));
    m_state = std::make_unique<AppState>();
}

void PullRequestPreviewViewTest::cleanup()
{
    // The state goes first, then pending pool jobs finish and queued events are delivered, before
    // the next test's init runs.
    m_state.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

std::unique_ptr<PullRequestPreviewView> PullRequestPreviewViewTest::preview(const QString &head,
                                                                           const std::optional<QString> &base)
{
    // The branch list includes the head "topic" so the base menu can be checked for leaving it
    // out.
    auto view = std::make_unique<PullRequestPreviewView>(*m_state, m_clone->path(), head,
                                                         branches({"main", "topic", "origin/main"}), base);
    view->resize(1300, 820);
    view->show();
    return view;
}

void PullRequestPreviewViewTest::branchComparisonAndItsSections()
{
    // With main checked out, the head topic is not the current branch, so the view compares
    // branches rather than the working tree.
    m_clone->git({QStringLiteral("checkout"), QStringLiteral("main")});
    auto view = preview(QStringLiteral("topic"), QStringLiteral("main"));
    QVERIFY(view->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(view->loadCount() == 1, 30000);
    QVERIFY(!view->usesWorkingTree());
    // a.txt and src/keep.c are unchanged on topic, so only its two added files are listed.
    QCOMPARE(paths(view->files()), (QStringList{"big.txt", "src/new.c"}));
    // 502 = 501 lines of big.txt + 1 line of src/new.c.
    QCOMPARE(view->totalAdds(), 502);
    QVERIFY(view->countsLabel()->text().contains(QStringLiteral("2 files")));
    QVERIFY(view->workingTreeBadge()->isHidden());
    // More than 500 changed lines start folded, behind the one-click row.
    QCOMPARE(view->collapsed(), QSet<QString>{QStringLiteral("big.txt")});
    QCOMPARE(view->section(QStringLiteral("big.txt"))->bodyState(), QStringLiteral("large"));
    // The small file loads its own diff, which lands in the cache.
    QTRY_VERIFY_WITH_TIMEOUT(view->diffCache().contains(QStringLiteral("src/new.c")), 30000);
    QVERIFY(view->diffCache().value(QStringLiteral("src/new.c")).contains(QStringLiteral("+int y;")));
    QTRY_VERIFY_WITH_TIMEOUT(view->section(QStringLiteral("src/new.c"))->diffView(), 30000);
    // Clicking the large-file row unfolds it.
    QTest::mouseClick(view->section(QStringLiteral("big.txt"))->largeRow(), Qt::LeftButton);
    QVERIFY(!view->collapsed().contains(QStringLiteral("big.txt")));

    // The filter narrows tree and sections; the header still counts everything.
    view->setFilterText(QStringLiteral("NEW"));
    QCOMPARE(paths(view->filteredFiles()), QStringList{"src/new.c"});
    QVERIFY(view->section(QStringLiteral("big.txt"))->isHidden());
    QVERIFY(view->countsLabel()->text().contains(QStringLiteral("2 files")));
    // The base menu never offers the head.
    QStringList offered;
    for (QAction *action : view->baseMenu()->menu()->actions())
        offered << action->text();
    QCOMPARE(offered, (QStringList{"main", "origin/main"}));

    // A new commit on the head moves the token: the poll reloads, keeping a folded path folded.
    view->toggle(QStringLiteral("src/new.c"));
    const int loads = view->loadCount();
    // Moves the topic ref without a checkout, since the clone is on main.
    m_clone->git({QStringLiteral("branch"), QStringLiteral("-f"), QStringLiteral("topic"), QStringLiteral("main")});
    QTRY_VERIFY_WITH_TIMEOUT(view->loadCount() > loads, 30000);
    QVERIFY(view->files().isEmpty());
    QVERIFY(view->collapsed().isEmpty());
    QCOMPARE(view->emptyText(), QStringLiteral("No changes vs main"));
}

void PullRequestPreviewViewTest::workingTreeComparisonFollowsSavesNotStaging()
{
    // The head checked out: the working tree against the merge base, uncommitted edits included.
    m_clone->writeFile(QStringLiteral("a.txt"), "one\ntwo\nthree\n");
    auto view = preview(QStringLiteral("topic"), QStringLiteral("main"));
    QTRY_VERIFY_WITH_TIMEOUT(view->loadCount() == 1, 30000);
    QVERIFY(view->usesWorkingTree());
    QVERIFY(!view->workingTreeBadge()->isHidden());
    QCOMPARE(paths(view->files()), (QStringList{"a.txt", "big.txt", "src/new.c"}));
    QTRY_VERIFY_WITH_TIMEOUT(view->diffCache().value(QStringLiteral("a.txt")).contains(QStringLiteral("+three")), 30000);

    // Staging alone changes nothing: several polls pass without a reload.
    m_clone->git({QStringLiteral("add"), QStringLiteral("a.txt")});
    const int loads = view->loadCount();
    QSignalSpy polls(view.get(), &PullRequestPreviewView::stalenessChanged);
    QTRY_VERIFY_WITH_TIMEOUT(polls.count() >= 4, 30000);
    QCOMPARE(view->loadCount(), loads);

    // Saving the file again moves the token: the comparison and its diffs reload.
    m_clone->writeFile(QStringLiteral("a.txt"), "one\ntwo\nthree\nfour\n");
    QTRY_VERIFY_WITH_TIMEOUT(view->loadCount() > loads, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(view->diffCache().value(QStringLiteral("a.txt")).contains(QStringLiteral("+four")), 30000);
}

void PullRequestPreviewViewTest::refreshFetchesAndCountsBehind()
{
    // Someone else pushes to main.
    auto other = TempGitRepo::cloneOf(m_remote->path());
    other->commitFiles({{QStringLiteral("c.txt"), "c\n"}}, QStringLiteral("upstream work"));
    other->git({QStringLiteral("push"), QStringLiteral("origin"), QStringLiteral("HEAD:main")});

    auto view = preview(QStringLiteral("topic"), QStringLiteral("main"));
    // The first probe sees the remote move; nothing is behind locally yet.
    QTRY_VERIFY_WITH_TIMEOUT(view->staleness().remoteMoved, 30000);
    QCOMPARE(view->staleness().behind, 0);
    // The chip shows even with zero commits behind, because the remote has moved.
    QVERIFY(!view->behindChip()->isHidden());
    QCOMPARE(view->behindTooltip(), QStringLiteral("main has moved on the remote \u2014 click to fetch and rebuild"));
    // The flag outlives the polls that do not ask the remote.
    QSignalSpy polls(view.get(), &PullRequestPreviewView::stalenessChanged);
    QTRY_VERIFY_WITH_TIMEOUT(polls.count() >= 2, 30000);
    QVERIFY(view->staleness().remoteMoved);

    QSignalSpy refreshed(view.get(), &PullRequestPreviewView::refreshFinished);
    // The click starts a refresh; the direct refresh() while it runs is ignored, so exactly one
    // refreshFinished arrives.
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    QVERIFY(view->isRefreshing());
    view->refresh(); // a second click while one runs does nothing
    QVERIFY(refreshed.wait(60000));
    QCOMPARE(refreshed.count(), 1);
    // After the fetch, the one upstream commit is counted as behind and the remote flag clears.
    QCOMPARE(view->staleness().behind, 1);
    QVERIFY(!view->staleness().remoteMoved);
    QCOMPARE(view->behindTooltip(), QStringLiteral("1 new commit on main \u2014 click to fetch and rebuild"));
    QVERIFY(view->refreshButton()->isEnabled());
}

void PullRequestPreviewViewTest::noBaseAsksForOne()
{
    // With no base nothing loads and Refresh stays disabled.
    auto view = preview(QStringLiteral("topic"), std::nullopt);
    QVERIFY(!view->isLoading());
    QVERIFY(view->files().isEmpty());
    QCOMPARE(view->emptyText(), QStringLiteral("Select a base branch to compare against"));
    QVERIFY(!view->refreshButton()->isEnabled());
    // Only the first two space-separated words of the menu text are compared.
    QCOMPARE(view->baseMenu()->text().section(u' ', 0, 1), QStringLiteral("Select base"));
    // Choosing a base loads the comparison.
    view->setBase(QStringLiteral("main"));
    QTRY_VERIFY_WITH_TIMEOUT(view->loadCount() == 1, 30000);
    // Two files: big.txt and src/new.c, the topic branch's additions.
    QCOMPARE(view->files().size(), 2);
}

CORVANE_TEST_MAIN(PullRequestPreviewViewTest)
#include "PullRequestPreviewViewTest.moc"
