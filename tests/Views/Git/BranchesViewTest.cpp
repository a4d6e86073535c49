/*
 * Drives the branches screen end to end against throwaway git repositories. Before each test, init
 * builds a repository with an origin remote and a few branches, and openView loads a GitViewModel
 * and shows a BranchesView over it. Each test then clicks, types, drops or triggers menu actions
 * and checks both the widgets and the repository through git. Much of the loading runs on
 * GitService's thread pool, so the tests drain that pool (settle) or poll with QTRY before they
 * assert. The helpers in the anonymous namespace flatten menus and rows into strings so whole
 * layouts can be compared in one QCOMPARE.
 */
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Git/AuthorFilter.h"
#include "Views/Git/BranchCommitPanel.h"
#include "Views/Git/BranchListPanel.h"
#include "Views/Git/BranchesView.h"
#include "Views/Git/CommitFilesPane.h"
#include "Views/Git/CreateTagSheet.h"
#include "Views/Git/DiffWindow.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/PublishRepositorySheet.h"
#include "support/AccessibleNames.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"
#include "../../ViewModels/GitViewModelTestSupport.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {

// Flattens a menu's top level into its action object names, in order. A separator becomes "|" and
// a disabled action gets a trailing "-", so "branchMenuPush-" means push is shown but greyed out.
// Submenu contents are not listed.
QStringList menuIds(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("|") : action->objectName() + (action->isEnabled() ? "" : "-"));
    return out;
}

// Finds an action by object name, searching depth-first into submenus and returning the first
// match, or null when no action has that name. Tests use the null result to prove an item is
// absent.
QAction *menuAction(QMenu *menu, const QString &id)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == id)
            return action;
        // Recurses only when the action owns a submenu; a miss there falls through to the next
        // sibling instead of returning null early.
        if (action->menu())
            if (QAction *inner = menuAction(action->menu(), id))
                return inner;
    }
    return nullptr;
}

// "<name>@<level>" for branches, "[<name>]@<level>" for folders.
QStringList rowSummary(const BranchListPanel *panel, const QString &section)
{
    QStringList out;
    // Only rows that currently exist as widgets are listed, so a long list that is only partly
    // built shows up here as fewer entries.
    for (QWidget *row : panel->rows(section)) {
        const int indent = row->layout()->contentsMargins().left();
        // Rows that are not BranchRow are treated as folders and named by their accessible name.
        if (auto *branch = qobject_cast<BranchRow *>(row))
            out << branch->branch().name + QLatin1Char('@') + QString::number((indent - 12) / 14);
        else
            out << QLatin1Char('[') + row->accessibleName() + QStringLiteral("]@") + QString::number((indent - 8) / 14);
    }
    return out;
}

// A drag of plain text entering a row, then dropped on it, as the window system delivers it.
bool dropText(QWidget *row, const QString &text)
{
    QMimeData mime;
    mime.setText(text);
    // Both events aim at the row's centre so the row's own handlers receive them instead of a
    // child at the edge.
    const QPoint at = row->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The enter event goes first because widgets normally take a drop only after accepting the
    // drag enter. sendEvent is synchronous, so the stack-owned mime data outlives both events.
    QApplication::sendEvent(row, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &drop);
    return drop.isAccepted();
}

} // namespace

// Qt Test fixture; every private slot other than init and cleanup runs as a test, each with a
// fresh repository.
class BranchesViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsTreesAndSelectsTheCurrentBranch();
    void branchWithoutOwnCommitsSaysNoCommits();
    void aLongBranchListBuildsTheRowsInView();
    void filterFoldersAndSections();
    void rowStateAndBadges();
    void branchMenus_data();
    void branchMenus();
    void dropAsksThenMergesOrRebases_data();
    void dropAsksThenMergesOrRebases();
    void renameAndDelete();
    void cherryPickLatestTakesTheRowsBranch();
    void commitListFilterAndMenu();
    void resetOnlyOnTheCheckedOutBranch();
    void commitFilesPane();
    void fileStatusColours_data();
    void fileStatusColours();

private:
    void openView();
    // Waits until the git thread pool has no queued or running work, so state loaded in the
    // background is in place before the next check.
    void settle() { QVERIFY(test::drainPool(GitService::threadPool())); }
    // Returns null when the list has not built a widget for that id, either because no such branch
    // exists or because the row is outside the built range.
    BranchRow *row(const QString &id) const { return m_view->listPanel()->branchRow(id); }
    void selectBranch(const QString &id);

    // Separate repository used as origin, so pushes and publishes in the tests can be checked from
    // the receiving side.
    std::unique_ptr<TempGitRepo> m_remote;
    std::unique_ptr<TempGitRepo> m_repo;
    std::unique_ptr<AppState> m_state;
    // Shared because GitViewModel::create hands out a shared pointer and the view is constructed
    // from it.
    std::shared_ptr<GitViewModel> m_vm;
    // Declared last so that, when cleanup has not already reset it, the view is destroyed before
    // the view model it uses.
    std::unique_ptr<BranchesView> m_view;
};

