/*
 * Launches coding agents through TerminalSession and checks, from inside the launched process, the
 * arguments, working folder, environment and private temporary files it got. The same shell script
 * is written under ~/.local/bin under each agent command name. When run, it records all of this in
 * the file named by STUB_OUT, prints STUB-READY and keeps running. Each test fills an
 * AgentTerminalSession::Config and calls start(), which wraps the session in a shown
 * ClaudeTerminalView kept in m_views. waitForRecord() then polls for the record and readRecord()
 * parses it. initTestCase() prepares the tool folder, login profile and cached login-shell PATH
 * once. init() gives every test row its own repo folder and record path and registers a fresh
 * RecordingIntegration; cleanup() drops the views and unregisters it.
 */
#include <csignal>
#include <memory>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/AppTheme.h"
#include "Platform/RuntimeDirectory.h"
#include "Services/AgentContextFileService.h"
#include "Services/ClaudeCodeService.h"
#include "Services/ClaudeSessionService.h"
#include "Services/CoordinationServerService.h"
#include "Services/Presence/AgentPresenceIntegration.h"
#include "Views/ClaudeTerminalView.h"
#include "Views/ShiftEnterTerminalView.h"
#include "Views/TerminalSession.h"
#include "support/Settle.h"
#include "support/StubTool.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {

// What a stub agent wrote down about its own launch.
struct StubRecord
{
    // Arguments in launch order, one "arg=" line each.
    QStringList args;
    QHash<QString, QString> env;
    QString cwd;
    // Only absolute-path arguments naming an existing file appear here. The mode is octal as
    // printed by stat -c %a, for example "600". The content has its newlines turned into spaces
    // and is trimmed when read.
    QHash<QString, QPair<QString, QString>> files; // path → (mode, content)
};

