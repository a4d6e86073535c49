/*
 * Runs the real agent CLI inside an AgentPane configured the way the app configures it. AgentRig
 * supplies a temporary Git repository and a fake messages API that hands the CLI its queued
 * replies in order. initTestCase skips every case unless the CLI is present and the app's own
 * search resolves it to the pinned path under the home directory. Each test builds a config with a
 * fresh session id from baseConfig, waits for the prompt, queues replies and submits text. It then
 * inspects the calls the fake API recorded, the pane text, the repository and, for permissions,
 * the broker's pending requests. All tests share one rig, so each counts calls from a size taken
 * before submitting.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include "Services/ClaudeCodeService.h"
#include "Services/ClaudeSessionService.h"
#include "Services/ContextHookService.h"
#include "Services/PermissionHookService.h"
#include "Views/TerminalSession.h"
#include "support/AgentCli.h"
#include "support/AgentPane.h"
#include "support/FakeMessagesApi.h"
#include "support/TempGitRepo.h"
#include "support/TestEnvironment.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Shared upper bound for every wait on the real CLI: startup, each model round trip and each
// change to the pane text.
constexpr int kAgentTimeoutMs = 45000;

// Uppercase and without braces; the first test uppercases the session header before comparing it
// with this id.
QString newSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// The default agent's real CLI in an agent pane, launched exactly as the app
// launches it, against a fake model API on 127.0.0.1.
class RealAgentPaneTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void paneRunsTheAgentWithTheAppsArguments();
    void sessionIsListedAndResumed();
    void toolCallRunsAndItsResultReachesTheServer();
    void permissionRequestsComeToTheBroker();
    void submittedPromptIsSent();

private:
    AgentTerminalSession::Config baseConfig() const;

    AgentRig m_rig;
};

void RealAgentPaneTest::initTestCase()
{
    CORVANE_REQUIRE_AGENT_CLI();
    // setUp returns an error message, empty on success; the repository starts with a README.md
    // holding "Hello".
    const QString failed = m_rig.setUp(QStringLiteral("README.md"), "Hello\n");
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QString pinned = QDir::homePath() + QStringLiteral("/.local/bin/claude");
    const std::optional<QString> found = ClaudeCodeService::claudePath();
    QVERIFY(found.has_value());
    // If the app's search finds another binary first, the tests would run that binary instead, so
    // the whole class is skipped.
    if (*found != pinned)
        QSKIP(qPrintable(QStringLiteral("%1 comes before the pinned agent in the app's search").arg(*found)));
}

AgentTerminalSession::Config RealAgentPaneTest::baseConfig() const
{
    AgentTerminalSession::Config config;
    config.repoPath = m_rig.repo().path();
    // A fresh id per config keeps panes from resuming one another's sessions; only the resume test
    // reuses one config on purpose.
    config.sessionId = newSessionId();
    return config;
}

void RealAgentPaneTest::paneRunsTheAgentWithTheAppsArguments()
{
    const QString injection = QStringLiteral("Coordinate with the other agents; the pass word is marigold.");
    const QJsonObject probeServer{
        {QStringLiteral("command"), QStringLiteral("node")},
        {QStringLiteral("args"),
         QJsonArray{QStringLiteral(CORVANE_FIXTURES_DIR "/agent-cli/probe-mcp-server.js")}}};
    const QJsonObject mcpServers{{QStringLiteral("corvane-probe"), probeServer}};
    // The MCP config names a probe server started from the fixtures directory; later only its name
    // is looked for in the request body.
    const QString mcp = QJsonDocument(QJsonObject{{QStringLiteral("mcpServers"), mcpServers}}).toJson();
    // A prompt hook's output joins the prompt: proof that the settings file was read.
    const QString settings = QStringLiteral(
        R"({"hooks":{"UserPromptSubmit":[{"hooks":[{"type":"command","command":"echo hook-said-lavender"}]}]}})");

    AgentTerminalSession::Config config = baseConfig();
    config.model = ClaudeModel::sonnet45; // a full model id: the agent plans with it as given
    // Plan mode is checked through the "plan mode on" text in the pane before anything is
    // submitted.
    config.mode = ClaudeCodeMode::plan;
    config.injectionContext = injection;
    config.mcpConfigJSON = mcp;
    config.settingsJSON = settings;
    AgentPane pane(config);

    QVERIFY2(pane.waitForPrompt(kAgentTimeoutMs), qPrintable(pane.text()));
    QVERIFY2(pane.text().contains(QStringLiteral("plan mode on")), qPrintable(pane.text()));

    // Earlier tests leave calls in the shared fake API, so this test counts from here and reads
    // its own call at index before.
    const qsizetype before = m_rig.api().conversationCalls().size();
    // The usage numbers only shape the fake reply; nothing here asserts them.
    m_rig.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("Pong from the fake model."),
                                                     {.inputTokens = 321, .outputTokens = 12}));
    QVERIFY2(pane.submit(QStringLiteral("Say pong")), qPrintable(pane.text()));
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.api().conversationCalls().size() > before, kAgentTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(pane.text().contains(QStringLiteral("Pong from the fake model.")),
                              qPrintable(pane.text()), kAgentTimeoutMs);

    // The first call after before belongs to "Say pong".
    const FakeMessagesApi::Call call = m_rig.api().conversationCalls().at(before);
    QVERIFY(call.stream());
    QCOMPARE(call.model(), cliName(config.model));
    // The id from newSessionId is already uppercase, so uppercasing the header makes the
    // comparison ignore case.
    QCOMPARE(QString::fromUtf8(call.headers.value("x-claude-code-session-id")).toUpper(), *config.sessionId);
    QVERIFY(call.userTexts().contains(QStringLiteral("Say pong")));
    // The hook's echo appears among the user texts only if the CLI read and ran the settings
    // passed in the config.
    QVERIFY2(call.userTexts().join(u'\n').contains(QStringLiteral("hook-said-lavender")),
             qPrintable(call.userTexts().join(u'\n')));
    QVERIFY2(call.systemText().contains(injection), qPrintable(call.systemText().left(2000)));
    // The MCP server is named to the model (its tools once it has connected).
    QVERIFY(QJsonDocument(call.body).toJson().contains("corvane-probe"));
    // A request the fake API did not recognise would mean the CLI reached for something the test
    // does not serve.
    QVERIFY(m_rig.api().unknownRequests().isEmpty());
}

void RealAgentPaneTest::sessionIsListedAndResumed()
{
    const AgentTerminalSession::Config config = baseConfig();
    const QString id = *config.sessionId;
    {
        // The inner scope destroys the first pane before the session is looked up and the same
        // config is started again.
        AgentPane first(config);
        QVERIFY2(first.waitForPrompt(kAgentTimeoutMs), qPrintable(first.text()));
        m_rig.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("Noted: heliotrope.")));
        QVERIFY2(first.submit(QStringLiteral("Remember the word heliotrope")), qPrintable(first.text()));
        QTRY_VERIFY2_WITH_TIMEOUT(first.text().contains(QStringLiteral("Noted: heliotrope.")),
                                  qPrintable(first.text()), kAgentTimeoutMs);
    }

    // The transcript the agent wrote, under the name the app gave the session.
    QVERIFY(ClaudeSessionService::sessionExists(m_rig.repo().path(), id));
    // Lists at most 50 sessions for the repository; the one with the app's id must carry the first
    // prompt as its title.
    const QList<ClaudeNativeSession> listed = ClaudeSessionService::sessions(m_rig.repo().path(), 50);
    const auto found = std::find_if(listed.cbegin(), listed.cend(),
                                    [&](const ClaudeNativeSession &s) { return s.id == id; });
    QVERIFY(found != listed.cend());
    QCOMPARE(found->title, QStringLiteral("Remember the word heliotrope"));

    // The same pane again: the app resumes the stored session.
    AgentPane second(config);
    QVERIFY2(second.waitForPrompt(kAgentTimeoutMs), qPrintable(second.text()));
    const qsizetype before = m_rig.api().conversationCalls().size();
    m_rig.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("The word was heliotrope.")));
    QVERIFY2(second.submit(QStringLiteral("Which word?")), qPrintable(second.text()));
    QTRY_VERIFY_WITH_TIMEOUT(m_rig.api().conversationCalls().size() > before, kAgentTimeoutMs);
    const FakeMessagesApi::Call call = m_rig.api().conversationCalls().at(before);
    const QStringList userTexts = call.userTexts();
    // Resumption shows in the next call: the earlier user turn comes before the new question, and
    // the earlier assistant reply is included.
    const qsizetype earlier = userTexts.indexOf(QStringLiteral("Remember the word heliotrope"));
    QVERIFY2(earlier >= 0, qPrintable(userTexts.join(u'\n')));
    QVERIFY(userTexts.indexOf(QStringLiteral("Which word?")) > earlier);
    QVERIFY(call.assistantTexts().contains(QStringLiteral("Noted: heliotrope.")));
    QTRY_VERIFY2_WITH_TIMEOUT(second.text().contains(QStringLiteral("The word was heliotrope.")),
                              qPrintable(second.text()), kAgentTimeoutMs);
}

void RealAgentPaneTest::toolCallRunsAndItsResultReachesTheServer()
{
    AgentPane pane(baseConfig());
    QVERIFY2(pane.waitForPrompt(kAgentTimeoutMs), qPrintable(pane.text()));
    const QString file = m_rig.repo().path() + QStringLiteral("/notes.txt");
    // Each tool's input arrives in pieces; the agent must join them to act.
    const QList<FakeMessagesApi::Reply> replies{
        FakeMessagesApi::Reply::write(file, QStringLiteral("first draft of the notes\n")),
        FakeMessagesApi::Reply::edit(file, QStringLiteral("first draft"), QStringLiteral("final copy")),
        FakeMessagesApi::Reply::bash(QStringLiteral("cat notes.txt")),
        FakeMessagesApi::Reply::text(QStringLiteral("The notes are written."))};
    const qsizetype before = m_rig.api().conversationCalls().size();
    for (const FakeMessagesApi::Reply &reply : replies)
        m_rig.api().enqueue(reply);
    QVERIFY2(pane.submit(QStringLiteral("Write the notes")), qPrintable(pane.text()));
    // Exactly four new calls; one missing would mean a tool result never reached the server.
    QTRY_VERIFY2_WITH_TIMEOUT(m_rig.api().conversationCalls().size() == before + replies.size(),
                              qPrintable(pane.text()), kAgentTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(pane.text().contains(QStringLiteral("The notes are written.")),
                              qPrintable(pane.text()), kAgentTimeoutMs);

    // The edit turned "first draft" into "final copy", so the file shows that both the write and
    // the edit ran.
    QCOMPARE(m_rig.repo().readFile(QStringLiteral("notes.txt")), QByteArray("final copy of the notes\n"));
    const QList<FakeMessagesApi::Call> turns = m_rig.api().conversationCalls().mid(before);
    // Starting at 1 skips the call that carries the prompt; calls 1 to 3 each carry one tool
    // result, and none is an error.
    for (qsizetype i = 1; i < turns.size(); ++i) {
        const QList<FakeMessagesApi::ToolResult> results = turns.at(i).toolResults();
        QCOMPARE(results.size(), 1);
        QVERIFY2(!results.first().isError, qPrintable(results.first().content));
    }
    // Call 3 carries the output of cat, which must show the file after the edit.
    QVERIFY2(turns.at(3).toolResults().first().content.contains(QStringLiteral("final copy of the notes")),
             qPrintable(turns.at(3).toolResults().first().content));
}

void RealAgentPaneTest::permissionRequestsComeToTheBroker()
{
    // The app's broker and the launch settings the app builds for a default-agent pane.
    PermissionHookService broker;
    // The hook script is installed and the broker is listening before the pane starts, so the
    // agent's first request has somewhere to go.
    QVERIFY(PermissionHookService::installHookScript());
    QVERIFY(broker.startListening());
    const QString agentId = newSessionId();
    AgentTerminalSession::Config config = baseConfig();
    // Settings for this agent id with Bash as the tool list and the repository path; the result is
    // optional, so it is checked before use.
    const auto settings = ContextHookService::combinedSettingsJSON(agentId, {QStringLiteral("Bash")},
                                                                   m_rig.repo().path(), std::nullopt);
    QVERIFY(settings);
    // The agent's own manual mode, so every command asks.
    QJsonObject document = QJsonDocument::fromJson(settings->toUtf8()).object();
    // Replaces any permissions block with defaultMode "default", so touch commands are not allowed
    // without asking.
    document.insert(QStringLiteral("permissions"), QJsonObject{{QStringLiteral("defaultMode"), QStringLiteral("default")}});
    config.settingsJSON = QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
    AgentPane pane(config);
    QVERIFY2(pane.waitForPrompt(kAgentTimeoutMs), qPrintable(pane.text()));

    // Read-only commands the agent allows by itself; these ask.
    m_rig.api().enqueue(FakeMessagesApi::Reply::bash(QStringLiteral("touch one.txt")));
    m_rig.api().enqueue(FakeMessagesApi::Reply::bash(QStringLiteral("touch two.txt")));
    m_rig.api().enqueue(FakeMessagesApi::Reply::bash(QStringLiteral("touch three.txt; rm one.txt")));
    m_rig.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("All made.")));
    const qsizetype before = m_rig.api().conversationCalls().size();
    QVERIFY2(pane.submit(QStringLiteral("Make the files")), qPrintable(pane.text()));

    // Asked in the app; always-allowed there.
    QTRY_VERIFY2_WITH_TIMEOUT(broker.pendingRequests().size() == 1, qPrintable(pane.text()), kAgentTimeoutMs);
    const PermissionHookService::PermissionRequest first = broker.pendingRequests().first();
    QCOMPARE(first.agentId, agentId);
    QCOMPARE(first.inputSummary().value_or(QString()), QStringLiteral("touch one.txt"));
    // Always-allowing adds a touch rule, checked at the end as Bash(touch:*); after it, touch
    // two.txt runs without a new request.
    broker.alwaysAllow(first);
    // The next touch goes through without a card; the chained one is asked again, and denied.
    QTRY_VERIFY2_WITH_TIMEOUT(broker.pendingRequests().size() == 1, qPrintable(pane.text()), kAgentTimeoutMs);
    QCOMPARE(broker.pendingRequests().first().inputSummary().value_or(QString()),
             QStringLiteral("touch three.txt; rm one.txt"));
    // Denying makes the tool result an error, so three.txt is never created and one.txt is not
    // removed.
    broker.deny(broker.pendingRequests().first());
    QTRY_VERIFY2_WITH_TIMEOUT(pane.text().contains(QStringLiteral("All made.")), qPrintable(pane.text()),
                              kAgentTimeoutMs);

    // Four calls: the prompt plus one for each of the three bash results.
    QCOMPARE(m_rig.api().conversationCalls().size() - before, 4);
    QVERIFY(QFile::exists(m_rig.repo().path() + QStringLiteral("/one.txt")));
    QVERIFY(QFile::exists(m_rig.repo().path() + QStringLiteral("/two.txt")));
    QVERIFY(!QFile::exists(m_rig.repo().path() + QStringLiteral("/three.txt")));
    // The last call's tool result is the denied command, reported as an error.
    QVERIFY(m_rig.api().conversationCalls().last().toolResults().first().isError);
    QVERIFY(broker.pendingRequests().isEmpty());
    // The rule went to the agent's own settings (written off the GUI thread).
    ClaudeCodeService::threadPool()->waitForDone();
    QFile agentSettings(ClaudeCodeService::settingsFilePath());
    QVERIFY(agentSettings.open(QIODevice::ReadOnly));
    const QJsonArray allow =
        QJsonDocument::fromJson(agentSettings.readAll()).object()["permissions"].toObject()["allow"].toArray();
    QVERIFY(allow.contains(QStringLiteral("Bash(touch:*)")));
}

// What the drift view's fix request uses: the prompt pasted into the agent's input box
// and submitted, as one prompt.
void RealAgentPaneTest::submittedPromptIsSent()
{
    // Unlike the other tests, the prompt goes through submitPrompt on the session rather than
    // through pane.submit.
    AgentPane pane(baseConfig());
    QVERIFY2(pane.waitForPrompt(kAgentTimeoutMs), qPrintable(pane.text()));
    const qsizetype before = m_rig.api().conversationCalls().size();
    m_rig.api().enqueue(FakeMessagesApi::Reply::text(QStringLiteral("Fixed the broken reference.")));
    const QString prompt =
        QStringLiteral("In `CLAUDE.md` line 3 there's a reference to a path that doesn't exist. "
                       "Open the file and either remove it or fix the path.");
    QVERIFY(pane.session().submitPrompt(prompt));
    QTRY_VERIFY2_WITH_TIMEOUT(pane.text().contains(QStringLiteral("Fixed the broken reference.")),
                              qPrintable(pane.text()), kAgentTimeoutMs);
    QVERIFY(m_rig.api().conversationCalls().size() > before);
    // The whole two-sentence prompt must arrive as a single user text, not split across several.
    QVERIFY(m_rig.api().conversationCalls().at(before).userTexts().contains(prompt));
}

CORVANE_TEST_MAIN(RealAgentPaneTest)
#include "RealAgentPaneTest.moc"
