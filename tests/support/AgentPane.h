#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "ViewModels/AgentTerminalSession.h"
#include "support/AgentCli.h"
#include "support/FakeMessagesApi.h"
#include "support/TempGitRepo.h"

// Skips the test (fails it on CI) while scripts/test.sh has not installed the agent.
#define CORVANE_REQUIRE_AGENT_CLI()                                                                          \
    do {                                                                                                     \
        if (!corvane::test::AgentCli::executable()) {                                                        \
            if (qEnvironmentVariableIsSet("CI"))                                                             \
                QFAIL("the agent CLI is not installed in tests/agent-cli");                                  \
            QSKIP("the agent CLI is not installed: scripts/test.sh installs it into tests/agent-cli");       \
        }                                                                                                    \
    } while (false)

namespace corvane {
class ClaudeTerminalView;
class TerminalSession;
class TerminalView;
} // namespace corvane

namespace corvane::test {

// What the tests of the real agent in panes start from: the login shell's PATH captured once (so
// every launch reads the same enriched PATH), every agent routed to one fake model API, and a
// repository with one commit whose folder the agent trusts.
class AgentRig
{
public:
    // Empty when all is set, else what failed.
    QString setUp(const QString &fileName, const QByteArray &content);

    FakeMessagesApi &api() const { return *m_api; }
    TempGitRepo &repo() const { return *m_repo; }

private:
    std::unique_ptr<FakeMessagesApi> m_api;
    std::unique_ptr<TempGitRepo> m_repo;
};

// An agent pane as the app builds it: a TerminalSession launched with the
// app's own arguments, shown in the pane's view at a size the agent's full
// interface fits in. Typing goes through the view's key handling. See
// AgentCli for the set-up the real agent needs. Ends the agent when destroyed.
class AgentPane
{
public:
    explicit AgentPane(const AgentTerminalSession::Config &config);
    ~AgentPane();

    TerminalSession &session() const { return *m_session; }
    TerminalView &view() const;
    // The whole buffer, scroll-back included.
    QString text() const;
    // What the agent's input box holds (its last "❯" line), none while it shows no box.
    std::optional<QString> promptInput() const;
    static std::optional<QString> promptInput(const QString &screenText);

    // Waits until the agent shows its empty input box.
    bool waitForPrompt(int timeoutMs = 60000);
    // Types the prompt, waits until the box shows it, presses Return and waits
    // until the box has taken it.
    bool submit(const QString &prompt, int timeoutMs = 30000);

private:
    std::unique_ptr<TerminalSession> m_session;
    std::unique_ptr<ClaudeTerminalView> m_container;
};

} // namespace corvane::test
