/*
 * Runs KeyboardActionDispatcher::run on a fresh AppState in each test and checks what it changes:
 * the selected section and Git view, zoom, and posted notifications. It also checks panes and
 * workspaces in either the agent split model or the shell workspaces model, chosen by the selected
 * section. scopeIsActive is checked for which key scopes apply to a given section and Git view.
 * initTestCase installs the TerminalSession factory once, before any test builds state that
 * creates panes.
 */
#include <QSignalSpy>
#include <QTest>

#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/KeyboardActionDispatcher.h"
#include "ViewModels/TerminalSplitModel.h"
#include "ViewModels/TerminalWorkspacesModel.h"
#include "Views/TerminalSession.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

using K = KeyAction::Kind;

// Shorthand for actions without a section or Git view.
void run(K kind, AppState &state)
{
    KeyboardActionDispatcher::run(KeyAction::plain(kind), state);
}

} // namespace

// Actions carried out on the real application state and its two workspace models.
class KeyboardActionDispatcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sectionsAndGitViews();
    void zoomClamps();
    void cyclingWrapsAndLeavesGitViews();
    void notifications_data();
    void notifications();
    void agentWorkspaceActions();
    void shellWorkspaceActions();
    void scopes_data();
    void scopes();
};

void KeyboardActionDispatcherTest::initTestCase()
{
    // Runs once for the whole test run, before any AppState exists.
    TerminalSession::installFactory();
}

// A section action clears the Git view. A Git action sets the view but keeps the section selected
// beneath it.
void KeyboardActionDispatcherTest::sectionsAndGitViews()
{
    AppState state;
    state.setSelectedGitSection(GitSection::tags);
    KeyboardActionDispatcher::run(KeyAction::forSection(SidebarSection::notes), state);
    QVERIFY(!state.selectedGitSection());
    QCOMPARE(state.selectedSection(), SidebarSection::notes);
    KeyboardActionDispatcher::run(KeyAction::forGit(GitSection::history), state);
    QCOMPARE(state.selectedGitSection(), std::optional<GitSection>(GitSection::history));
    QCOMPARE(state.selectedSection(), SidebarSection::notes); // stays underneath
}

// Steps of 0.1, clamped to 0.8 and 2.0. From 1.0, zooming out gives 0.9 and then 0.8, and stays at
// 0.8. From 1.9, zooming in reaches 2.0 and then stays there. QCOMPARE on doubles compares
// fuzzily, so the 0.1 steps still match.
void KeyboardActionDispatcherTest::zoomClamps()
{
    AppState state;
    state.setZoomLevel(1.0);
    QList<double> seen;
    for (int i = 0; i < 5; ++i) {
        run(K::zoomOut, state);
        seen << state.zoomLevel();
    }
    QCOMPARE(seen, (QList<double>{0.9, 0.8, 0.8, 0.8, 0.8}));
    run(K::zoomReset, state);
    QCOMPARE(state.zoomLevel(), 1.0);
    state.setZoomLevel(1.9);
    run(K::zoomIn, state);
    QCOMPARE(state.zoomLevel(), 2.0);
    run(K::zoomIn, state);
    QCOMPARE(state.zoomLevel(), 2.0);
    // The zoom is also stored in the standard defaults under uiZoomLevel.
    QCOMPARE(UserDefaults::standard().number(QStringLiteral("uiZoomLevel")), std::optional<double>(2.0));
}

// Cycling forward from customize wraps to chat and drops the Git view. Cycling back from chat
// wraps to the last visible section. Cycling back from workHub lands on chat.
void KeyboardActionDispatcherTest::cyclingWrapsAndLeavesGitViews()
{
    AppState state;
    const QList<SidebarSection> visible = AppState::visibleSections();
    state.setSelectedSection(SidebarSection::customize);
    state.setSelectedGitSection(GitSection::branches);
    run(K::sectionCycleNext, state);
    QVERIFY(!state.selectedGitSection());
    QCOMPARE(state.selectedSection(), SidebarSection::chat);
    run(K::sectionCyclePrev, state);
    QCOMPARE(state.selectedSection(), visible.last());
    state.setSelectedSection(SidebarSection::workHub);
    run(K::sectionCyclePrev, state);
    QCOMPARE(state.selectedSection(), SidebarSection::chat);
}

// Each action should post exactly one notification, under the name in the row.
void KeyboardActionDispatcherTest::notifications_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("palette") << int(K::commandPalette) << AppNotifications::showCommandPalette;
    QTest::newRow("cheat sheet") << int(K::cheatSheet) << AppNotifications::showCheatSheet;
    QTest::newRow("terminal") << int(K::toggleTerminal) << AppNotifications::toggleTerminal;
    QTest::newRow("save") << int(K::save) << AppNotifications::saveFile;
    QTest::newRow("restart") << int(K::restartPane) << AppNotifications::restartChatPane;
}

void KeyboardActionDispatcherTest::notifications()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    AppState state;
    QSignalSpy posted(&AppNotifications::instance(), &AppNotifications::posted);
    run(K(kind), state);
    QCOMPARE(posted.count(), 1);
    // The notification name is the first argument of the posted signal.
    QCOMPARE(posted.first().first().toString(), name);
}

