/*
 * Tests how AppState creates and shares the agent terminal split view model, finds and shows its
 * panes, decides when a pane follows a git worktree, builds the context injected into agent
 * sessions, and drives the permission hook broker. initTestCase builds one temporary repository
 * with a commit and a linked worktree under the home folder, which the tests share. Each test
 * makes its own AppState, and init first deletes the persisted workspaces file so no earlier
 * test's workspaces are loaded. The broker tests queue requests tied to HookSocket pairs and read
 * back whatever the broker writes to each one.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>
#include <QThreadPool>
#include <QWidget>

#include "Platform/UserDefaults.h"
#include "Services/WorkspacesPersistenceService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "support/TempGitRepo.h"
#include "support/HookSocket.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using corvane::test::HookSocket;
using WorktreeFollow::Decision;

class AppStateAgentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init() { QFile::remove(WorkspacesPersistenceService::fileURL()); }
    void modelIsMadeOnceAndPanesAreFoundInAnyCase();
    void directoryOffer();
    void followDecision();
    void laterReportWins();
    void injectedContext_data();
    void injectedContext();
    void brokerStartsWithTheModelAndSettlesVisiblePanes();
    void brokerQuestionsAfterTheStateIsGone();
    void openedSessionAndRoutedClicksReachThePane();
    void newPanesFollowTheConnectedRepository();

private:
    // Shared repository with one commit, made once in initTestCase and used by every test that
    // needs a real path.
    std::unique_ptr<test::TempGitRepo> m_repo;
    // Absolute path of the linked worktree, which sits directly under the home folder.
    QString m_worktree;
};

void AppStateAgentsTest::initTestCase()
{
    // Stored before any AppState exists so every test starts with the same default agent id.
    UserDefaults::standard().setValue("defaultAgentId", "claude");
    m_repo = std::make_unique<test::TempGitRepo>();
    m_repo->commitFiles({{"a.txt", "a\n"}}, "first");
    // Placing the worktree under the home folder lets followDecision check that "~/wt-follow" in a
    // path or a shell command resolves to this folder.
    m_worktree = QDir::homePath() + "/wt-follow";
    m_repo->git({"worktree", "add", "-q", m_worktree});
}

// The model is made lazily: the plain accessor returns null until getClaudeTerminalSplitVM creates
// it, and later calls return the same pointer. Pane ids match whatever their letter case.
void AppStateAgentsTest::modelIsMadeOnceAndPanesAreFoundInAnyCase()
{
    AppState appState;
    QVERIFY(!appState.claudeTerminalSplitVM());
    // Asking about a pane before any model exists answers false.
    QVERIFY(!appState.hasLivePane(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    ClaudeTerminalSplitViewModel *model = appState.getClaudeTerminalSplitVM();
    QCOMPARE(appState.getClaudeTerminalSplitVM(), model);
    const QString id = model->activePaneId().toString(QUuid::WithoutBraces);
    QVERIFY(appState.hasLivePane(id.toUpper()));
    QVERIFY(appState.hasLivePane(id.toLower()));
    QVERIFY(!appState.isTerminalPaneVisible(id)); // no pane view registered it
}

// An offer needs a model, a started pane and the agents section on screen (the true argument). It
// then carries the active pane's name and its repository folder as a local URL.
void AppStateAgentsTest::directoryOffer()
{
    AppState appState;
    QVERIFY(!appState.agentDirectoryOffer(true)); // no model yet
    ClaudeTerminalSplitViewModel *model = appState.getClaudeTerminalSplitVM();
    QVERIFY(!appState.agentDirectoryOffer(true)); // the pane has not started
    model->start(model->activePaneId(), m_repo->path());
    model->renamePane(model->activePaneId(), "api");
    QVERIFY(!appState.agentDirectoryOffer(false)); // another section is shown
    const std::optional<AgentDirectoryOffer> offer = appState.agentDirectoryOffer(true);
    QVERIFY(offer);
    QCOMPARE(offer->paneName, QStringLiteral("api"));
    QCOMPARE(offer->url.toLocalFile(), m_repo->path());
}

// Arguments are the agent's folder, an optional shell command, the repository and the worktree
// already followed.
void AppStateAgentsTest::followDecision()
{
    const QString repo = m_repo->path();
    const QString inside = repo + "/sub";
    QVERIFY(QDir().mkpath(inside));
    // A folder outside the repository that is its worktree means set. A subfolder of the
    // repository with nothing followed means clear.
    QCOMPARE(AppState::worktreeFollowDecision(m_worktree, std::nullopt, repo, std::nullopt),
             Decision::set(m_worktree));
    QCOMPARE(AppState::worktreeFollowDecision(inside, std::nullopt, repo, std::nullopt), Decision::clear());
    // The same subfolder while a worktree is already followed means keep, not clear.
    QCOMPARE(AppState::worktreeFollowDecision(inside, std::nullopt, repo, m_worktree), Decision::keep());
    // A worktree added with "~": the shell's home, so it compares with the real folder.
    QCOMPARE(AppState::worktreeFollowDecision(repo, QStringLiteral("git worktree add ~/wt-follow"), repo,
                                              std::nullopt),
             Decision::set(m_worktree));
    // A bare "~" path expands to the home folder, so it lands on m_worktree just as the shell
    // command above does.
    QCOMPARE(AppState::worktreeFollowDecision(QStringLiteral("~/wt-follow"), std::nullopt, repo, std::nullopt),
             Decision::set(m_worktree));
}

// Reconciling runs on the global thread pool, and results come back through the event loop.
void AppStateAgentsTest::laterReportWins()
{
    AppState appState;
    ClaudeTerminalSplitViewModel *model = appState.getClaudeTerminalSplitVM();
    const QUuid pane = model->activePaneId();
    model->start(pane, m_repo->path());
    const QString agentId = pane.toString(QUuid::WithoutBraces).toLower();
    // Into the worktree and straight back: the pane ends where the agent is.
    appState.reconcilePaneWorkingDir(agentId, m_worktree, std::nullopt);
    appState.reconcilePaneWorkingDir(agentId, m_repo->path(), std::nullopt);
    // Both earlier reports are finished here. QTRY then lets their results arrive, and the later
    // one, the repository itself, must leave no live folder.
    QThreadPool::globalInstance()->waitForDone();
    QTRY_VERIFY(!model->pane(pane)->liveWorkingDir);
    // A third report moves the pane into the worktree again, which shows the reset above was no
    // stale result.
    appState.reconcilePaneWorkingDir(agentId, m_worktree, std::nullopt);
    QTRY_COMPARE(model->pane(pane)->liveWorkingDir, m_worktree);
}

namespace {

// Expected opening block of every non-empty injected context.
const QString kHeader = QString::fromUtf8(
    "# Corvane Hub \u2014 standing context\n"
    "Persistent guidance from the user's Corvane Hub workspace. Treat it as standing instructions for this "
    "session, alongside any CLAUDE.md.");
// Expected block that is added only when a repository is given.
const QString kCoordination = QStringLiteral(
    "## Multi-agent coordination\n"
    "You may share this repository with other Corvane agents working in parallel. Coordinate through the "
    "`corvane-coordination` MCP tools:\n"
    "- Call `peers` before you start, to see what others are doing and which files they hold.\n"
    "- Call `claim_file` before editing a file; if it returns a CONFLICT, pick another file or coordinate.\n"
    "- Call `announce` when you switch tasks, and `handoff` with a short summary when you finish.");


// Builds a Bash permission request with a fresh request id, the given agent id, empty input and a
// fixed tool-use id. It passes the socket's theirs end, so the test can read back anything the
// broker writes with answer().
PermissionHookService::PermissionRequest request(const QString &agentId, const HookSocket &socket)
{
    return {QUuid::createUuid().toString(), agentId, QStringLiteral("Bash"), {}, QStringLiteral("toolu_1"), socket.theirs};
}

} // namespace

// Sections are joined with one blank line in the order header, coordination, rules, skills. The
// header appears only when at least one other section does, and nothing at all gives an empty
// string.
void AppStateAgentsTest::injectedContext_data()
{
    QTest::addColumn<bool>("withRepo");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("skills");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing applies") << false << QString() << QString() << QString();
    QTest::newRow("repository only") << true << QString() << QString() << kHeader + "\n\n" + kCoordination;
    QTest::newRow("rules only") << false << "Rule A\n\nRule B" << QString() << kHeader + "\n\nRule A\n\nRule B";
    QTest::newRow("all three") << true << "Rules" << "Skills"
                               << kHeader + "\n\n" + kCoordination + "\n\nRules\n\nSkills";
    QTest::newRow("skills without repository") << false << QString() << "Skills" << kHeader + "\n\nSkills";
}

// Before any providers are set, the context is the header and coordination only when a repository
// is passed, and empty otherwise.
void AppStateAgentsTest::injectedContext()
{
    QFETCH(bool, withRepo);
    QFETCH(QString, rules);
    QFETCH(QString, skills);
    QFETCH(QString, expected);
    AppState appState;
    const std::optional<QString> repo = withRepo ? std::optional<QString>(m_repo->path()) : std::nullopt;
    QCOMPARE(appState.terminalInjectionContext(repo), withRepo ? kHeader + "\n\n" + kCoordination : QString());
    // A value no real argument has, so the check below proves the skills provider was called and
    // got exactly the repository, nullopt included.
    std::optional<QString> skillsAskedFor = QStringLiteral("never asked");
    appState.setFoundationRulesContext([rules] { return rules; });
    appState.setActiveSkillsContext([&](const std::optional<QString> &path) {
        skillsAskedFor = path;
        return skills;
    });
    QCOMPARE(appState.terminalInjectionContext(repo), expected);
    QCOMPARE(skillsAskedFor, repo);
}

// The broker exists before the model, but it is started and its callbacks are wired only once
// getClaudeTerminalSplitVM creates the model.
void AppStateAgentsTest::brokerStartsWithTheModelAndSettlesVisiblePanes()
{
    AppState appState;
    PermissionHookService *broker = appState.terminalPermissionBroker();
    QVERIFY(!appState.terminalBrokerStarted());
    QVERIFY(!broker->isPaneVisible);
    appState.getClaudeTerminalSplitVM();
    QVERIFY(appState.terminalBrokerStarted());
    QVERIFY(broker->isPaneVisible && broker->shouldAlert && broker->onAgentCwd && broker->currentPermissionMode);
    // Serving the socket, with the hook script written for it.
    QVERIFY(broker->isListening());
    QVERIFY(QFileInfo(PermissionHookService::socketPath()).exists());
    QVERIFY(QFileInfo(PermissionHookService::hookScriptPath()).isExecutable());
    // A tool call reported by a hook is the agent's presence.
    const QString reporting = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // An upper-case id from a hook is stored in the presence store under its lower-case form.
    broker->onAgentToolUse(reporting);
    QVERIFY(appState.presenceStore()->presence(reporting.toLower()));
    // The broker reads the Claude mode through its callback, so a change shows up at once as the
    // string "plan".
    appState.setClaudeMode(ClaudeCodeMode::plan);
    QCOMPARE(broker->currentPermissionMode(), QStringLiteral("plan"));

    // The application in front, one agent's pane on screen and one off it.
    QWidget window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    const QString shown = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString hidden = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Registered upper-case and queried lower-case, so probe lookup ignores letter case.
    appState.registerPaneVisibilityProbe(shown.toUpper(), &window, [] { return true; });
    appState.registerPaneVisibilityProbe(hidden, &window, [] { return false; });
    QVERIFY(broker->isPaneVisible(shown));
    QVERIFY(!broker->isPaneVisible(hidden));

    HookSocket first, second, third;
    broker->enqueue(request(shown.toUpper(), first));
    broker->enqueue(request(hidden, second));
    broker->enqueue(request(shown, third));
    // Settling is posted for later: right after the call all three requests are still pending.
    appState.settleVisiblePaneRequests();
    QCOMPARE(broker->pendingRequests().size(), 3); // after this turn of the event loop
    QTRY_COMPARE(broker->pendingRequests().size(), 1);
    QCOMPARE(broker->pendingRequests().first().agentId, hidden);
    // Each settled request gets "{}\n" on its socket. The hidden pane's request gets nothing and
    // stays queued.
    QCOMPARE(first.answer(), QByteArray("{}\n"));
    QCOMPARE(third.answer(), QByteArray("{}\n"));
    QCOMPARE(second.answer(), std::nullopt);

    // Behind another section nothing is on screen; coming back to the agents settles.
    appState.setSelectedSection(SidebarSection::notes);
    QVERIFY(!appState.isTerminalPaneVisible(shown));
    HookSocket fourth;
    broker->enqueue(request(shown, fourth));
    appState.settleVisiblePaneRequests();
    QCoreApplication::processEvents(); // the deferred settle has run
    QCOMPARE(broker->pendingRequests().size(), 2);
    // Selecting chat again settles visible panes without an explicit settle call.
    appState.setSelectedSection(SidebarSection::chat);
    QTRY_COMPARE(broker->pendingRequests().size(), 1);
    QCOMPARE(fourth.answer(), QByteArray("{}\n"));
    // A Git view over the agents hides them as well.
    appState.setSelectedGitSection(GitSection::history);
    QVERIFY(!appState.isTerminalPaneVisible(shown));
}

// The broker's callbacks are copied out and then called after the AppState is destroyed.
void AppStateAgentsTest::brokerQuestionsAfterTheStateIsGone()
{
    std::function<bool(const QString &)> isPaneVisible;
    std::function<bool(const QString &)> shouldAlert;
    std::function<QString()> mode;
    {
        AppState appState;
        appState.getClaudeTerminalSplitVM();
        isPaneVisible = appState.terminalPermissionBroker()->isPaneVisible;
        shouldAlert = appState.terminalPermissionBroker()->shouldAlert;
        mode = appState.terminalPermissionBroker()->currentPermissionMode;
        // While the state lives, an unknown pane should not alert.
        QVERIFY(!shouldAlert(QUuid::createUuid().toString())); // no such pane
    }
    // Once the state is gone, no pane is visible, every pane alerts and the mode is "default".
    QVERIFY(!isPaneVisible(QStringLiteral("anything")));
    QVERIFY(shouldAlert(QStringLiteral("anything")));
    QCOMPARE(mode(), QStringLiteral("default")); // build mode, no settings file
}

// Opening a session creates the model if needed. It appends a started pane with the repository and
// session id, makes it active, selects chat and clears any Git section.
void AppStateAgentsTest::openedSessionAndRoutedClicksReachThePane()
{
    AppState appState;
    // Before the model exists the reveal callback is empty.
    QVERIFY(!appState.agentPaneRouting().reveal); // nothing to route to before the model exists
    appState.setSelectedSection(SidebarSection::notes);
    appState.setSelectedGitSection(GitSection::history);
    appState.openTerminalSession(m_repo->path(), QStringLiteral("SESSION-1"));
    ClaudeTerminalSplitViewModel *model = appState.claudeTerminalSplitVM();
    QVERIFY(model);
    const ClaudeTerminalSplitViewModel::Pane resumed = model->panes().last();
    QCOMPARE(resumed.sessionId, QStringLiteral("SESSION-1"));
    QCOMPARE(resumed.repoPath, m_repo->path());
    QVERIFY(resumed.started);
    QCOMPARE(model->activePaneId(), resumed.id);
    QCOMPARE(appState.selectedSection(), SidebarSection::chat);
    QVERIFY(!appState.selectedGitSection());

    // A notification click finds the pane in a workspace that is not shown.
    const QUuid firstWorkspace = model->activeWorkspaceId();
    // Adding a workspace makes it the active one, so the resumed pane is no longer shown.
    model->addWorkspace();
    QVERIFY(model->activeWorkspaceId() != firstWorkspace);
    // Revealing an unknown id fails. Revealing the resumed pane switches back to its workspace and
    // activates it.
    QVERIFY(!appState.agentPaneRouting().reveal(QUuid::createUuid()));
    QVERIFY(appState.agentPaneRouting().reveal(resumed.id));
    QCOMPARE(model->activeWorkspaceId(), firstWorkspace);
    QCOMPARE(model->activePaneId(), resumed.id);
}

// A pane added while a repository is connected starts in it. Without a connection, before
// connecting or after disconnecting, it stays unstarted.
void AppStateAgentsTest::newPanesFollowTheConnectedRepository()
{
    AppState appState;
    ClaudeTerminalSplitViewModel *model = appState.getClaudeTerminalSplitVM();
    model->addPane();
    QVERIFY(!model->panes().last().started); // nothing connected: the pane offers the chooser
    appState.connectRepo(m_repo->path());
    model->addPane();
    QCOMPARE(model->panes().last().repoPath, m_repo->path());
    QVERIFY(model->panes().last().started);
    appState.disconnectRepo();
    model->addPane();
    QVERIFY(!model->panes().last().started);
}

CORVANE_TEST_MAIN(AppStateAgentsTest)
#include "AppStateAgentsTest.moc"
