/*
 * Runs two real agent CLI processes in one temporary repository. Each agent gets an MCP
 * configuration for the coordination server, and AgentRig's fake Messages API scripts their
 * replies. Once both reach a prompt, each agent takes a greeting turn and then a work turn in
 * which it announces an activity and claims shared.txt. The test then checks three things: the
 * tool results sent back to the fake API, the shared state as CoordinationReader sees it, and the
 * memory of both process trees as sampled by ProcessStatsService.
 */
#include <QFile>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include "Services/ClaudeCodeService.h"
#include "Services/CoordinationReader.h"
#include "Services/CoordinationServerService.h"
#include "Services/ProcessStatsService.h"
#include "Views/TerminalSession.h"
#include "support/AgentCli.h"
#include "support/AgentPane.h"
#include "support/FakeMessagesApi.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {
// Applies to each wait for a prompt and to each wait for a turn's closing text.
constexpr int kAgentTimeoutMs = 60000;
// Prefix of the coordination server's tool names; it is joined with "announce" and "claim_file" to
// build the scripted tool-use replies.
const QString kTool = QStringLiteral("mcp__corvane-coordination__");

// Returns an empty array when the settings file cannot be opened, so the contains() check fails
// and QTRY_VERIFY keeps retrying.
QByteArray settingsText()
{
    QFile file(ClaudeCodeService::settingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Two real default agents of one repository, each launched with the coordination
// server of its MCP configuration, coordinate through the repository's folder.
class CoordinatedAgentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void twoAgentsClaimOneFile();

private:
    // Set up once in initTestCase and used by the test; setUp returns an empty string on success
    // and an error text otherwise.
    AgentRig m_rig;
};

void CoordinatedAgentsTest::initTestCase()
{
    // Checks for the agent CLI before any repository or server is set up.
    CORVANE_REQUIRE_AGENT_CLI();
    const QString failed = m_rig.setUp(QStringLiteral("shared.txt"), "one\n");
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

void CoordinatedAgentsTest::twoAgentsClaimOneFile()
{
    struct Agent
    {
        QString id;
        std::unique_ptr<AgentPane> pane;
    };
    std::vector<Agent> agents;
    for (int i = 0; i < 2; ++i) {
        // The coordination identity, separate from the session id; its first four characters serve
        // as a short tag in names and reply texts.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        AgentTerminalSession::Config config;
        config.repoPath = m_rig.repo().path();
        config.sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        config.mcpConfigJSON = CoordinationServerService::mcpConfigJSON(
            m_rig.repo().path(), id, QStringLiteral("repo · %1").arg(id.left(4)));
        QVERIFY(config.mcpConfigJSON);
        // The allow rule lands in the agent's settings before it starts.
        QTRY_VERIFY(settingsText().contains(CoordinationServerService::allowRule.toUtf8()));
        agents.push_back({id, std::make_unique<AgentPane>(config)});
    }
    for (Agent &agent : agents)
        QVERIFY2(agent.pane->waitForPrompt(kAgentTimeoutMs), qPrintable(agent.pane->text()));

    // Queues the replies in order, submits the prompt, then waits for the closing text. Turns run
    // one after another, so each queued batch is consumed by the agent that submitted the prompt.
    const auto turn = [&](AgentPane &pane, const QString &prompt, const QList<FakeMessagesApi::Reply> &replies,
                          const QString &done) {
        for (const FakeMessagesApi::Reply &reply : replies)
            m_rig.api().enqueue(reply);
        QVERIFY2(pane.submit(prompt), qPrintable(pane.text()));
        QTRY_VERIFY2_WITH_TIMEOUT(pane.text().contains(done), qPrintable(pane.text()), kAgentTimeoutMs);
    };
    // A first turn lets each agent's server connect: its tools are listed from then on.
    for (Agent &agent : agents)
        turn(*agent.pane, "Hello", {FakeMessagesApi::Reply::text("Ready " + agent.id.left(4))}, "Ready " + agent.id.left(4));

    // Marks where the work turns begin, so that only their calls are searched for tool results.
    const qsizetype before = m_rig.api().conversationCalls().size();
    for (Agent &agent : agents) {
        turn(*agent.pane, "Start work",
             {FakeMessagesApi::Reply::toolUse(kTool + "announce", {{"activity", "editing shared.txt"}}),
              FakeMessagesApi::Reply::toolUse(kTool + "claim_file", {{"path", "shared.txt"}, {"summary", "rewrite"}}),
              FakeMessagesApi::Reply::text("Turn over " + agent.id.left(4))},
             "Turn over " + agent.id.left(4));
    }
    QStringList results;
    // Each agent's two tool uses return two results, giving four in order: the first agent's
    // announce and claim, then the second agent's announce and claim.
    for (const FakeMessagesApi::Call &call : m_rig.api().conversationCalls().mid(before))
        for (const FakeMessagesApi::ToolResult &result : call.toolResults())
            results << result.content;
    QCOMPARE(results.size(), 4);
    QCOMPARE(results.at(0), QString("Announced: editing shared.txt"));
    QCOMPARE(results.at(1), QString("Claimed shared.txt"));
    // The second agent's claim fails, and the result names the first agent by its display name.
    QVERIFY2(results.at(3).startsWith("CONFLICT: shared.txt is already claimed by repo · " + agents.at(0).id.left(4)),
             qPrintable(results.at(3)));

    // What the cockpit reads: both agents with their activity, the claim with the first.
    const QList<CockpitAgent> seen = CoordinationReader::agents(m_rig.repo().path());
    QCOMPARE(seen.size(), 2);
    const auto first = CoordinationReader::agent(agents.at(0).id, seen);
    QVERIFY(first);
    QCOMPARE(first->activity, std::optional<QString>("editing shared.txt"));
    QCOMPARE(first->claims.size(), 1);
    // The second agent holds no claim, because its claim was rejected.
    QVERIFY(CoordinationReader::agent(agents.at(1).id, seen)->claims.isEmpty());

    // Both agents' process trees are sampled, the server under node included.
    ProcessStatsService stats;
    QList<int> pids;
    for (Agent &agent : agents)
        pids << int(*agent.pane->session().pid());
    const auto sample = stats.sample(pids);
    QCOMPARE(sample.size(), 2);
    for (int pid : pids)
        QVERIFY(sample.value(pid).memMB > 20);
}

CORVANE_TEST_MAIN(CoordinatedAgentsTest)
#include "CoordinatedAgentsTest.moc"
