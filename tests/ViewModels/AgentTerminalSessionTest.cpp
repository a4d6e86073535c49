/*
 * Checks the static launch helpers of AgentTerminalSession, given CodingAgent values. These build
 * the shell command for a new or resumed agent and the environment for its terminal. Further
 * helpers run the preflight that finds a missing binary, write the message shown when it is
 * missing, and compute the screen fingerprint. None of them start a process, so each test only
 * compares returned values.
 */
#include <QTest>

#include "ViewModels/AgentTerminalSession.h"
#include "support/TestEnvironment.h"

using namespace corvane;

// The pure launch rules. The launches themselves run in real pseudo-terminals
// in the UI layer's TerminalSession tests.
class AgentTerminalSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void launchCommand_data();
    void launchCommand();
    void environmentSetsTheTerminalVariablesAndPath();
    void preflight_data();
    void preflight();
    void missingBinaryMessage();
    void fingerprintFollowsCursorAndOffset();
};

void AgentTerminalSessionTest::launchCommand_data()
{
    QTest::addColumn<QString>("agentId");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("resumeLast");
    QTest::addColumn<QString>("expected");
    // Every command starts with exec. Resuming appends the agent's resume arguments, and an agent
    // without any ignores resumeLast.
    QTest::newRow("codex, new") << "codex" << "" << false << "exec codex";
    QTest::newRow("codex, resume") << "codex" << "" << true << "exec codex resume --last";
    QTest::newRow("opencode, resume") << "opencode" << "" << true << "exec opencode --continue";
    QTest::newRow("grok has no resume arguments") << "grok" << "" << true << "exec grok";
    // A custom command is handed to the shell verbatim, so its own quoting still applies.
    QTest::newRow("custom, not quoted") << "custom" << "my-agent --flag 'a b'" << false
                                        << "exec my-agent --flag 'a b'";
}

void AgentTerminalSessionTest::launchCommand()
{
    QFETCH(QString, agentId);
    QFETCH(QString, command);
    QFETCH(bool, resumeLast);
    QFETCH(QString, expected);
    QCOMPARE(AgentTerminalSession::agentLaunchCommand(CodingAgent::resolve(agentId, command), resumeLast), expected);

    CodingAgent emptyResume = CodingAgent::custom(QStringLiteral("tool"));
    // An explicitly empty resume list still takes the resume path, and the expected text pins the
    // trailing space that results.
    emptyResume.resumeArgs = QStringList{};
    QCOMPARE(AgentTerminalSession::agentLaunchCommand(emptyResume, true), QStringLiteral("exec tool "));
}

void AgentTerminalSessionTest::environmentSetsTheTerminalVariablesAndPath()
{
    // The result must equal this map exactly: TERM and FORCE_COLOR are overwritten and CLICOLOR
    // and COLORTERM added. PATH is replaced by the given value, and other entries such as HOME
    // pass through.
    const QHash<QString, QString> process{{QStringLiteral("TERM"), QStringLiteral("dumb")},
                                          {QStringLiteral("PATH"), QStringLiteral("/bin")},
                                          {QStringLiteral("HOME"), QStringLiteral("/home/u")},
                                          {QStringLiteral("FORCE_COLOR"), QStringLiteral("0")}};
    const QHash<QString, QString> expected{{QStringLiteral("TERM"), QStringLiteral("xterm-256color")},
                                           {QStringLiteral("CLICOLOR"), QStringLiteral("1")},
                                           {QStringLiteral("FORCE_COLOR"), QStringLiteral("1")},
                                           {QStringLiteral("COLORTERM"), QStringLiteral("truecolor")},
                                           {QStringLiteral("PATH"), QStringLiteral("/x:/bin")},
                                           {QStringLiteral("HOME"), QStringLiteral("/home/u")}};
    QCOMPARE(AgentTerminalSession::agentEnvironment(process, QStringLiteral("/x:/bin")), expected);
}

void AgentTerminalSessionTest::preflight_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("binaryName"); // empty: none
    QTest::addColumn<QString>("expected");   // empty: passes
    // The preflight looks up the command's first word on the PATH, or checks an absolute path
    // directly. It returns the name to report only when that lookup fails.
    QTest::newRow("found on the PATH") << "sh -c true" << "" << "";
    QTest::newRow("absolute path") << "/bin/sh" << "" << "";
    QTest::newRow("missing bare name") << "no-such-agent-xyz --go" << "" << "no-such-agent-xyz";
    // A path starting with ~ is reported as written, not expanded.
    QTest::newRow("missing path, reported as written") << "~/nope/tool" << "" << "~/nope/tool";
    // A command starting with a variable is not checked, since only the shell can expand it.
    QTest::newRow("a variable is the shell's to expand") << "$HOME/bin/agent" << "" << "";
    // A set binaryName is checked instead of the command's first word, even when the command
    // itself would be found.
    QTest::newRow("binary name wins over the command") << "sh" << "no-such-agent-xyz" << "no-such-agent-xyz";
    QTest::newRow("nothing to test") << "" << "" << "";
}

void AgentTerminalSessionTest::preflight()
{
    QFETCH(QString, command);
    QFETCH(QString, binaryName);
    QFETCH(QString, expected);
    CodingAgent agent = CodingAgent::custom(command);
    if (!binaryName.isEmpty())
        agent.binaryName = binaryName;
    QCOMPARE(AgentTerminalSession::agentPreflightBinary(agent).value_or(QString()), expected);
}

void AgentTerminalSessionTest::missingBinaryMessage()
{
    // The message uses \r\n line ends and ANSI red for the error line, reset with \x1b[0m. The
    // install line appears only for agents with install instructions, so the custom agent's
    // message has none.
    QCOMPARE(AgentTerminalSession::missingBinaryMessage(CodingAgent::codex(), QStringLiteral("codex")),
             QStringLiteral("\r\n\x1b[31mError: the Codex CLI (codex) is not installed.\x1b[0m\r\n"
                            "Install it with: npm install -g @openai/codex\r\n"
                            "You can change the default agent in Settings ▸ General.\r\n"));
    QCOMPARE(AgentTerminalSession::missingBinaryMessage(CodingAgent::custom(QStringLiteral("x")), QStringLiteral("x")),
             QStringLiteral("\r\n\x1b[31mError: the Custom CLI (x) is not installed.\x1b[0m\r\n"
                            "You can change the default agent in Settings ▸ General.\r\n"));
}

void AgentTerminalSessionTest::fingerprintFollowsCursorAndOffset()
{
    // Equal inputs give equal values, and changing any one of the three arguments by one gives a
    // different value.
    const qint64 base = AgentTerminalSession::screenFingerprint(3, 4, 100);
    QCOMPARE(AgentTerminalSession::screenFingerprint(3, 4, 100), base);
    QVERIFY(AgentTerminalSession::screenFingerprint(4, 4, 100) != base);
    QVERIFY(AgentTerminalSession::screenFingerprint(3, 5, 100) != base);
    QVERIFY(AgentTerminalSession::screenFingerprint(3, 4, 101) != base);
}

CORVANE_TEST_MAIN(AgentTerminalSessionTest)
#include "AgentTerminalSessionTest.moc"
