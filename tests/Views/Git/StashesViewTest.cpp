/*
 * Tests the stash list and its detail panel on a temporary repository. init commits a.txt and
 * gone.txt. openView builds an AppState and a refreshed, drained GitViewModel, then shows
 * StashesView at 1200×700. Stashes are made with plain git before or after the view opens, and
 * rows, buttons and menus are driven with the mouse. cleanup destroys the view, drains the pool,
 * and only then releases the view model, state and repository, so background git work ends before
 * its folder goes.
 */
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Git/DiffContentView.h"
#include "Views/Git/GitColors.h"
#include "Views/Git/StashDetailPanel.h"
#include "Views/Git/StashesView.h"
#include "support/Settle.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"
#include "../../ViewModels/GitViewModelTestSupport.h"

using namespace corvane;
using corvane::test::TempGitRepo;

namespace {

// Separators are kept as "-" so that their position in the menu is checked too.
QStringList menuItems(QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

// A trailing "*" marks the selected row, so one list shows both the order and the selection.
QStringList rowReferences(const StashesView &view)
{
    QStringList out;
    for (const StashRow *row : view.rows())
        out << row->accessibleName() + (row->isSelected() ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

class StashesViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void emptyListAndTheStashButton();
    void selectionFollowsTheStashAcrossRenumbering();
    void detailShowsStatusesAndAUnifiedDiff();
    void rowMenuAndBusyButtons();

private:
    void openView();
    void settle() { QVERIFY(test::drainPool(GitService::threadPool())); }
    // Stashes a change of a.txt with that content under the message.
    void makeStash(const QByteArray &content, const QString &message);
    void clickRow(int index);

    // Each member is held by pointer so that cleanup can destroy them in a set order;
    // GitViewModel::create hands back a shared pointer.
    std::unique_ptr<TempGitRepo> m_repo;
    std::unique_ptr<AppState> m_state;
    std::shared_ptr<GitViewModel> m_vm;
    std::unique_ptr<StashesView> m_view;
};

void StashesViewTest::init()
{
    test::clearToasts();
    m_repo = std::make_unique<TempGitRepo>();
    // gone.txt is committed so that a later stash can record its deletion.
    m_repo->commitFiles({{QStringLiteral("a.txt"), "base\n"}, {QStringLiteral("gone.txt"), "bye\n"}},
                        QStringLiteral("initial"));
}

void StashesViewTest::cleanup()
{
    m_view.reset();
    settle();
    m_vm.reset();
    m_state.reset();
    m_repo.reset();
}

void StashesViewTest::openView()
{
    m_state = std::make_unique<AppState>();
    m_state->setCurrentRepoPath(m_repo->path());
    m_vm = GitViewModel::create(m_repo->path());
    // Refreshing and draining before the view is built means the view opens on loaded stash data.
    m_vm->refresh();
    settle();
    m_view = std::make_unique<StashesView>(*m_state, m_vm);
    m_view->resize(1200, 700);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void StashesViewTest::makeStash(const QByteArray &content, const QString &message)
{
    m_repo->writeFile(QStringLiteral("a.txt"), content);
    // git stash push puts a.txt back to its committed content, so the next makeStash starts from a
    // clean tree.
    m_repo->git({QStringLiteral("stash"), QStringLiteral("push"), QStringLiteral("-m"), message});
}

void StashesViewTest::clickRow(int index)
{
    StashRow *row = m_view->row(index);
    QVERIFY(row);
    // The spy exists before the click; the check afterwards accepts a signal that already fired
    // and waits up to 30 s otherwise.
    QSignalSpy loaded(m_view.get(), &StashesView::filesLoaded);
    // Clicks near the row's left edge at half its height.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    QVERIFY(!loaded.isEmpty() || loaded.wait(30000));
}

void StashesViewTest::emptyListAndTheStashButton()
{
    openView();
    QVERIFY(m_view->emptyList()->isVisible());
    QCOMPARE(m_view->countBadge()->text(), QStringLiteral("0"));
    // With a clean working tree there is nothing to stash, so the button is off.
    QVERIFY(!m_view->stashButton()->isEnabled());
    QVERIFY(!m_view->detailPanel()->showsStash());

    m_repo->writeFile(QStringLiteral("a.txt"), "changed\n");
    m_vm->refresh();
    settle();
    QVERIFY(m_view->stashButton()->isEnabled());
    QTest::mouseClick(m_view->stashButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->rows().size(), 1, 30000);
    QCOMPARE(m_view->countBadge()->text(), QStringLiteral("1"));
    QVERIFY(!m_view->emptyList()->isVisible());
    // Stashing put a.txt back to its committed content.
    QCOMPARE(m_repo->readFile(QStringLiteral("a.txt")), QByteArray("base\n"));
    // A plain stash: git's own description, no message of ours.
    QVERIFY(m_repo->git({QStringLiteral("stash"), QStringLiteral("list")}).contains("WIP on main"));
    // The tree is clean again, so the button turns off again.
    QVERIFY(!m_view->stashButton()->isEnabled());
}

void StashesViewTest::selectionFollowsTheStashAcrossRenumbering()
{
    // Each push becomes stash@{0}, so "third" ends on top and "second" is stash@{1}.
    makeStash("first\n", QStringLiteral("first"));
    makeStash("second\n", QStringLiteral("second"));
    makeStash("third\n", QStringLiteral("third"));
    openView();
    QCOMPARE(rowReferences(*m_view),
             (QStringList{QStringLiteral("stash@{0}"), QStringLiteral("stash@{1}"), QStringLiteral("stash@{2}")}));
    clickRow(1);
    StashDetailPanel *detail = m_view->detailPanel();
    QVERIFY(detail->showsStash());
    QCOMPARE(detail->referenceLabel()->text(), QStringLiteral("stash@{1}"));
    QVERIFY(m_view->selectedStash()->message.endsWith(QStringLiteral("second")));
    // The badge reads "1 files"; the count is not made singular.
    QCOMPARE(detail->countBadge()->text(), QStringLiteral("1 files"));

    // Dropping the newest renumbers the list: the selection and the header go with the stash.
    QTest::mouseClick(m_view->row(0)->dropButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->rows().size(), 2, 30000);
    QCOMPARE(rowReferences(*m_view), (QStringList{QStringLiteral("stash@{0}*"), QStringLiteral("stash@{1}")}));
    QCOMPARE(detail->referenceLabel()->text(), QStringLiteral("stash@{0}"));
    QVERIFY(m_view->selectedStash()->message.endsWith(QStringLiteral("second")));

    // A file click asks for the diff of the stash it shows, now numbered 0.
    QSignalSpy diff(m_view.get(), &StashesView::diffLoaded);
    QTest::mouseClick(detail->fileRows().first(), Qt::LeftButton, {}, QPoint(10, 5));
    QTRY_VERIFY_WITH_TIMEOUT(!diff.isEmpty(), 30000);
    // The diff contains "+second", so it was read through the new number 0 rather than the stale
    // 1.
    QVERIFY2(m_view->stashFileDiff().contains(QStringLiteral("+second")), qPrintable(m_view->stashFileDiff()));

    // A stash removed elsewhere takes its detail with it at the next refresh.
    m_repo->git({QStringLiteral("stash"), QStringLiteral("drop"), QStringLiteral("stash@{0}")});
    m_vm->refresh();
    settle();
    QVERIFY(!m_view->selectedStash());
    QVERIFY(!detail->showsStash());
    QCOMPARE(rowReferences(*m_view), QStringList{QStringLiteral("stash@{0}")});

    // Popping the last leaves "No stashes" and a zero badge.
    QTest::mouseClick(m_view->row(0)->popButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->emptyList()->isVisible(), 30000);
    QCOMPARE(m_view->countBadge()->text(), QStringLiteral("0"));
    QCOMPARE(m_repo->readFile(QStringLiteral("a.txt")), QByteArray("first\n"));
}

void StashesViewTest::detailShowsStatusesAndAUnifiedDiff()
{
    // The saved mode is split, yet the stash diff is expected to be unified below, so the panel
    // does not follow this setting.
    UserDefaults::standard().setValue(QStringLiteral("diffViewMode"), QStringLiteral("split"));
    // One stash holds a modification, a staged addition and a removal; the new file must be staged
    // for plain git stash to include it.
    m_repo->writeFile(QStringLiteral("a.txt"), "modified\n");
    m_repo->writeFile(QStringLiteral("new file.txt"), "added\n");
    m_repo->git({QStringLiteral("add"), QStringLiteral("new file.txt")});
    m_repo->git({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("gone.txt")});
    m_repo->git({QStringLiteral("stash")});
    // A second stash on top pushes the three-file stash to stash@{1}, which is why clickRow(1)
    // follows.
    makeStash("other\n", QStringLiteral("other"));
    openView();
    clickRow(1);
    StashDetailPanel *detail = m_view->detailPanel();
    QCOMPARE(detail->countBadge()->text(), QStringLiteral("3 files"));
    QHash<QString, QString> statuses;
    for (StashFileRow *row : detail->fileRows()) {
        statuses.insert(row->path(), row->status());
        QCOMPARE(row->statusLabel()->palette().color(QPalette::WindowText), StashFileRow::statusColor(row->status()));
    }
    QCOMPARE(statuses.value(QStringLiteral("a.txt")), QStringLiteral("M"));
    QCOMPARE(statuses.value(QStringLiteral("new file.txt")), QStringLiteral("A"));
    QCOMPARE(statuses.value(QStringLiteral("gone.txt")), QStringLiteral("D"));
    QCOMPARE(StashFileRow::statusColor(QStringLiteral("M")), GitColors::orange());
    QCOMPARE(StashFileRow::statusColor(QStringLiteral("A")), GitColors::green());
    // A rename status such as "R100" gets the same red as a deletion.
    QCOMPARE(StashFileRow::statusColor(QStringLiteral("R100")), GitColors::red());
    QCOMPARE(StashFileRow::statusColor(QStringLiteral("D")), GitColors::red());

    QVERIFY(detail->diffPlaceholder()->isVisible());
    StashFileRow *added = nullptr;
    for (StashFileRow *row : detail->fileRows())
        added = row->path() == QLatin1String("new file.txt") ? row : added;
    QSignalSpy diff(m_view.get(), &StashesView::diffLoaded);
    QTest::mouseClick(added, Qt::LeftButton, {}, QPoint(10, 5));
    QTRY_VERIFY_WITH_TIMEOUT(!diff.isEmpty(), 30000);
    QVERIFY(detail->diffView());
    QCOMPARE(detail->diffView()->mode(), DiffViewMode::unified);
    QVERIFY(detail->diffView()->patch().contains(QStringLiteral("+added")));
    QVERIFY(added->property("selected").toBool());

    // The files pane keeps 30 % of the width.
    auto *files = detail->findChild<QWidget *>(QStringLiteral("stashFileList"));
    // The 30 % share is checked within 2 px of rounding, polling until the layout settles.
    QTRY_VERIFY(std::abs(files->width() - int(detail->width() * 0.3)) <= 2);

    // Another stash: the chosen file and the diff go.
    clickRow(0);
    QVERIFY(!m_view->selectedStashFile());
    QVERIFY(m_view->stashFileDiff().isEmpty());
    QVERIFY(detail->diffPlaceholder()->isVisible());
    QCOMPARE(detail->countBadge()->text(), QStringLiteral("1 files"));
}

void StashesViewTest::rowMenuAndBusyButtons()
{
    makeStash("kept\n", QStringLiteral("kept"));
    openView();
    const GitStashEntry entry = m_view->row(0)->entry();
    // rowMenu returns a menu the caller owns, so it is wrapped in a unique_ptr.
    std::unique_ptr<QMenu> menu(m_view->rowMenu(entry));
    // "&&" is the menu escape for a literal ampersand.
    QCOMPARE(menuItems(menu.get()), (QStringList{QStringLiteral("Apply (keep in list)"),
                                                 QStringLiteral("Pop (apply && remove)"), QStringLiteral("-"),
                                                 QStringLiteral("Drop")}));

    // While the apply runs, that row's buttons are off; they come back when it ends.
    StashRow *row = m_view->row(0);
    // The row's three buttons turn off as soon as the click is handled, before the apply finishes.
    QTest::mouseClick(row->applyButton(), Qt::LeftButton);
    QVERIFY(!row->applyButton()->isEnabled());
    QVERIFY(!row->popButton()->isEnabled());
    QVERIFY(!row->dropButton()->isEnabled());
    CORVANE_EXPECT_TOAST(QStringLiteral("Applied stash @{0}"), ToastManager::Toast::Style::success, std::nullopt);
    settle();
    // The row is fetched again on every poll because the list may have rebuilt it.
    QTRY_VERIFY(m_view->row(0) && m_view->row(0)->applyButton()->isEnabled());
    QCOMPARE(m_repo->readFile(QStringLiteral("a.txt")), QByteArray("kept\n"));
    // Apply leaves the stash in the list.
    QCOMPARE(m_view->rows().size(), 1);

    // Drop from the menu: no question, the stash is gone.
    m_repo->git({QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral("a.txt")});
    std::unique_ptr<QMenu> again(m_view->rowMenu(m_view->row(0)->entry()));
    for (QAction *action : again->actions()) {
        // The drop action is found by object name, not by its visible text.
        if (action->objectName() == QLatin1String("stashMenuDrop"))
            action->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_view->rows().isEmpty(), 30000);
    QVERIFY(m_repo->git({QStringLiteral("stash"), QStringLiteral("list")}).isEmpty());
}

CORVANE_TEST_MAIN(StashesViewTest)
#include "StashesViewTest.moc"
