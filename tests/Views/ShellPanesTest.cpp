/*
 * Starts real shells, with SHELL set to /bin/bash, through the terminal split, workspace and tab
 * models, and checks each session's lifecycle. A session is made once per pane and started only
 * when its view shows. A shell's exit closes its pane or tab; the last pane is replaced and the
 * last tab asks the panel to close. A late exit notice from a restarted shell leaves the new pane
 * or tab alone. show wraps each session in a ZshTerminalView held in m_views until cleanup, and
 * waitForText polls the view's exported text for up to 15 s.
 */
#include <csignal>
#include <memory>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "Models/AppTheme.h"
#include "Platform/UserDefaults.h"
#include "Services/TerminalStartDirectory.h"
#include "ViewModels/TerminalSplitModel.h"
#include "ViewModels/TerminalTabsModel.h"
#include "ViewModels/TerminalWorkspacesModel.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/ZshTerminalSession.h"
#include "Views/ZshTerminalView.h"
#include "support/Settle.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// Real shells in the Terminal section's panes and the bottom panel's tabs.
class ShellPanesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void paneSessionsAreMadeOnceInTheFolderOfThatMoment();
    void aShellExitClosesItsPane();
    void theLastPaneExitingGivesAFreshPane();
    void aReplacedShellsExitNeverClosesTheRestartedPane();
    void closingAWorkspaceEndsItsShells();
    void tabsCloseOnExitAndTheLastAsksToHide();
    void aReplacedShellsExitNeverClosesTheRestartedTab();

private:
    ZshTerminalSession *show(LoginShellSession *session);
    static bool waitForText(LoginShellSession *session, const QString &needle);

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ZshTerminalView>> m_views;
};

void ShellPanesTest::initTestCase()
{
    ZshTerminalSession::installFactory();
    // Set once in initTestCase for the whole run.
    qputenv("SHELL", "/bin/bash");
}

void ShellPanesTest::init()
{
    // Removing the preference lets each test start from the default choice of start folder; one
    // test sets it to false.
    UserDefaults::standard().remove(TerminalStartDirectory::kPreferActiveRepoKey);
}

void ShellPanesTest::cleanup()
{
    m_views.clear();
}

ZshTerminalSession *ShellPanesTest::show(LoginShellSession *session)
{
    auto *zsh = qobject_cast<ZshTerminalSession *>(session);
    auto view = std::make_unique<ZshTerminalView>(zsh, 1.0, 8);
    view->resize(600, 200);
    view->show();
    // The view moves into m_views, so it stays alive after show returns until cleanup clears the
    // list.
    m_views.push_back(std::move(view));
    return zsh;
}

bool ShellPanesTest::waitForText(LoginShellSession *session, const QString &needle)
{
    auto *zsh = qobject_cast<ZshTerminalSession *>(session);
    // Long lines wrap in the terminal; the needle is looked for in the unwrapped text.
    return QTest::qWaitFor(
        [&] { return zsh && zsh->terminalView()->exportText().remove(QLatin1Char('\n')).contains(needle); },
        15000);
}

void ShellPanesTest::paneSessionsAreMadeOnceInTheFolderOfThatMoment()
{
    TerminalSplitModel model;
    const QUuid leaf = model.activeLeafID();
    LoginShellSession *first = model.session(leaf, AppTheme::nord(), 1.0, m_dir.path());
    // A second call with another theme, scale and folder returns the same session, so only the
    // first call's arguments count.
    QCOMPARE(model.session(leaf, AppTheme::dracula(), 2.0, QString()), first);
    QCOMPARE(first->startDir(), m_dir.path());
    QVERIFY(!first->isStarted()); // the pane's view starts it

    show(first);
    QVERIFY(first->isStarted());
    // The quoted "P:" and ":E" markers surround the output; the echoed command line contains
    // "$(pwd -P)" rather than the path, so only the output can match.
    first->send(QStringLiteral("echo \"P:$(pwd -P):E\"\n"));
    // pwd -P prints the physical path, so it is compared with canonicalPath, which resolves
    // symlinks in the temporary folder's path.
    QVERIFY(waitForText(first, QStringLiteral("P:%1:E").arg(QDir(m_dir.path()).canonicalPath())));
    // The pane's title becomes the folder name once the shell has reported it, hence the wait of
    // up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(model.titles().value(leaf), QFileInfo(m_dir.path()).fileName(), 10000);
    QCOMPARE(model.activeTitle(), QFileInfo(m_dir.path()).fileName());

    // After a restart the new shell starts where new shells start now.
    UserDefaults::standard().setValue(TerminalStartDirectory::kPreferActiveRepoKey, false);
    model.restart(leaf);
    // The title resets to "zsh" at restart, before any new shell reports its folder.
    QCOMPARE(model.activeTitle(), QStringLiteral("zsh"));
    LoginShellSession *second = model.session(leaf, AppTheme::nord(), 1.0, m_dir.path());
    QVERIFY(second != first);
    QCOMPARE(second->startDir(), QDir::homePath());
}

