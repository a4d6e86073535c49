/*
 * Tests the worktrees screen at two levels. Its static helpers for filtering, grouping,
 * pull-request badge styles, file colours and sync-result order are fed made-up values. Its live
 * behaviour runs over a real repository with four linked worktrees, built by the Worktrees
 * fixture. Screen connects an AppState to that repository and waits until all five worktrees are
 * listed before a test drives rows, menus, dialogs and sheets. Pins and archives are stored
 * through UserDefaults under the view's keys. Git work runs on GitService's thread pool, so
 * results are awaited with QTRY checks, and draining the pool proves that a late result adds
 * nothing.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "Services/GitHubService.h"
#include "Services/GitService.h"
#include "Services/KeychainService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/GitViewModel.h"
#include "ViewModels/ToastManager.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/WorktreeSyncSheets.h"
#include "Views/Git/WorktreesView.h"
#include "support/AccessibleNames.h"
#include "support/FakeHttpServer.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::FakeHttpServer;
using corvane::test::TempGitRepo;
using Outcome = WorktreeSyncResult::Outcome;

namespace {

// A repository with linked worktrees made by git: "feature" (dirty), "topic" (conflicts with
// main), a detached one and a locked one.
struct Worktrees
{
    TempGitRepo repo;
    QTemporaryDir dir;
    QString feature, topic, detached, locked;

    Worktrees()
    {
        repo.commitFiles({{QStringLiteral("a.txt"), "a\n"}}, QStringLiteral("initial"));
        repo.makeConflictingBranch(QStringLiteral("c.txt"), QStringLiteral("topic"));
        // Links in the temporary folder are resolved, so the paths built here compare equal to the
        // worktree paths the view lists.
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        feature = base + QStringLiteral("/feature");
        topic = base + QStringLiteral("/topic");
        detached = base + QStringLiteral("/detached");
        locked = base + QStringLiteral("/locked");
        // "-b" creates the new branch "feature" for this worktree. The next call checks out the
        // existing "topic" branch instead.
        add({QStringLiteral("-b"), QStringLiteral("feature"), feature});
        add({topic, QStringLiteral("topic")});
        add({QStringLiteral("--detach"), detached});
        // The locked worktree gets its own branch, "held", and is then locked through git.
        add({QStringLiteral("-b"), QStringLiteral("held"), locked});
        repo.git({QStringLiteral("worktree"), QStringLiteral("lock"), locked});
        // An untracked file makes "feature" dirty with a count of one, and later makes git refuse
        // a plain removal.
        QFile dirty(feature + QStringLiteral("/new.txt"));
        dirty.open(QIODevice::WriteOnly);
        dirty.write("new\n");
    }
    // Takes the arguments by value and prepends in reverse, so the caller's list is untouched and
    // git receives "worktree add …".
    void add(QStringList args) const
    {
        args.prepend(QStringLiteral("add"));
        args.prepend(QStringLiteral("worktree"));
        repo.git(args);
    }
    QString main() const { return QFileInfo(repo.path()).canonicalFilePath(); }
};

// The screen over the connected repository, once its worktrees are listed.
struct Screen
{
    AppState state;
    std::unique_ptr<WorktreesView> view;

    // If no view model appears within 30 s the view stays null. Otherwise the screen waits up to
    // 30 s more for the expected count and ignores the result, so each test checks the count
    // itself.
    explicit Screen(const QString &repo, int worktreeCount)
    {
        state.connectRepo(repo);
        if (!QTest::qWaitFor([&] { return state.gitVM() != nullptr; }, 30000))
            return;
        view = std::make_unique<WorktreesView>(state, state.gitVM());
        view->resize(900, 700);
        view->show();
        (void)QTest::qWaitFor([&] { return view->gitVM().worktrees().size() == worktreeCount; }, 30000);
    }
    // Returns a default-constructed worktree when no listed path matches.
    GitWorktree worktree(const QString &path) const
    {
        for (const GitWorktree &w : view->gitVM().worktrees())
            if (w.path == path)
                return w;
        return {};
    }
};

QStringList paths(const QList<GitWorktree> &worktrees)
{
    QStringList list;
    for (const GitWorktree &w : worktrees)
        list << w.path;
    return list;
}

// The paths in the order git lists the worktrees (its own order, not the order of creation).
QStringList inListOrder(const WorktreesView &view, const QStringList &wanted)
{
    QStringList ordered;
    for (const GitWorktree &w : view.gitVM().worktrees())
        if (wanted.contains(w.path))
            ordered << w.path;
    return ordered;
}

// Separators are written as "-" so that whole menus can be compared as lists.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Looks the action up by object name anywhere under the menu. This is null when no action has that
// name.
QAction *action(const QMenu *menu, const QString &name)
{
    return menu->findChild<QAction *>(name);
}

GitWorktree worktree(const QString &path, const QString &branch, bool isMain = false)
{
    GitWorktree w;
    w.path = path;
    w.branch = branch;
    w.isMain = isMain;
    return w;
}

// Scans the shared toast manager's active toasts for an exact title.
bool toastShown(const QString &title)
{
    const auto &toasts = ToastManager::shared().activeToasts();
    return std::any_of(toasts.cbegin(), toasts.cend(), [&](const auto &toast) { return toast.title == title; });
}

} // namespace

class WorktreesViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void searchFilter_data();
    void searchFilter();
    void grouping();
    void badgeStyles_data();
    void badgeStyles();
    void fileColors_data();
    void fileColors();
    void syncResultOrder();
    void listsGroupsSearchesAndStoresPins();
    void rowsAndMenusFollowTheWorktree();
    void focusRequests_data();
    void focusRequests();
    void dirtyRemovalIsForcedOnlyAfterConfirming();
    void rebaseOntoWithAConflictIsReported();
    void detailsShowFilesAndCommitsAndDropALateResult();
    void syncAllShowsResultsWorstFirst();
    void newChatOpensAPaneInTheWorktree();
    void pullRequestBadgesDropAStaleLookup();
};

void WorktreesViewTest::searchFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // An empty query returns the list unchanged and in its order.
    QTest::newRow("empty keeps all") << QString() << QStringList{"main", "feature/login", "fix"};
    QTest::newRow("capitals find small letters") << QStringLiteral("LOGIN") << QStringList{"feature/login"};
    // "wt-fix" matches only the path "/r/wt-fix", since no branch contains it.
    QTest::newRow("path when the branch misses") << QStringLiteral("wt-fix") << QStringList{"fix"};
    // The query isn't trimmed: " fix" appears in no branch or path, so nothing matches.
    QTest::newRow("a leading blank is kept") << QStringLiteral(" fix") << QStringList();
    QTest::newRow("nothing") << QStringLiteral("zzz") << QStringList();
}

void WorktreesViewTest::searchFilter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    const QList<GitWorktree> all{worktree("/r/app", "main", true), worktree("/r/app-worktrees/feature-login", "feature/login"),
                                 worktree("/r/wt-fix", "fix")};
    QStringList branches;
    for (const GitWorktree &w : WorktreesView::filter(all, query))
        branches << w.branch;
    QCOMPARE(branches, expected);
}

void WorktreesViewTest::grouping()
{
    const QList<GitWorktree> all{worktree("/m", "main", true), worktree("/a", "a"), worktree("/b", "b"),
                                 worktree("/c", "c"), worktree("/d", "d")};
    // "/b" is in both sets (another program wrote them): archiving wins.
    const auto groups = WorktreesView::group(all, {"/b", "/c", "/m"}, {"/b", "/d"});
    QCOMPARE(paths(groups.main), QStringList{"/m"});
    QCOMPARE(paths(groups.pinned), QStringList{"/c"});
    QCOMPARE(paths(groups.active), QStringList{"/a"});
    QCOMPARE(paths(groups.archived), (QStringList{"/b", "/d"}));
}

void WorktreesViewTest::badgeStyles_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("merged");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<QString>("help");
    // A merge time makes the badge read "merged" whatever the state says.
    QTest::newRow("merged and closed") << "closed" << true << false << "PR #4 merged";
    // A closed draft reads closed, without the draft mark.
    QTest::newRow("closed draft") << "closed" << false << true << "PR #4 closed";
    // The state is compared regardless of case.
    QTest::newRow("closed in capitals") << "CLOSED" << false << false << "PR #4 closed";
    QTest::newRow("open draft") << "open" << false << true << "PR #4 (draft)";
    QTest::newRow("open") << "open" << false << false << "PR #4 open";
}

void WorktreesViewTest::badgeStyles()
{
    QFETCH(QString, state);
    QFETCH(bool, merged);
    QFETCH(bool, draft);
    QFETCH(QString, help);
    GitHubPullRequest pr;
    pr.number = 4;
    pr.state = state;
    pr.draft = draft;
    if (merged)
        pr.mergedAt = QDateTime::currentDateTimeUtc();
    QCOMPARE(WorktreesView::prBadgeStyle(pr).help, help);
}

void WorktreesViewTest::fileColors_data()
{
    using T = GitFileStatusType;
    QTest::addColumn<std::optional<T>>("index");
    QTest::addColumn<std::optional<T>>("working");
    QTest::addColumn<QColor>("color");
    // Rows cover untracked as gray, an index change winning over a work-tree change as green, an
    // unmerged index as red, and a work-tree-only change as orange.
    QTest::newRow("untracked") << std::optional(T::untracked) << std::optional(T::untracked) << GitColors::gray();
    QTest::newRow("staged and changed again") << std::optional(T::modified) << std::optional(T::modified) << GitColors::green();
    QTest::newRow("conflicted") << std::optional(T::unmerged) << std::optional(T::modified) << GitColors::red();
    QTest::newRow("work tree only") << std::optional<T>() << std::optional(T::modified) << GitColors::orange();
}

void WorktreesViewTest::fileColors()
{
    QFETCH(std::optional<GitFileStatusType>, index);
    QFETCH(std::optional<GitFileStatusType>, working);
    QFETCH(QColor, color);
    GitFileStatus file;
    file.path = QStringLiteral("f");
    file.indexStatus = index;
    file.workingStatus = working;
    QCOMPARE(WorktreesView::fileColor(file), color);
}

void WorktreesViewTest::syncResultOrder()
{
    const QList<WorktreeSyncResult> results{{"/a", "A", Outcome::upToDate, {}}, {"/b", "B", Outcome::conflict, {}},
                                            {"/c", "C", Outcome::fastForwarded, {}}, {"/d", "D", Outcome::conflict, {}},
                                            {"/e", "E", Outcome::skipped, {}}, {"/f", "F", Outcome::failed, {}}};
    QStringList order;
    for (const WorktreeSyncResult &r : WorktreeSyncResultsSheet::ordered(results))
        order << r.branch;
    // Expected order: conflicts, then failure, then fast-forwarded, skipped and up-to-date. The
    // two conflicts keep their input order, B before D.
    QCOMPARE(order, (QStringList{"B", "D", "F", "C", "E", "A"}));
}

void WorktreesViewTest::listsGroupsSearchesAndStoresPins()
{
    Worktrees fixture;
    // Stored by an earlier run: the locked worktree in both lists.
    UserDefaults::standard().setValue(WorktreesView::kPinnedKey, QVariantList{fixture.locked});
    UserDefaults::standard().setValue(WorktreesView::kArchivedKey, QVariantList{fixture.locked});
    // Five worktrees: the main one and the four linked ones.
    Screen screen(fixture.repo.path(), 5);
    WorktreesView &view = *screen.view;
    QCOMPARE(view.gitVM().worktrees().size(), 5);
    QCOMPARE(view.findChild<QLabel *>("worktreesCount")->text(), QStringLiteral("5"));
    QVERIFY(view.findChild<QToolButton *>("worktreesSyncButton")->isVisible());
    QCOMPARE(paths(view.grouped().main), QStringList{fixture.main()});
    QCOMPARE(paths(view.grouped().archived), QStringList{fixture.locked});
    QCOMPARE(paths(view.grouped().active), inListOrder(view, {fixture.feature, fixture.topic, fixture.detached}));
    QVERIFY(view.findChild<QWidget *>("worktreesSectionActive"));
    // No pinned section is shown, because the only pinned path is also archived.
    QVERIFY(!view.findChild<QWidget *>("worktreesSectionPinned"));

    // Pin, then archive the pinned one: one set at a time, both stored sorted.
    std::unique_ptr<QMenu> menu(view.rowMenu(screen.worktree(fixture.topic)));
    action(menu.get(), "worktreePinAction")->trigger();
    menu.reset(view.rowMenu(screen.worktree(fixture.feature)));
    action(menu.get(), "worktreePinAction")->trigger();
    QCOMPARE(paths(view.grouped().pinned), inListOrder(view, {fixture.feature, fixture.topic}));
    // Three stored pins: "topic" and "feature" plus the locked path, which stays in the stored pin
    // list while archived.
    QCOMPARE(UserDefaults::standard().list(WorktreesView::kPinnedKey)->size(), 3);
    QStringList stored;
    const QVariantList pinned = UserDefaults::standard().list(WorktreesView::kPinnedKey).value_or(QVariantList());
    for (const QVariant &v : pinned)
        stored << v.toString();
    QStringList sorted = stored;
    sorted.sort();
    QCOMPARE(stored, sorted);
    menu.reset(view.rowMenu(screen.worktree(fixture.topic)));
    QCOMPARE(action(menu.get(), "worktreePinAction")->text(), QStringLiteral("Unpin"));
    // Archiving the pinned "topic" removes it from the pins, so a path sits in one set at a time.
    action(menu.get(), "worktreeArchiveAction")->trigger();
    QCOMPARE(paths(view.grouped().archived), inListOrder(view, {fixture.topic, fixture.locked}));
    QVERIFY(!view.pinnedPaths().contains(fixture.topic));
    QVERIFY(!UserDefaults::standard().list(WorktreesView::kPinnedKey)->contains(fixture.topic));
    QVERIFY(UserDefaults::standard().list(WorktreesView::kArchivedKey)->contains(fixture.topic));
    // Unarchiving the one in both lists leaves it pinned.
    menu.reset(view.rowMenu(screen.worktree(fixture.locked)));
    // The archive action on an archived worktree unarchives it. Its stored pin survives, so it
    // moves into the pinned group.
    action(menu.get(), "worktreeArchiveAction")->trigger();
    QCOMPARE(paths(view.grouped().pinned), inListOrder(view, {fixture.feature, fixture.locked}));
    QVERIFY(view.row(fixture.feature)->findChild<QLabel *>("worktreePinMark"));

    // Search: the typed text in capitals; no match shows the text and keeps the count.
    QTest::keyClicks(view.findChild<QLineEdit *>("worktreesSearchField"), QStringLiteral("FEAT"));
    // "FEAT" is typed key by key and still matches the lower-case "feature". Rows outside the
    // filter are not built.
    QCOMPARE(paths(view.filteredWorktrees()), QStringList{fixture.feature});
    QVERIFY(view.row(fixture.feature) && !view.row(fixture.main()));
    view.setSearchText(QStringLiteral("zzz"));
    QVERIFY(view.filteredWorktrees().isEmpty());
    QCOMPARE(view.findChild<QLabel *>("worktreesNoMatch")->text(), QStringLiteral("No worktrees match \"zzz\""));
    // The count shows all worktrees, not the filtered ones.
    QCOMPARE(view.findChild<QLabel *>("worktreesCount")->text(), QStringLiteral("5"));
    view.findChild<QToolButton *>("worktreesClearSearchButton")->click();
    QCOMPARE(view.filteredWorktrees().size(), 5);

    // A new screen reads the stored lists.
    WorktreesView again(screen.state, screen.state.gitVM());
    QCOMPARE(again.pinnedPaths(), view.pinnedPaths());
    QCOMPARE(again.archivedPaths(), view.archivedPaths());
}

void WorktreesViewTest::rowsAndMenusFollowTheWorktree()
{
    Worktrees fixture;
    // The extra branch brings the local branches to five: main, topic, feature, held and develop.
    fixture.repo.git({QStringLiteral("branch"), QStringLiteral("develop")});
    Screen screen(fixture.repo.path(), 5);
    WorktreesView &view = *screen.view;
    QTRY_VERIFY(view.gitVM().localBranches().size() == 5);
    // The main worktree: connected, so also "active"; no remove button; the short menu.
    QWidget *mainRow = view.row(fixture.main());
    QVERIFY(mainRow->findChild<QLabel *>("worktreeActiveMark"));
    QVERIFY(!mainRow->findChild<QToolButton *>("worktreeRemoveButton"));
    std::unique_ptr<QMenu> menu(view.rowMenu(screen.worktree(fixture.main())));
    QCOMPARE(menuTexts(menu.get()), (QStringList{"Open as active repo", "-", "Copy Path", "Open in File Manager"}));

    // Detached: "(detached)", every local branch to rebase onto, an empty branch in the removal.
    QWidget *detachedRow = view.row(fixture.detached);
    QCOMPARE(detachedRow->findChild<QLabel *>("worktreeBranch")->text(), QStringLiteral("(detached)"));
    QVERIFY(!detachedRow->findChild<QLabel *>("worktreeActiveMark"));
    QVERIFY(detachedRow->findChild<QToolButton *>("worktreeRemoveButton"));
    menu.reset(view.rowMenu(screen.worktree(fixture.detached)));
    // The default base is "develop": offered to every linked worktree not on it.
    QCOMPARE(action(menu.get(), "worktreeSyncOntoAction")->text(), QStringLiteral("Sync onto develop"));
    auto *rebase = menu->findChild<QMenu *>("worktreeRebaseMenu");
    // The rebase submenu lists every local branch sorted. For "topic" the next check shows that
    // its own branch is left out.
    QCOMPARE(menuTexts(rebase), (QStringList{"develop", "feature", "held", "main", "topic"}));
    menu.reset(view.rowMenu(screen.worktree(fixture.topic)));
    QCOMPARE(menuTexts(menu->findChild<QMenu *>("worktreeRebaseMenu")),
             (QStringList{"develop", "feature", "held", "main"}));
    QCOMPARE(menuTexts(menu.get()),
             (QStringList{"Pin", "Open as active repo", "Sync onto develop", "Rebase onto", "Archive", "-", "Copy Path",
                          "Open in File Manager", "-", "Remove Worktree", "Force Remove"}));
    // The detached worktree has no branch, so the stored confirmation holds an empty branch and
    // the dialog quotes nothing.
    view.requestRemoval(screen.worktree(fixture.detached), false);
    QCOMPARE(view.removeConfirm()->branch, QString());
    QCOMPARE(view.removalDialog()->text(), QStringLiteral("Remove the ‘’ worktree?"));
    view.removalDialog()->findChild<QPushButton *>("cancelRemoveWorktreeButton")->click();
    QVERIFY(!view.removeConfirm());

    // Locked: its mark; statuses arrive for every path with the dirty count of "feature".
    QVERIFY(view.row(fixture.locked)->findChild<QLabel *>("worktreeLockMark"));
    // A status arrives for each of the five paths. The one untracked file gives "feature" a dirty
    // count of 1.
    QTRY_VERIFY(view.statuses().size() == 5);
    QCOMPARE(view.statuses().value(fixture.feature).dirtyCount, 1);
    QTRY_VERIFY(view.row(fixture.feature) && view.row(fixture.feature)->findChild<QWidget *>("worktreeDirtyBadge"));
    QCOMPARE(view.row(fixture.feature)->findChild<QLabel *>("worktreeDirtyBadgeCount")->text(), QStringLiteral("1"));
    QVERIFY(!view.row(fixture.topic)->findChild<QWidget *>("worktreeDirtyBadge"));
    QCOMPARE(view.row(fixture.topic)->findChild<QLabel *>("worktreeLastCommit")->text().left(5), QStringLiteral("topic"));

    // Expanding "feature" loads its changed files, which is just new.txt.
    view.toggleExpand(screen.worktree(fixture.feature));
    QTRY_COMPARE(view.expandedFiles().size(), 1);
    // Every control in the view must carry an accessible name.
    QCOMPARE(test::unnamedControls(&view), QStringList());

    // Hover shows the buttons and records the row; leaving hides them.
    QWidget *row = view.row(fixture.topic);
    // The enter event is sent straight to the row, so no real mouse movement is needed.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    QCOMPARE(view.hoveredWorktreeID(), std::optional(fixture.topic));
    QVERIFY(row->findChild<QWidget *>("worktreeHoverButtons")->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    QVERIFY(!view.hoveredWorktreeID());
    QVERIFY(!row->findChild<QWidget *>("worktreeHoverButtons")->isVisible());
}

void WorktreesViewTest::focusRequests_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("search");
    // Both suffixes must normalise back to the "topic" path.
    QTest::newRow("current-folder component") << QStringLiteral("/.") << QString();
    QTest::newRow("subfolder and parent") << QStringLiteral("/sub/..") << QString();
    // Here the search hides "topic", so the focus request must clear the search first.
    QTest::newRow("hidden by the search") << QString() << QStringLiteral("feature");
}

void WorktreesViewTest::focusRequests()
{
    QFETCH(QString, suffix);
    QFETCH(QString, search);
    Worktrees fixture;
    Screen screen(fixture.repo.path(), 5);
    WorktreesView &view = *screen.view;
    // A 50 ms highlight is short enough for the later QTRY check to see the focus end.
    view.setFocusHighlightMs(50);
    view.setSearchText(search);
    // A path without a worktree stays pending.
    const QString later = QFileInfo(fixture.dir.path()).canonicalFilePath() + QStringLiteral("/later");
    // No worktree has this path yet, so the request stays pending and nothing is focused.
    screen.state.setPendingWorktreeFocusPath(later);
    QCOMPARE(screen.state.pendingWorktreeFocusPath(), std::optional(later));
    QVERIFY(!view.focusedWorktreeID());

    // A matching path is consumed from the state, clears the search and focuses the row.
    screen.state.setPendingWorktreeFocusPath(fixture.topic + suffix);
    QCOMPARE(view.focusedWorktreeID(), std::optional(fixture.topic));
    QVERIFY(!screen.state.pendingWorktreeFocusPath());
    QCOMPARE(view.searchText(), QString());
    QVERIFY(view.row(fixture.topic));
    QTRY_VERIFY(!view.focusedWorktreeID());

    // Created later, the pending worktree is focused as soon as it is listed.
    view.setFocusHighlightMs(60000);
    screen.state.setPendingWorktreeFocusPath(later);
    // Once the worktree exists and the list is reloaded, the pending path is matched and focused.
    fixture.add({QStringLiteral("-b"), QStringLiteral("later"), later});
    view.gitVM().loadWorktrees();
    QTRY_COMPARE(view.focusedWorktreeID(), std::optional(later));
}

void WorktreesViewTest::dirtyRemovalIsForcedOnlyAfterConfirming()
{
    Worktrees fixture;
    Screen screen(fixture.repo.path(), 5);
    WorktreesView &view = *screen.view;
    // A plain removal is asked for first. The untracked new.txt makes git refuse it.
    view.row(fixture.feature)->findChild<QToolButton *>("worktreeRemoveButton")->click();
    QCOMPARE(view.removalDialog()->text(), QStringLiteral("Remove the ‘feature’ worktree?"));
    view.removalDialog()->findChild<QPushButton *>("confirmRemoveWorktreeButton")->click();
    // git refuses over the untracked file; its reason is shown and nothing is forced yet.
    QTRY_VERIFY(view.forceRemovalDialog());
    QVERIFY(view.forceRemovalDialog()->text().contains(QStringLiteral("untracked")));
    QVERIFY(QFileInfo::exists(fixture.feature + QStringLiteral("/new.txt")));
    view.forceRemovalDialog()->findChild<QPushButton *>("cancelForceRemoveWorktreeButton")->click();
    // Cancelling the forced step clears the view model's pending forced removal and keeps the
    // file.
    QVERIFY(!view.gitVM().pendingForceRemoveWorktree());
    QTRY_VERIFY(!view.forceRemovalDialog());
    QVERIFY(QFileInfo::exists(fixture.feature + QStringLiteral("/new.txt")));

    // Asked again and confirmed: forced.
    std::unique_ptr<QMenu> menu(view.rowMenu(screen.worktree(fixture.feature)));
    action(menu.get(), "worktreeRemoveAction")->trigger();
    view.removalDialog()->findChild<QPushButton *>("confirmRemoveWorktreeButton")->click();
    QTRY_VERIFY(view.forceRemovalDialog());
    view.forceRemovalDialog()->findChild<QPushButton *>("confirmForceRemoveWorktreeButton")->click();
    // Confirming the forced step removes "feature" and its folder, leaving four worktrees.
    QTRY_COMPARE(view.gitVM().worktrees().size(), 4);
    QVERIFY(!QFileInfo::exists(fixture.feature));
    QVERIFY(!view.row(fixture.feature));

    // The menu's force removal says what it does and needs no second question.
    menu.reset(view.rowMenu(screen.worktree(fixture.detached)));
    // An untracked file is put in the detached worktree to show that the menu's force removal goes
    // through anyway.
    QFile scratch(fixture.detached + QStringLiteral("/scratch.txt"));
    QVERIFY(scratch.open(QIODevice::WriteOnly));
    scratch.close();
    action(menu.get(), "worktreeForceRemoveAction")->trigger();
    QCOMPARE(view.removalDialog()->text(),
             QStringLiteral("Force-remove the ‘’ worktree? Any uncommitted changes there will be lost."));
    view.removalDialog()->findChild<QPushButton *>("confirmRemoveWorktreeButton")->click();
    // One confirmation is enough: the detached worktree is gone, leaving three.
    QTRY_COMPARE(view.gitVM().worktrees().size(), 3);
    QVERIFY(!QFileInfo::exists(fixture.detached));
}

void WorktreesViewTest::rebaseOntoWithAConflictIsReported()
{
    Worktrees fixture;
    Screen screen(fixture.repo.path(), 5);
    WorktreesView &view = *screen.view;
    QTRY_VERIFY(!view.gitVM().localBranches().isEmpty());
    std::unique_ptr<QMenu> menu(view.rowMenu(screen.worktree(fixture.topic)));
    // Rebase actions are named "worktreeRebaseOnto:" followed by the branch. "topic" conflicts
    // with main, so the rebase stops.
    action(menu->findChild<QMenu *>("worktreeRebaseMenu"), "worktreeRebaseOnto:main")->trigger();
    QTRY_VERIFY(toastShown(QStringLiteral("Rebase onto main failed — resolve in the worktree")));
    // The stopped rebase is left for the user.
    const QString rebaseDir = QString::fromUtf8(
        TempGitRepo::runGit(fixture.topic, {QStringLiteral("rev-parse"), QStringLiteral("--git-path"), QStringLiteral("rebase-merge")})
            .trimmed());
    QVERIFY(QFileInfo::exists(QDir(fixture.topic).absoluteFilePath(rebaseDir)));
}

void WorktreesViewTest::detailsShowFilesAndCommitsAndDropALateResult()
{
    Worktrees fixture;
    // The status of "topic" waits for a release file, through git's file-system monitor hook.
    QTemporaryDir hookDir;
    const QString release = hookDir.filePath(QStringLiteral("release"));
    const QString hook = hookDir.filePath(QStringLiteral("fsmonitor.sh"));
    QFile script(hook);
    QVERIFY(script.open(QIODevice::WriteOnly));
    const QString waiting = hookDir.filePath(QStringLiteral("waiting"));
    // The placeholders map %1 to the topic path, %2 to the release file and %3 to the waiting
    // marker. Only git runs whose folder starts with the topic path touch the marker and then
    // block until the release file exists. The script then exits with 1.
    script.write(QStringLiteral("#!/bin/sh\ncase \"$PWD\" in \"%1\"*) touch \"%3\"; while [ ! -e \"%2\" ]; do sleep 0.05; done;; "
                                "esac\nexit 1\n")
                     .arg(fixture.topic, release, waiting)
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Screen screen(fixture.repo.path(), 5);
    WorktreesView &view = *screen.view;
    // The hook is set only after the screen has been built.
    fixture.repo.git({QStringLiteral("config"), QStringLiteral("core.fsmonitor"), hook});

    // Expand "topic" (its files wait), then "feature": the late files of "topic" never show.
    view.toggleExpand(screen.worktree(fixture.topic));
    QCOMPARE(view.expandedWorktreeID(), std::optional(fixture.topic));
    QVERIFY(view.row(fixture.topic)->findChild<QLabel *>("worktreeDetailsEmpty"));
    // The marker proves that the status read for "topic" has started and is now blocked.
    QTRY_VERIFY(QFileInfo::exists(waiting));
    // Clicking the "feature" row moves the expansion away from "topic" while the "topic" read is
    // still held.
    QTest::mouseClick(view.row(fixture.feature), Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_COMPARE(view.expandedWorktreeID(), std::optional(fixture.feature));
    QTRY_COMPARE(view.expandedFiles().size(), 1);
    QCOMPARE(view.expandedFiles().first().path, QStringLiteral("new.txt"));
    QVERIFY(!view.row(fixture.topic)->findChild<QWidget *>("worktreeDetails"));
    QSignalSpy filesLoaded(&view, &WorktreesView::expandedFilesLoaded);
    // Releasing the hook lets the old read finish. Draining the pool then waits for it, and no
    // files-loaded signal may follow.
    QFile(release).open(QIODevice::WriteOnly);
    test::drainPool(GitService::threadPool());
    QCOMPARE(filesLoaded.count(), 0);
    QCOMPARE(view.expandedFiles().first().path, QStringLiteral("new.txt"));
    // The hook is removed so that later git calls are not slowed by it.
    fixture.repo.git({QStringLiteral("config"), QStringLiteral("--unset"), QStringLiteral("core.fsmonitor")});

    // The file row and the changelog.
    auto *fileRow = view.row(fixture.feature)->findChild<QToolButton *>("worktreeFileRow");
    QCOMPARE(fileRow->accessibleName(), QStringLiteral("new.txt"));
    view.row(fixture.feature)->findChild<QToolButton *>("worktreeTabChangelog")->click();
    QTRY_COMPARE(view.expandTab(), WorktreesView::ExpandTab::changelog);
    // Opening the changelog tab loads three commits for "feature", and the first has the message
    // "main".
    QTRY_COMPARE(view.expandedCommits().size(), 3);
    QCOMPARE(view.expandedCommits().first().message, QStringLiteral("main"));
    QVERIFY(view.row(fixture.feature)->findChild<QToolButton *>("worktreeCommitRow"));
    // Back and forth: the commits stay and are not read again.
    QSignalSpy commitsLoaded(&view, &WorktreesView::expandedCommitsLoaded);
    view.selectTab(WorktreesView::ExpandTab::changes);
    view.selectTab(WorktreesView::ExpandTab::changelog);
    // The pool is drained so that any second read would already have reported. None may.
    test::drainPool(GitService::threadPool());
    QCOMPARE(commitsLoaded.count(), 0);

    // Collapsing empties both lists; expanding again opens on the changes.
    view.toggleExpand(screen.worktree(fixture.feature));
    QVERIFY(!view.expandedWorktreeID());
    QVERIFY(view.expandedFiles().isEmpty() && view.expandedCommits().isEmpty());
    view.toggleExpand(screen.worktree(fixture.feature));
    QCOMPARE(view.expandTab(), WorktreesView::ExpandTab::changes);
    QTRY_COMPARE(view.expandedFiles().size(), 1);
}

void WorktreesViewTest::syncAllShowsResultsWorstFirst()
{
    Worktrees fixture;
    Screen screen(fixture.repo.path(), 5);
    WorktreesView &view = *screen.view;
    QTRY_VERIFY(!view.gitVM().localBranches().isEmpty());
    view.findChild<QToolButton *>("worktreesSyncButton")->click();
    auto *sheet = view.syncSheet();
    QVERIFY(sheet);
    // The suggested base; the count follows the include-main switch.
    QCOMPARE(sheet->findChild<QToolButton *>("syncBaseMenuButton")->text(), QStringLiteral("main"));
    auto *start = sheet->findChild<QPushButton *>("syncStartButton");
    QCOMPARE(start->text(), QStringLiteral("Sync 4 worktrees"));
    QCOMPARE(test::unnamedControls(sheet), QStringList());
    // With no base selected the start button is disabled.
    sheet->setBase(QString());
    QCOMPARE(sheet->findChild<QToolButton *>("syncBaseMenuButton")->text(), QStringLiteral("Select base"));
    QVERIFY(!start->isEnabled());
    sheet->findChild<QCheckBox *>("syncIncludeMainSwitch")->click();
    QCOMPARE(start->text(), QStringLiteral("Sync 5 worktrees"));
    sheet->findChild<QCheckBox *>("syncIncludeMainSwitch")->click();
    const QList<QAction *> entries = sheet->baseMenu()->actions();
    const auto mainEntry = std::find_if(entries.cbegin(), entries.cend(), [](QAction *a) { return a->text() == "main"; });
    (*mainEntry)->trigger();
    QVERIFY(start->isEnabled());
    start->click();
    QTRY_VERIFY(view.syncResultsSheet());
    // One result for each linked worktree.
    QCOMPARE(view.gitVM().lastSyncResults().size(), 4);
    QStringList order;
    for (QWidget *row : view.syncResultsSheet()->findChildren<QWidget *>("syncResultRow"))
        order << row->accessibleName() + QLatin1Char(':') + row->findChild<QLabel *>("syncResultDetail")->text();
    // Worst results come first: the conflict on "topic", then the dirty "feature".
    QCOMPARE(order.mid(0, 2), (QStringList{"topic:Conflict — resolve in the worktree", "feature:Uncommitted changes"}));
    // Equal ranks keep the list's order.
    const bool detachedFirst = inListOrder(view, {fixture.detached, fixture.locked}).first() == fixture.detached;
    const QStringList skipped = detachedFirst ? QStringList{":Detached HEAD", "held:Locked"}
                                              : QStringList{"held:Locked", ":Detached HEAD"};
    QCOMPARE(order.mid(2), skipped);
    // Exactly one result row offers opening it in the agent.
    QCOMPARE(view.syncResultsSheet()->findChildren<QToolButton *>("syncOpenInAgentButton").size(), 1);
    QCOMPARE(test::unnamedControls(view.syncResultsSheet()), QStringList());
    // A screen opened while the results wait shows them too; "Done" closes both.
    WorktreesView later(screen.state, screen.state.gitVM());
    QTRY_VERIFY(later.syncResultsSheet());
    view.syncResultsSheet()->findChild<QPushButton *>("syncResultsDoneButton")->click();
    QTRY_VERIFY(!view.gitVM().showSyncResults());
    QTRY_VERIFY(!view.syncResultsSheet());
    QTRY_VERIFY(!later.syncResultsSheet());
}

void WorktreesViewTest::newChatOpensAPaneInTheWorktree()
{
    Worktrees fixture;
    Screen screen(fixture.repo.path(), 5);
    WorktreesView &view = *screen.view;
    screen.state.setSelectedSection(SidebarSection::files);
    screen.state.setSelectedGitSection(GitSection::worktrees);
    const QString connected = screen.state.currentRepoPath();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(view.row(fixture.topic), &enter);
    // The new-chat button sits among the hover buttons, so the enter event is sent first.
    view.row(fixture.topic)->findChild<QToolButton *>("worktreeNewChatButton")->click();
    const auto panes = screen.state.getClaudeTerminalSplitVM()->panes();
    // The new pane opens in "topic". The chat section is selected and the git section cleared,
    // while the connected repository stays the same.
    QCOMPARE(panes.last().repoPath, std::optional(fixture.topic));
    QCOMPARE(screen.state.selectedSection(), SidebarSection::chat);
    QVERIFY(!screen.state.selectedGitSection());
    QCOMPARE(screen.state.currentRepoPath(), connected);
}

void WorktreesViewTest::pullRequestBadgesDropAStaleLookup()
{
    FakeHttpServer server;
    // GitHub calls go to the local fake server, and a token is saved so a lookup can run.
    GitHubService::setApiBaseUrl(server.baseUrl());
    QVERIFY(KeychainService::shared().saveGitHubToken(QStringLiteral("gho_t")).has_value());
    Worktrees fixture;
    // The GitHub remote is what makes the view look up pull requests for "acme/widgets".
    fixture.repo.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                      QStringLiteral("https://github.com/acme/widgets")});
    const auto pr = [](int number, const char *head, const char *state) {
        return QJsonObject{{"number", number}, {"title", "t"}, {"state", state}, {"html_url", "https://github.com/acme/widgets/pull/1"},
                           {"user", QJsonObject{{"login", "u"}, {"id", 1}}}, {"head", QJsonObject{{"ref", head}}},
                           {"base", QJsonObject{{"ref", "main"}}}, {"draft", false},
                           {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"}};
    };
    // Once armed, the first request starts a newer lookup and is answered only after it: its
    // late list must not win.
    const QByteArray newer =
        QJsonDocument(QJsonArray{pr(9, "topic", "closed"), pr(8, "topic", "open"), pr(7, "feature", "open")}).toJson();
    WorktreesView *target = nullptr;
    bool armed = false;
    bool held = false;
    bool newerAnswered = false;
    // The first request after arming starts a second lookup from inside the handler. It waits
    // until that lookup is answered and only then returns the older one-entry list. Every other
    // request gets the newer list.
    server.on("GET", QStringLiteral("/repos/acme/widgets/pulls"), [&](const FakeHttpServer::Request &) {
        if (armed && !held) {
            held = true;
            target->loadPRs();
            (void)QTest::qWaitFor([&] { return newerAnswered; }, 30000);
            return FakeHttpServer::reply(200, QJsonDocument(QJsonArray{pr(1, "feature", "open")}).toJson());
        }
        newerAnswered = armed;
        return FakeHttpServer::reply(200, newer);
    });
    Screen screen(fixture.repo.path(), 5);
    WorktreesView &view = *screen.view;
    target = &view;
    // The first lookup runs before arming and is answered with the newer list.
    QTRY_VERIFY(!view.prsByBranch().isEmpty());
    test::drainPool(GitService::threadPool());
    armed = true;
    QSignalSpy loaded(&view, &WorktreesView::prsLoaded);
    view.loadPRs();
    QTRY_VERIFY(held && newerAnswered);
    // Of the two lookups only one may report. The held answer arrives last and is dropped.
    QTRY_COMPARE(loaded.count(), 1);
    // One more lookup, started after the late answer went out: only it adds a result.
    view.loadPRs();
    QTRY_COMPARE(loaded.count(), 2);
    test::drainPool(GitService::threadPool());
    QCOMPARE(loaded.count(), 2);
    // "feature" keeps #7 from the newer list, not #1 from the late one.
    QCOMPARE(view.prsByBranch().value(QStringLiteral("feature")).number, qint64(7));
    // Of two from one branch the first listed wins, closed or not.
    QCOMPARE(view.prsByBranch().value(QStringLiteral("topic")).number, qint64(9));
    auto *badge = view.row(fixture.topic)->findChild<QLabel *>("worktreePRBadge");
    QCOMPARE(badge->text(), QStringLiteral("#9"));
    QCOMPARE(badge->toolTip(), QStringLiteral("PR #9 closed"));
    // The detached worktree has no branch, so no pull request matches it and no badge is shown.
    QVERIFY(!view.row(fixture.detached)->findChild<QLabel *>("worktreePRBadge"));
    (void)KeychainService::shared().deleteGitHubToken();
}

CORVANE_TEST_MAIN(WorktreesViewTest)
#include "WorktreesViewTest.moc"
