#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/PresenceModels.h"
#include "Platform/AppNotifications.h"
#include "Platform/UserDefaults.h"
#include "Platform/Widgets/TerminalView.h"
#include "Services/ClaudeCodeService.h"
#include "Services/Presence/CopilotPresenceIntegration.h"
#include "Services/Presence/PresenceWatcher.h"
#include "Services/WorkspacesPersistenceService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/PresenceStore.h"
#include "Views/AgentPaneView.h"
#include "Views/ClaudeTerminalSplitView.h"
#include "Views/ClaudeTerminalView.h"
#include "Views/Components/CVDesignTokens.h"
#include "Views/Components/FlatButton.h"
#include "Views/DriftView.h"
#include "Views/NewProjectSheet.h"
#include "Views/PresenceInstallBanner.h"
#include "Views/TerminalPaneHeader.h"
#include "Views/SharedWorktreeTag.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/TerminalSession.h"
#include "Views/WorkspaceTabBar.h"
#include "support/AccessibleNames.h"
#include "support/StallWatchdog.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using Model = ClaudeTerminalSplitViewModel;

namespace {

constexpr int kProcessTimeoutMs = 20000;

// Opens the pane's menu and picks a row; the row acts once the menu has closed.
void choosePaneMenuRow(AgentPaneView *view, const char *row)
{
    QMenu *menu = view->header()->openPaneMenu();
    QAction *action = menu->findChild<QAction *>(QString::fromLatin1(row));
    QVERIFY(action && action->isEnabled());
    action->trigger();
    menu->close();
}

} // namespace

class ClaudeTerminalSplitViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void panesRunAgentsAndComeAndGo();
    void restartAsksThenReplacesTheProcess();
    void paneKeepsProcessAndScrollbackAcrossContainers();
    void sidewaysWheelScrollsTheRow();
    void tabBarClosesRenamesAndForgetsEndedDrags();
    void chooserRecentsNewRepositoryAndTheConnectedOne();
    void waitingMarksAndRenameFollowThePresenceStore();
    void restoredPanesStartTheirAgentsOnceInView();
    void sharedFolderTagWarnsUntilDismissed();
    void presenceCardIsOfferedUntilNotNow();
    void fixRequestReachesTheActiveDefaultAgent();
    void guiThreadKeepsUpWhilePanesRestoreRenameAndStream();

private:
    // No panels in tests: the export goes to the test folder under the proposed name.
    AgentPaneView::Dialogs dialogs()
    {
        AgentPaneView::Dialogs result;
        result.saveFile = [this](QWidget *, const QString &, const QString &name) -> std::optional<QString> {
            m_exportName = name;
            return m_dir.filePath(name);
        };
        return result;
    }
    TerminalSession *session(const QUuid &paneId) const;
    QString bufferText(const QUuid &paneId) const;
    void startPane(const QUuid &paneId);
    // Four saved panes restored into a 1000-point row (the last lies past the right edge), once
    // the first one's agent runs.
    PersistedWorkspace restoreFourPanes();

    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ClaudeTerminalSplitView> m_view;
    QTemporaryDir m_dir;
    QString m_repo;
    QString m_exportName;
};

void ClaudeTerminalSplitViewTest::initTestCase()
{
    TerminalSession::installFactory();
    qputenv("SHELL", "/bin/bash");
    // The login shell's PATH, captured once off the GUI thread.
    QtConcurrent::run([] { return ClaudeCodeService::loginShellPATH(); }).waitForFinished();
    const QString agent = m_dir.filePath("bin/stub-agent");
    // A stand-in for an agent CLI: greets, echoes every line and prints many lines on demand.
    test::writeScript(agent, "#!/bin/sh\n"
                             "echo \"agent ready in $(pwd)\"\n"
                             "while IFS= read -r line; do\n"
                             "  if [ \"$line\" = flood ]; then i=0; while [ $i -lt 300 ]; do echo line-$i; "
                             "i=$((i+1)); done; fi\n"
                             "  echo \"got:$line\"\n"
                             "done\n");
    UserDefaults::standard().setValue("defaultAgentId", "custom");
    UserDefaults::standard().setValue("defaultAgentCommand", agent);
    m_repo = m_dir.filePath("repo");
    QVERIFY(QDir().mkpath(m_repo));
}

