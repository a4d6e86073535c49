/*
 * Checks the coding-agent presets and how an agent is chosen from stored settings. presets() is an
 * ordered list of six built-in agents, and pickerPresets() is that list without the hidden ones.
 * resolve() turns a stored identifier and command into an agent, and custom() wraps a free
 * command. Equality and qHash are checked together so agents can be kept in a QSet.
 */
#include <QApplication>
#include <QSet>
#include <QTest>

#include "Models/CodingAgent.h"
#include "support/TestEnvironment.h"

using namespace corvane;

class CodingAgentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void presets_data();
    void presets();
    void pickerHidesGemini();
    void resolve_data();
    void resolve();
    void customAgents();
};

// Rows are indexed by position in presets(), so the order is part of what is tested. An empty
// resumeArgs list or context file name in a row stands for an absent optional in the agent.
void CodingAgentTest::presets_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("templateIcon");
    QTest::addColumn<QString>("installHint");
    QTest::addColumn<QStringList>("resumeArgs"); // empty: none
    QTest::addColumn<QString>("contextFile");    // empty: none
    QTest::addColumn<bool>("hookPresence");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("claude") << 0 << "claude"
                            << "Claude Code"
                            << "claude-color" << false << "npm install -g @anthropic-ai/claude-code"
                            << QStringList() << "" << false << false;
    QTest::newRow("codex") << 1 << "codex"
                           << "Codex"
                           << "codex_icon" << false << "npm install -g @openai/codex"
                           << QStringList{"resume", "--last"} << "AGENTS.md" << true << false;
    QTest::newRow("gemini") << 2 << "gemini"
                            << "Gemini CLI"
                            << "gemini-color" << false << "npm install -g @google/gemini-cli"
                            << QStringList{"--resume", "latest"} << "GEMINI.md" << true << true;
    QTest::newRow("opencode") << 3 << "opencode"
                              << "opencode"
                              << "opencode" << true << "npm install -g opencode-ai"
                              << QStringList{"--continue"} << "AGENTS.md" << true << false;
    QTest::newRow("copilot") << 4 << "copilot"
                             << "GitHub Copilot"
                             << "terminal" << true << "npm install -g @github/copilot"
                             << QStringList{"--continue"} << "AGENTS.md" << true << false;
}

void CodingAgentTest::presets()
{
    QFETCH(int, index);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QFETCH(bool, templateIcon);
    QFETCH(QString, installHint);
    QFETCH(QStringList, resumeArgs);
    QFETCH(QString, contextFile);
    QFETCH(bool, hookPresence);
    QFETCH(bool, hidden);
    // For every preset, the command and binary name equal its identifier, and only the claude
    // preset uses model and mode flags.
    const CodingAgent &a = CodingAgent::presets().at(index);
    QCOMPARE(a.id, id);
    QCOMPARE(a.name, name);
    QCOMPARE(a.icon, icon);
    QCOMPARE(a.isTemplateIcon, templateIcon);
    QCOMPARE(a.command, id);
    QCOMPARE(a.binaryName, std::optional<QString>(id));
    QCOMPARE(a.installHint, std::optional<QString>(installHint));
    QCOMPARE(a.resumeArgs, resumeArgs.isEmpty() ? std::nullopt : std::optional<QStringList>(resumeArgs));
    QCOMPARE(a.contextFileName, contextFile.isEmpty() ? std::nullopt : std::optional<QString>(contextFile));
    QCOMPARE(a.supportsHookPresence, hookPresence);
    QCOMPARE(a.isHidden, hidden);
    QCOMPARE(a.usesModelModeFlags(), id == QLatin1String("claude"));
}

void CodingAgentTest::pickerHidesGemini()
{
    // Six presets exist, but the rows above cover only the first five. The last, grok, is checked
    // here, with an install hint that pipes a downloaded script to bash.
    QCOMPARE(CodingAgent::presets().size(), 6);
    QCOMPARE(CodingAgent::presets().last().id, QStringLiteral("grok"));
    QVERIFY(CodingAgent::grok().installHint->startsWith(QStringLiteral("curl -fsSL ")));
    QVERIFY(CodingAgent::grok().installHint->endsWith(QStringLiteral(" | bash")));
    QStringList ids;
    // pickerPresets keeps the order of presets() and drops the hidden gemini preset.
    for (const CodingAgent &a : CodingAgent::pickerPresets())
        ids << a.id;
    QCOMPARE(ids, (QStringList{"claude", "codex", "opencode", "copilot", "grok"}));
    QVERIFY(CodingAgent::claude().isClaude());
    QVERIFY(!CodingAgent::codex().usesModelModeFlags());
}

// A known identifier returns its preset and ignores the stored command, hidden presets included.
// An unknown identifier, or a known one with other capitals, falls back to the claude preset. The
// identifier custom keeps the command exactly as stored, blanks and empty text included.
void CodingAgentTest::resolve_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expectedId");
    QTest::addColumn<QString>("expectedCommand");
    QTest::newRow("hidden preset resolves") << "gemini"
                                            << "ignored"
                                            << "gemini"
                                            << "gemini";
    QTest::newRow("unknown is claude") << "aider"
                                       << "aider --yes"
                                       << "claude"
                                       << "claude";
    QTest::newRow("case matters") << "Codex"
                                  << ""
                                  << "claude"
                                  << "claude";
    QTest::newRow("custom empty") << "custom"
                                  << ""
                                  << "custom"
                                  << "";
    QTest::newRow("custom kept exactly") << "custom"
                                         << "  my-agent --x "
                                         << "custom"
                                         << "  my-agent --x ";
}

void CodingAgentTest::resolve()
{
    QFETCH(QString, id);
    QFETCH(QString, command);
    QFETCH(QString, expectedId);
    QFETCH(QString, expectedCommand);
    const CodingAgent a = CodingAgent::resolve(id, command);
    QCOMPARE(a.id, expectedId);
    QCOMPARE(a.command, expectedCommand);
}

void CodingAgentTest::customAgents()
{
    const CodingAgent a = CodingAgent::custom(QStringLiteral("run-agent"));
    // A trailing space makes a different agent, since the command takes part in equality and is
    // not trimmed.
    const CodingAgent b = CodingAgent::custom(QStringLiteral("run-agent "));
    QCOMPARE(a.name, QStringLiteral("Custom"));
    QCOMPARE(a.icon, QStringLiteral("terminal"));
    QVERIFY(a.isTemplateIcon);
    // Custom agents carry no binary name, resume arguments or context file.
    QCOMPARE(a.binaryName, std::nullopt);
    QCOMPARE(a.resumeArgs, std::nullopt);
    QCOMPARE(a.contextFileName, std::nullopt);
    QVERIFY(a != b);
    QCOMPARE(a, CodingAgent::custom(QStringLiteral("run-agent")));
    QCOMPARE(qHash(a), qHash(CodingAgent::custom(QStringLiteral("run-agent"))));
    // Four inserts give three entries: resolving the unknown identifier "x" yields the claude
    // preset, which equals the one already in the set.
    const QSet<CodingAgent> set{a, b, CodingAgent::claude(), CodingAgent::resolve(QStringLiteral("x"), {})};
    QCOMPARE(set.size(), 3);
}

CORVANE_TEST_MAIN(CodingAgentTest)
#include "CodingAgentTest.moc"
