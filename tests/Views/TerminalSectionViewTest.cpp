/*
 * Drives a shown TerminalSectionView built over a fresh AppState and checks what a user would see:
 * how many panes show, which one is outlined and focused, when close buttons appear, how workspace
 * chips are numbered and titled, when the repo badge shows, and how a divider drag changes the
 * split. Widgets are found by object name and filtered to visible ones, because panes of a
 * workspace that is not shown stay in the widget tree but hidden. Changes come either from clicks
 * through press() or from direct TerminalSplitModel calls. QTRY_ checks then wait for the view to
 * catch up.
 */
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "Platform/UserDefaults.h"
#include "Services/TerminalStartDirectory.h"
#include "ViewModels/AppState.h"
#include "ViewModels/LoginShellSession.h"
#include "ViewModels/TerminalSplitModel.h"
#include "ViewModels/TerminalWorkspacesModel.h"
#include "Views/Components/ElidedLabel.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/TerminalSectionView.h"
#include "Views/ZshTerminalView.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// Counts only visible panes. The hidden panes of other workspaces are still children of the view,
// so a plain findChildren count would include them.
QList<QWidget *> visiblePanes(QWidget *root)
{
    QList<QWidget *> panes;
    for (QWidget *w : root->findChildren<QWidget *>(QStringLiteral("shellPane")))
        if (w->isVisible())
            panes << w;
    return panes;
}

// Same filtering as visiblePanes, for any object name (chips, chip titles, dividers, close
// buttons).
QList<QWidget *> visibleNamed(QWidget *root, const QString &name)
{
    QList<QWidget *> found;
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->isVisible())
            found << w;
    return found;
}

// Left-clicks at the given point, or at the widget's centre when none is given. Because a null
// point means "centre", a click at exactly (0,0) cannot be asked for.
void press(QWidget *widget, QPoint at = {})
{
    if (at.isNull())
        at = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

class TerminalSectionViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void onePaneHasNeitherCloseButtonNorOutline();
    void splittingShowsBothPanesAndOutlinesTheFocusedOne();
    void clickingAPaneMovesOutlineAndFocus();
    void restartGivesOnlyTheFocusedPaneANewTerminal();
    void workspaceChipsNumberAndClose();
    void switchingWorkspacesSwapsTheTreeAndKeepsTheShells();
    void aWorkspaceLeftBehindKeepsItsChipTitleCurrent();
    void repoBadge_data();
    void repoBadge();
    void draggingADividerMovesTheBoundary();
    void closingAPaneByItsButton();

private:
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<TerminalSectionView> m_view;
    // One temporary folder for the whole test object, used as the current repo path in every test.
    QTemporaryDir m_dir;
};

void TerminalSectionViewTest::initTestCase()
{
    // Sets the shell once, before any view starts a pane's session.
    qputenv("SHELL", "/bin/bash");
}