void ClaudeTerminalSplitViewTest::init()
{
    QFile::remove(QDir::homePath() + "/.local/share/Corvane Lite/workspaces.json");
    UserDefaults::standard().remove(ClaudeTerminalSplitView::kSkipRestartConfirmKey);
    UserDefaults::standard().setValue(Model::kPaneAxisKey, "horizontal");
    m_appState = std::make_unique<AppState>();
    m_view = std::make_unique<ClaudeTerminalSplitView>(*m_appState);
    m_view->setDialogs(dialogs());
    m_view->resize(1000, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void ClaudeTerminalSplitViewTest::cleanup()
{
    m_view.reset();
    m_appState.reset(); // terminates nothing itself; the sessions go with the model
}

TerminalSession *ClaudeTerminalSplitViewTest::session(const QUuid &paneId) const
{
    return qobject_cast<TerminalSession *>(m_appState->claudeTerminalSplitVM()->existingSession(paneId));
}

QString ClaudeTerminalSplitViewTest::bufferText(const QUuid &paneId) const
{
    TerminalSession *s = session(paneId);
    return s ? s->exportText() : QString();
}

void ClaudeTerminalSplitViewTest::startPane(const QUuid &paneId)
{
    m_appState->claudeTerminalSplitVM()->start(paneId, m_repo);
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(paneId).remove('\n').contains("agent ready in " + m_repo), kProcessTimeoutMs);
}

PersistedWorkspace ClaudeTerminalSplitViewTest::restoreFourPanes()
{
    PersistedWorkspace saved{QUuid::createUuid(), QStringLiteral("Saved"), {}, {}};
    const QString agent = UserDefaults::standard().stringValue("defaultAgentCommand");
    for (int i = 0; i < 4; ++i)
        saved.panes.append({QUuid::createUuid(), m_repo, QStringLiteral("p%1").arg(i), std::nullopt,
                            QStringLiteral("custom"), agent, std::nullopt, true, std::nullopt, true});
    saved.activePaneId = saved.panes.first().id;
    m_view.reset();
    m_appState = std::make_unique<AppState>();
    WorkspacesPersistenceService::save({saved}, saved.id);
    m_view = std::make_unique<ClaudeTerminalSplitView>(*m_appState);
    m_view->resize(1000, 600);
    m_view->show();
    // QVERIFY returns from the lambda only: the callers look at the test's state.
    [&] { QVERIFY(QTest::qWaitForWindowExposed(m_view.get())); }();
    const QUuid first = saved.panes.first().id;
    [&] { QTRY_VERIFY_WITH_TIMEOUT(bufferText(first).contains("agent ready"), kProcessTimeoutMs); }();
    return saved;
}

void ClaudeTerminalSplitViewTest::panesRunAgentsAndComeAndGo()
{
    Model &model = m_view->model();
    const QUuid first = model.activePaneId();
    AgentPaneView *firstView = m_view->paneView(first);
    QVERIFY(firstView);
    QVERIFY(firstView->findChild<QPushButton *>("openFolderButton")->isVisible());
    startPane(first);
    QVERIFY(firstView->terminalContainer());

    // A new pane from the app-wide notification, started without a repository.
    AppNotifications::instance().post(AppNotifications::newChatPane);
    QTRY_COMPARE(model.panes().size(), 2);
    const QUuid second = model.activePaneId();
    QTRY_VERIFY(m_view->paneView(second));
    auto *skip = m_view->paneView(second)->findChild<QPushButton *>("continueWithoutRepoButton");
    QVERIFY(!skip->accessibleName().isEmpty());
    QTest::mouseClick(skip, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(second).contains("agent ready in"), kProcessTimeoutMs);

    // Duplicate the first pane: a third agent in the same folder.
    choosePaneMenuRow(firstView, "duplicateRow");
    QTRY_COMPARE(model.panes().size(), 3);
    const QUuid copy = model.panes().last().id;
    QCOMPARE(model.activePaneId(), copy);
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(copy).remove('\n').contains("agent ready in " + m_repo), kProcessTimeoutMs);
    const qint64 copyPid = *session(copy)->pid();

    // Close it from its header: the process ends with the pane.
    QTRY_VERIFY(m_view->paneView(copy));
    QTest::mouseClick(m_view->paneView(copy)->findChild<QToolButton *>("paneCloseButton"), Qt::LeftButton);
    QTRY_COMPARE(model.panes().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(test::processIsGone(copyPid), kProcessTimeoutMs);
    QTRY_VERIFY(!m_view->paneView(copy));

    // Every interactive widget can be found by name.
    const QStringList unnamed = test::unnamedControls(m_view.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
}

void ClaudeTerminalSplitViewTest::restartAsksThenReplacesTheProcess()
{
    Model &model = m_view->model();
    const QUuid pane = model.activePaneId();
    startPane(pane);
    QPointer<TerminalSession> old = session(pane);
    const qint64 oldPid = *old->pid();
    bool oldExitReported = false;
    old->onTerminated = [&](std::optional<int32_t>) { oldExitReported = true; };

    choosePaneMenuRow(m_view->paneView(pane), "restartRow");
    QTRY_VERIFY(m_view->restartConfirmation());
    QMessageBox *box = m_view->restartConfirmation();
    AppNotifications::instance().post(AppNotifications::restartChatPane); // one confirmation at a time
    QCOMPARE(m_view->restartConfirmation(), box);
    box->findChild<QCheckBox *>("restartDontAskAgain")->setChecked(true);
    box->findChild<QPushButton *>("confirmRestartButton")->click();
    QTRY_VERIFY(!m_view->restartConfirmation());
    QVERIFY(UserDefaults::standard().boolValue(ClaudeTerminalSplitView::kSkipRestartConfirmKey));
    QCOMPARE(model.panes().first().restartToken, 1);

    QTRY_VERIFY_WITH_TIMEOUT(session(pane) && session(pane) != old && session(pane)->pid(), kProcessTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(test::processIsGone(oldPid), kProcessTimeoutMs);
    QVERIFY(!oldExitReported); // the replaced agent's late exit reaches no one

    // Asked not to, the next restart goes at once.
    AppNotifications::instance().post(AppNotifications::restartChatPane);
    QVERIFY(!m_view->restartConfirmation());
    QCOMPARE(model.panes().first().restartToken, 2);
}

void ClaudeTerminalSplitViewTest::paneKeepsProcessAndScrollbackAcrossContainers()
{
    Model &model = m_view->model();
    const QUuid pane = model.activePaneId();
    startPane(pane);
    TerminalSession *agent = session(pane);
    const qint64 pid = *agent->pid();
    agent->terminalView()->send(QStringLiteral("flood\r"));
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(pane).contains("got:flood"), kProcessTimeoutMs);
    QVERIFY(agent->terminalView()->scrollbackCount() > 0);
    const QString before = bufferText(pane);

    // Sent to a new workspace: the same session, now in the new workspace's row.
    model.addPane();
    model.movePaneToNewWorkspace(pane);
    QCOMPARE(model.activeWorkspace()->panes.first().id, pane);
    QTRY_VERIFY(m_view->paneView(pane) && m_view->paneView(pane)->isVisible());
    QCOMPARE(session(pane), agent);

    // A whole new view (another container) borrows the same terminal.
    m_view.reset();
    QVERIFY(agent->terminalView()); // handed back, not destroyed
    m_view = std::make_unique<ClaudeTerminalSplitView>(*m_appState);
    m_view->setDialogs(dialogs());
    m_view->resize(1000, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QTRY_VERIFY(m_view->paneView(pane) && m_view->paneView(pane)->terminalContainer());
    QCOMPARE(m_view->paneView(pane)->terminalContainer()->terminal(), agent->terminalView());
    QCOMPARE(*session(pane)->pid(), pid);
    QVERIFY(!test::processIsGone(pid));
    QCOMPARE(bufferText(pane), before);
    agent->terminalView()->send(QStringLiteral("still here\r"));
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(pane).contains("got:still here"), kProcessTimeoutMs);

    // Exported from the header: the scroll-back too.
    choosePaneMenuRow(m_view->paneView(pane), "exportRow");
    QTRY_COMPARE(m_exportName, QStringLiteral("repo.txt"));
    QFile exported(m_dir.filePath(m_exportName));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(exported.readAll());
    QVERIFY(text.contains("line-0") && text.contains("got:still here"));
}

void ClaudeTerminalSplitViewTest::sidewaysWheelScrollsTheRow()
{
    Model &model = m_view->model();
    startPane(model.activePaneId());
    model.addPane();
    model.addPane(m_repo);
    const QUuid third = model.activePaneId();
    QTRY_VERIFY(m_view->paneView(third));
    QScrollBar *bar = m_view->paneRow()->horizontalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0); // three panes of at least 460 do not fit in 1000
    QTRY_COMPARE(bar->value(), bar->maximum()); // the new active pane was brought into view
    QTRY_VERIFY_WITH_TIMEOUT(m_view->paneView(third)->terminalContainer(), kProcessTimeoutMs);
    TerminalView *terminal = m_view->paneView(third)->terminalContainer()->terminal();

    // Delivered as the window system's wheel is: to the widget under the
    // pointer, then up its parents while it is ignored.
    const auto wheel = [&](QPoint delta) {
        const QPoint spot = terminal->mapToGlobal(terminal->rect().center());
        for (QWidget *target = terminal; target; target = target->isWindow() ? nullptr : target->parentWidget()) {
            QWheelEvent event(target->mapFromGlobal(QPointF(spot)), QPointF(spot), QPoint(), delta, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &event);
            if (event.isAccepted())
                return target;
        }
        return static_cast<QWidget *>(nullptr);
    };
    const int start = bar->value();
    QCOMPARE(wheel(QPoint(0, -240)), terminal); // vertical: the terminal's, never the row's
    QCOMPARE(bar->value(), start);
    QVERIFY(wheel(QPoint(240, 0)) != terminal); // sideways over the terminal: the row scrolls
    QVERIFY(bar->value() < start);
}

void ClaudeTerminalSplitViewTest::tabBarClosesRenamesAndForgetsEndedDrags()
{
    Model &model = m_view->model();
    WorkspaceTabBar *bar = m_view->tabBar();
    QCOMPARE(bar->tab(model.activeWorkspaceId())->findChild<QToolButton *>("closeWorkspaceButton"), nullptr);
    // A tab is one line of text high, not a tall pill.
    const int lineHeight = bar->tab(model.activeWorkspaceId())->fontMetrics().height();
    QTRY_VERIFY(bar->tab(model.activeWorkspaceId())->isVisible());
    QVERIFY2(bar->tab(model.activeWorkspaceId())->height() <= lineHeight + 16,
             qPrintable(QString::number(bar->tab(model.activeWorkspaceId())->height())));
    QTest::mouseClick(bar->findChild<QToolButton *>("newWorkspaceButton"), Qt::LeftButton);
    QCOMPARE(model.workspaces().size(), 2);
    const QUuid second = model.activeWorkspaceId();
    const QUuid first = model.workspaces().first().id;

    // The close button always asks; "Cancel" keeps the workspace.
    QTRY_VERIFY(bar->tab(second));
    QTest::mouseClick(bar->tab(second)->findChild<QToolButton *>("closeWorkspaceButton"), Qt::LeftButton);
    QVERIFY(bar->closeConfirmation());
    bar->closeConfirmation()->findChild<QPushButton *>("cancelCloseWorkspaceButton")->click();
    QTRY_VERIFY(!bar->pendingCloseId());
    QCOMPARE(model.workspaces().size(), 2);
    bar->requestClose(second);
    bar->closeConfirmation()->findChild<QPushButton *>("confirmCloseWorkspaceButton")->click();
    QTRY_COMPARE(model.workspaces().size(), 1);
    QCOMPARE(model.activeWorkspaceId(), first);

    // Renaming to nothing shows the placeholder name and stores the empty name.
    bar->beginRename(first);
    auto *field = bar->findChild<QLineEdit *>("workspaceNameField");
    QVERIFY(field);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(model.workspaces().first().name, QString());
    QTest::keyClicks(field, "Backend");
    QCOMPARE(bar->findChild<QLineEdit *>("workspaceNameField"), field); // typing keeps the field
    QCOMPARE(model.workspaces().first().name, QStringLiteral("Backend"));

    // A drag that ended anywhere leaves no dragged id behind: a later drop
    // from elsewhere reorders nothing.
    model.addWorkspace();
    // A drag over another tab reorders the tabs it has: the drag's source tab lives on, dimmed,
    // until the drag ends.
    const QUuid last = model.workspaces().last().id;
    QPointer<QWidget> source = bar->tab(first);
    bar->beginTabDrag(first);
    bar->dragEnteredTab(last);
    QCOMPARE(model.workspaces().last().id, first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(source);
    QCOMPARE(bar->tab(first), source.data());
    QCOMPARE(bar->draggingId(), std::optional<QUuid>(first));
    bar->dragEnteredTab(last);
    QCOMPARE(model.workspaces().first().id, first);
    QCOMPARE(bar->tab(first), source.data());
    bar->endTabDrag();
    const QList<Model::Workspace> before = model.workspaces();
    bar->beginTabDrag(first);
    QVERIFY(bar->draggingId());
    bar->endTabDrag();
    QVERIFY(!bar->draggingId());
    bar->dragEnteredTab(model.workspaces().last().id);
    QCOMPARE(model.workspaces(), before);
}

// An agent that needs the user marks its workspace's tab and its pane card, offers "Clear Needs
// Input" on the tab and on the pane's name tab; a rename reaches the presence list.
void ClaudeTerminalSplitViewTest::waitingMarksAndRenameFollowThePresenceStore()
{
    Model &model = m_view->model();
    const QUuid firstWorkspace = model.workspaces().first().id;
    const QUuid pane = model.activePaneId();
    startPane(pane);
    const QString agentId = Model::presenceKey(pane);
    QTRY_VERIFY(m_appState->presenceStore()->presence(agentId));

    model.renamePane(pane, "Backend");
    QTRY_COMPARE(m_appState->presenceStore()->presence(agentId)->label, QStringLiteral("Backend"));

    AgentPaneView *view = m_view->paneView(pane);
    model.addWorkspace();
    auto *bar = m_view->findChild<WorkspaceTabBar *>();
    QTRY_VERIFY(bar->tab(firstWorkspace));
    auto *tab = qobject_cast<FilledPanel *>(bar->tab(firstWorkspace));
    QVERIFY(tab);
    QVERIFY(tab->border() != CVDesignTokens::cvWaiting());
    m_appState->presenceStore()->apply(
        presenceEvent(agentId, PresenceSignal::notification, QDateTime::currentDateTimeUtc()));
    QVERIFY(m_appState->isAgentWaiting(agentId));
    QCOMPARE(tab->border(), CVDesignTokens::cvWaiting());
    QCOMPARE(tab->borderWidth(), 2);
    QCOMPARE(view->cardBorder(), CVDesignTokens::cvWaiting());
    QCOMPARE(view->cardBorderWidth(), 2.0);

    // The pane's name tab offers the one entry while the agent waits.
    Q_EMIT view->findChild<QLineEdit *>("paneNameField")->customContextMenuRequested(QPoint(2, 2));
    QMenu *nameMenu = nullptr;
    QTRY_VERIFY((nameMenu = view->findChild<QMenu *>("paneNameTabMenu")));
    QCOMPARE(nameMenu->actions().size(), 1);
    QCOMPARE(nameMenu->actions().first()->text(), QStringLiteral("Clear Needs Input"));
    nameMenu->close();

    // The workspace tab's menu clears every waiting pane of the workspace.
    Q_EMIT tab->customContextMenuRequested(QPoint(2, 2));
    QMenu *tabMenu = nullptr;
    QTRY_VERIFY((tabMenu = bar->findChild<QMenu *>("workspaceTabMenu")));
    QAction *clear = tabMenu->findChild<QAction *>("clearNeedsInputAction");
    QVERIFY(clear);
    QCOMPARE(clear->text(), QStringLiteral("Clear Needs Input"));
    clear->trigger();
    QTRY_VERIFY(!m_appState->isAgentWaiting(agentId));
    QVERIFY(tab->border() != CVDesignTokens::cvWaiting());
    QCOMPARE(view->cardBorderWidth(), 1.0);
    tabMenu->close();
}

void ClaudeTerminalSplitViewTest::chooserRecentsNewRepositoryAndTheConnectedOne()
{
    Model &model = m_view->model();
    UserDefaults::standard().remove(AppState::recentReposKey);
    // Nothing connected and nothing recent: the buttons alone.
    AgentPaneView *first = m_view->paneView(model.activePaneId());
    QVERIFY(first->findChild<QPushButton *>("createRepoButton")->isVisible());
    QVERIFY(first->findChildren<QPushButton *>("recentRepoRow").isEmpty());

    // "Open…": the panel's folder is a pick like a recent one, and joins the recents.
    QString panelTitle;
    const QString opened = m_dir.filePath("opened");
    QVERIFY(QDir().mkpath(opened));
    AgentPaneView::Dialogs withPanel = dialogs();
    withPanel.chooseFolder = [&](QWidget *, const QString &title) -> std::optional<QString> {
        panelTitle = title;
        return opened;
    };
    m_view->setDialogs(withPanel);
    QTest::mouseClick(first->findChild<QPushButton *>("openFolderButton"), Qt::LeftButton);
    m_view->setDialogs(dialogs());
    QCOMPARE(panelTitle, QStringLiteral("Select a Git Repository"));
    QCOMPARE(model.pane(first->paneId())->repoPath, std::optional<QString>(opened));
    QCOMPARE(AppState::getAllRecentRepos().first().path, opened);
    UserDefaults::standard().remove(AppState::recentReposKey);
    // Nothing was connected, yet the agent's presence lines are followed.
    QTRY_VERIFY(m_appState->presenceWatcher()->isWatching());

    // A recent repository is one click away, and picking it keeps it first.
    m_appState->rememberRecentRepo(m_repo);
    model.addPane();
    const QUuid picked = model.activePaneId();
    QTRY_VERIFY(m_view->paneView(picked));
    QList<QPushButton *> rows = m_view->paneView(picked)->findChildren<QPushButton *>("recentRepoRow");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->accessibleName(), QStringLiteral("repo"));
    QTest::mouseClick(rows.first(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(picked).remove('\n').contains("agent ready in " + m_repo), kProcessTimeoutMs);
    QCOMPARE(AppState::getAllRecentRepos().first().path, m_repo);

    // "Create new repo…": the new repository becomes the current one and the pane runs in it.
    model.addPane();
    const QUuid created = model.activePaneId();
    QTRY_VERIFY(m_view->paneView(created));
    QTest::mouseClick(m_view->paneView(created)->findChild<QPushButton *>("createRepoButton"), Qt::LeftButton);
    NewProjectSheet *sheet = m_view->paneView(created)->newProjectSheet();
    QVERIFY(sheet);
    sheet->setParentDirectory(m_dir.path());
    sheet->setProjectName("made");
    sheet->create();
    const QString made = m_dir.filePath("made");
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(created).remove('\n').contains("agent ready in " + made), kProcessTimeoutMs);
    QCOMPARE(m_appState->currentRepoPath(), made);
    QTRY_VERIFY(!m_view->paneView(created)->newProjectSheet());

    // With a repository connected, a new chat starts in it instead of asking.
    AppNotifications::instance().post(AppNotifications::newChatPane);
    QTRY_VERIFY(model.activePaneId() != created);
    const QUuid connected = model.activePaneId();
    QCOMPARE(model.pane(connected)->repoPath, made);
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(connected).remove('\n').contains("agent ready in " + made),
                             kProcessTimeoutMs);
    QTRY_VERIFY(m_view->paneView(connected));
    QVERIFY(!m_view->paneView(connected)->findChild<QPushButton *>("openFolderButton")); // never asked

    // The branch tab opens the worktree list on the pane's folder.
    auto *branch = m_view->paneView(connected)->findChild<QToolButton *>("paneBranchTab");
    QTRY_VERIFY_WITH_TIMEOUT(branch->isVisible(), kProcessTimeoutMs);
    QVERIFY(branch->accessibleName().startsWith("Show"));
    QTest::mouseClick(branch, Qt::LeftButton);
    QCOMPARE(m_appState->pendingWorktreeFocusPath(), made);
    QCOMPARE(m_appState->selectedGitSection(), GitSection::worktrees);
    m_appState->disconnectRepo();
}