void BranchesViewTest::init()
{
    // Clears toasts and the saved section collapse state so one test's toasts or collapsed
    // sections do not carry into the next.
    test::clearToasts();
    UserDefaults::standard().remove(BranchesView::kLocalCollapsedKey);
    UserDefaults::standard().remove(BranchesView::kRemoteCollapsedKey);
    // The remote is created before the working repository so origin can point at its path straight
    // away.
    m_remote = std::make_unique<TempGitRepo>(true);
    m_repo = std::make_unique<TempGitRepo>();
    m_repo->git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), m_remote->path()});
    // Each commit made later on main sits on top of this single initial commit, which is also
    // pushed so main has an upstream, origin/main.
    m_repo->commitFiles({{QStringLiteral("base.txt"), "base\n"}}, QStringLiteral("initial"));
    m_repo->git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"),
                 QStringLiteral("main")});
    // Created out of alphabetical order and all at main's initial commit, so the expected row
    // order feature/a before feature/b comes from the list itself. hotfix gets no commits of its
    // own and no upstream.
    for (const QString &branch : {QStringLiteral("feature/b"), QStringLiteral("feature/a"), QStringLiteral("hotfix")})
        m_repo->git({QStringLiteral("branch"), branch});
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature/a")});
    // Gives feature/a exactly one commit that main lacks. The commit adds three files, two of
    // which share the name same.txt in different folders, for the files-pane test.
    m_repo->commitFiles({{QStringLiteral("a.txt"), "a\n"}, {QStringLiteral("dir/same.txt"), "1\n"},
                         {QStringLiteral("other/same.txt"), "2\n"}},
                        QStringLiteral("add a"));
    // Leaves main checked out, so main is the current branch when each test opens the view.
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
}

void BranchesViewTest::cleanup()
{
    // The diff window is reached through DiffWindow::instance, so it is deleted here explicitly
    // and does not carry over into the next test.
    if (DiffWindow *window = DiffWindow::instance())
        delete window;
    // The view goes first, then the pool is drained so background work it started finishes before
    // the view model and repositories it reads are torn down.
    m_view.reset();
    settle();
    m_vm.reset();
    m_state.reset();
    m_repo.reset();
    m_remote.reset();
}

// A single refresh has finished before the view exists, so the view starts from loaded branches
// and not an empty model.
void BranchesViewTest::openView()
{
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repo->path());
    m_vm = GitViewModel::create(m_repo->path());
    // Loads the branch list before the view is built.
    m_vm->refresh();
    settle();
    m_view = std::make_unique<BranchesView>(*m_state, m_vm);
    // A fixed 1200 by 800 size keeps the number of rows built for the long list, and the files
    // pane geometry, predictable.
    m_view->resize(1200, 800);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Showing the view selects the current branch and loads its commits in the background; this
    // second drain waits for that.
    settle();
}

// The list empties while the load runs and the flag clears after it: the panel follows both.
void BranchesViewTest::branchWithoutOwnCommitsSaysNoCommits()
{
    // Right after opening, main is selected and lists its one commit.
    openView();
    BranchCommitPanel *commits = m_view->commitPanel();
    QCOMPARE(commits->bodyState(), QStringLiteral("list"));
    // hotfix points at main's commit and has no commits of its own, so once loading ends the list
    // is empty and the body switches to its empty state.
    selectBranch(QStringLiteral("local:hotfix"));
    QTRY_VERIFY(!m_vm->isLoadingBranchCommits());
    QVERIFY(m_vm->branchCommits().isEmpty());
    QCOMPARE(commits->bodyState(), QStringLiteral("empty"));
    // Switching back to a branch with its own commit shows the list again, so the empty state is
    // not stuck once shown.
    selectBranch(QStringLiteral("local:feature/a"));
    QTRY_VERIFY(!m_vm->isLoadingBranchCommits());
    QCOMPARE(commits->bodyState(), QStringLiteral("list"));
}

// Hundreds of branches: only the rows in and near the view are widgets, and a filter keystroke
// builds a screenful again; a row far down is built when it is scrolled to or filtered for.
void BranchesViewTest::aLongBranchListBuildsTheRowsInView()
{
    // Every bulk branch points at HEAD; the ref files are written directly, which is quicker than
    // running git branch 400 times.
    const QByteArray head = m_repo->head().toUtf8() + "\n";
    for (int i = 0; i < 400; ++i)
        m_repo->writeFile(QStringLiteral(".git/refs/heads/bulk/b%1").arg(i, 4, 10, QLatin1Char('0')), head);
    openView();
    BranchListPanel *panel = m_view->listPanel();
    // 400 bulk branches plus main, feature/a, feature/b and hotfix gives 404 in the local header
    // count.
    QTRY_COMPARE(panel->localHeader()->property("count").toInt(), 404);
    const int built = int(panel->rows(QStringLiteral("local")).size());
    // The bounds only say part of the list is built: more than a handful of rows but far fewer
    // than 404.
    QVERIFY2(built > 10 && built < 150, qPrintable(QString::number(built)));
    // The last branch sorts to the bottom, well out of view, so no widget exists for it yet.
    QVERIFY(!panel->branchRow(QStringLiteral("local:bulk/b0399")));
    // The filter is typed one key at a time, as a user would, so the rows are rebuilt on each
    // keystroke.
    QTest::keyClicks(panel->filterField(), QStringLiteral("b0399"));
    QTRY_VERIFY(panel->branchRow(QStringLiteral("local:bulk/b0399")));
    // Only one branch matches, so the local section holds just its folder at level 0 and the
    // branch one level deeper.
    QCOMPARE(rowSummary(panel, QStringLiteral("local")),
             (QStringList{QStringLiteral("[bulk]@0"), QStringLiteral("bulk/b0399@1")}));
}

