/*
 * Runs one coding agent inside a terminal view and tracks its life from launch to exit. create()
 * builds the session through a factory installed with setFactory(), and startIfNeeded() launches
 * it, first waiting for a pending transcript copy if there is one. Claude starts directly, with
 * argument files written on a worker thread; other agents start through a login shell. For agents
 * without globally installed presence hooks, a timer watches the cursor to infer activity.
 * Temporary files go into one process-wide set and are removed on terminate, on destruction or
 * when the application quits.
 */
#include "ViewModels/AgentTerminalSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHashFunctions>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/MainThread.h"
#include "Platform/RuntimeDirectory.h"
#include "Services/AgentAvailabilityService.h"
#include "Services/AgentContextFileService.h"
#include "Services/AnalyticsService.h"
#include "Services/ClaudeCodeService.h"
#include "Services/ClaudeSessionService.h"
#include "Services/CoordinationServerService.h"
#include "Services/Presence/AgentPresenceIntegration.h"

namespace corvane {

namespace {

// A function-local static, created on first use.
AgentTerminalSession::Factory &factoryStorage()
{
    static AgentTerminalSession::Factory factory;
    return factory;
}

// Holds the paths of every session's registered temporary files, kept for the removal at quit.
QSet<QString> &temporaryFiles()
{
    static QSet<QString> files;
    return files;
}

} // namespace

void AgentTerminalSession::setFactory(Factory factory)
{
    factoryStorage() = std::move(factory);
}

// Asserts in debug builds when no factory is installed; otherwise it returns null in that case, so
// callers must check the result.
AgentTerminalSession *AgentTerminalSession::create(const Config &config, const AppTheme &theme)
{
    const Factory &factory = factoryStorage();
    Q_ASSERT_X(factory, "AgentTerminalSession::create", "no terminal factory installed");
    return factory ? factory(config, theme) : nullptr;
}

AgentTerminalSession::AgentTerminalSession(const Config &config, QObject *parent)
    : QObject(parent), m_config(config)
{
    m_heuristic.quietInterval = m_config.heuristicQuietSeconds;
}

AgentTerminalSession::~AgentTerminalSession()
{
    deleteTemporaryFiles();
}

// Runs once: m_started is set before any launch, so a second call does nothing even while a launch
// is still pending.
void AgentTerminalSession::startIfNeeded()
{
    if (m_started)
        return;
    m_started = true;
    m_startedAt = QDateTime::currentDateTimeUtc();
    // The launch waits for transcriptReady. The guarded callback does nothing once the session is
    // gone, and m_terminated stops a launch after terminate().
    if (m_config.transcriptReady.isValid() && !m_config.transcriptReady.isFinished()) {
        // Resuming before the copy is complete would start a new conversation.
        m_config.transcriptReady.then(MainThread::anchor(), MainThread::guarded(this, [this] {
                                          if (!m_terminated)
                                              launch();
                                      }));
        return;
    }
    launch();
}

// For Claude the process starts later, once its files are written, so didStart() and the heuristic
// check run before that process exists.
void AgentTerminalSession::launch()
{
    if (m_config.agent.isClaude())
        startClaudeProcess();
    else
        startAgentProcess();
    didStart();
    startHeuristicIfNeeded();
}

// Pastes the prompt, then sends a carriage return to submit it. Refused after terminate(), after
// the process ended, or when there is no process id.
bool AgentTerminalSession::submitPrompt(const QString &prompt)
{
    if (m_terminated || m_processEnded || !pid())
        return false;
    pasteInput(prompt);
    sendInput(QByteArray("\r"));
    return true;
}

// Order matters. The timer goes first so no tick runs, the files are removed, and the callbacks
// are cleared and m_terminated set before terminateProcess(), so a processTerminated() it causes
// reports to nobody.
void AgentTerminalSession::terminate()
{
    willTerminate();
    if (m_heuristicTimer) {
        delete m_heuristicTimer;
        m_heuristicTimer = nullptr;
    }
    deleteTemporaryFiles();
    m_terminated = true;
    onTerminated = nullptr;
    onHeuristicSignal = nullptr;
    terminateProcess();
}

// A process id below 1 means there is no running process.
std::optional<int32_t> AgentTerminalSession::pid() const
{
    const pid_t id = processId();
    if (id < 1)
        return std::nullopt;
    return int32_t(id);
}

void AgentTerminalSession::processTerminated(std::optional<int32_t> exitCode)
{
    // Set even after terminate(), so submitPrompt() refuses any further input.
    m_processEnded = true;
    if (m_terminated || !onTerminated)
        return;
    // A copy: the owner may terminate or replace this session inside the callback.
    const auto callback = onTerminated;
    callback(exitCode);
}

// ---- launch ----

void AgentTerminalSession::startClaudeProcess()
{
    // Without a claude binary, the session shows an error in the terminal and starts no process.
    const std::optional<QString> executable = ClaudeCodeService::claudePath();
    if (!executable) {
        AnalyticsService::claudeCLIError(QStringLiteral("not_installed"));
        feedMissingBinaryError(QStringLiteral("claude"));
        return;
    }
    AnalyticsService::claudeSessionStarted(m_config.agent.name);
    const QHash<QString, QString> environment =
        agentEnvironment(TerminalLaunch::processEnvironment(), ClaudeCodeService::enrichedPATH());

    // The files the agent reads are written (and synced) off the GUI thread; the process starts
    // once they are in place.
    const Config config = m_config;
    QPointer<AgentTerminalSession> self(this);
    QtConcurrent::run(QThreadPool::globalInstance(), [config] {
        LaunchFiles files;
        if (!config.injectionContext.isEmpty())
            files.systemPrompt = writeTemporaryFile(QStringLiteral("corvane-terminal-ctx-"), QStringLiteral(".md"),
                                                    config.injectionContext);
        if (config.mcpConfigJSON)
            files.mcpConfig = writeTemporaryFile(QStringLiteral("corvane-mcp-"), QStringLiteral(".json"),
                                                 *config.mcpConfigJSON);
        if (config.settingsJSON)
            files.settings = writeTemporaryFile(QStringLiteral("corvane-settings-"), QStringLiteral(".json"),
                                                *config.settingsJSON);
        const QString sessionId = config.sessionId.value_or(QString());
        // Resuming is requested only when an id was given and its conversation is found.
        files.conversationExists =
            !sessionId.isEmpty() && ClaudeSessionService::sessionExists(config.repoPath, sessionId);
        return files;
    }).then(MainThread::anchor(), [self, executable = *executable, environment](const LaunchFiles &files) {
        // Files written for a session that is gone or terminated are removed at once. They are not
        // registered yet, so a plain remove is enough.
        if (!self || self->m_terminated) {
            for (const std::optional<QString> &file : {files.systemPrompt, files.mcpConfig, files.settings})
                if (file)
                    QFile::remove(*file);
            return;
        }
        self->launchClaude(executable, environment, files);
    });
}

void AgentTerminalSession::launchClaude(const QString &executable, const QHash<QString, QString> &environment,
                                        const LaunchFiles &files)
{
    // Stored so that deleteTemporaryFiles() finds them, and registered so that the quit cleanup
    // does too.
    m_systemPromptFileURL = files.systemPrompt;
    m_mcpConfigFileURL = files.mcpConfig;
    m_settingsFileURL = files.settings;
    for (const std::optional<QString> &file : {files.systemPrompt, files.mcpConfig, files.settings})
        if (file)
            registerTemporaryFile(*file);
    TerminalLaunch launch;
    launch.executable = executable;
    launch.arguments = ClaudeCodeService::claudeLaunchArgs(m_config.sessionId.value_or(QString()),
                                                           files.conversationExists, m_config.model, m_config.mode,
                                                           m_systemPromptFileURL, m_mcpConfigFileURL,
                                                           m_settingsFileURL);
    launch.environment = TerminalLaunch::environmentList(environment);
    launch.processName = QStringLiteral("claude");
    launch.workingDirectory = m_config.repoPath;
    startProcess(launch);
}

void AgentTerminalSession::startAgentProcess()
{
    const CodingAgent &agent = m_config.agent;
    if (const std::optional<QString> missing = agentPreflightBinary(agent)) {
        AnalyticsService::claudeCLIError(agent.id + QStringLiteral("_not_installed"));
        feedMissingBinaryError(*missing);
        return;
    }
    AnalyticsService::claudeSessionStarted(agent.name);
    QHash<QString, QString> environment =
        agentEnvironment(TerminalLaunch::processEnvironment(), ClaudeCodeService::enrichedPATH());

    // Hooks apply only when the agent supports them and presenceAgentId is set. Their variables
    // override any of the same name already in the environment.
    if (agent.supportsHookPresence && presenceAgentId) {
        if (AgentPresenceIntegration *integration =
                AgentPresenceIntegrationRegistry::shared().integration(agent.id)) {
            const QString coordinationDir =
                CoordinationServerService::coordinationDirectory(m_config.repoPath);
            (void)integration->installHooks(*presenceAgentId, coordinationDir); // a failure still launches
            const QHash<QString, QString> presence =
                integration->environment(*presenceAgentId, coordinationDir);
            for (auto it = presence.cbegin(); it != presence.cend(); ++it)
                environment.insert(it.key(), it.value());
        }
    }

    if (m_config.contextFileName)
        AgentContextFileService::sync(m_config.contextFileContent, *m_config.contextFileName,
                                      m_config.repoPath);

    TerminalLaunch launch;
    launch.executable = ClaudeCodeService::loginShell();
    // -l -c makes the login shell read its profile and run the command, and exec replaces the
    // shell with the agent.
    launch.arguments = {QStringLiteral("-l"), QStringLiteral("-c"),
                        agentLaunchCommand(agent, m_config.resumeLast)};
    launch.environment = TerminalLaunch::environmentList(environment);
    launch.processName = launch.executable;
    launch.workingDirectory = m_config.repoPath;
    startProcess(launch);
}

QHash<QString, QString>
AgentTerminalSession::agentEnvironment(const QHash<QString, QString> &processEnvironment, const QString &path)
{
    // Copies the given environment, then overrides the terminal and colour variables and PATH
    // whatever values they had.
    QHash<QString, QString> environment = processEnvironment;
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("CLICOLOR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("FORCE_COLOR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    environment.insert(QStringLiteral("PATH"), path);
    return environment;
}

QString AgentTerminalSession::agentLaunchCommand(const CodingAgent &agent, bool resumeLast)
{
    // Resume arguments are appended only when requested and defined. For example, command "agent"
    // with resume args "--continue" gives "exec agent --continue".
    QString command = agent.command;
    if (resumeLast && agent.resumeArgs)
        command += QLatin1Char(' ') + agent.resumeArgs->join(QLatin1Char(' '));
    return QStringLiteral("exec ") + command;
}

std::optional<QString> AgentTerminalSession::agentPreflightBinary(const CodingAgent &agent)
{
    // binaryName takes precedence over the first word of the command. The token is returned only
    // when it cannot be resolved; with no token there is nothing to check.
    const std::optional<QString> token =
        agent.binaryName ? agent.binaryName : AgentAvailabilityService::firstBinaryToken(agent.command);
    if (!token)
        return std::nullopt;
    if (AgentAvailabilityService::resolveToken(*token))
        return std::nullopt;
    return token;
}

QString AgentTerminalSession::missingBinaryMessage(const CodingAgent &agent, const QString &binary)
{
    // Uses \r\n line ends and ANSI colour codes (red, then reset) because the text goes straight
    // to the terminal.
    QString text = QStringLiteral("\r\n\x1b[31mError: the ") + agent.name + QStringLiteral(" CLI (") +
                   binary + QStringLiteral(") is not installed.\x1b[0m\r\n");
    if (agent.installHint)
        text += QStringLiteral("Install it with: ") + *agent.installHint + QStringLiteral("\r\n");
    text += QStringLiteral("You can change the default agent in Settings ▸ General.\r\n");
    return text;
}

void AgentTerminalSession::feedMissingBinaryError(const QString &binary)
{
    feed(missingBinaryMessage(m_config.agent, binary));
}

// ---- screen-activity heuristic ----

qint64 AgentTerminalSession::screenFingerprint(int cursorColumn, int cursorRow, int displayOffset)
{
    // Only the cursor position and scroll offset are hashed, not the screen text, so two screens
    // with the same cursor and offset give the same value.
    return qint64(qHashMulti(0, cursorColumn, cursorRow, displayOffset));
}

void AgentTerminalSession::startHeuristicIfNeeded()
{
    const CodingAgent &agent = m_config.agent;
    // Claude gets no timer, nor does an agent whose hook integration is installed globally. The
    // m_heuristicTimer check stops a second call from adding another timer.
    if (agent.isClaude() || m_heuristicTimer)
        return;
    if (agent.supportsHookPresence) {
        const AgentPresenceIntegration *integration =
            AgentPresenceIntegrationRegistry::shared().integration(agent.id);
        if (integration && integration->isGloballyInstalled())
            return;
    }
    m_heuristicTimer = new QTimer(this);
    m_heuristicTimer->setInterval(m_config.heuristicInterval);
    connect(m_heuristicTimer, &QTimer::timeout, this, &AgentTerminalSession::heuristicTick);
    m_heuristicTimer->start();
}

void AgentTerminalSession::heuristicTick()
{
    // A tick with no screen state is skipped.
    const std::optional<std::array<int, 3>> state = screenState();
    if (!state)
        return;
    const qint64 fingerprint = screenFingerprint((*state)[0], (*state)[1], (*state)[2]);
    const std::optional<PresenceSignal> signal =
        m_heuristic.observe(fingerprint, QDateTime::currentDateTimeUtc());
    if (signal && onHeuristicSignal) {
        // Copied before the call, as in processTerminated().
        const auto callback = onHeuristicSignal;
        callback(*signal);
    }
}

// ---- temporary files ----

std::optional<QString> AgentTerminalSession::writeTemporaryFile(const QString &prefix,
                                                                const QString &extension, const QString &text)
{
    // An uppercase UUID between prefix and extension keeps the names of different sessions apart.
    const QString name = prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + extension;
    const auto written = RuntimeDirectory::writePrivateFile(name, text.toUtf8());
    if (!written)
        return std::nullopt; // the agent starts without this file
    return *written;
}

void AgentTerminalSession::registerTemporaryFile(const QString &path)
{
    // The quit hook is connected once, on the first registration, and only if an application
    // object exists at that moment.
    static const bool cleanupAtQuit = [] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             &AgentTerminalSession::removeAllTemporaryFiles);
        return true;
    }();
    Q_UNUSED(cleanupAtQuit);
    temporaryFiles().insert(path);
}

void AgentTerminalSession::removeTemporaryFile(const QString &path)
{
    QFile::remove(path);
    temporaryFiles().remove(path);
}

void AgentTerminalSession::deleteTemporaryFiles()
{
    // Each path is reset after removal, so the destructor's call after terminate() does not remove
    // anything twice.
    for (std::optional<QString> *file : {&m_systemPromptFileURL, &m_mcpConfigFileURL, &m_settingsFileURL}) {
        if (*file) {
            removeTemporaryFile(**file);
            file->reset();
        }
    }
}

QSet<QString> AgentTerminalSession::liveTemporaryFiles()
{
    return temporaryFiles();
}

void AgentTerminalSession::removeAllTemporaryFiles()
{
    // Iterates over a copy because removeTemporaryFile() removes entries from the set.
    const QSet<QString> files = temporaryFiles();
    for (const QString &file : files)
        removeTemporaryFile(file);
}

} // namespace corvane