void ClaudeTerminalSplitViewTest::restoredPanesStartTheirAgentsOnceInView()
{
    const PersistedWorkspace saved = restoreFourPanes();
    if (QTest::currentTestFailed())
        return;
    const QUuid last = saved.panes.last().id;
    QVERIFY(!session(last));
    m_view->model().focus(last); // the row scrolls it into view
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(last).remove('\n').contains("agent ready in " + m_repo), kProcessTimeoutMs);
}

void ClaudeTerminalSplitViewTest::sharedFolderTagWarnsUntilDismissed()
{
    Model &model = m_view->model();
    const QUuid first = model.activePaneId();
    model.renamePane(first, "alpha");
    startPane(first);
    SharedWorktreeTag *firstTag = m_view->paneView(first)->worktreeTag();
    QVERIFY(!firstTag->isVisible()); // alone in its folder

    model.addPane();
    const QUuid second = model.activePaneId();
    model.renamePane(second, "beta");
    QTRY_VERIFY(m_view->paneView(second));
    startPane(second);
    QTRY_VERIFY(firstTag->isVisible());
    QCOMPARE(firstTag->findChild<QLabel *>("sharedWorktreeLabel")->text(), QStringLiteral("Same folder as beta"));
    SharedWorktreeTag *secondTag = m_view->paneView(second)->worktreeTag();
    QTRY_VERIFY(secondTag->isVisible());
    QCOMPARE(secondTag->toolTip(), QStringLiteral("Also active in: alpha · ") + model.workspaces().first().name);
    // Over the bottom-right corner of the terminal.
    const QRect terminal = m_view->paneView(first)->terminalContainer()->geometry();
    QCOMPARE(firstTag->geometry().right(), terminal.right() - SharedWorktreeTag::kPadding);
    QCOMPARE(firstTag->geometry().bottom(), terminal.bottom() - SharedWorktreeTag::kPadding);

    QTest::mouseClick(firstTag->findChild<QToolButton *>("sharedWorktreeDismiss"), Qt::LeftButton);
    QTRY_VERIFY(!firstTag->isVisible());
    model.renamePane(first, "alpha 2"); // the tag's own name is not its key
    QTRY_COMPARE(m_view->paneView(first)->findChild<QLineEdit *>("paneNameField")->text(), QStringLiteral("alpha 2"));
    QVERIFY(firstTag->isDismissed());
    QVERIFY(!firstTag->isVisible());
    model.renamePane(second, "gamma"); // a peer changed: the warning comes back
    QTRY_VERIFY(firstTag->isVisible());
    QCOMPARE(firstTag->findChild<QLabel *>("sharedWorktreeLabel")->text(), QStringLiteral("Same folder as gamma"));
}