void BranchesViewTest::selectBranch(const QString &id)
{
    // QVERIFY2 prints the id when no row widget exists for it.
    BranchRow *target = row(id);
    QVERIFY2(target, qPrintable(id));
    // Clicks near the left edge of the row, halfway down, so the click lands on the row body and
    // not on a badge or button at the right end.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(30, target->height() / 2));
    // Waits for the view model, not the widget, because the view acts on the selection through it.
    QTRY_VERIFY(m_vm->selectedBranch() && m_vm->selectedBranch()->id() == id);
    // Selecting a branch starts a commit load; draining here means callers see that branch's
    // commits.
    settle();
}

void BranchesViewTest::showsTreesAndSelectsTheCurrentBranch()
{
    openView();
    BranchListPanel *panel = m_view->listPanel();
    // Branches are grouped into folders by their slash-separated prefix; hotfix and main have none
    // and sit at level 0.
    QCOMPARE(rowSummary(panel, QStringLiteral("local")),
             (QStringList{QStringLiteral("[feature]@0"), QStringLiteral("feature/a@1"), QStringLiteral("feature/b@1"),
                          QStringLiteral("hotfix@0"), QStringLiteral("main@0")}));
    QCOMPARE(rowSummary(panel, QStringLiteral("remote")),
             (QStringList{QStringLiteral("[origin]@0"), QStringLiteral("origin/main@1")}));
    // The header counts branches only, not folders: feature/a, feature/b, hotfix and main make 4.
    QCOMPARE(panel->localHeader()->property("count").toInt(), 4);
    // The current branch is selected on first appearance and its commits are listed.
    QVERIFY(m_vm->selectedBranch());
    QCOMPARE(m_vm->selectedBranch()->name, QStringLiteral("main"));
    // The selected row takes the "selected" background, which wins over "current" while main is
    // both.
    QCOMPARE(row(QStringLiteral("local:main"))->backgroundRole(), QStringLiteral("selected"));
    BranchCommitPanel *commits = m_view->commitPanel();
    QCOMPARE(commits->bodyState(), QStringLiteral("list"));
    // main has only the initial commit, and the badge text does not change form for one commit.
    QCOMPARE(commits->countBadge()->text(), QStringLiteral("1 commits"));
    QCOMPARE(commits->branchName()->text(), QStringLiteral("main"));
    // Opening a commit brings up the files pane, so the accessibility check below also covers the
    // pane's controls.
    QTest::mouseClick(commits->rows().first(), Qt::LeftButton);
    QTRY_VERIFY(m_view->filesPane()->isVisible());
    // Every interactive control in the view, pane included, must carry an accessible name; any
    // without one are listed in the failure message.
    const QStringList unnamed = test::unnamedControls(m_view.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u',')));

    // Selecting the remote main lights that row only; the screen built again keeps the selection.
    selectBranch(QStringLiteral("remote:origin/main"));
    // Once the selection moves away, main still shows it is the checked-out branch through the
    // "current" background.
    QCOMPARE(row(QStringLiteral("local:main"))->backgroundRole(), QStringLiteral("current"));
    // The new view reads its selection from the same view model, so it must not fall back to
    // selecting the current branch.
    m_view = std::make_unique<BranchesView>(*m_state, m_vm);
    settle();
    QCOMPARE(m_vm->selectedBranch()->id(), QStringLiteral("remote:origin/main"));
}

void BranchesViewTest::filterFoldersAndSections()
{
    openView();
    BranchListPanel *panel = m_view->listPanel();
    // Collapsing a folder hides its branches and shows how many it holds.
    QTest::mouseClick(panel->folderRow(QStringLiteral("local:feature")), Qt::LeftButton);
    QTRY_COMPARE(rowSummary(panel, QStringLiteral("local")),
                 (QStringList{QStringLiteral("[feature]@0"), QStringLiteral("hotfix@0"), QStringLiteral("main@0")}));
    // The collapsed folder shows how many branches it hides: feature/a and feature/b make 2.
    QCOMPARE(panel->folderRow(QStringLiteral("local:feature"))->findChild<QLabel *>(QStringLiteral("folderCount"))->text(),
             QStringLiteral("2"));
    // A search opens every folder; the clear button comes and goes with the text.
    QVERIFY(panel->clearButton()->isHidden());
    // Matching ignores case, as "MAI" finds main.
    QTest::keyClicks(panel->filterField(), QStringLiteral("MAI"));
    QVERIFY(!panel->clearButton()->isHidden());
    QCOMPARE(rowSummary(panel, QStringLiteral("local")), QStringList{QStringLiteral("main@0")});
    // The remote section filters on its own, and origin/main also contains "mai".
    QCOMPARE(rowSummary(panel, QStringLiteral("remote")),
             (QStringList{QStringLiteral("[origin]@0"), QStringLiteral("origin/main@1")}));
    // A slash matches every name with a folder prefix, and the feature folder is shown open
    // although it was collapsed before the search.
    m_view->setSearchQuery(QStringLiteral("/"));
    QCOMPARE(rowSummary(panel, QStringLiteral("local")),
             (QStringList{QStringLiteral("[feature]@0"), QStringLiteral("feature/a@1"), QStringLiteral("feature/b@1")}));
    QTest::keyClicks(panel->filterField(), QStringLiteral("zz"));
    // With no match the local section is empty and the header count drops to 0.
    QCOMPARE(rowSummary(panel, QStringLiteral("local")), QStringList{});
    QCOMPARE(panel->localHeader()->property("count").toInt(), 0);
    // A zero count is not written into the header text.
    QVERIFY(!panel->localHeader()->text().contains(QLatin1Char('0')));
    // The remote section shows a "no branches" label when the filter leaves it empty.
    QVERIFY(panel->remoteArea()->findChild<QLabel *>(QStringLiteral("remoteNoBranches")));
    QTest::mouseClick(panel->clearButton(), Qt::LeftButton);
    QVERIFY(panel->filterField()->text().isEmpty());
    QVERIFY(panel->clearButton()->isHidden());
    // Clearing the search brings back the collapse state chosen before it, so the feature folder
    // shows as one row again.
    QCOMPARE(rowSummary(panel, QStringLiteral("local")).size(), 3); // still collapsed

    // Sections collapse and stay collapsed for the next screen.
    QTest::mouseClick(panel->localHeader(), Qt::LeftButton);
    QTest::mouseClick(panel->remoteHeader(), Qt::LeftButton);
    // A header click hides its whole section.
    QVERIFY(panel->localArea()->isHidden() && panel->remoteArea()->isHidden());
    // The collapse state is saved under the keys that init removes, which is why a new view starts
    // with both sections hidden.
    m_view = std::make_unique<BranchesView>(*m_state, m_vm);
    QVERIFY(m_view->listPanel()->localArea()->isHidden());
    QVERIFY(m_view->listPanel()->remoteArea()->isHidden());
}

