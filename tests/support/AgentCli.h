#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvane::test {

// The default agent's real CLI, pinned in tests/agent-cli and installed there
// by scripts/test.sh, for tests that drive the real agent end to end:
//
//     FakeMessagesApi api;                       // the model API, scripted
//     AgentCli::routeTo(api.baseUrl());          // every agent we start talks to it only
//     QVERIFY(AgentCli::prepareHome({repo}));    // opens straight at its prompt
//     AgentPane pane(config);                    // the app's own launch, in a real pty
//     QVERIFY(pane.waitForPrompt());
//     api.enqueue(FakeMessagesApi::Reply::text("Hello back"));
//     QVERIFY(pane.submit("Hello"));
//     QTRY_VERIFY_WITH_TIMEOUT(pane.text().contains("Hello back"), 30000);
//
// Every path here is under the test's own HOME (TestEnvironment). What the
// pinned version does, as later tests will meet it:
// - It starts in its "auto" permission mode unless settings say otherwise:
//   writes and edits inside the folder and plain reads run without asking.
//   As root it refuses its bypass mode, so tests must not rely on that.
// - Hooks from the app's settings file (config.settingsJSON) run for real; a
//   prompt hook's output joins the prompt the server receives.
// - An MCP server from config.mcpConfigJSON is only named ("still connecting")
//   in the first turn's request; its tools are listed from a later turn on.
// - The transcript (~/.claude/projects/...) records each reply's usage as the
//   server reported it in message_delta.
class AgentCli
{
public:
    AgentCli() = delete;

    // A dummy key: the fake API accepts any.
    static constexpr const char *kApiKey = "sk-ant-corvane-test-key-0000000000000000000000";

    // The installed executable, none when the tests' set-up has not run.
    static std::optional<QString> executable();
    // The installed CLI's version, empty when not installed.
    static QString version();

    // Sets this process's environment (which the app hands on to the agents it
    // starts) so the agent uses the fake API with the dummy key and reaches for
    // no other host, and drops variables that would point it elsewhere.
    static void routeTo(const QUrl &apiBaseUrl);

    // Prepares $HOME for interactive use: first run done, theme chosen, the
    // dummy key approved, the folders trusted; links the executable where the
    // app looks for it (~/.local/bin) and clears the app's cached lookup.
    static bool prepareHome(const QStringList &trustedFolders);
};

} // namespace corvane::test