void ClaudeTerminalSplitViewTest::presenceCardIsOfferedUntilNotNow()
{
    // Two panes of an agent that reports presence through hooks not yet installed.
    AgentPresenceIntegrationRegistry::shared().registerIntegration(
        std::make_shared<CopilotPresenceIntegration>(m_dir.filePath("copilot-hooks")));
    Model &model = m_view->model();
    const QUuid first = model.activePaneId();
    model.setAgent(CodingAgent::copilot(), first);
    model.start(first, m_repo);
    model.addPane();
    const QUuid second = model.activePaneId();
    model.setAgent(CodingAgent::copilot(), second);
    model.start(second, m_repo);
    QTRY_VERIFY(m_view->paneView(first) && m_view->paneView(first)->presenceBanner());
    QTRY_VERIFY(m_view->paneView(second) && m_view->paneView(second)->presenceBanner());
    QVERIFY(m_view->paneView(first)->presenceBanner()->isVisible());

    m_view->paneView(first)->presenceBanner()->findChild<QPushButton *>("presenceBannerNotNow")->click();
    QTRY_VERIFY(!m_view->paneView(first)->presenceBanner());
    QTRY_VERIFY(!m_view->paneView(second)->presenceBanner());
    UserDefaults::standard().remove(PresenceBannerState::dismissedKey(CodingAgent::copilot()));
    AgentPresenceIntegrationRegistry::shared().registerIntegration("copilot", nullptr);
}