// The stub agent: writes down its arguments, environment, working folder and
// the files it was pointed at, then stays alive (ignoring hang-ups when asked).
const char *const kStub = R"SH(#!/bin/sh
out="$STUB_OUT"
{
  for a in "$@"; do printf 'arg=%s\n' "$a"; done
  printf 'cwd=%s\n' "$(pwd -P)"
  env | sort | sed 's/^/env=/'
  for f in "$@"; do
    case "$f" in /*) if [ -f "$f" ]; then printf 'file=%s\t%s\t' "$f" "$(stat -c %a "$f")"; tr '\n' ' ' < "$f"; printf '\n'; fi;; esac
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
echo STUB-READY
[ -n "$STUB_IGNORE_HUP" ] && trap '' HUP
[ -n "$STUB_CHATTY" ] && for i in 1 2 3 4 5 6 7 8 9 10; do echo "working $i"; sleep 0.2; done
exec sleep 600
)SH";

// Writes the script with owner-only read, write and execute, so it runs as the agent command.
void writeStub(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kStub);
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Returns an empty record if the file is missing, so callers detect "never ran" by an empty cwd.
StubRecord readRecord(const QString &path)
{
    StubRecord record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return record;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("arg=")))
            record.args << line.mid(4);
        else if (line.startsWith(QLatin1String("cwd=")))
            record.cwd = line.mid(4);
        else if (line.startsWith(QLatin1String("env="))) {
            // Splits at the first '=' after the "env=" prefix, so values keep any '=' of their
            // own. For example, "env=A=b=c" gives key "A" and value "b=c".
            const qsizetype eq = line.indexOf(QLatin1Char('='), 4);
            record.env.insert(line.mid(4, eq - 4), line.mid(eq + 1));
        } else if (line.startsWith(QLatin1String("file="))) {
            const QStringList parts = line.mid(5).split(QLatin1Char('\t'));
            // value() yields empty strings instead of failing when a line has fewer tab-separated
            // parts. The content is trimmed to drop the trailing space tr leaves behind.
            record.files.insert(parts.value(0), {parts.value(1), parts.value(2).trimmed()});
        }
    }
    return record;
}

// A presence integration that records what the session asked of it.
class RecordingIntegration : public AgentPresenceIntegration
{
public:
    bool globallyInstalled = false;
    QList<QPair<QString, QString>> installs;

    // Records each (agent id, coordination folder) request, so tests can count hook installs.
    std::expected<void, Error> installHooks(const QString &agentId, const QString &coordinationDir) override
    {
        installs.append({agentId, coordinationDir});
        return std::unexpected(
            Error{QStringLiteral("hooks are this test's business")}); // ignored by the launch
    }
    // Toggled by the heuristic rows to choose whether hooks count as already installed.
    bool isGloballyInstalled() const override { return globallyInstalled; }
};

} // namespace

class TerminalSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void defaultAgentVector_data();
    void defaultAgentVector();
    void defaultAgentEnvironmentAndFolder();
    void otherAgentsRunThroughTheLoginShell_data();
    void otherAgentsRunThroughTheLoginShell();
    void presenceVariablesOnlyForHookAgentsWithAnIdentifier();
    void contextFileIsSyncedBeforeTheLaunch();
    void missingAgentShowsTheNoticeAndStartsNothing();
    void missingDefaultAgentWritesNoFile();
    void exitCodeReachesTheOwner();
    void terminateDeletesFilesAndDropsTheLateExit();
    void heuristicOnlyWithoutHooks_data();
    void heuristicOnlyWithoutHooks();
    void heuristicReportsWorkingThenDone();
    void wrappersShareOneTerminalAndFollowTheZoom();
    void scrollerStaysHiddenUntilTheWheel();
    void temporaryFilesGoAtQuit(); // last: runs the event loop to its end

private:
    std::unique_ptr<TerminalSession> start(const AgentTerminalSession::Config &config);
    StubRecord waitForRecord();

    // One temporary root holds every test's repo folder, record file and recording shell.
    QTemporaryDir m_dir;
    // The folder name contains spaces and the test name, so each launch runs in a path with spaces
    // that is unique per test and row.
    QString m_repo;
    QString m_out;
    QString m_claudeStub;
    // Keeps each wrapper view alive until cleanup, because the sessions returned by start() are
    // owned by the tests.
    std::vector<std::unique_ptr<ClaudeTerminalView>> m_views;
    std::shared_ptr<RecordingIntegration> m_integration;
    std::unique_ptr<test::ToolFolders> m_toolFolders;
};

void TerminalSessionTest::initTestCase()
{
    TerminalSession::installFactory();
    // The stubs' folder is the only fixed tool folder: an installed agent tool stays out.
    m_toolFolders =
        std::make_unique<test::ToolFolders>(QStringList{QDir::homePath() + QStringLiteral("/.local/bin")});
    // The login shell's PATH, captured once, so every read of the enriched PATH agrees.
    QtConcurrent::run([] { return ClaudeCodeService::loginShellPATH(); }).waitForFinished();
    // Three command names, one script, so any agent resolves to something that records its launch.
    m_claudeStub = QDir::homePath() + QStringLiteral("/.local/bin/claude");
    writeStub(m_claudeStub);
    writeStub(QDir::homePath() + QStringLiteral("/.local/bin/codex"));
    writeStub(QDir::homePath() + QStringLiteral("/.local/bin/opencode"));
    // The login shell resets PATH from the system profile; the user's profile adds their folder back.
    QFile profile(QDir::homePath() + QStringLiteral("/.bash_profile"));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write("PATH=\"$HOME/.local/bin:$PATH\"\n");
    profile.close();
    qputenv("SHELL", "/bin/bash");
    // Drops the PATH caches and captures the login PATH again, so the cached value now includes
    // the profile line just written.
    ClaudeCodeService::invalidatePathCaches();
    QtConcurrent::run([] { return ClaudeCodeService::loginShellPATH(); }).waitForFinished();
}

void TerminalSessionTest::init()
{
    // Commas in a data tag are replaced so the tag can be part of folder and file names.
    const QString tag =
        QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(','), QLatin1Char('_'));
    m_repo = m_dir.filePath(QStringLiteral("repo %1 %2").arg(QTest::currentTestFunction(), tag));
    QVERIFY(QDir().mkpath(m_repo));
    m_out = m_dir.filePath(QStringLiteral("record-%1-%2").arg(QTest::currentTestFunction(), tag));
    // Removes any old record, so waitForRecord() only sees this launch's file.
    QFile::remove(m_out);
    // Exported into the test process environment, so launched agents inherit it and know where to
    // write.
    qputenv("STUB_OUT", QFile::encodeName(m_out));
    // Options set by one test must not reach the next launch.
    qunsetenv("STUB_IGNORE_HUP");
    qunsetenv("STUB_CHATTY");
    m_integration = std::make_shared<RecordingIntegration>();
    // Each test gets a clean install log under the id of the hook-capable agent.
    AgentPresenceIntegrationRegistry::shared().registerIntegration(QStringLiteral("codex"), m_integration);
}

void TerminalSessionTest::cleanup()
{
    m_views.clear();
    // Registering nullptr removes the integration, so later tests see no hook support for that
    // agent unless init() adds it again.
    AgentPresenceIntegrationRegistry::shared().registerIntegration(QStringLiteral("codex"), nullptr);
}

std::unique_ptr<TerminalSession> TerminalSessionTest::start(const AgentTerminalSession::Config &config)
{
    auto session = std::make_unique<TerminalSession>(config, AppTheme::nord());
    // The view is what lets output and geometry reach the session's terminal. It is shown at a
    // fixed size so the terminal has a real grid.
    auto view = std::make_unique<ClaudeTerminalView>(session.get(), 1.0, true, 8);
    view->resize(700, 300);
    view->show();
    m_views.push_back(std::move(view));
    return session;
}

StubRecord TerminalSessionTest::waitForRecord()
{
    // Waits up to 20 seconds for the record to appear. The script writes a temporary file and
    // renames it, so once the file exists it is complete.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(m_out); }, 20000))
        return {};
    return readRecord(m_out);
}

void TerminalSessionTest::defaultAgentVector_data()
{
    // "-" leaves the field unset, while an empty string sets it to empty. The rows show the two
    // differ only for some fields: an empty session id adds nothing, but empty MCP text still
    // produces a file.
    QTest::addColumn<QString>("sessionId"); // "-": none
    QTest::addColumn<bool>("conversationExists");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("plan");
    QTest::addColumn<QString>("injection");
    QTest::addColumn<QString>("mcp");      // "-": none
    QTest::addColumn<QString>("settings"); // "-": none
    QTest::addColumn<QStringList>("expected");
    const int sonnet = int(ClaudeModel::sonnet);
    const int opus = int(ClaudeModel::opus);
    const QString id = QStringLiteral("5F0C2A8E-7D1B-4A51-9E55-0C9B2D3F4A11");
    // Placeholders such as "<ctx>" in the expected lists stand for a temporary file the launch
    // must create. The test checks each one by name pattern, mode and content instead of by exact
    // text.
    QTest::newRow("nothing") << "-" << false << sonnet << false << ""
                             << "-"
                             << "-" << QStringList{};
    QTest::newRow("empty session id") << "" << false << sonnet << false << ""
                                      << "-"
                                      << "-" << QStringList{};
    QTest::newRow("new conversation") << id << false << sonnet << false << ""
                                      << "-"
                                      << "-" << QStringList{"--session-id", id};
    QTest::newRow("stored conversation") << id << true << sonnet << false << ""
                                         << "-"
                                         << "-" << QStringList{"--resume", id};
    QTest::newRow("another model") << "-" << false << opus << false << ""
                                   << "-"
                                   << "-" << QStringList{"--model", "opus"};
    QTest::newRow("plan mode") << "-" << false << sonnet << true << ""
                               << "-"
                               << "-" << QStringList{"--permission-mode", "plan"};
    QTest::newRow("empty MCP text still a file") << "-" << false << sonnet << false << ""
                                                 << ""
                                                 << "-" << QStringList{"--mcp-config", "<mcp>"};
    // Arguments appear in this fixed order: session, model, permission mode, system-prompt file,
    // MCP file, settings file.
    QTest::newRow("everything, in order")
        << id << false << opus << true << "Coordinate with the other agents."
        << R"({"mcpServers":{}})"
        << R"({"hooks":{}})"
        << QStringList{"--session-id",
                       id,
                       "--model",
                       "opus",
                       "--permission-mode",
                       "plan",
                       "--append-system-prompt-file",
                       "<ctx>",
                       "--mcp-config",
                       "<mcp>",
                       "--settings",
                       "<settings>"};
}

void TerminalSessionTest::defaultAgentVector()
{
    QFETCH(QString, sessionId);
    QFETCH(bool, conversationExists);
    QFETCH(int, model);
    QFETCH(bool, plan);
    QFETCH(QString, injection);
    QFETCH(QString, mcp);
    QFETCH(QString, settings);
    QFETCH(QStringList, expected);

    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.model = ClaudeModel(model);
    config.mode = plan ? ClaudeCodeMode::plan : ClaudeCodeMode::build;
    if (sessionId != QLatin1String("-"))
        config.sessionId = sessionId;
    config.injectionContext = injection;
    if (mcp != QLatin1String("-"))
        config.mcpConfigJSON = mcp;
    if (settings != QLatin1String("-"))
        config.settingsJSON = settings;
    // An empty conversation file in the repo's project folder is enough to switch the launch from
    // --session-id to --resume.
    if (conversationExists) {
        const QString folder = ClaudeSessionService::projectDirectory(m_repo);
        QVERIFY(QDir().mkpath(folder));
        QFile conversation(folder + '/' + sessionId + QStringLiteral(".jsonl"));
        QVERIFY(conversation.open(QIODevice::WriteOnly));
    }

    auto session = start(config);
    const StubRecord record = waitForRecord();
    QVERIFY2(!record.cwd.isEmpty(), "the stub agent never ran");

    // Temporary files live in the runtime folder. The test dereferences path() on the assumption
    // that the folder is available.
    const QString runtime = *RuntimeDirectory::path();
    const QHash<QString, QPair<QString, QString>> files{
        {QStringLiteral("<ctx>"), {QStringLiteral("corvane-terminal-ctx-"), QStringLiteral(".md")}},
        {QStringLiteral("<mcp>"), {QStringLiteral("corvane-mcp-"), QStringLiteral(".json")}},
        {QStringLiteral("<settings>"), {QStringLiteral("corvane-settings-"), QStringLiteral(".json")}}};
    const QHash<QString, QString> contents{{QStringLiteral("<ctx>"), injection},
                                           {QStringLiteral("<mcp>"), mcp},
                                           {QStringLiteral("<settings>"), settings}};
    QCOMPARE(record.args.size(), expected.size());
    QStringList written;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (!files.contains(expected[i])) {
            QCOMPARE(record.args[i], expected[i]);
            continue;
        }
        // A private file named by a fresh upper-case UUID, readable by its owner only.
        const auto [prefix, extension] = files.value(expected[i]);
        // The argument must be exactly runtime folder, prefix, upper-case UUID and extension. For
        // example, "<mcp>" must match
        // <runtime>/corvane-mcp-XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.json.
        const QRegularExpression name(
            QRegularExpression::anchoredPattern(QRegularExpression::escape(runtime + '/' + prefix) +
                                                QStringLiteral("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}") +
                                                QRegularExpression::escape(extension)));
        QVERIFY2(name.match(record.args[i]).hasMatch(), qPrintable(record.args[i]));
        QCOMPARE(record.files.value(record.args[i]).first, QStringLiteral("600"));
        // Compared trimmed, because the record flattens newlines into spaces and trims.
        QCOMPARE(record.files.value(record.args[i]).second, contents.value(expected[i]).trimmed());
        written << record.args[i];
    }
    // The session's set of live temporary files must be exactly the files the agent was given,
    // nothing more.
    QCOMPARE(AgentTerminalSession::liveTemporaryFiles(), QSet<QString>(written.begin(), written.end()));

    // Terminating removes every one of those files at once and empties the live set.
    session->terminate();
    for (const QString &file : std::as_const(written))
        QVERIFY(!QFileInfo::exists(file));
    QVERIFY(AgentTerminalSession::liveTemporaryFiles().isEmpty());
}

void TerminalSessionTest::defaultAgentEnvironmentAndFolder()
{
    // TERM is set to something else beforehand, to show the launch overrides it while passing
    // other variables such as CORVANE_TEST_VAR through.
    qputenv("TERM", "dumb");
    qputenv("CORVANE_TEST_VAR", "kept");
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.sessionId = QStringLiteral("9B7E5A54-1C0D-4F2B-8C11-2D3E4F5A6B7C");
    auto session = start(config);
    session->presenceAgentId = QStringLiteral("abc"); // the default agent never gets presence variables
    const StubRecord record = waitForRecord();
    QCOMPARE(record.cwd, QDir(m_repo).canonicalPath());
    QCOMPARE(record.env.value(QStringLiteral("TERM")), QStringLiteral("xterm-256color"));
    QCOMPARE(record.env.value(QStringLiteral("CLICOLOR")), QStringLiteral("1"));
    QCOMPARE(record.env.value(QStringLiteral("FORCE_COLOR")), QStringLiteral("1"));
    QCOMPARE(record.env.value(QStringLiteral("COLORTERM")), QStringLiteral("truecolor"));
    QCOMPARE(record.env.value(QStringLiteral("PATH")), ClaudeCodeService::enrichedPATH());
    QCOMPARE(record.env.value(QStringLiteral("CORVANE_TEST_VAR")), QStringLiteral("kept"));
    QVERIFY(!record.env.contains(QStringLiteral("CORVANE_AGENT_ID")));
    QVERIFY(!record.env.contains(QStringLiteral("CORVANE_PRESENCE_DIR")));
    QVERIFY(session->pid().has_value());
    // Output from the process reaches the session's exported text.
    QTRY_VERIFY(session->exportText().contains(QStringLiteral("STUB-READY")));
    session->terminate();

    // Without a folder the agent runs in the application's own folder.
    QFile::remove(m_out);
    config.repoPath.clear();
    auto second = start(config);
    QCOMPARE(waitForRecord().cwd, QDir::current().canonicalPath());
    second->terminate();
}

void TerminalSessionTest::otherAgentsRunThroughTheLoginShell_data()
{
    QTest::addColumn<QString>("agentId");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("resumeLast");
    // The shell gets "exec" followed by the agent command, so the agent replaces the shell and its
    // arguments are parsed by shell rules.
    QTest::addColumn<QString>("shellCommand"); // the login shell's "-c" argument
    QTest::addColumn<QStringList>("expected"); // the agent's own arguments
    QTest::newRow("codex") << "codex"
                           << "" << false << "exec codex" << QStringList{};
    QTest::newRow("codex resuming") << "codex"
                                    << "" << true << "exec codex resume --last"
                                    << QStringList{"resume", "--last"};
    QTest::newRow("opencode resuming")
        << "opencode"
        << "" << true << "exec opencode --continue" << QStringList{"--continue"};
    // The shell expands the custom command: 'a b' stays one argument, and "$TERM" expands to
    // xterm-256color, showing TERM is already set in the shell's environment.
    QTest::newRow("custom command, parsed by the shell")
        << "custom"
        << "$HOME/.local/bin/codex --flag 'a b' \"$TERM\"" << true
        << "exec $HOME/.local/bin/codex --flag 'a b' \"$TERM\""
        << QStringList{"--flag", "a b", "xterm-256color"};
}

void TerminalSessionTest::otherAgentsRunThroughTheLoginShell()
{
    QFETCH(QString, agentId);
    QFETCH(QString, command);
    QFETCH(bool, resumeLast);
    QFETCH(QString, shellCommand);
    QFETCH(QStringList, expected);
    // A login shell that writes down how it was called, then runs bash as asked.
    const QString shell = m_dir.filePath(QStringLiteral("bin/recording-shell"));
    QVERIFY(QDir().mkpath(QFileInfo(shell).path()));
    QFile script(shell);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The recording shell writes its $0 and arguments next to the record, then runs bash with the
    // same arguments so the launch proceeds.
    script.write("#!/bin/bash\nprintf '%s\\n' \"$0\" \"$@\" > \"$STUB_OUT.shell\"\nexec /bin/bash \"$@\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray savedShell = qgetenv("SHELL");
    qputenv("SHELL", QFile::encodeName(shell));
    // Restores SHELL on every exit from this function, including failed checks.
    auto restoreShell = qScopeGuard([&] { qputenv("SHELL", savedShell); });

    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.agent = CodingAgent::resolve(agentId, command);
    config.resumeLast = resumeLast;
    // These default-agent fields are set but must produce no temporary files for other agents, as
    // the empty live set below confirms.
    config.mcpConfigJSON = QStringLiteral("{}"); // default-agent fields are not used here
    config.settingsJSON = QStringLiteral("{}");
    auto session = start(config);
    const StubRecord record = waitForRecord();
    // Exactly: argv[0] the shell's path, "-l", "-c" and the exec line.
    QFile called(m_out + QStringLiteral(".shell"));
    QVERIFY(called.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(called.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{shell, QStringLiteral("-l"), QStringLiteral("-c"), shellCommand}));
    QCOMPARE(record.args, expected);
    QCOMPARE(record.cwd, QDir(m_repo).canonicalPath());
    QCOMPARE(record.env.value(QStringLiteral("TERM")), QStringLiteral("xterm-256color"));
    QCOMPARE(record.env.value(QStringLiteral("CLICOLOR")), QStringLiteral("1"));
    QCOMPARE(record.env.value(QStringLiteral("FORCE_COLOR")), QStringLiteral("1"));
    QCOMPARE(record.env.value(QStringLiteral("COLORTERM")), QStringLiteral("truecolor"));
    // The agent sees SHELL pointing at the recording shell, the same shell used to launch it.
    QCOMPARE(record.env.value(QStringLiteral("SHELL")), shell);
    QVERIFY(AgentTerminalSession::liveTemporaryFiles().isEmpty());
    session->terminate();
}

void TerminalSessionTest::presenceVariablesOnlyForHookAgentsWithAnIdentifier()
{
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.agent = CodingAgent::codex();
    // Built without start() so the identifier is set before a view is attached.
    auto session = std::make_unique<TerminalSession>(config, AppTheme::nord());
    session->presenceAgentId = QStringLiteral("3f2a-pane");
    auto view = std::make_unique<ClaudeTerminalView>(session.get(), 1.0, false, 8);
    view->show();
    StubRecord record = waitForRecord();
    const QString coordination = CoordinationServerService::coordinationDirectory(m_repo);
    QCOMPARE(record.env.value(QStringLiteral("CORVANE_AGENT_ID")), QStringLiteral("3f2a-pane"));
    QCOMPARE(record.env.value(QStringLiteral("CORVANE_PRESENCE_DIR")),
             coordination + QStringLiteral("/presence"));
    // One hook install is requested, for the identifier and the repo's coordination folder. Its
    // error result does not stop the launch.
    QCOMPARE(m_integration->installs,
             (QList<QPair<QString, QString>>{{QStringLiteral("3f2a-pane"), coordination}}));
    session->terminate();
    view.reset();

    // No identifier: no variables, no hooks.
    QFile::remove(m_out);
    auto plain = start(config);
    record = waitForRecord();
    QVERIFY(!record.env.contains(QStringLiteral("CORVANE_AGENT_ID")));
    // Still one: the launch without an identifier requested no install.
    QCOMPARE(m_integration->installs.size(), 1);
    plain->terminate();

    // An agent without hook support gets none even with an identifier.
    QFile::remove(m_out);
    config.agent = CodingAgent::opencode();
    // Support is switched off on the resolved agent, so the identifier alone must not add the
    // variables.
    config.agent.supportsHookPresence = false;
    auto other = std::make_unique<TerminalSession>(config, AppTheme::nord());
    other->presenceAgentId = QStringLiteral("x");
    // Only constructed, never shown, yet the test still waits for this launch's record.
    ClaudeTerminalView otherView(other.get(), 1.0, false, 8);
    record = waitForRecord();
    QVERIFY(!record.env.contains(QStringLiteral("CORVANE_AGENT_ID")));
    other->terminate();
}

void TerminalSessionTest::contextFileIsSyncedBeforeTheLaunch()
{
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.agent = CodingAgent::codex();
    config.contextFileName = QStringLiteral("AGENTS.md");
    config.contextFileContent = QStringLiteral("Claim files before editing them.");
    auto session = start(config);
    waitForRecord();
    // The context file is already in the repo, with the begin marker and the given content, by the
    // time the agent has recorded its launch.
    QFile context(m_repo + QStringLiteral("/AGENTS.md"));
    QVERIFY(context.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(context.readAll());
    QVERIFY(text.contains(AgentContextFileService::beginMarker));
    QVERIFY(text.contains(config.contextFileContent));
    session->terminate();
}

void TerminalSessionTest::missingAgentShowsTheNoticeAndStartsNothing()
{
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.agent = CodingAgent::custom(QStringLiteral("no-such-agent-xyz --go"));
    // A pane narrower than the terminal's provisional grid: the notice wraps
    // at the pane's width instead of losing its ends.
    auto session = std::make_unique<TerminalSession>(config, AppTheme::nord());
    auto pane = std::make_unique<ClaudeTerminalView>(session.get(), 1.0, false, 8);
    pane->resize(260, 300);
    pane->show();
    QTRY_VERIFY(session->exportText().contains(QStringLiteral("You can change")));
    QVERIFY(session->terminalView()->columns() < 40);
    // Newlines are removed before matching, because wrapping splits the sentences across lines.
    const QString text = session->exportText().remove(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("Error: the Custom CLI (no-such-agent-xyz) is not installed.")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("You can change the default agent in Settings ▸ General.")));
    QVERIFY(!session->pid());
    // Calling startIfNeeded() again still starts no process for a command that cannot be found.
    session->startIfNeeded();
    QVERIFY(!session->pid());
    QVERIFY(session->isHeuristicRunning()); // runs whatever the outcome
}

void TerminalSessionTest::missingDefaultAgentWritesNoFile()
{
    // Moves the default agent's script aside and drops the caches, so the lookup misses. The
    // script is moved back and the caches dropped again at the end.
    QVERIFY(QFile::rename(m_claudeStub, m_claudeStub + QStringLiteral(".away")));
    ClaudeCodeService::invalidatePathCaches();
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.injectionContext = QStringLiteral("context");
    config.mcpConfigJSON = QStringLiteral("{}");
    config.settingsJSON = QStringLiteral("{}");
    auto session = start(config);
    QTRY_VERIFY(session->exportText().contains(
        QStringLiteral("Error: the Claude Code CLI (claude) is not installed.")));
    QVERIFY(session->exportText().contains(
        QStringLiteral("Install it with: npm install -g @anthropic-ai/claude-code")));
    QVERIFY(!session->pid());
    // When the agent is missing, no temporary file is written at all and the session holds no file
    // paths.
    QVERIFY(AgentTerminalSession::liveTemporaryFiles().isEmpty());
    QVERIFY(!session->systemPromptFileURL() && !session->mcpConfigFileURL() && !session->settingsFileURL());
    QVERIFY(QFile::rename(m_claudeStub + QStringLiteral(".away"), m_claudeStub));
    ClaudeCodeService::invalidatePathCaches();
}

void TerminalSessionTest::exitCodeReachesTheOwner()
{
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.agent = CodingAgent::custom(QStringLiteral("/bin/sh -c 'exit 7'"));
    auto session = std::make_unique<TerminalSession>(config, AppTheme::nord());
    QList<std::optional<int32_t>> codes;
    // onTerminated must be called once, with the process's exit code, 7.
    session->onTerminated = [&codes](std::optional<int32_t> code) { codes << code; };
    ClaudeTerminalView view(session.get(), 1.0, false, 8);
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 1, 15000);
    QCOMPARE(codes.front(), std::optional<int32_t>(7));
}

void TerminalSessionTest::terminateDeletesFilesAndDropsTheLateExit()
{
    // Makes the script ignore the hang-up, so the process outlives terminate() and can only end by
    // a later kill.
    qputenv("STUB_IGNORE_HUP", "1");
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.injectionContext = QStringLiteral("context");
    config.settingsJSON = QStringLiteral("{}");
    auto session = std::make_unique<TerminalSession>(config, AppTheme::nord());
    int exits = 0;
    int heard = 0;
    session->onTerminated = [&exits](std::optional<int32_t>) { ++exits; };
    session->onHeuristicSignal = [&heard](PresenceSignal) { ++heard; };
    ClaudeTerminalView view(session.get(), 1.0, false, 8);
    QVERIFY(!waitForRecord().cwd.isEmpty());
    QTRY_VERIFY(session->exportText().contains(QStringLiteral("STUB-READY")));
    const QString ctx = *session->systemPromptFileURL();
    const QString settings = *session->settingsFileURL();
    QVERIFY(QFileInfo::exists(ctx) && QFileInfo::exists(settings));

    // Files are gone and their paths cleared as soon as terminate() returns. A second terminate()
    // is harmless.
    session->terminate();
    QVERIFY(!QFileInfo::exists(ctx) && !QFileInfo::exists(settings));
    QVERIFY(!session->systemPromptFileURL() && !session->settingsFileURL());
    session->terminate(); // nothing left to do but terminate again
    // The agent ignored the hang-up: it ends only with the kill, long after terminate().
    QTRY_VERIFY_WITH_TIMEOUT(session->terminalView()->exitCode().has_value(), 15000);
    // Delivers any queued events after the exit, so the zero counts show the late exit and
    // heuristic signals were dropped, not just delayed.
    test::drainPostedEvents();
    QCOMPARE(exits, 0);
    QCOMPARE(heard, 0);
}

void TerminalSessionTest::heuristicOnlyWithoutHooks_data()
{
    QTest::addColumn<QString>("agentId");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("globallyInstalled");
    QTest::addColumn<bool>("expected");
    // The heuristic runs unless hooks can report presence. It never runs for the default agent,
    // always for a custom command, and for the hook agent only until an integration reports global
    // install.
    QTest::newRow("default agent") << "claude" << false << false << false;
    QTest::newRow("custom command") << "custom" << false << false << true;
    QTest::newRow("hook agent, hooks installed") << "codex" << true << true << false;
    QTest::newRow("hook agent, hooks not yet installed") << "codex" << true << false << true;
    QTest::newRow("hook agent, no integration") << "codex" << false << false << true;
}

void TerminalSessionTest::heuristicOnlyWithoutHooks()
{
    QFETCH(QString, agentId);
    QFETCH(bool, registered);
    QFETCH(bool, globallyInstalled);
    QFETCH(bool, expected);
    m_integration->globallyInstalled = globallyInstalled;
    if (!registered)
        AgentPresenceIntegrationRegistry::shared().registerIntegration(QStringLiteral("codex"), nullptr);
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    // "true" is used only when the id resolves to a custom command.
    config.agent = CodingAgent::resolve(agentId, QStringLiteral("true"));
    auto session = start(config);
    // Checked right after start(), so the decision is made when the session starts. terminate()
    // always stops it.
    QCOMPARE(session->isHeuristicRunning(), expected);
    session->terminate();
    QVERIFY(!session->isHeuristicRunning());
}

void TerminalSessionTest::heuristicReportsWorkingThenDone()
{
    qputenv("STUB_CHATTY", "1");
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.agent = CodingAgent::custom(QDir::homePath() + QStringLiteral("/.local/bin/codex"));
    // Sampled often; the quiet period stays well above the stub's pauses between lines.
    config.heuristicInterval = std::chrono::milliseconds(100);
    config.heuristicQuietSeconds = 2.0;
    auto session = std::make_unique<TerminalSession>(config, AppTheme::nord());
    QList<PresenceSignal> heard;
    session->onHeuristicSignal = [&heard](PresenceSignal s) { heard << s; };
    ClaudeTerminalView view(session.get(), 1.0, false, 8);
    view.resize(600, 300);
    view.show();
    // The first output gives userPromptSubmit. After 2 quiet seconds comes stop, and exactly two
    // signals in total.
    QTRY_COMPARE_WITH_TIMEOUT(heard.value(0), PresenceSignal::userPromptSubmit, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 20000);
    QCOMPARE(heard.last(), PresenceSignal::stop);
    session->terminate();
}

void TerminalSessionTest::wrappersShareOneTerminalAndFollowTheZoom()
{
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    auto session = std::make_unique<TerminalSession>(config, AppTheme::nord());
    auto first = std::make_unique<ClaudeTerminalView>(session.get(), 1.0, false, 8);
    first->show();
    QTRY_VERIFY(session->pid().has_value());
    const int32_t pid = *session->pid();
    // Dropping the wrapper leaves the terminal parentless but owned by the session, still running
    // the same process.
    first.reset(); // the interface drops the wrapper; the terminal stays the session's
    QVERIFY(session->terminalView() != nullptr);
    QVERIFY(session->terminalView()->parentWidget() == nullptr);
    // A new wrapper reuses the same terminal and applies its zoom. The font size of 19.5 at zoom
    // 1.5 implies a base size of 13 points.
    ClaudeTerminalView second(session.get(), 1.5, false, 8);
    second.show();
    QCOMPARE(second.terminal(), session->terminalView());
    QCOMPARE(*session->pid(), pid);
    QCOMPARE(session->terminalView()->font().pointSizeF(), 19.5);
    // Settings that belong to the session's terminal: its scrollback length, mouse reporting off,
    // the agent-pane flag and the theme's text colour.
    QCOMPARE(session->terminalView()->scrollbackLines(), AgentTerminalSession::kScrollbackLines);
    QVERIFY(!session->terminalView()->isMouseReportingEnabled());
    QVERIFY(session->terminalView()->isAgentPane());
    QCOMPARE(session->terminalView()->foregroundColor(), AppTheme::nord().editorText.color());
    session->terminate();
}

void TerminalSessionTest::scrollerStaysHiddenUntilTheWheel()
{
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    auto session = start(config);
    QTRY_VERIFY(session->hasScrollMonitor());
    QScrollBar *scroller = session->scroller();
    QVERIFY(scroller);
    // The scroller is hidden by an opacity effect at 0, not by hide().
    auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(scroller->graphicsEffect());
    QVERIFY(opacity);
    QCOMPARE(opacity->opacity(), 0.0);

    ShiftEnterTerminalView *terminal = session->terminalView();
    const QPointF at(terminal->width() / 2.0, terminal->height() / 2.0);
    // The wheel elsewhere (the pane's padding, another window) leaves it hidden.
    QWidget elsewhere;
    elsewhere.resize(200, 200);
    elsewhere.show();
    // Wheel events on the wrapper's padding at (2,2) or in another window must not start the fade
    // timer.
    for (QWidget *target : {static_cast<QWidget *>(m_views.back().get()), &elsewhere}) {
        QWheelEvent outside(QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, 120),
                            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &outside);
    }
    QVERIFY(!session->isFadeTimerActive());
    QCOMPARE(opacity->opacity(), 0.0);
    QWheelEvent wheel(at, terminal->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A wheel on the terminal itself starts the timer. The scroller goes fully opaque, then fades
    // back to 0 within 5 seconds.
    QCoreApplication::sendEvent(terminal, &wheel);
    QVERIFY(session->isFadeTimerActive());
    QTRY_COMPARE(opacity->opacity(), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(opacity->opacity(), 0.0, 5000); // fades after the hold

    session->terminate();
    // terminate() also removes the scroll monitor.
    QVERIFY(!session->hasScrollMonitor());
}

void TerminalSessionTest::temporaryFilesGoAtQuit()
{
    AgentTerminalSession::Config config;
    config.repoPath = m_repo;
    config.injectionContext = QStringLiteral("context");
    config.mcpConfigJSON = QStringLiteral("{}");
    auto session = start(config);
    QVERIFY(!waitForRecord().cwd.isEmpty());
    const QSet<QString> files = AgentTerminalSession::liveTemporaryFiles();
    // Two files, one for the context and one for the MCP text. No settings text was given, so no
    // third file.
    QCOMPARE(files.size(), 2);
    // The application quits while the agent still runs.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // Quitting the application alone removes the files and empties the live set, before
    // terminate() is called.
    for (const QString &file : files)
        QVERIFY(!QFileInfo::exists(file));
    QVERIFY(AgentTerminalSession::liveTemporaryFiles().isEmpty());
    session->terminate();
}

CORVANE_TEST_MAIN(TerminalSessionTest)
#include "TerminalSessionTest.moc"