void BranchesViewTest::rowStateAndBadges()
{
    // main: one commit ahead of origin and a changed file; hotfix has no upstream.
    m_repo->commitFiles({{QStringLiteral("base.txt"), "two\n"}}, QStringLiteral("ahead"));
    // Leaves base.txt changed and uncommitted on top of the new commit, so main is both ahead and
    // dirty.
    m_repo->writeFile(QStringLiteral("base.txt"), "dirty\n");
    openView();
    BranchRow *main = row(QStringLiteral("local:main"));
    QVERIFY(main->isDirty());
    QCOMPARE(main->findChild<QLabel *>(QStringLiteral("branchStatusMark"))->accessibleName(), QStringLiteral("dirty"));
    // Badge values are exposed through accessible names; one changed file and one unpushed commit
    // give 1 and 1.
    QCOMPARE(main->findChild<QWidget *>(QStringLiteral("branchChangesBadge"))->accessibleName(), QStringLiteral("1"));
    QCOMPARE(main->findChild<QWidget *>(QStringLiteral("branchAheadBadge"))->accessibleName(), QStringLiteral("1"));
    // No behind badge is created when the branch is not behind, so the lookup gives null.
    QVERIFY(!main->findChild<QWidget *>(QStringLiteral("branchBehindBadge")));
    // The checked-out branch has no tooltip, while another local branch offers the checkout hint.
    QVERIFY(main->toolTip().isEmpty());
    BranchRow *hotfix = row(QStringLiteral("local:hotfix"));
    QVERIFY(!hotfix->isDirty());
    QCOMPARE(hotfix->toolTip(), QStringLiteral("Double-click or right-click to check out"));
    QToolButton *publish = hotfix->findChild<QToolButton *>(QStringLiteral("branchPublishButton"));
    QVERIFY(publish);
    // Remote rows have no publish button; it appears on hotfix, which has no upstream.
    QVERIFY(!row(QStringLiteral("remote:origin/main"))->findChild<QToolButton *>(QStringLiteral("branchPublishButton")));
    // Publishing pushes the branch with an upstream.
    QTest::mouseClick(publish, Qt::LeftButton);
    // Checked in the remote repository itself, since the push runs in the background.
    QTRY_VERIFY(m_remote->git({QStringLiteral("branch"), QStringLiteral("--list"), QStringLiteral("hotfix")})
                    .contains("hotfix"));

    // A double click on another local branch checks it out; on a remote branch it does nothing.
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--"), QStringLiteral("base.txt")});
    m_vm->refresh();
    settle();
    // Double-clicking the remote row comes first; because feature/b ends up checked out, the
    // remote double click cannot have left another branch checked out afterwards.
    QTest::mouseDClick(row(QStringLiteral("remote:origin/main")), Qt::LeftButton);
    QTest::mouseDClick(row(QStringLiteral("local:feature/b")), Qt::LeftButton);
    QTRY_COMPARE(m_repo->git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed(),
                 QByteArray("feature/b"));
    // The row is looked up again inside the poll because the list is rebuilt after the checkout
    // and the old widget may be gone.
    QTRY_VERIFY(row(QStringLiteral("local:feature/b")) && row(QStringLiteral("local:feature/b"))->branch().isCurrent);
}