void ClaudeTerminalSplitViewTest::fixRequestReachesTheActiveDefaultAgent()
{
    // A stand-in for the default agent: greets like the other agent, then echoes each line it gets.
    const QString bin = m_dir.filePath("claude-bin");
    test::writeScript(bin + "/claude", "#!/bin/sh\n"
                                       "echo \"agent ready in $(pwd)\"\n"
                                       "while IFS= read -r line; do echo \"claude got:$line\"; done\n");
    const test::ToolFolders folders({bin});
    Model &model = m_view->model();
    const QUuid pane = model.activePaneId();
    startPane(pane);

    m_appState->setCurrentRepoPath(m_repo);
    DriftReport report;
    report.issues = {
        DriftIssue{QUuid::createUuid(), "CLAUDE.md", 3, DriftSeverity::error, DriftCode::missingPath, "m"}};
    report.checkedFiles = {"CLAUDE.md"};
    DriftView drift(*m_appState, report, false, {});
    const QString prompt = DriftView::fixPrompt(report.issues.at(0));
    QPushButton *fix = drift.findChild<QPushButton *>("driftFixButton");
    fix->click();
    // Another agent runs in the active pane: the request waits for the default agent.
    QCOMPARE(m_appState->chatInputDraft(), prompt);
    QVERIFY(m_appState->pendingChatSend());
    QVERIFY(!bufferText(pane).remove('\n').contains(prompt));

    // The default agent starts; it takes the prompt only once it has reported its state (before,
    // it may be asking a question of its own that the Return must not answer).
    model.setAgent(CodingAgent::claude(), pane);
    QTRY_VERIFY_WITH_TIMEOUT(session(pane) && session(pane)->agent().isClaude() &&
                                 bufferText(pane).remove('\n').contains("agent ready in " + m_repo),
                             kProcessTimeoutMs);
    QVERIFY(m_appState->pendingChatSend());
    QCOMPARE(m_appState->chatInputDraft(), prompt);
    m_appState->presenceStore()->apply(presenceEvent(Model::presenceKey(pane), PresenceSignal::sessionStart,
                                                     QDateTime::currentDateTimeUtc()));
    QTRY_VERIFY2_WITH_TIMEOUT(bufferText(pane).remove('\n').contains("claude got:" + prompt),
                              qPrintable(bufferText(pane)), kProcessTimeoutMs);
    QVERIFY(!m_appState->pendingChatSend());
    QVERIFY(m_appState->chatInputDraft().isEmpty());

    // With the default agent running, a second request goes at once.
    fix->click();
    QTRY_COMPARE_WITH_TIMEOUT(bufferText(pane).remove('\n').count("claude got:" + prompt), 2,
                              kProcessTimeoutMs);
    QVERIFY(!m_appState->pendingChatSend());
    QVERIFY(m_appState->chatInputDraft().isEmpty());
}