// With any section other than the terminal, pane actions go to the agent model. Its workspace
// cycling wraps, focusPanePrev stops at the first pane, and closeWorkspace keeps at least one
// workspace.
void KeyboardActionDispatcherTest::agentWorkspaceActions()
{
    AppState state;
    state.setSelectedSection(SidebarSection::notes); // any section but the terminal's
    run(K::newPane, state);
    ClaudeTerminalSplitViewModel *agents = state.getClaudeTerminalSplitVM();
    QCOMPARE(agents->panes().size(), 2);
    const QUuid second = agents->activePaneId();
    run(K::focusPanePrev, state);
    QVERIFY(agents->activePaneId() != second);
    run(K::focusPanePrev, state); // stops at the first
    QCOMPARE(agents->activePaneId(), agents->panes().first().id);
    run(K::closePane, state);
    QCOMPARE(agents->panes().size(), 1);

    using Axis = ClaudeTerminalSplitViewModel::PaneAxis;
    // Starting from no override, the axis toggle goes horizontal, vertical, horizontal.
    // newPaneVertical then forces the vertical axis as it adds a pane.
    agents->setPaneAxisOverride(std::nullopt);
    QList<std::optional<Axis>> axes;
    for (int i = 0; i < 3; ++i) {
        run(K::togglePaneAxis, state);
        axes << agents->paneAxisOverride();
    }
    QCOMPARE(axes, (QList<std::optional<Axis>>{Axis::horizontal, Axis::vertical, Axis::horizontal}));
    run(K::newPaneVertical, state);
    QCOMPARE(agents->paneAxisOverride(), std::optional<Axis>(Axis::vertical));
    QCOMPARE(agents->panes().size(), 2);

    run(K::newWorkspace, state);
    QCOMPARE(agents->workspaces().size(), 2);
    const QUuid newest = agents->activeWorkspaceId();
    run(K::workspaceNext, state); // the agent model wraps
    QVERIFY(agents->activeWorkspaceId() != newest);
    run(K::workspacePrev, state);
    QCOMPARE(agents->activeWorkspaceId(), newest);
    run(K::closeWorkspace, state);
    QCOMPARE(agents->workspaces().size(), 1);
    run(K::closeWorkspace, state); // never the last
    QCOMPARE(agents->workspaces().size(), 1);
}

// With the terminal section selected, the same actions go to the shell model. Closing the only
// pane or workspace changes nothing, and workspace cycling stops at the ends instead of wrapping.
void KeyboardActionDispatcherTest::shellWorkspaceActions()
{
    AppState state;
    state.setSelectedSection(SidebarSection::terminal);
    TerminalWorkspacesModel *shells = state.getTerminalWorkspacesModel();
    // Recorded so the test can show at the end that the agent panes were never touched.
    const int agentPanes = int(state.getClaudeTerminalSplitVM()->panes().size());
    // A single pane and a single workspace: closing changes nothing.
    run(K::closePane, state);
    run(K::closeWorkspace, state);
    QCOMPARE(shells->workspaces().size(), 1);
    QCOMPARE(shells->active()->root().leafIDs().size(), 1);
    run(K::newPane, state);
    run(K::newPaneVertical, state);
    QCOMPARE(shells->active()->root().leafIDs().size(), 3);
    const QUuid last = shells->active()->activeLeafID();
    run(K::focusPanePrev, state);
    QVERIFY(shells->active()->activeLeafID() != last);
    run(K::closePane, state);
    QCOMPARE(shells->active()->root().leafIDs().size(), 2);
    run(K::newWorkspace, state);
    QCOMPARE(shells->workspaces().size(), 2);
    const QUuid second = shells->activeID();
    run(K::workspaceNext, state); // the shell model stops at the ends
    QCOMPARE(shells->activeID(), second);
    run(K::workspacePrev, state);
    QVERIFY(shells->activeID() != second);
    run(K::closeWorkspace, state);
    QCOMPARE(shells->workspaces().size(), 1);
    QCOMPARE(int(state.getClaudeTerminalSplitVM()->panes().size()), agentPanes); // the agents were left alone
}

// panes is active in chat and terminal, and chatPanes only in chat. Files activates neither, and a
// Git view over chat turns both off. scopeIsActive never reports global as active in any row.
void KeyboardActionDispatcherTest::scopes_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("git");
    QTest::addColumn<bool>("panes");
    QTest::addColumn<bool>("chatPanes");
    QTest::newRow("agents") << int(SidebarSection::chat) << false << true << true;
    QTest::newRow("terminal") << int(SidebarSection::terminal) << false << true << false;
    QTest::newRow("files") << int(SidebarSection::files) << false << false << false;
    QTest::newRow("agents under a Git view") << int(SidebarSection::chat) << true << false << false;
}

void KeyboardActionDispatcherTest::scopes()
{
    QFETCH(int, section);
    QFETCH(bool, git);
    QFETCH(bool, panes);
    QFETCH(bool, chatPanes);
    AppState state;
    state.setSelectedSection(SidebarSection(section));
    if (git)
        state.setSelectedGitSection(GitSection::changes);
    QCOMPARE(KeyboardActionDispatcher::scopeIsActive(KeyScope::panes, state), panes);
    QCOMPARE(KeyboardActionDispatcher::scopeIsActive(KeyScope::chatPanes, state), chatPanes);
    QVERIFY(!KeyboardActionDispatcher::scopeIsActive(KeyScope::global, state));
}

CORVANE_TEST_MAIN(KeyboardActionDispatcherTest)
#include "KeyboardActionDispatcherTest.moc"