void BranchesViewTest::branchMenus_data()
{
    // Each row gives a branch id, whether origin stays configured, and the expected top-level menu
    // as flattened by menuIds.
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("withRemote");
    QTest::addColumn<QStringList>("items");
    // main has an upstream and is level with it, so push is shown but disabled.
    QTest::newRow("current with upstream, nothing to push")
        << QStringLiteral("local:main") << true
        << QStringList{QStringLiteral("branchMenuPull"), QStringLiteral("branchMenuPush-"),
                       QStringLiteral("branchMenuCopyName"), QStringLiteral("branchMenuCreatePR"),
                       QStringLiteral("branchMenuRename"),
                       QStringLiteral("|"), QStringLiteral("branchMenuCreateTag"),
                       QStringLiteral("branchMenuForcePush")};
    // A branch that is not checked out offers checkout, cherry-pick, merge, rebase and delete;
    // with no upstream it offers publish and not push.
    QTest::newRow("other local without upstream")
        << QStringLiteral("local:hotfix") << true
        << QStringList{QStringLiteral("branchMenuPull"),           QStringLiteral("branchMenuCopyName"),
                       QStringLiteral("branchMenuCheckout"),       QStringLiteral("branchMenuPublish"),
                       QStringLiteral("branchMenuRename"),         QStringLiteral("|"),
                       QStringLiteral("branchMenuCherryPickLatest"), QStringLiteral("|"),
                       QStringLiteral("branchMenuCreateTag"),      QStringLiteral("|"),
                       QStringLiteral("branchMenuMerge"),          QStringLiteral("branchMenuRebase"),
                       QStringLiteral("|"),                        QStringLiteral("branchMenuDelete")};
    // Remote branches have no rename or checkout, and their delete item deletes on the remote.
    QTest::newRow("remote")
        << QStringLiteral("remote:origin/main") << true
        << QStringList{QStringLiteral("branchMenuCopyName"), QStringLiteral("|"),
                       QStringLiteral("branchMenuCherryPickLatest"), QStringLiteral("|"),
                       QStringLiteral("branchMenuCreateTag"), QStringLiteral("|"),
                       QStringLiteral("branchMenuMerge"), QStringLiteral("branchMenuRebase"),
                       QStringLiteral("branchMenuDeleteRemote")};
    // With origin removed, pull and both pushes are absent and main offers publish instead.
    QTest::newRow("no remote: no pull, push or force push")
        << QStringLiteral("local:main") << false
        << QStringList{QStringLiteral("branchMenuCopyName"), QStringLiteral("branchMenuPublish"),
                       QStringLiteral("branchMenuRename"), QStringLiteral("|"), QStringLiteral("branchMenuCreateTag")};
}

void BranchesViewTest::branchMenus()
{
    QFETCH(QString, id);
    QFETCH(bool, withRemote);
    QFETCH(QStringList, items);
    // The remote is removed before the view opens, so the first load already knows there is no
    // remote.
    if (!withRemote) {
        m_repo->git({QStringLiteral("remote"), QStringLiteral("remove"), QStringLiteral("origin")});
    }
    openView();
    BranchRow *target = row(id);
    QVERIFY(target);
    // The menu is built with no parent, so the unique_ptr owns and deletes it.
    std::unique_ptr<QMenu> menu(m_view->branchMenu(target->branch(), nullptr));
    QCOMPARE(menuIds(menu.get()), items);
    // Copying the name copies the full name, remote included.
    menuAction(menu.get(), QStringLiteral("branchMenuCopyName"))->trigger();
    // For a remote row the clipboard gets "origin/main", not just "main".
    QCOMPARE(QApplication::clipboard()->text(), target->branch().name);
    // "Create Tag Here" opens the create-tag sheet for the full branch name.
    menuAction(menu.get(), QStringLiteral("branchMenuCreateTag"))->trigger();
    QVERIFY(m_view->createTagSheet());
    QCOMPARE(m_view->createTagSheet()->targetRef(), target->branch().name);
    m_view->createTagSheet()->close();
    // Without a remote the list offers to publish the repository.
    auto *publish = m_view->listPanel()->remoteArea()->findChild<QPushButton *>(QStringLiteral("branchListPublishRepository"));
    // The repository publish button exists exactly when there is no remote.
    QCOMPARE(publish != nullptr, !withRemote);
    if (publish) {
        QTest::mouseClick(publish, Qt::LeftButton);
        QTRY_VERIFY(m_view->publishSheet() && m_view->publishSheet()->isVisible());
        m_view->publishSheet()->close();
    }
}

void BranchesViewTest::dropAsksThenMergesOrRebases_data()
{
    // The same drop scenario is run once clicking Merge and once clicking Rebase.
    QTest::addColumn<bool>("rebase");
    QTest::newRow("merge") << false;
    QTest::newRow("rebase") << true;
}

void BranchesViewTest::dropAsksThenMergesOrRebases()
{
    QFETCH(bool, rebase);
    // Gives main a commit that feature/a lacks, so the two branches have diverged and merging or
    // rebasing does real work.
    m_repo->commitFiles({{QStringLiteral("main.txt"), "m\n"}}, QStringLiteral("on main"));
    openView();
    BranchRow *main = row(QStringLiteral("local:main"));
    // Text that names no listed branch, or the row's own branch, is refused.
    QVERIFY(!dropText(main, QStringLiteral("--upload-pack=touch x")));
    QVERIFY(!dropText(main, QStringLiteral("main")));
    // A refused drop must leave no pending operation and no remembered drop target behind.
    QVERIFY(!m_vm->showBranchOperationDialog());
    QVERIFY(!m_view->dropTargetBranch());

    // A listed branch's name dropped on another branch's row is accepted and starts the question.
    QVERIFY(dropText(main, QStringLiteral("feature/a")));
    QMessageBox *dialog = nullptr;
    // The dialog is polled for because it may appear after the drop returns.
    QTRY_VERIFY((dialog = m_view->branchOperationDialog()));
    QPushButton *merge = dialog->findChild<QPushButton *>(QStringLiteral("branchOperationMerge"));
    QPushButton *rebaseButton = dialog->findChild<QPushButton *>(QStringLiteral("branchOperationRebase"));
    // Button texts name both branches in order: the dropped branch is the source and the row's
    // branch is the target.
    QCOMPARE(merge->text(), QStringLiteral("Merge feature/a into main"));
    QCOMPARE(rebaseButton->text(), QStringLiteral("Rebase feature/a onto main"));
    QTest::mouseClick(rebase ? rebaseButton : merge, Qt::LeftButton);
    if (rebase) {
        // After a rebase, the merge-base of feature/a and main is main's tip, meaning feature/a
        // was replayed on top of it.
        CORVANE_EXPECT_TOAST(QStringLiteral("Rebased feature/a onto main"), ToastManager::Style::success, std::nullopt);
        // feature/a now sits on main's newest commit.
        QCOMPARE(m_repo->git({QStringLiteral("merge-base"), QStringLiteral("feature/a"), QStringLiteral("main")}),
                 m_repo->git({QStringLiteral("rev-parse"), QStringLiteral("main")}));
    } else {
        CORVANE_EXPECT_TOAST(QStringLiteral("Merged feature/a into main"), ToastManager::Style::success, std::nullopt);
        // After a merge, feature/a must be an ancestor of main; the output of this git call is not
        // compared.
        m_repo->git({QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), QStringLiteral("feature/a"),
                     QStringLiteral("main")});
    }
    // Either way the pending source is cleared and the dialog is gone.
    QVERIFY(!m_vm->pendingMergeSource());
    QVERIFY(!m_view->branchOperationDialog());

    // Cancel leaves the repository alone.
    const QByteArray before = m_repo->git({QStringLiteral("rev-parse"), QStringLiteral("hotfix")});
    // A second drop, this time onto hotfix, to check the Cancel path.
    QVERIFY(dropText(row(QStringLiteral("local:hotfix")), QStringLiteral("feature/b")));
    QTRY_VERIFY((dialog = m_view->branchOperationDialog()));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("branchOperationCancel")), Qt::LeftButton);
    QTRY_VERIFY(!m_vm->pendingMergeSource());
    settle();
    // hotfix must still point at the commit recorded before the drop.
    QCOMPARE(m_repo->git({QStringLiteral("rev-parse"), QStringLiteral("hotfix")}), before);
}