void ClaudeTerminalSplitViewTest::guiThreadKeepsUpWhilePanesRestoreRenameAndStream()
{
    // Before, every refresh of every pane walked the folders up to the repository root and read
    // the agent's configuration, every keystroke of a rename refreshed them all, and a pane start
    // rewrote and synced all its scripts on the GUI thread.
    StallWatchdog watchdog;
    watchdog.start();
    // The window's first show (fonts, styles) may take long: measured from the end of it on.
    const PersistedWorkspace saved = restoreFourPanes();
    if (QTest::currentTestFailed())
        return;
    const QUuid first = saved.panes.first().id;
    const QUuid last = saved.panes.last().id;
    watchdog.reset();
    watchdog.setStep(QStringLiteral("restore"));
    QVERIFY(!session(last));
    m_view->model().focus(last);
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(last).contains("agent ready"), kProcessTimeoutMs);

    watchdog.setStep(QStringLiteral("rename"));
    auto *name = m_view->paneView(first)->findChild<QLineEdit *>("paneNameField");
    name->setFocus();
    name->selectAll();
    // One key per event-loop turn, as a user types.
    for (const QChar c : QStringLiteral("a longer name, typed key by key")) {
        QTest::keyClicks(name, QString(c));
        QCoreApplication::processEvents();
    }
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE(m_view->model().pane(first)->name, QStringLiteral("a longer name, typed key by key"));

    watchdog.setStep(QStringLiteral("stream"));
    session(first)->terminalView()->send(QStringLiteral("flood\r"));
    QTRY_VERIFY_WITH_TIMEOUT(bufferText(first).contains("got:flood"), kProcessTimeoutMs);
    watchdog.stop();
    QVERIFY2(watchdog.longestGapMs() < 100, qPrintable(watchdog.describe()));
}

CORVANE_TEST_MAIN(ClaudeTerminalSplitViewTest)
#include "ClaudeTerminalSplitViewTest.moc"
