#include <QDir>
#include <QTest>
#include <QThreadPool>

#include "Platform/UserDefaults.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using WorktreeFollow::Decision;

class AppStateAgentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void modelIsMadeOnceAndPanesAreFoundInAnyCase();
    void directoryOffer();
    void followDecision();
    void laterReportWins();

private:
    std::unique_ptr<test::TempGitRepo> m_repo;
    QString m_worktree;
};

void AppStateAgentsTest::initTestCase()
{
    UserDefaults::standard().setValue("defaultAgentId", "claude");
    m_repo = std::make_unique<test::TempGitRepo>();
    m_repo->commitFiles({{"a.txt", "a\n"}}, "first");
    m_worktree = QDir::homePath() + "/wt-follow";
    m_repo->git({"worktree", "add", "-q", m_worktree});
}

void AppStateAgentsTest::modelIsMadeOnceAndPanesAreFoundInAnyCase()
{
    AppState appState;
    QVERIFY(!appState.claudeTerminalSplitVM());
    QVERIFY(!appState.hasLivePane(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    ClaudeTerminalSplitViewModel *model = appState.getClaudeTerminalSplitVM();
    QCOMPARE(appState.getClaudeTerminalSplitVM(), model);
    const QString id = model->activePaneId().toString(QUuid::WithoutBraces);
    QVERIFY(appState.hasLivePane(id.toUpper()));
    QVERIFY(appState.hasLivePane(id.toLower()));
    QVERIFY(!appState.isTerminalPaneVisible(id)); // no pane view registered it
}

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

void AppStateAgentsTest::followDecision()
{
    const QString repo = m_repo->path();
    const QString inside = repo + "/sub";
    QVERIFY(QDir().mkpath(inside));
    QCOMPARE(AppState::worktreeFollowDecision(m_worktree, std::nullopt, repo, std::nullopt),
             Decision::set(m_worktree));
    QCOMPARE(AppState::worktreeFollowDecision(inside, std::nullopt, repo, std::nullopt), Decision::clear());
    QCOMPARE(AppState::worktreeFollowDecision(inside, std::nullopt, repo, m_worktree), Decision::keep());
    // A worktree added with "~": the shell's home, so it compares with the real folder.
    QCOMPARE(AppState::worktreeFollowDecision(repo, QStringLiteral("git worktree add ~/wt-follow"), repo,
                                              std::nullopt),
             Decision::set(m_worktree));
    QCOMPARE(AppState::worktreeFollowDecision(QStringLiteral("~/wt-follow"), std::nullopt, repo, std::nullopt),
             Decision::set(m_worktree));
}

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
    QThreadPool::globalInstance()->waitForDone();
    QTRY_VERIFY(!model->pane(pane)->liveWorkingDir);
    appState.reconcilePaneWorkingDir(agentId, m_worktree, std::nullopt);
    QTRY_COMPARE(model->pane(pane)->liveWorkingDir, m_worktree);
}

CORVANE_TEST_MAIN(AppStateAgentsTest)
#include "AppStateAgentsTest.moc"