void ShellPanesTest::aShellExitClosesItsPane()
{
    TerminalSplitModel model;
    const QUuid a = model.activeLeafID();
    model.splitFocused(SplitAxis::horizontal);
    const QUuid b = model.activeLeafID();
    show(model.session(a, AppTheme::nord(), 1.0, m_dir.path()));
    LoginShellSession *shellB = show(model.session(b, AppTheme::nord(), 1.0, m_dir.path()));
    // The exit is sent only once the shell has a process id, so it reaches a running shell.
    QTRY_VERIFY(shellB->processId() > 0);
    shellB->send(QStringLiteral("exit\n"));
    // The exited pane's leaf is removed, a becomes active, and b's session leaves the cache.
    QTRY_COMPARE_WITH_TIMEOUT(model.root().leafIDs(), QList<QUuid>{a}, 15000);
    QCOMPARE(model.activeLeafID(), a);
    QVERIFY(model.cachedSession(b) == nullptr);
    QVERIFY(model.cachedSession(a) != nullptr);
}

void ShellPanesTest::theLastPaneExitingGivesAFreshPane()
{
    TerminalSplitModel model;
    const QUuid only = model.activeLeafID();
    LoginShellSession *shell = show(model.session(only, AppTheme::nord(), 1.0, m_dir.path()));
    QTRY_VERIFY(shell->processId() > 0);
    shell->send(QStringLiteral("exit\n"));
    // The only pane exiting is replaced by a new leaf, not split, which cannot be closed; its
    // session is made only when drawn.
    QTRY_VERIFY_WITH_TIMEOUT(model.activeLeafID() != only, 15000);
    QVERIFY(!model.root().isSplit());
    QVERIFY(!model.canClose());
    QVERIFY(model.cachedSession(model.activeLeafID()) == nullptr); // made when drawn
}

void ShellPanesTest::aReplacedShellsExitNeverClosesTheRestartedPane()
{
    TerminalSplitModel model;
    const QUuid a = model.activeLeafID();
    model.splitFocused(SplitAxis::vertical);
    const QUuid b = model.activeLeafID();
    show(model.session(a, AppTheme::nord(), 1.0, m_dir.path()));
    QPointer<LoginShellSession> old = show(model.session(b, AppTheme::nord(), 1.0, m_dir.path()));
    QTRY_VERIFY(old->processId() > 0);
    // Kept to probe later with kill(pid, 0), which sends no signal and returns nonzero once no
    // such process exists.
    const pid_t oldPid = old->processId();
    // Keep the old shell's exit notice, as a late report would carry it.
    const std::function<void()> lateExit = old->onProcessExit;
    // trap '' HUP makes the old shell ignore SIGHUP; splitting "TRAP" and "PED" with quotes keeps
    // the echoed command from matching, so only the output does.
    old->send(QStringLiteral("trap '' HUP; echo TRAP\"PED\"\n"));
    QVERIFY(waitForText(old, QStringLiteral("TRAPPED")));

    model.restart(b);
    LoginShellSession *fresh = show(model.session(b, AppTheme::nord(), 1.0, m_dir.path()));
    QTRY_VERIFY(fresh->processId() > 0);
    // A different process id shows the restart started a new shell.
    QVERIFY(fresh->processId() != oldPid);

    lateExit(); // the replaced shell's exit arrives after the new one started
    // Waits up to 15 s for the old process to be gone.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(oldPid, 0) != 0, 15000); // and the old process is gone for real
    test::drainPostedEvents();
    QCOMPARE(model.root().leafIDs(), (QList<QUuid>{a, b}));
    QCOMPARE(model.cachedSession(b), fresh);
    QCOMPARE(model.activeLeafID(), b);
    // QPointer becomes null when the old session object is deleted.
    QVERIFY(old.isNull()); // the replaced session was released
}