void BranchesViewTest::renameAndDelete()
{
    openView();
    // Blanks and tabs around the new name go; a name left unchanged renames nothing.
    std::unique_ptr<QMenu> menu(m_view->branchMenu(row(QStringLiteral("local:feature/b"))->branch(), nullptr));
    menuAction(menu.get(), QStringLiteral("branchMenuRename"))->trigger();
    QDialog *alert = m_view->renameAlert();
    QVERIFY(alert);
    auto *field = alert->findChild<QLineEdit *>(QStringLiteral("renameBranchField"));
    QCOMPARE(field->text(), QStringLiteral("feature/b"));
    // Leading and trailing spaces and tabs are trimmed, so this renames feature/b to feature/x.
    field->setText(QStringLiteral(" \tfeature/x\t "));
    QTest::mouseClick(alert->findChild<QPushButton *>(QStringLiteral("renameBranchConfirm")), Qt::LeftButton);
    QTRY_VERIFY(row(QStringLiteral("local:feature/x")));
    QVERIFY(!row(QStringLiteral("local:feature/b")));

    // askRename opens the same alert without going through the menu.
    m_view->askRename(QStringLiteral("hotfix"));
    // A name that is blank once trimmed is ignored, so hotfix is still listed afterwards.
    m_view->renameAlert()->findChild<QLineEdit *>(QStringLiteral("renameBranchField"))->setText(QStringLiteral("  "));
    QTest::mouseClick(m_view->renameAlert()->findChild<QPushButton *>(QStringLiteral("renameBranchConfirm")),
                      Qt::LeftButton);
    settle();
    QVERIFY(row(QStringLiteral("local:hotfix")));

    // Delete asks first and then deletes with force: feature/a has a commit main lacks.
    menu.reset(m_view->branchMenu(row(QStringLiteral("local:feature/a"))->branch(), nullptr));
    menuAction(menu.get(), QStringLiteral("branchMenuDelete"))->trigger();
    QMessageBox *confirm = m_view->deleteConfirmation();
    QVERIFY(confirm);
    // The same warning text is shown for this branch as well as the title naming it.
    QCOMPARE(confirm->text(), QStringLiteral("This branch may contain unmerged changes. This action cannot be undone."));
    QCOMPARE(confirm->windowTitle(), QStringLiteral("Delete \"feature/a\"?"));
    QTest::mouseClick(confirm->findChild<QPushButton *>(QStringLiteral("confirmDeleteBranchButton")), Qt::LeftButton);
    CORVANE_EXPECT_TOAST(QStringLiteral("Deleted branch: feature/a"), ToastManager::Style::success, std::nullopt);
    QTRY_VERIFY(!row(QStringLiteral("local:feature/a")));
    // The branch renamed earlier is still listed after the delete.
    QVERIFY(row(QStringLiteral("local:feature/x")));
}

void BranchesViewTest::cherryPickLatestTakesTheRowsBranch()
{
    openView();
    // main is selected (its commits are listed); the row's own newest commit is picked.
    QCOMPARE(m_vm->selectedBranch()->name, QStringLiteral("main"));
    // feature/a's tip is read before the pick; the toast shows its first seven characters.
    const QString tip = QString::fromLatin1(m_repo->git({QStringLiteral("rev-parse"), QStringLiteral("feature/a")}).trimmed());
    std::unique_ptr<QMenu> menu(m_view->branchMenu(row(QStringLiteral("local:feature/a"))->branch(), nullptr));
    // The action picks the newest commit of the row's branch, feature/a, even though main is the
    // branch whose commits are listed.
    menuAction(menu.get(), QStringLiteral("branchMenuCherryPickLatest"))->trigger();
    CORVANE_EXPECT_TOAST(QStringLiteral("Cherry-picked ") + tip.left(7), ToastManager::Style::success, std::nullopt);
    // The pick lands on the checked-out main, so a.txt appears there and main's latest subject is
    // "add a".
    QCOMPARE(m_repo->readFile(QStringLiteral("a.txt")), QByteArray("a\n"));
    QCOMPARE(m_repo->git({QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}).trimmed(),
             QByteArray("add a"));
}

