/*
 * Qt Test suite for the History screen and its file sheets, run against a temporary git repository
 * that init rebuilds before every test. Each scenario test calls openView, which refreshes a
 * GitViewModel, shows a HistoryView on it and waits for the graph layout. settle drains
 * GitService's thread pool so background git work has finished before anything is asserted. The
 * two data-driven tests check the static helpers resolveGraphRefs and filteredCommits without a
 * repository. cleanup destroys the view first and the repository last, and init clears the stored
 * view settings, so no test inherits another's state.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Git/CommitFilesPanel.h"
#include "Views/Git/CommitGraphView.h"
#include "Views/Git/CommitRowList.h"
#include "Views/Git/DiffWindow.h"
#include "Views/Git/FileBlameView.h"
#include "Views/Git/FileHistorySheet.h"
#include "Views/Git/HistoryToolbar.h"
#include "Views/Git/HistoryView.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::TempGitRepo;

// The History screen over a real repository: main with a tag, a merged feature branch, an
// unmerged branch "other", and a file renamed and then extended.
class HistoryViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void resolvesTheSoloRefs_data();
    void resolvesTheSoloRefs();
    void listSearch_data();
    void listSearch();
    void opensAsAFullGraphAndKeepsItsSettings();
    void soloScopeLoadsTheBranchAgainstItsBase();
    void aSlowEarlierSelectionNeverWins();
    void resetIsOfferedOnHeadsLineAndHardAsksFirst();
    void branchAndTagFromACommitsMenu();
    void filesPanelOpensTheDiffAndTheSheets();
    void fileHistoryFollowsTheRename();
    void blameHoverLightsEveryLineOfTheCommit();
    void blameRowsAreFileLines_data();
    void blameRowsAreFileLines();

private:
    void settle() { QVERIFY(test::drainPool(GitService::threadPool())); }
    void openView();
    int graphRow(const QString &message) const;
    QString hashOf(const QString &message) const;

    // Per-test objects. init creates m_repo and openView creates the other three. cleanup releases
    // them view first, so the view never outlives the model and state it was built on.
    std::unique_ptr<TempGitRepo> m_repo;
    std::unique_ptr<AppState> m_state;
    std::shared_ptr<GitViewModel> m_vm;
    std::unique_ptr<HistoryView> m_view;
};

void HistoryViewTest::init()
{
    // Both stored settings are removed so every test starts from the defaults, which
    // opensAsAFullGraphAndKeepsItsSettings shows are graph mode and the full graph.
    UserDefaults::standard().remove(HistoryView::graphModeKey);
    UserDefaults::standard().remove(HistoryView::fullGraphKey);
    // The history built here: initial, then add b tagged v1. feature branches from main and adds
    // feature work. other starts again from main, at add b, and adds other work, which is never
    // merged. main then gets main work, the no-ff merge of feature, the rename of old.txt to
    // new.txt, and extend.
    m_repo = std::make_unique<TempGitRepo>();
    TempGitRepo &repo = *m_repo;
    repo.commitFiles({{QStringLiteral("old.txt"), "one\n"}}, QStringLiteral("initial"));
    repo.commitFiles({{QStringLiteral("b.txt"), "b\n"}}, QStringLiteral("add b"));
    repo.git({QStringLiteral("tag"), QStringLiteral("v1")});
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature")});
    repo.commitFiles({{QStringLiteral("f.txt"), "f\n"}}, QStringLiteral("feature work"));
    // Naming main as the start point puts other work beside add b, not on top of feature work, so
    // the commit stays off HEAD's line.
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other"),
              QStringLiteral("main")});
    repo.commitFiles({{QStringLiteral("o.txt"), "o\n"}}, QStringLiteral("other work"));
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    // A commit on main before merging means the merge joins two diverged lines, and --no-ff forces
    // a merge commit in any case.
    repo.commitFiles({{QStringLiteral("m.txt"), "m\n"}}, QStringLiteral("main work"));
    repo.git({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"), QStringLiteral("feature"),
              QStringLiteral("-m"), QStringLiteral("merge feature")});
    // The rename is committed on its own with the content unchanged, so the file's history shows
    // it as a separate step before extend changes the text.
    repo.git({QStringLiteral("mv"), QStringLiteral("old.txt"), QStringLiteral("new.txt")});
    repo.git({QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("rename")});
    repo.commitFiles({{QStringLiteral("new.txt"), "one\ntwo\n"}}, QStringLiteral("extend"));
}

void HistoryViewTest::cleanup()
{
    // The view goes first, and the pool is drained before the model is released, so work the view
    // started cannot finish against a destroyed model.
    m_view.reset();
    settle();
    // The diff window is shared and outlives the view. A file click in one test opens it, so it is
    // closed here to keep it out of the next test.
    if (DiffWindow *window = DiffWindow::instance())
        window->close();
    m_vm.reset();
    m_state.reset();
    m_repo.reset();
}

// The model is refreshed and drained before the view exists, so the view is constructed over
// loaded commits.
void HistoryViewTest::openView()
{
    m_state = std::make_unique<AppState>();
    m_vm = GitViewModel::create(m_repo->path());
    m_vm->refresh();
    settle();
    m_view = std::make_unique<HistoryView>(*m_state, m_vm);
    m_view->resize(1200, 700);
    QSignalSpy laidOut(m_view.get(), &HistoryView::graphLayoutChanged);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    settle();
    // Only graph mode waits for its layout: it must have one row per graph commit and at least one
    // row. List mode has nothing to lay out, so it returns straight after show.
    if (m_view->graphMode())
        QTRY_VERIFY(m_view->graphLayout().rows.size() == m_vm->graphCommits().size() && !m_vm->graphCommits().isEmpty());
}

// Linear search by exact message, returning the first match or -1 if none. The result doubles as a
// graph row index because the graph view shows one row per graph commit.
int HistoryViewTest::graphRow(const QString &message) const
{
    const GitCommitHistory &rows = m_vm->graphCommits();
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).message == message)
            return int(i);
    return -1;
}

// The grep pattern is anchored at both ends, so only a whole-line match counts and the message is
// read as a regular expression. --all also reaches other work, which is on no branch HEAD can see.
// trimmed drops git's trailing newline; every message in this repository is unique, so one hash
// comes back.
QString HistoryViewTest::hashOf(const QString &message) const
{
    return QString::fromUtf8(m_repo->git({QStringLiteral("log"), QStringLiteral("--all"), QStringLiteral("--format=%H"),
                                          QStringLiteral("--grep=^") + message + QStringLiteral("$")}))
        .trimmed();
}

// Each row gives a chosen branch and base (empty means none chosen), the checked-out branch, and
// the local branches, and then the pair expected back. An empty choice takes the current branch.
// The base falls to develop, then main, then another local branch, then the branch itself, and a
// chosen base is kept even when develop exists.
void HistoryViewTest::resolvesTheSoloRefs_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QString>("resolvedBranch");
    QTest::addColumn<QString>("resolvedBase");
    QTest::newRow("feature against develop") << "" << "" << "feature" << QStringList{"develop", "main", "feature"}
                                             << "feature" << "develop";
    QTest::newRow("develop against main") << "" << "" << "develop" << QStringList{"main", "develop"} << "develop"
                                          << "main";
    QTest::newRow("the other branch") << "" << "" << "topic" << QStringList{"topic", "spike"} << "topic" << "spike";
    QTest::newRow("a single branch against itself") << "" << "" << "main" << QStringList{"main"} << "main" << "main";
    QTest::newRow("a chosen branch stays") << "spike" << "" << "main" << QStringList{"main", "spike"} << "spike"
                                           << "main";
    QTest::newRow("a chosen base stays") << "" << "spike" << "main" << QStringList{"main", "spike", "develop"}
                                         << "main" << "spike";
    QTest::newRow("case matters") << "" << "" << "feature" << QStringList{"Main", "feature"} << "feature" << "Main";
    QTest::newRow("nothing known") << "" << "" << "" << QStringList{} << "" << "";
}

void HistoryViewTest::resolvesTheSoloRefs()
{
    QFETCH(QString, branch);
    QFETCH(QString, base);
    QFETCH(QString, current);
    QFETCH(QStringList, local);
    QFETCH(QString, resolvedBranch);
    QFETCH(QString, resolvedBase);
    QCOMPARE(HistoryView::resolveGraphRefs({branch, base}, current, local),
             (HistoryView::Refs{resolvedBranch, resolvedBase}));
}

// The rows pin the list search. An empty query keeps every commit in order. Matching ignores case,
// and the query is used untrimmed: "fix " only matches where a space follows fix, so "add fix"
// drops out. The author's name is searched, as is the short hash, but a full 40-character hash
// finds nothing.
void HistoryViewTest::listSearch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("empty") << "" << QStringList{"fix login", "add fix", "docs"};
    QTest::newRow("any case") << "FIX" << QStringList{"fix login", "add fix"};
    QTest::newRow("not trimmed") << "fix " << QStringList{"fix login"};
    QTest::newRow("author") << "bob" << QStringList{"docs"};
    QTest::newRow("short hash") << "bbbbbbb" << QStringList{"add fix"};
    QTest::newRow("full hash is not searched") << QString(40, u'b') << QStringList{};
}

void HistoryViewTest::listSearch()
{
    QFETCH(QString, query);
    QFETCH(QStringList, messages);
    // Three commits in aggregate field order: full id, short hash, message, author name, email,
    // and an empty last field. Only Bob's commit answers to "bob", and only the second carries
    // "bbbbbbb".
    const QList<GitCommitLog> commits{
        {QString(40, u'a'), "aaaaaaa", "fix login", "Ann", "ann@x", {}},
        {QString(40, u'b'), "bbbbbbb", "add fix", "Ann", "ann@x", {}},
        {QString(40, u'c'), "ccccccc", "docs", "Bob", "bob@x", {}},
    };
    QStringList found;
    for (const GitCommitLog &commit : HistoryView::filteredCommits(commits, query))
        found.append(commit.message);
    QCOMPARE(found, messages);
}

// With default settings the view opens on the graph, showing every branch.
void HistoryViewTest::opensAsAFullGraphAndKeepsItsSettings()
{
    openView();
    HistoryToolbar *bar = m_view->toolbar();
    QVERIFY(m_view->graphMode());
    QVERIFY(m_view->fullGraph());
    QCOMPARE(m_view->content()->currentWidget(), m_view->graphView());
    // All branches: the unmerged commit is in the graph.
    QVERIFY(graphRow(QStringLiteral("other work")) >= 0);
    QCOMPARE(bar->countBadge()->text(), QString::number(m_vm->graphCommits().size()));
    // In the full graph the branch menu is hidden and the author filter is offered.
    QVERIFY(!bar->branchMenuButton()->isVisibleTo(bar));
    QVERIFY(bar->authorMenuButton()->isVisibleTo(bar));
    QCOMPARE(m_view->graphView()->rowCount(), int(m_vm->graphCommits().size()));

    // Graph search: the badge counts what the graph keeps undimmed.
    QTest::keyClicks(bar->searchField(), QStringLiteral("V1"));
    QCOMPARE(m_view->searchQuery(), QStringLiteral("V1"));
    QCOMPARE(bar->matchBadge()->text(), QStringLiteral("1 match"));
    QVERIFY(m_view->graphView()->isDimmed(0));
    QVERIFY(!m_view->graphView()->isDimmed(graphRow(QStringLiteral("add b"))));
    bar->clearButton()->click();
    QVERIFY(m_view->searchQuery().isEmpty());
    QVERIFY(!bar->matchBadge()->isVisibleTo(bar));

    // The list: the checked-out branch's commits, with its own placeholder and no match badge.
    bar->listButton()->click();
    QVERIFY(!m_view->graphMode());
    QCOMPARE(UserDefaults::standard().boolean(HistoryView::graphModeKey), std::optional(false));
    QCOMPARE(m_view->content()->currentWidget(), m_view->commitList());
    QCOMPARE(bar->searchField()->placeholderText(), QStringLiteral("Search commits..."));
    QVERIFY(!bar->authorMenuButton()->isVisibleTo(bar));
    QCOMPARE(bar->countBadge()->text(), QString::number(m_vm->commits().size()));
    // With no match the list is swapped for an empty-state page, identified here by its object
    // name.
    QTest::keyClicks(bar->searchField(), QStringLiteral("zebra"));
    QCOMPARE(m_view->content()->currentWidget()->objectName(), QStringLiteral("historyListEmpty"));
    QCOMPARE(m_view->content()->currentWidget()->findChild<QLabel *>(QStringLiteral("historyListEmptyText"))->text(),
             QStringLiteral("No matching commits"));
    QVERIFY(!bar->matchBadge()->isVisibleTo(bar));

    // A new screen starts from the stored settings.
    m_view.reset();
    m_view = std::make_unique<HistoryView>(*m_state, m_vm);
    QVERIFY(!m_view->graphMode());
    QVERIFY(m_view->fullGraph());
}

// Solo mode graphs one branch against a base; the choice is stored and brings up the branch menu.
void HistoryViewTest::soloScopeLoadsTheBranchAgainstItsBase()
{
    openView();
    HistoryToolbar *bar = m_view->toolbar();
    bar->soloButton()->click();
    QVERIFY(!m_view->fullGraph());
    QCOMPARE(UserDefaults::standard().boolean(HistoryView::fullGraphKey), std::optional(false));
    QVERIFY(bar->branchMenuButton()->isVisibleTo(bar));
    QCOMPARE(m_view->graphBranch(), QStringLiteral("main"));
    // No develop, and main is the branch itself: the first other local branch.
    QCOMPARE(m_view->graphBase(), QStringLiteral("feature"));
    QCOMPARE(bar->baseMenuButton()->text(), QStringLiteral("base: feature"));
    // In solo mode other work is not part of main against feature, so it drops out of the graph.
    settle();
    QTRY_VERIFY(!m_vm->isLoadingGraph());
    QCOMPARE(graphRow(QStringLiteral("other work")), -1);
    QVERIFY(graphRow(QStringLiteral("main work")) >= 0);
    // Choosing another branch in its menu loads that branch against the base.
    QAction *other = bar->branchMenuButton()->menu()->findChild<QAction *>(QStringLiteral("other"));
    QVERIFY(other);
    other->trigger();
    QCOMPARE(m_view->graphBranch(), QStringLiteral("other"));
    // Now other is graphed against feature: other work appears, and main work, which is only on
    // main, is gone.
    settle();
    QTRY_VERIFY(graphRow(QStringLiteral("other work")) >= 0);
    QCOMPARE(graphRow(QStringLiteral("main work")), -1);
    // Pressing "Solo" again changes nothing.
    bar->soloButton()->click();
    QVERIFY(!m_view->fullGraph());
}

// Two selections are made back to back; both load their file lists in the background.
void HistoryViewTest::aSlowEarlierSelectionNeverWins()
{
    openView();
    QSignalSpy selected(m_view.get(), &HistoryView::selectedCommitChanged);
    const GitCommitLog first = m_vm->graphCommits().at(graphRow(QStringLiteral("add b"))).asLog();
    const GitCommitLog second = m_vm->graphCommits().at(graphRow(QStringLiteral("feature work"))).asLog();
    m_view->selectCommit(first);
    m_view->selectCommit(second);
    // Neither shows before its complete file list is there.
    QVERIFY(!m_view->filesPanel()->isVisible());
    settle();
    // selectedCommitChanged fires exactly once, for the later commit. Draining posted events
    // afterwards shows that the earlier load, when it completes, is dropped and emits nothing.
    QTRY_COMPARE(selected.count(), 1);
    test::drainPostedEvents();
    QCOMPARE(selected.count(), 1);
    QCOMPARE(m_view->selectedCommit()->id, second.id);
    // The file list is a status and a path: feature work added f.txt. The badge uses the singular
    // for one file.
    QCOMPARE(m_view->commitFiles(), (QList<HistoryView::ChangedFile>{{"A", "f.txt"}}));
    QVERIFY(m_view->filesPanel()->isVisible());
    QCOMPARE(m_view->filesPanel()->countBadge()->text(), QStringLiteral("1 file"));
    // Closing the panel while a selection is still loading keeps it closed.
    m_view->selectCommit(first);
    m_view->filesPanel()->closeButton()->click();
    settle();
    test::drainPostedEvents();
    QVERIFY(!m_view->selectedCommit());
    QVERIFY(!m_view->filesPanel()->isVisible());
}

// Reset is offered only for commits on HEAD's line. other work is off it yet can still be
// cherry-picked, while feature work is reached through the merge. The caller owns each menu
// returned.
void HistoryViewTest::resetIsOfferedOnHeadsLineAndHardAsksFirst()
{
    openView();
    CommitGraphView *graph = m_view->graphView();
    // A "Full" graph must not move HEAD onto another branch's commit.
    std::unique_ptr<QMenu> offLine(graph->commitMenu(graphRow(QStringLiteral("other work"))));
    QVERIFY(!offLine->findChild<QAction *>(QStringLiteral("resetToCommit")));
    QVERIFY(offLine->findChild<QAction *>(QStringLiteral("cherryPick")));
    std::unique_ptr<QMenu> onLine(graph->commitMenu(graphRow(QStringLiteral("feature work"))));
    QVERIFY(onLine->findChild<QAction *>(QStringLiteral("resetToCommit")));
    // The list shows HEAD's own log: every row offers it.
    std::unique_ptr<QMenu> listMenu(m_view->commitMenu(m_vm->commits().constLast()));
    QVERIFY(listMenu->findChild<QAction *>(QStringLiteral("resetToCommit")));

    const QString head = m_repo->head();
    const QString target = hashOf(QStringLiteral("add b"));
    // Uncommitted changes to b.txt show whether a hard reset ran: they survive a cancel and are
    // lost on confirm.
    m_repo->writeFile(QStringLiteral("b.txt"), "local work\n");
    std::unique_ptr<QMenu> menu(graph->commitMenu(graphRow(QStringLiteral("add b"))));
    menu->findChild<QAction *>(QStringLiteral("resetHard"))->trigger();
    auto *box = m_view->findChild<QMessageBox *>(QStringLiteral("hardResetConfirmation"));
    // The confirmation box appears asynchronously, so it is polled for by object name.
    QTRY_VERIFY((box = m_view->findChild<QMessageBox *>(QStringLiteral("hardResetConfirmation"))));
    box->findChild<QPushButton *>(QStringLiteral("cancelHardResetButton"))->click();
    settle();
    QCOMPARE(m_repo->head(), head);
    QCOMPARE(m_repo->readFile(QStringLiteral("b.txt")), QByteArray("local work\n"));

    menu.reset(graph->commitMenu(graphRow(QStringLiteral("add b"))));
    menu->findChild<QAction *>(QStringLiteral("resetHard"))->trigger();
    QTRY_VERIFY((box = m_view->findChild<QMessageBox *>(QStringLiteral("hardResetConfirmation"))));
    box->findChild<QPushButton *>(QStringLiteral("confirmHardResetButton"))->click();
    settle();
    // Confirming moves HEAD to add b and restores b.txt to that commit's content.
    QTRY_COMPARE(m_repo->head(), target);
    QCOMPARE(m_repo->readFile(QStringLiteral("b.txt")), QByteArray("b\n"));
}

// Branch and tag names are built from the commit's short hash, and both refs must point at the
// commit itself.
void HistoryViewTest::branchAndTagFromACommitsMenu()
{
    openView();
    const QString target = hashOf(QStringLiteral("add b"));
    const QString shortHash = GitViewModel::shortHash(target);
    // The graph's menu is made from a copy of the row's commit that is gone once it is built;
    // the list's from the stored commit. Each names what it makes after the commit.
    std::unique_ptr<QMenu> fromGraph(m_view->graphView()->commitMenu(graphRow(QStringLiteral("add b"))));
    // Ids are unique, so at most one commit matches. An empty id afterwards would mean add b is
    // not on HEAD's log.
    GitCommitLog listed;
    for (const GitCommitLog &commit : m_vm->commits())
        if (commit.id == target)
            listed = commit;
    QVERIFY(!listed.id.isEmpty());
    std::unique_ptr<QMenu> fromList(m_view->commitMenu(listed));
    // Whatever the stack held when the menus were built is overwritten before they are used.
    QStringList churn;
    // The strings are never read; only their allocation between building the menus and triggering
    // them matters.
    for (int i = 0; i < 64; ++i)
        churn << QString(QStringLiteral("churn-") + QString::number(i));
    fromGraph->findChild<QAction *>(QStringLiteral("createBranchHere"))->trigger();
    fromList->findChild<QAction *>(QStringLiteral("createTagHere"))->trigger();
    settle();
    // Lists each ref under the given namespace as its short name and object hash. For a tag this
    // only matches the target when the tag ref points straight at the commit.
    const auto refs = [this](const char *kind) {
        return QString::fromUtf8(m_repo->git({QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname:short) %(objectname)"),
                                              QString::fromLatin1(kind)}));
    };
    QTRY_VERIFY(refs("refs/heads").contains(QStringLiteral("branch-from-%1 %2").arg(shortHash, target)));
    QTRY_VERIFY(refs("refs/tags").contains(QStringLiteral("tag-%1 %2").arg(shortHash, target)));
}

// Selecting add b must finish loading before the panel's file rows exist.
void HistoryViewTest::filesPanelOpensTheDiffAndTheSheets()
{
    openView();
    const GitCommitLog commit = m_vm->graphCommits().at(graphRow(QStringLiteral("add b"))).asLog();
    QSignalSpy selected(m_view.get(), &HistoryView::selectedCommitChanged);
    m_view->selectCommit(commit);
    QTRY_COMPARE(selected.count(), 1);
    CommitFilesPanel *panel = m_view->filesPanel();
    QWidget *row = panel->fileRow(QStringLiteral("b.txt"));
    QVERIFY(row);
    // Clicking a file row both selects it and sends the shared diff-window store a request for
    // that file in that commit.
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(m_view->selectedFile(), std::optional(QStringLiteral("b.txt")));
    const auto &request = DiffWindowStore::shared().request();
    QVERIFY(request);
    const auto *file = std::get_if<DiffWindowRequest::CommitFile>(&request->value);
    QVERIFY(file);
    QCOMPARE(file->target.path, QStringLiteral("b.txt"));
    QCOMPARE(file->target.commit.id, commit.id);

    // One menu, built once, serves all three actions below; it stays usable after the sheets it
    // opens have closed.
    std::unique_ptr<QMenu> menu(panel->fileMenu(QStringLiteral("b.txt")));
    menu->findChild<QAction *>(QStringLiteral("copyPath"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b.txt"));
    // The history sheet is presented for the file, and the panel's file selection is left as it
    // was.
    menu->findChild<QAction *>(QStringLiteral("fileHistory"))->trigger();
    QCOMPARE(m_view->historyFilePath(), std::optional(QStringLiteral("b.txt")));
    auto *sheet = qobject_cast<FileHistorySheet *>(m_view->presentedSheet());
    QVERIFY(sheet);
    QCOMPARE(m_view->selectedFile(), std::optional(QStringLiteral("b.txt")));
    // Escape closes the sheet and clears its path.
    QTRY_VERIFY(sheet->isVisible());
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!m_view->historyFilePath());
    QTRY_VERIFY(!m_view->presentedSheet());

    // Blame is presented in the same slot as the history sheet, which the Escape above emptied.
    menu->findChild<QAction *>(QStringLiteral("blame"))->trigger();
    auto *blame = qobject_cast<FileBlameView *>(m_view->presentedSheet());
    QVERIFY(blame);
    QTRY_VERIFY(blame->isVisible());
    QTest::keyClick(blame, Qt::Key_Escape);
    QTRY_VERIFY(!m_view->blameFilePath());
    // Asking again for the same file presents it again.
    m_view->setBlameFilePath(QStringLiteral("b.txt"));
    QVERIFY(qobject_cast<FileBlameView *>(m_view->presentedSheet()));
    m_view->presentedSheet()->reject();
    settle();
}

// The sheet is built directly on the model, not through the view, and loads when shown.
void HistoryViewTest::fileHistoryFollowsTheRename()
{
    openView();
    FileHistorySheet sheet(*m_state, m_vm, QStringLiteral("new.txt"));
    QSignalSpy loaded(&sheet, &FileHistorySheet::historyLoaded);
    sheet.show();
    QTRY_COMPARE(loaded.count(), 1);
    QStringList messages;
    for (const GitCommitLog &commit : sheet.fileCommits())
        messages.append(commit.message);
    // Newest first, and the history runs past the rename to initial, where the file was still
    // old.txt.
    QCOMPARE(messages, (QStringList{"extend", "rename", "initial"}));
    QCOMPARE(sheet.countBadge()->text(), QStringLiteral("3 commits"));
    QVERIFY(!sheet.selectedCommit());
    QSignalSpy diff(&sheet, &FileHistorySheet::diffLoaded);
    // Selecting extend loads its diff, which adds the line two.
    sheet.selectCommit(sheet.fileCommits().first());
    QTRY_COMPARE(diff.count(), 1);
    QVERIFY(sheet.commitDiff().contains(QStringLiteral("+two")));
    QVERIFY(sheet.diffView());
    // The row menu is the short one, and copies the full hash.
    std::unique_ptr<QMenu> menu(sheet.commitList()->menuFor(0, nullptr));
    QCOMPARE(menu->actions().size(), 3);
    menu->findChild<QAction *>(QStringLiteral("copySha"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), sheet.fileCommits().first().id);
    // The extension is taken from the file name only, after its last dot: a dot in a directory
    // name gives none, and b.test.ts gives ts.
    QCOMPARE(FileHistorySheet::fileExtension(QStringLiteral("dir.d/Makefile")), QString());
    QCOMPARE(FileHistorySheet::fileExtension(QStringLiteral("a/b.test.ts")), QStringLiteral("ts"));
}

void HistoryViewTest::blameHoverLightsEveryLineOfTheCommit()
{
    openView();
    // After this commit, line one still dates from initial across the rename, line two from
    // extend, and line three from this commit.
    m_repo->commitFiles({{QStringLiteral("new.txt"), "one\ntwo\nthree\n"}}, QStringLiteral("third line"));
    FileBlameView blame(*m_state, m_vm, QStringLiteral("new.txt"));
    QSignalSpy loaded(&blame, &FileBlameView::blameLoaded);
    blame.resize(800, 400);
    blame.show();
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(blame.countBadge()->text(), QStringLiteral("3 lines"));
    BlameTextView *text = blame.textView();
    // The text shows the lines joined without a trailing newline.
    QCOMPARE(text->toPlainText(), QStringLiteral("one\ntwo\nthree"));
    const QString initial = hashOf(QStringLiteral("initial")).left(7);
    QCOMPARE(blame.blameLines().first().shortHash, initial);
    // Hovering line one lights every line from initial, and there is only one such line, hence a
    // single selection.
    text->hoverAt(text->cursorRect(QTextCursor(text->document()->firstBlock())).center());
    QCOMPARE(text->hoveredHash(), std::optional(initial));
    QCOMPARE(text->extraSelections().size(), 1);
    text->clearHover();
    QVERIFY(!text->hoveredHash());
    QVERIFY(text->extraSelections().isEmpty());
    // An untracked file has no blame.
    m_repo->writeFile(QStringLiteral("loose.txt"), "x\n");
    FileBlameView none(*m_state, m_vm, QStringLiteral("loose.txt"));
    QSignalSpy noneLoaded(&none, &FileBlameView::blameLoaded);
    QTRY_COMPARE(noneLoaded.count(), 1);
    QCOMPARE(none.countBadge()->text(), QStringLiteral("0 lines"));

    // A big file from one commit: the hover lights the rows in view, not the whole file, and
    // scrolling lights the next ones.
    QByteArray big;
    // 3000 lines in one commit, so a hover anywhere matches every line in the file.
    for (int i = 0; i < 3000; ++i)
        big += "line " + QByteArray::number(i) + "\n";
    m_repo->commitFiles({{QStringLiteral("big.txt"), big}}, QStringLiteral("big"));
    FileBlameView bigBlame(*m_state, m_vm, QStringLiteral("big.txt"));
    QSignalSpy bigLoaded(&bigBlame, &FileBlameView::blameLoaded);
    bigBlame.resize(800, 400);
    bigBlame.show();
    QTRY_COMPARE(bigLoaded.count(), 1);
    BlameTextView *bigText = bigBlame.textView();
    QCOMPARE(bigText->document()->blockCount(), 3000);
    bigText->hoverAt(QPoint(10, 5));
    QVERIFY(bigText->hoveredHash());
    // Only the rows in view are lit. The bounds hold at 400 pixels tall: more than a handful of
    // rows, far fewer than 3000.
    QVERIFY(bigText->litRowCount() > 5 && bigText->litRowCount() < 100);
    // Scrolling alone re-lights the rows now in view; the first lit block lies near the new
    // position.
    bigText->verticalScrollBar()->setValue(2000);
    const QTextCursor lit = bigText->extraSelections().first().cursor;
    QVERIFY(lit.blockNumber() >= 1990);
}

// Each row gives a first line holding a character the text layout treats specially, and how that
// line must read on screen. A lone carriage return and the two separators are shown as visible
// marks. A carriage return just before the newline is removed.
void HistoryViewTest::blameRowsAreFileLines_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QStringLiteral("a\u240db");
    QTest::newRow("CRLF ending") << QByteArray("ab\r") << QStringLiteral("ab");
    QTest::newRow("paragraph separator") << QByteArray("a\xe2\x80\xa9" "b") << QStringLiteral("a\u00b6b");
    QTest::newRow("line separator") << QByteArray("a\xe2\x80\xa8" "b") << QStringLiteral("a\u2424b");
}

// A line holding a character the text layout breaks at stays one row, so every row below it
// still names its own commit.
void HistoryViewTest::blameRowsAreFileLines()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(QString, shown);
    openView();
    // The second commit only appends third, so lines one and two are blamed on cr first and line
    // three on cr third.
    m_repo->commitFiles({{QStringLiteral("cr.txt"), QByteArray(firstLine + "\nsecond\n")}}, QStringLiteral("cr first"));
    m_repo->commitFiles({{QStringLiteral("cr.txt"), QByteArray(firstLine + "\nsecond\nthird\n")}}, QStringLiteral("cr third"));
    FileBlameView blame(*m_state, m_vm, QStringLiteral("cr.txt"));
    QSignalSpy loaded(&blame, &FileBlameView::blameLoaded);
    blame.resize(800, 400);
    blame.show();
    QTRY_COMPARE(loaded.count(), 1);
    BlameTextView *text = blame.textView();
    // Three blocks means the special character did not split its line, so block two is still file
    // line three and hovering it names cr third.
    QCOMPARE(text->document()->blockCount(), 3);
    QCOMPARE(text->document()->firstBlock().text(), shown);
    const QTextBlock third = text->document()->findBlockByNumber(2);
    QCOMPARE(third.text(), QStringLiteral("third"));
    text->hoverAt(text->cursorRect(QTextCursor(third)).center());
    QCOMPARE(text->hoveredHash(), std::optional(hashOf(QStringLiteral("cr third")).left(7)));
}

// The moc output is included after this because the Q_OBJECT test class is defined in this source
// file.
CORVANE_TEST_MAIN(HistoryViewTest)
#include "HistoryViewTest.moc"
