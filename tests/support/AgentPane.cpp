/*
 * Brings up the real agent for pane tests. AgentRig::setUp runs first: it captures the login
 * shell's PATH, starts the fake model API, routes the agent to it, makes the repository and
 * prepares the agent's home, and returns the first failure as text. AgentPane shows a session in
 * the app's agent view and reads the agent's input box from the exported buffer; waitForPrompt and
 * submit poll that reading.
 */
#include "support/AgentPane.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/AppTheme.h"
#include "Services/ClaudeCodeService.h"
#include "Views/ClaudeTerminalView.h"
#include "Platform/Widgets/TerminalView.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/TerminalSession.h"

namespace corvane::test {

namespace {
constexpr char16_t kPromptMark = u'\u276F'; // "❯"
} // namespace

QString AgentRig::setUp(const QString &fileName, const QByteArray &content)
{
    // Blocks until the PATH is captured, before any agent launches.
    QtConcurrent::run([] { return ClaudeCodeService::loginShellPATH(); }).waitForFinished();
    m_api = std::make_unique<FakeMessagesApi>();
    AgentCli::routeTo(m_api->baseUrl());
    m_repo = std::make_unique<TempGitRepo>();
    // On an invalid repository the home is left unprepared.
    if (!m_repo->isValid())
        return QStringLiteral("no repository");
    m_repo->commitFiles({{fileName, content}}, QStringLiteral("First"));
    if (!AgentCli::prepareHome({m_repo->path()}))
        return QStringLiteral("the agent's home could not be prepared");
    return {};
}

AgentPane::AgentPane(const AgentTerminalSession::Config &config)
    : m_session(std::make_unique<TerminalSession>(config, AppTheme::nord()))
{
    m_container = std::make_unique<ClaudeTerminalView>(m_session.get(), 1.0, true, 8);
    m_container->resize(1100, 800);
    m_container->show();
    m_session->startIfNeeded();
}

AgentPane::~AgentPane()
{
    // If the agent still runs after 15 s, only a warning is logged and the view is destroyed
    // anyway.
    m_session->terminate();
    // The agent writes into HOME as it quits: let it finish before the test's folders go.
    if (!QTest::qWaitFor([this] { return !view().isProcessRunning(); }, 15000))
        qWarning("AgentPane: the agent outlived its pane");
    m_container.reset();
}

TerminalView &AgentPane::view() const
{
    return *m_session->terminalView();
}

QString AgentPane::text() const
{
    return m_session->exportText();
}

std::optional<QString> AgentPane::promptInput() const
{
    return promptInput(text());
}

std::optional<QString> AgentPane::promptInput(const QString &screenText)
{
    const QStringList lines = screenText.split(u'\n');
    // Scans from the bottom so the latest box wins over older ones in the scroll-back.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines.at(i);
        if (line.startsWith(kPromptMark)) {
            // Drops the one-unit mark: a line of the mark, a no-break space and "fix it " gives
            // "fix it".
            QString input = line.mid(1);
            input.replace(QChar(0x00A0), u' '); // the box pads its mark with a no-break space
            return input.trimmed();
        }
    }
    return std::nullopt;
}

bool AgentPane::waitForPrompt(int timeoutMs)
{
    // An absent box yields none, which never equals the empty string, so this waits for a box that
    // is there and empty.
    return QTest::qWaitFor([this] { return promptInput() == QString(); }, timeoutMs);
}

bool AgentPane::submit(const QString &prompt, int timeoutMs)
{
    QTest::keyClicks(&view(), prompt);
    // The box is read trimmed, so a prompt with leading or trailing spaces never matches here.
    if (!QTest::qWaitFor([&] { return promptInput() == prompt; }, timeoutMs))
        return false;
    QTest::keyClick(&view(), Qt::Key_Return);
    // Also true when the box disappears, since none differs from the prompt.
    return QTest::qWaitFor([&] { return promptInput() != prompt; }, timeoutMs);
}

} // namespace corvane::test