void BranchesViewTest::commitListFilterAndMenu()
{
    // Adds a second author to main with an e-mail whose first letter differs from the name, to
    // show where the avatar initial comes from.
    m_repo->git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                 QStringLiteral("--author=Ann <bann@example.com>"), QStringLiteral("-m"), QStringLiteral("by ann")});
    openView();
    BranchCommitPanel *panel = m_view->commitPanel();
    // main now lists the initial commit and Ann's empty one.
    QCOMPARE(panel->rows().size(), 2);
    const QList<BranchAuthor> authors = panel->uniqueCommitAuthors();
    QCOMPARE(authors.size(), 2);
    QCOMPARE(authors.first().name, QStringLiteral("Ann"));
    // The avatar falls back to the e-mail's initial in the author's colour.
    auto *avatar = panel->rows().first()->findChild<AuthorAvatar *>(QStringLiteral("commitAvatar"));
    // "B" comes from the e-mail, not the "A" of the name Ann.
    QCOMPARE(avatar->initial(), QStringLiteral("B"));

    QVERIFY(!panel->authorButton()->isHidden());
    panel->openAuthorFilter();
    AuthorFilterPopover *popover = panel->authorPopover();
    QVERIFY(popover);
    QVERIFY(popover->clearButton()->isHidden());
    // Picking the first author, Ann, filters the list to her one commit and updates the badge and
    // button.
    QTest::mouseClick(popover->rows().first(), Qt::LeftButton);
    QCOMPARE(m_view->selectedCommitAuthors(), QSet<QString>{QStringLiteral("Ann")});
    QCOMPARE(panel->rows().size(), 1);
    QCOMPARE(panel->countBadge()->text(), QStringLiteral("1 commits"));
    // The author button shows how many authors are chosen.
    QCOMPARE(panel->authorButton()->text(), QStringLiteral("1"));
    QVERIFY(!popover->clearButton()->isHidden());
    QTest::mouseClick(popover->clearButton(), Qt::LeftButton);
    // Clearing the filter from the popover brings back both commits.
    QCOMPARE(panel->rows().size(), 2);
    popover->close();

    // Choosing authors again, then another branch: the choice is emptied.
    m_view->setSelectedCommitAuthors({QStringLiteral("Ann")});
    selectBranch(QStringLiteral("local:feature/a"));
    QVERIFY(m_view->selectedCommitAuthors().isEmpty());
    // feature/a lists only its own commit, with no author filter carried over from main.
    QCOMPARE(panel->rows().size(), 1);

    // Commit menu: copy the full hash; a branch made from a commit leaves the checkout alone.
    CommitRow *first = panel->rows().first();
    std::unique_ptr<QMenu> menu(m_view->commitMenu(first->commit(), nullptr));
    menuAction(menu.get(), QStringLiteral("commitMenuCopySHA"))->trigger();
    // The clipboard gets the full id, not the short hash.
    QCOMPARE(QApplication::clipboard()->text(), first->commit().id);
    menuAction(menu.get(), QStringLiteral("commitMenuCreateBranch"))->trigger();
    // Branches made from a commit are named "branch-from-" plus the short hash.
    CORVANE_EXPECT_TOAST(QStringLiteral("Created branch: branch-from-") + first->commit().shortHash,
                         ToastManager::Style::success, std::nullopt);
    QCOMPARE(m_repo->git({QStringLiteral("rev-parse"), QStringLiteral("branch-from-") + first->commit().shortHash})
                 .trimmed(),
             first->commit().id.toLatin1());
    // Creating the branch does not check it out; main stays current.
    QCOMPARE(m_repo->git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed(), QByteArray("main"));
    // "Create Tag Here" on a commit opens the sheet for its short hash.
    menuAction(menu.get(), QStringLiteral("commitMenuCreateTag"))->trigger();
    QVERIFY(m_view->createTagSheet());
    QCOMPARE(m_view->createTagSheet()->targetRef(), first->commit().shortHash);
    m_view->createTagSheet()->close();
}

void BranchesViewTest::resetOnlyOnTheCheckedOutBranch()
{
    // Gives main two commits, so there is an older commit to reset to.
    m_repo->commitFiles({{QStringLiteral("base.txt"), "second\n"}}, QStringLiteral("second"));
    openView();
    BranchCommitPanel *panel = m_view->commitPanel();
    QCOMPARE(panel->rows().size(), 2);
    // The last row is the initial commit, since the first row is the newest.
    const GitCommitLog older = panel->rows().last()->commit();
    // Another branch's commits offer no reset.
    selectBranch(QStringLiteral("local:feature/a"));
    std::unique_ptr<QMenu> menu(m_view->commitMenu(panel->rows().first()->commit(), nullptr));
    // No reset items when the listed branch is not the one checked out.
    QVERIFY(!menuAction(menu.get(), QStringLiteral("commitMenuReset")));

    // On main, hard asks first; cancelling keeps everything.
    selectBranch(QStringLiteral("local:main"));
    // An uncommitted change that a hard reset would destroy, used to tell whether the reset
    // actually ran.
    m_repo->writeFile(QStringLiteral("base.txt"), "unsaved\n");
    menu.reset(m_view->commitMenu(older, nullptr));
    menuAction(menu.get(), QStringLiteral("commitMenuResetHard"))->trigger();
    QMessageBox *question = nullptr;
    // The question is found as a child of the view by object name, after the menu action returns.
    QTRY_VERIFY((question = m_view->findChild<QMessageBox *>(QStringLiteral("hardResetQuestion"))));
    QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("cancelHardReset")), Qt::LeftButton);
    settle();
    // Cancelling leaves the uncommitted change untouched.
    QCOMPARE(m_repo->readFile(QStringLiteral("base.txt")), QByteArray("unsaved\n"));
    // The same menu is triggered again, this time to confirm.
    menuAction(menu.get(), QStringLiteral("commitMenuResetHard"))->trigger();
    QTRY_VERIFY((question = m_view->findChild<QMessageBox *>(QStringLiteral("hardResetQuestion"))));
    QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("confirmHardReset")), Qt::LeftButton);
    // git writes the files before it moves HEAD.
    QTRY_COMPARE(m_repo->head(), older.id);
    // The hard reset restored the initial commit's content, dropping both the second commit and
    // the unsaved change.
    QCOMPARE(m_repo->readFile(QStringLiteral("base.txt")), QByteArray("base\n"));
}