void ShellPanesTest::closingAWorkspaceEndsItsShells()
{
    TerminalWorkspacesModel workspaces;
    // The added workspace becomes active, so second is the new one.
    workspaces.add();
    TerminalSplitModel *second = workspaces.active();
    LoginShellSession *shell =
        show(second->session(second->activeLeafID(), AppTheme::nord(), 1.0, m_dir.path()));
    QTRY_VERIFY(shell->processId() > 0);
    const pid_t pid = shell->processId();
    workspaces.close(workspaces.activeID());
    // Closing the workspace ends its shell within 15 s and leaves one workspace.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 15000);
    QCOMPARE(workspaces.workspaces().size(), 1);
}

void ShellPanesTest::tabsCloseOnExitAndTheLastAsksToHide()
{
    TerminalTabsModel tabs;
    int closeRequests = 0;
    // Counts the requests to close the panel.
    tabs.onPanelShouldClose = [&closeRequests] { ++closeRequests; };
    const QUuid first = tabs.activeTabID();
    tabs.addTab();
    const QUuid second = tabs.activeTabID();
    LoginShellSession *one = show(tabs.session(first, AppTheme::nord(), 1.0, m_dir.path()));
    LoginShellSession *two = show(tabs.session(second, AppTheme::nord(), 1.0, m_dir.path()));
    QTRY_VERIFY(one->processId() > 0 && two->processId() > 0);

    two->send(QStringLiteral("exit\n"));
    // The exited second tab is removed and the first becomes active, with no close request while a
    // tab remains.
    QTRY_COMPARE_WITH_TIMEOUT(tabs.tabs(), QList<QUuid>{first}, 15000);
    QCOMPARE(tabs.activeTabID(), first);
    QCOMPARE(closeRequests, 0);

    one->send(QStringLiteral("exit\n"));
    // The last tab's exit empties the list and asks once for the panel to close.
    QTRY_COMPARE_WITH_TIMEOUT(closeRequests, 1, 15000);
    QVERIFY(tabs.tabs().isEmpty());
}

void ShellPanesTest::aReplacedShellsExitNeverClosesTheRestartedTab()
{
    TerminalTabsModel tabs;
    int closeRequests = 0;
    tabs.onPanelShouldClose = [&closeRequests] { ++closeRequests; };
    const QUuid tab = tabs.activeTabID();
    LoginShellSession *old = show(tabs.session(tab, AppTheme::nord(), 1.0, m_dir.path()));
    QTRY_VERIFY(old->processId() > 0);
    // The old session's exit callback is kept, to be called after the restart.
    const std::function<void()> lateExit = old->onProcessExit;
    tabs.restartActive();
    LoginShellSession *fresh = show(tabs.session(tab, AppTheme::nord(), 1.0, m_dir.path()));
    QTRY_VERIFY(fresh->processId() > 0);
    // The replaced shell's late exit must leave the restarted tab and its fresh session in place,
    // with no close request.
    lateExit();
    test::drainPostedEvents();
    QCOMPARE(tabs.tabs(), QList<QUuid>{tab});
    QCOMPARE(tabs.cachedSession(tab), fresh);
    QCOMPARE(closeRequests, 0);
    // One restart of the tab shows as a token of 1.
    QCOMPARE(tabs.restartTokens().value(tab), 1);
}

CORVANE_TEST_MAIN(ShellPanesTest)
#include "ShellPanesTest.moc"
