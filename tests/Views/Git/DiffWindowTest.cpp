/*
 * Tests the single diff window: how requests are keyed, what it shows before any request, and how
 * DiffWindow::open loads, keeps or replaces its DiffSheet as requests arrive. The helpers read a
 * path's status from a real temporary repository and wait for a sheet's asynchronous load. The
 * main test is one sequence in a fixed order: open a worktree file, switch the layout, reopen the
 * same request, open another file, open commit requests, change theme, then close. Each step
 * relies on the window that the earlier steps left open.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "Views/Components/ThemeStyle.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/DiffViewModeToggle.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/Git/DiffWindow.h"
#include "support/AccessibleNames.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {

// Scans the repository's status for an exact path match. A failed status call or an absent path
// yields a default-constructed GitFileStatus rather than an error.
GitFileStatus statusOf(const TempGitRepo &repo, const QString &path)
{
    for (const GitFileStatus &e : GitService::status(repo.path()).value_or(QList<GitFileStatus>{})) {
        if (e.path == path)
            return e;
    }
    return {};
}

// Returns true at once when the sheet has already finished, because a loaded signal emitted before
// the spy existed would never be caught. Otherwise it waits up to ten seconds for the signal. A
// null sheet counts as failure.
bool waitLoaded(DiffSheet *sheet)
{
    if (!sheet)
        return false;
    if (!sheet->isLoading())
        return true;
    return QSignalSpy(sheet, &DiffSheet::loaded).wait(10000);
}

} // namespace

class DiffWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestIds_data();
    void requestIds();
    void placeholderBeforeAnyRequest();
    void showsTheRequestAndFollowsTheLayoutChoice();
};

// Each row builds two request ids and states whether they must be equal. Equal ids are what lets a
// repeated open keep the current view.
void DiffWindowTest::requestIds_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    GitFileStatus staged;
    staged.path = QStringLiteral("a.txt");
    staged.indexStatus = GitFileStatusType::modified;
    // Copies the staged entry and moves the modification from the index side to the working side,
    // so the pair differs only in which side changed.
    GitFileStatus unstaged = staged;
    unstaged.indexStatus.reset();
    unstaged.workingStatus = GitFileStatusType::modified;
    const auto id = [](const DiffWindowRequest &r) { return r.id(); };
    // Staged and unstaged changes to one path in one worktree share an id, while the same path in
    // two worktrees or two files of one commit do not.
    QTest::newRow("staged and unstaged of one path")
        << id({DiffWindowRequest::WorktreeFile{"/w", staged}}) << id({DiffWindowRequest::WorktreeFile{"/w", unstaged}})
        << true;
    QTest::newRow("one path in two worktrees")
        << id({DiffWindowRequest::WorktreeFile{"/w", staged}}) << id({DiffWindowRequest::WorktreeFile{"/v", staged}})
        << false;
    GitCommitLog commit;
    commit.id = QStringLiteral("abc123");
    QTest::newRow("two files of a commit")
        << id({DiffWindowRequest::CommitFile{{commit, "a", "/w"}}}) << id({DiffWindowRequest::CommitFile{{commit, "b", "/w"}}})
        << false;
    // Compares against a literal, fixing the id format of a worktree commit: a prefix, the
    // worktree path and the commit id, joined by colons.
    QTest::newRow("worktree commit") << id({DiffWindowRequest::WorktreeCommit{"/w", commit}}) << "wtCommit:/w:abc123"
                                     << true;
}

void DiffWindowTest::requestIds()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QCOMPARE(first == second, same);
}

void DiffWindowTest::placeholderBeforeAnyRequest()
{
    AppState state;
    DiffWindow window(state);
    // A window built directly, with no request, has no sheet and shows the placeholder label under
    // the generic title.
    QCOMPARE(window.windowTitle(), QStringLiteral("Diff"));
    QVERIFY(!window.sheet());
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("diffWindowMessage"))->text(),
             QStringLiteral("Open a diff to view it here"));
    QCOMPARE(window.minimumSize(), QSize(720, 460));
}

void DiffWindowTest::showsTheRequestAndFollowsTheLayoutChoice()
{
    // Pins the stored layout to unified so the first mode check does not depend on what earlier
    // runs saved.
    UserDefaults::standard().setValue(kDiffViewModeKey.toString(), QStringLiteral("unified"));
    TempGitRepo repo;
    // The following lines leave a.txt with "two" staged and "three" in the working tree, so one
    // path has both an index status and a working status.
    repo.commitFiles({{QStringLiteral("a.txt"), "one\n"}, {QStringLiteral("b.txt"), "bee\n"}}, QStringLiteral("initial"));
    repo.writeFile(QStringLiteral("a.txt"), "two\n");
    repo.git({QStringLiteral("add"), QStringLiteral("a.txt")});
    repo.writeFile(QStringLiteral("a.txt"), "three\n");
    AppState state;
    DiffWindow *window = DiffWindow::open(state, {DiffWindowRequest::WorktreeFile{repo.path(), statusOf(repo, "a.txt")}});
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Opening makes this window the shared instance that later open calls return.
    QCOMPARE(DiffWindow::instance(), window);
    QVERIFY(waitLoaded(window->sheet()));
    QCOMPARE(window->windowTitle(), QStringLiteral("a.txt"));
    // "MM" counts as staged: the index side.
    DiffContentView *diff = window->sheet()->diffView();
    QVERIFY(diff);
    QVERIFY(diff->patch().contains(QStringLiteral("+two")));
    QCOMPARE(diff->mode(), DiffViewMode(DiffViewMode::unified));
    // Clicking split changes the live view's mode. The later sheet for b.txt is also split, which
    // shows the choice carries over to new sheets.
    QTest::mouseClick(window->sheet()->toggle()->splitButton(), Qt::LeftButton);
    QCOMPARE(diff->mode(), DiffViewMode(DiffViewMode::split));

    // The same diff again keeps the view; another one replaces it; one window throughout.
    QPointer<DiffSheet> first = window->sheet();
    // Reopening the same request returns the same window and keeps the same sheet object. The
    // QPointer would turn null if that sheet had been deleted.
    QCOMPARE(DiffWindow::open(state, {DiffWindowRequest::WorktreeFile{repo.path(), statusOf(repo, "a.txt")}}), window);
    QCOMPARE(window->sheet(), first.data());
    // Changing b.txt gives it a working status, so its request has a diff to show.
    repo.writeFile(QStringLiteral("b.txt"), "bee two\n");
    DiffWindow::open(state, {DiffWindowRequest::WorktreeFile{repo.path(), statusOf(repo, "b.txt")}});
    QVERIFY(window->sheet() != first.data());
    QVERIFY(waitLoaded(window->sheet()));
    QCOMPARE(window->sheet()->diffView()->mode(), DiffViewMode(DiffViewMode::split));
    {
        // On failure, the message lists every control that lacks an accessible name.
        const QStringList unnamed = test::unnamedControls(window);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    }
    QVERIFY(window->sheet()->diffView()->patch().contains(QStringLiteral("+bee two")));

    // A commit of the tree: its whole patch, titled by its short hash.
    GitCommitLog commit;
    commit.id = repo.head();
    // shortHash is set by hand to the first seven characters of the id, and the window title is
    // expected to equal it.
    commit.shortHash = commit.id.left(7);
    DiffWindow::open(state, {DiffWindowRequest::WorktreeCommit{repo.path(), commit}});
    QVERIFY(waitLoaded(window->sheet()));
    QCOMPARE(window->windowTitle(), commit.shortHash);
    QVERIFY(window->sheet()->diffView()->patch().contains(QStringLiteral("+bee")));

    // One file of a commit: titled by its name, with "shortHash · path" beneath.
    DiffWindow::open(state, {DiffWindowRequest::CommitFile{{commit, QStringLiteral("b.txt"), repo.path()}}});
    QVERIFY(waitLoaded(window->sheet()));
    QCOMPARE(window->windowTitle(), QStringLiteral("b.txt"));
    auto *subtitle = window->sheet()->findChild<ElidedLabel *>(QStringLiteral("diffSheetSubtitle"));
    QVERIFY(subtitle);
    QCOMPARE(subtitle->fullText(), commit.shortHash + QStringLiteral(" · b.txt"));

    // A theme change while open draws the shown diff in the new theme.
    const AppTheme before = state.currentTheme();
    // Picks whichever of the two themes is not current, so the change is real whatever theme the
    // AppState starts with.
    const AppTheme &other = before == AppTheme::nord() ? AppTheme::dracula() : AppTheme::nord();
    state.setCurrentTheme(other);
    QVERIFY(window->sheet()->theme() == other);
    // Waits in case the theme change started a reload. If it did not, waitLoaded returns at once.
    QVERIFY(waitLoaded(window->sheet()));
    QCOMPARE(window->windowTitle(), QStringLiteral("b.txt"));
    QCOMPARE(window->palette().color(QPalette::Window), ThemeStyle::palette(other).color(QPalette::Window));
    window->close();
    // The instance clears only after the close has gone through, hence QTRY. The store still holds
    // the last request afterwards.
    QTRY_VERIFY(!DiffWindow::instance());
    QVERIFY(DiffWindowStore::shared().request());
}

CORVANE_TEST_MAIN(DiffWindowTest)
#include "DiffWindowTest.moc"