void BranchesViewTest::commitFilesPane()
{
    // Puts an empty commit on main so a commit with no changed files is at hand later.
    m_repo->git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"),
                 QStringLiteral("empty")});
    openView();
    selectBranch(QStringLiteral("local:feature/a"));
    BranchCommitPanel *panel = m_view->commitPanel();
    CommitFilesPane *pane = m_view->filesPane();
    // The pane is hidden until a commit is opened.
    QVERIFY(pane->isHidden());
    CommitRow *added = panel->rows().first();
    CommitRow *root = panel->rows().last();
    const GitCommitLog addedCommit = added->commit();
    // Counts file-list loads the view reports, to check that a superseded request never finishes.
    QSignalSpy loaded(m_view.get(), &BranchesView::commitFilesLoaded);

    // Two quick clicks: only the later commit's files ever show.
    QTest::mouseClick(root, Qt::LeftButton);
    QTest::mouseClick(added, Qt::LeftButton);
    QTRY_VERIFY(!loaded.isEmpty());
    settle();
    // The settle after the first signal gives a late result for the earlier click time to arrive;
    // exactly one load means it never did.
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(m_view->selectedCommit()->id, addedCommit.id);
    QTRY_VERIFY(pane->isVisible());
    // "add a" added three files; each row reads status, file name, then full path.
    QCOMPARE(pane->countBadge()->text(), QStringLiteral("3"));
    QCOMPARE(pane->rowTexts(), (QStringList{QStringLiteral("A a.txt a.txt"), QStringLiteral("A same.txt dir/same.txt"),
                                            QStringLiteral("A same.txt other/same.txt")}));
    // The pane is docked at the right edge, 320 wide and full height; with the 1200-wide view it
    // starts at x = 880.
    QTRY_COMPARE(pane->geometry(), QRect(m_view->width() - 320, 0, 320, m_view->height()));

    // Same-named files open their own paths in the diff window.
    pane->clickRow(2);
    QVERIFY(DiffWindowStore::shared().request());
    // Comparing request ids shows the diff window was asked for that commit's other/same.txt in
    // this repository, not the other same.txt.
    QCOMPARE(DiffWindowStore::shared().request()->id(),
             (DiffWindowRequest{DiffWindowRequest::CommitFile{
                  CommitFileTarget{addedCommit, QStringLiteral("other/same.txt"), m_repo->path()}}})
                 .id());
    QVERIFY(DiffWindow::instance());

    // Another branch keeps the pane; a commit that changed nothing lists nothing.
    selectBranch(QStringLiteral("local:main"));
    QVERIFY(pane->isVisible());
    // main's newest commit is the empty one, so the pane shows 0 files and its empty label.
    QTest::mouseClick(panel->rows().first(), Qt::LeftButton);
    QTRY_COMPARE(loaded.size(), 2);
    QCOMPARE(pane->countBadge()->text(), QStringLiteral("0"));
    QVERIFY(pane->emptyLabel()->isVisible());

    // Closing the pane also clears the selected commit.
    QTest::mouseClick(pane->closeButton(), Qt::LeftButton);
    QVERIFY(!m_view->selectedCommit());
    QTRY_VERIFY(pane->isHidden());
}

void BranchesViewTest::fileStatusColours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("colour");
    // An arbitrary colour passed as the fallback, so it is easy to spot when fileStatusColor
    // returns the fallback.
    const QColor secondary(1, 2, 3);
    QTest::newRow("added") << QStringLiteral("A") << GitColors::green();
    QTest::newRow("deleted") << QStringLiteral("D") << GitColors::red();
    QTest::newRow("modified") << QStringLiteral("M") << GitColors::orange();
    // The similarity score after R does not change the colour: "R100" is blue like a plain rename.
    QTest::newRow("renamed with score") << QStringLiteral("R100") << GitColors::blue();
    QTest::newRow("type change") << QStringLiteral("T") << secondary;
    // A status with no colour of its own, such as T or an empty one, gets the fallback.
    QTest::newRow("empty") << QString() << secondary;
}

void BranchesViewTest::fileStatusColours()
{
    QFETCH(QString, status);
    QFETCH(QColor, colour);
    // The second argument is the fallback colour expected for statuses the pane does not colour
    // itself.
    QCOMPARE(CommitFilesPane::fileStatusColor(status, QColor(1, 2, 3)), colour);
}

// The moc include below is needed because the Q_OBJECT test class is declared in this .cpp file.
CORVANE_TEST_MAIN(BranchesViewTest)
#include "BranchesViewTest.moc"