void TerminalSectionViewTest::init()
{
    // Clears the repo preference, so a value set by a repoBadge row does not carry into the next
    // test.
    UserDefaults::standard().remove(TerminalStartDirectory::kPreferActiveRepoKey);
    m_state = std::make_unique<AppState>();
    // The repo path is set before the view is built, so the first pane starts with a repo already
    // open.
    m_state->setCurrentRepoPath(m_dir.path());
    m_view = std::make_unique<TerminalSectionView>(*m_state, 6);
    m_view->resize(1000, 700);
    m_view->show();
    // The window must be active and exposed: focus checks such as hasFocus() and position checks
    // via mapTo() rely on a real, focused window.
    QApplication::setActiveWindow(m_view.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TerminalSectionViewTest::cleanup()
{
    // The view is destroyed before the AppState it was constructed from, so it never outlives that
    // state.
    m_view.reset();
    m_state.reset();
}

void TerminalSectionViewTest::onePaneHasNeitherCloseButtonNorOutline()
{
    // With a single leaf there is nothing to close, so the pane's close button stays hidden and no
    // outline marks it as focused. A single workspace likewise shows no chip close button.
    const QList<QWidget *> panes = visiblePanes(m_view.get());
    QCOMPARE(panes.size(), 1);
    QVERIFY(!panes[0]->findChild<QToolButton *>(QStringLiteral("closePaneButton"))->isVisible());
    QVERIFY(!panes[0]->property("outlined").toBool());
    QCOMPARE(panes[0]->findChild<ElidedLabel *>(QStringLiteral("shellPaneTitle"))->fullText(),
             QStringLiteral("zsh"));
    QVERIFY(visibleNamed(m_view.get(), QStringLiteral("closeWorkspaceButton")).isEmpty());
    QCOMPARE(m_view->findChild<ElidedLabel *>(QStringLiteral("workspaceChipTitle"))->fullText(),
             QStringLiteral("zsh"));
}

void TerminalSectionViewTest::splittingShowsBothPanesAndOutlinesTheFocusedOne()
{
    // The model pointer is taken before the split; splitting changes its activeLeafID() but not
    // the active workspace.
    TerminalSplitModel *model = m_state->getTerminalWorkspacesModel()->active();
    press(m_view->findChild<QToolButton *>(QStringLiteral("splitRightButton")));
    QTRY_COMPARE(visiblePanes(m_view.get()).size(), 2);
    QList<QWidget *> panes = visiblePanes(m_view.get());
    // Sorts by window x, so panes[0] is the left pane and panes[1] the right one, whatever order
    // findChildren returns.
    std::sort(panes.begin(), panes.end(), [](QWidget *a, QWidget *b) {
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    // The left pane's right edge must not pass the right pane's left edge. For example, a left
    // pane at x 0 and 497 wide needs the right pane to start at x 497 or later.
    QVERIFY(panes[0]->mapTo(m_view.get(), QPoint()).x() + panes[0]->width() <=
            panes[1]->mapTo(m_view.get(), QPoint()).x());
    QCOMPARE(m_view->paneWidget(model->activeLeafID()), panes[1]); // the new pane, right of the old one
    // The split moves focus to the new right pane. Only it is outlined, and with two panes both
    // show a close button.
    QVERIFY(panes[1]->property("outlined").toBool());
    QVERIFY(!panes[0]->property("outlined").toBool());
    for (QWidget *pane : panes)
        QVERIFY(pane->findChild<QToolButton *>(QStringLiteral("closePaneButton"))->isVisible());

    // Split-down acts on the focused right pane. The new pane keeps its x and lies below it, while
    // the left pane is untouched.
    press(m_view->findChild<QToolButton *>(QStringLiteral("splitDownButton")));
    QTRY_COMPARE(visiblePanes(m_view.get()).size(), 3);
    QWidget *below = m_view->paneWidget(model->activeLeafID());
    QCOMPARE(below->mapTo(m_view.get(), QPoint()).x(), panes[1]->mapTo(m_view.get(), QPoint()).x());
    QVERIFY(below->mapTo(m_view.get(), QPoint()).y() > panes[1]->mapTo(m_view.get(), QPoint()).y());
}

void TerminalSectionViewTest::clickingAPaneMovesOutlineAndFocus()
{
    TerminalSplitModel *model = m_state->getTerminalWorkspacesModel()->active();
    const QUuid first = model->activeLeafID();
    // Splitting through the model makes the new pane active, so the first pane starts unfocused
    // before the click.
    model->splitFocused(SplitAxis::horizontal);
    QTRY_COMPARE(visiblePanes(m_view.get()).size(), 2);
    QWidget *firstPane = m_view->paneWidget(first);
    auto *terminal = firstPane->findChild<ShiftEnterTerminalView *>();
    QVERIFY(terminal);
    // A click inside the terminal makes its leaf active and outlined right away. Keyboard focus is
    // checked with QTRY because it may arrive after the click.
    press(terminal);
    QCOMPARE(model->activeLeafID(), first);
    QVERIFY(firstPane->property("outlined").toBool());
    QTRY_VERIFY(terminal->hasFocus());

    // The header takes the click too.
    const QUuid second = model->root().leafIDs().last();
    // The click lands on the header widget rather than the terminal, at a fixed point inside it.
    // This shows header clicks also activate the pane.
    press(m_view->paneWidget(second)->findChild<QWidget *>(QStringLiteral("shellPaneHeader")), QPoint(20, 5));
    QCOMPARE(model->activeLeafID(), second);
    QVERIFY(!firstPane->property("outlined").toBool());
}

void TerminalSectionViewTest::restartGivesOnlyTheFocusedPaneANewTerminal()
{
    TerminalSplitModel *model = m_state->getTerminalWorkspacesModel()->active();
    const QUuid first = model->activeLeafID();
    model->splitFocused(SplitAxis::horizontal);
    const QUuid second = model->activeLeafID();
    QTRY_COMPARE(visiblePanes(m_view.get()).size(), 2);
    // QPointer turns null once its widget is deleted, which is how the test sees the old terminal
    // go.
    QPointer<ShiftEnterTerminalView> firstTerminal =
        m_view->paneWidget(first)->findChild<ShiftEnterTerminalView *>();
    QPointer<ShiftEnterTerminalView> secondTerminal =
        m_view->paneWidget(second)->findChild<ShiftEnterTerminalView *>();
    // Waits for a real process in the focused pane before restarting, so the restart has something
    // to replace.
    QTRY_VERIFY(secondTerminal->processId() > 0);

    // Restart acts only on the focused (second) pane. It deletes that pane's terminal and puts a
    // fresh one with its own process in the same pane, while the first pane keeps the very same
    // widget. restartTokens() counts one restart for that leaf.
    press(m_view->findChild<QToolButton *>(QStringLiteral("restartTerminalButton")));
    QTRY_VERIFY(secondTerminal.isNull());
    auto *fresh = m_view->paneWidget(second)->findChild<ShiftEnterTerminalView *>();
    QVERIFY(fresh);
    QTRY_VERIFY(fresh->processId() > 0);
    QCOMPARE(m_view->paneWidget(first)->findChild<ShiftEnterTerminalView *>(), firstTerminal.data());
    QCOMPARE(model->restartTokens().value(second), 1);
}

void TerminalSectionViewTest::workspaceChipsNumberAndClose()
{
    TerminalWorkspacesModel *workspaces = m_state->getTerminalWorkspacesModel();
    // Two clicks give three workspaces. Once there is more than one, every chip shows a close
    // button, and the newest workspace becomes active.
    press(m_view->findChild<QToolButton *>(QStringLiteral("newWorkspaceButton")));
    press(m_view->findChild<QToolButton *>(QStringLiteral("newWorkspaceButton")));
    QTRY_COMPARE(visibleNamed(m_view.get(), QStringLiteral("workspaceChip")).size(), 3);
    QCOMPARE(visibleNamed(m_view.get(), QStringLiteral("closeWorkspaceButton")).size(), 3);
    QCOMPARE(workspaces->activeID(), workspaces->workspaces().last().id);

    // A tap on the first chip switches to it; its close button closes it and the rest renumber.
    QList<QWidget *> chips = visibleNamed(m_view.get(), QStringLiteral("workspaceChip"));
    // Chips are sorted by x, so chips[0] is the leftmost chip, matched with the first workspace in
    // the model.
    std::sort(chips.begin(), chips.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    const QUuid firstId = workspaces->workspaces().first().id;
    // Tapping the number label switches to the chip's workspace. Its close button then removes it,
    // and the two left are renumbered 1 and 2. The numbers are sorted because the label order from
    // findChildren is not guaranteed.
    press(chips[0]->findChild<QLabel *>(QStringLiteral("workspaceNumber")));
    QCOMPARE(workspaces->activeID(), firstId);
    press(chips[0]->findChild<QToolButton *>(QStringLiteral("closeWorkspaceButton")));
    QTRY_COMPARE(visibleNamed(m_view.get(), QStringLiteral("workspaceChip")).size(), 2);
    QStringList numbers;
    for (QWidget *w : visibleNamed(m_view.get(), QStringLiteral("workspaceNumber")))
        numbers << static_cast<QLabel *>(w)->text();
    numbers.sort();
    QCOMPARE(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

void TerminalSectionViewTest::switchingWorkspacesSwapsTheTreeAndKeepsTheShells()
{
    TerminalWorkspacesModel *workspaces = m_state->getTerminalWorkspacesModel();
    TerminalSplitModel *first = workspaces->active();
    QWidget *firstPane = m_view->paneWidget(first->activeLeafID());
    QPointer<ShiftEnterTerminalView> firstTerminal = firstPane->findChild<ShiftEnterTerminalView *>();
    QTRY_VERIFY(firstTerminal->processId() > 0);
    // The pid is recorded so the test can show the hidden workspace's shell is the same process,
    // not a restarted one.
    const qint64 pid = firstTerminal->processId();

    workspaces->add();
    TerminalSplitModel *second = workspaces->active();
    // The second workspace gets its own split, so 2 visible panes means the first workspace's
    // single pane is hidden, not counted.
    second->splitFocused(SplitAxis::vertical);
    QTRY_COMPARE(visiblePanes(m_view.get()).size(), 2);
    QVERIFY(!firstTerminal->isVisible());
    QVERIFY(firstTerminal); // still the first workspace's, still running
    QCOMPARE(firstTerminal->processId(), pid);
    QVERIFY(firstTerminal->isProcessRunning());

    // Switching back shows the first workspace's one pane and the same terminal widget again.
    workspaces->switchTo(workspaces->workspaces().first().id);
    QTRY_COMPARE(visiblePanes(m_view.get()).size(), 1);
    QTRY_VERIFY(firstTerminal->isVisible());
}

void TerminalSectionViewTest::aWorkspaceLeftBehindKeepsItsChipTitleCurrent()
{
    TerminalWorkspacesModel *workspaces = m_state->getTerminalWorkspacesModel();
    TerminalSplitModel *first = workspaces->active();
    const QUuid leaf = first->activeLeafID();
    // Fetches the live shell session of the first workspace's leaf, so the test can type into it
    // while another workspace is shown.
    LoginShellSession *shell =
        first->session(leaf, m_state->currentTheme(), m_state->zoomLevel(), m_state->currentRepoPath());
    QTRY_VERIFY(shell->processId() > 0);
    // Creates the folder the shell will cd into, inside the repo folder.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("elsewhere")));

    workspaces->add();
    QTRY_COMPARE(visibleNamed(m_view.get(), QStringLiteral("workspaceChip")).size(), 2);
    // The shown workspace's shell has settled, so nothing of its own redraws the chips.
    QTRY_COMPARE(workspaces->active()->activeTitle(), QFileInfo(m_dir.path()).fileName());
    // The first workspace's shell moves while the second one is shown.
    shell->send(QStringLiteral("cd elsewhere\n"));
    // Collects the full, unelided text of every visible chip title. The list also serves as the
    // failure message.
    const auto chipTitles = [this] {
        QStringList titles;
        for (QWidget *w : visibleNamed(m_view.get(), QStringLiteral("workspaceChipTitle")))
            titles << static_cast<ElidedLabel *>(w)->fullText();
        return titles;
    };
    // The first workspace's own title must change to the folder's name, and its chip, though not
    // shown as active, must change with it.
    QTRY_COMPARE(first->activeTitle(), QStringLiteral("elsewhere"));
    QTRY_VERIFY2(chipTitles().contains(QStringLiteral("elsewhere")), qPrintable(chipTitles().join(u',')));
}

void TerminalSectionViewTest::repoBadge_data()
{
    QTest::addColumn<QVariant>("preference");
    QTest::addColumn<bool>("repoOpen");
    QTest::addColumn<bool>("shown");
    // The badge shows when a repo is open and the preference is absent or true. It hides when the
    // preference is false, and it hides with no repo whatever the preference.
    QTest::newRow("absent, repo open") << QVariant() << true << true;
    QTest::newRow("on, repo open") << QVariant(true) << true << true;
    QTest::newRow("off, repo open") << QVariant(false) << true << false;
    QTest::newRow("no repo") << QVariant() << false << false;
}

void TerminalSectionViewTest::repoBadge()
{
    QFETCH(QVariant, preference);
    QFETCH(bool, repoOpen);
    QFETCH(bool, shown);
    // An invalid QVariant is what the "absent" rows store for the preference.
    UserDefaults::standard().setValue(TerminalStartDirectory::kPreferActiveRepoKey, preference);
    m_state->setCurrentRepoPath(repoOpen ? QStringLiteral("/srv/work/my-repo") : QString());
    auto *badge = m_view->findChild<QLabel *>(QStringLiteral("repoBadge"));
    // Checked without waiting, so the badge must follow the repo path at once. Its text is the
    // path's last component: "/srv/work/my-repo" gives "my-repo".
    QCOMPARE(badge->isVisible(), shown);
    if (shown)
        QCOMPARE(badge->text(), QStringLiteral("my-repo"));
}

void TerminalSectionViewTest::draggingADividerMovesTheBoundary()
{
    TerminalSplitModel *model = m_state->getTerminalWorkspacesModel()->active();
    model->splitFocused(SplitAxis::horizontal);
    // One horizontal split gives exactly one visible divider.
    QTRY_COMPARE(visibleNamed(m_view.get(), QStringLiteral("splitDivider")).size(), 1);
    QWidget *divider = visibleNamed(m_view.get(), QStringLiteral("splitDivider")).front();
    // The fraction is measured against the parent's width minus 6. For example, a parent 1000 wide
    // gives a span of 994, so a 100-pixel drag should move the first share from 0.5 to 0.5 +
    // 100/994 ≈ 0.6006.
    const double span = divider->parentWidget()->width() - 6;
    const QPoint start = divider->rect().center();
    const QPointF globalStart = divider->mapToGlobal(QPointF(start));
    QTest::mousePress(divider, Qt::LeftButton, Qt::NoModifier, start);
    // Five moves of 20 pixels each drag the divider 100 pixels in total, matching the release
    // point start + (100, 0).
    for (int step = 1; step <= 5; ++step) {
        // The divider follows the pointer, so only the global position is steady.
        const QPointF global = globalStart + QPointF(20 * step, 0);
        QMouseEvent move(QEvent::MouseMove, divider->mapFromGlobal(global), global, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(divider, &move);
    }
    QTest::mouseRelease(divider, Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
    // Shares of the root's two children, read back from the model rather than the widgets.
    const QList<double> shares = model->fractions(model->root().id, 2);
    QVERIFY2(qAbs(shares[0] - (0.5 + 100 / span)) < 1e-6, qPrintable(QString::number(shares[0])));
    // After release, no drag offset is left pending in the view.
    QCOMPARE(m_view->lastDragTranslation(), 0.0);
}

void TerminalSectionViewTest::closingAPaneByItsButton()
{
    TerminalSplitModel *model = m_state->getTerminalWorkspacesModel()->active();
    const QUuid first = model->activeLeafID();
    model->splitFocused(SplitAxis::horizontal);
    QTRY_COMPARE(visiblePanes(m_view.get()).size(), 2);
    // Closes the focused (second) pane by its own button. The model is left with just the first
    // leaf, and the lone pane hides its close button again.
    press(m_view->paneWidget(model->activeLeafID())
              ->findChild<QToolButton *>(QStringLiteral("closePaneButton")));
    QTRY_COMPARE(visiblePanes(m_view.get()).size(), 1);
    QCOMPARE(model->root().leafIDs(), QList<QUuid>{first});
    QVERIFY(!visiblePanes(m_view.get())[0]
                 ->findChild<QToolButton *>(QStringLiteral("closePaneButton"))
                 ->isVisible());
}

CORVANE_TEST_MAIN(TerminalSectionViewTest)
#include "TerminalSectionViewTest.moc"
