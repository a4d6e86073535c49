#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

#include <QDateTime>
#include <QHash>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>

#include "Models/AppModels.h"
#include "Models/CodingAgent.h"
#include "Models/PtyActivityHeuristic.h"
#include "Models/TerminalLaunch.h"

class QTimer;

namespace corvane {

struct AppTheme;

// One coding agent's process in a terminal: how it is launched (arguments,
// environment, temporary configuration files), the screen-activity fallback
// for agents without hooks, and the end of the process. This base holds what
// needs no widget; TerminalSession (UI layer) owns the terminal view, and
// sessions are made through the factory so their owners can live in the core.
class AgentTerminalSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHeuristicIntervalMs = 1000;
    static constexpr double kHeuristicQuietSeconds = 4.0;

    struct Config
    {
        QString repoPath; // empty: none
        ClaudeModel model = ClaudeModel::sonnet;
        ClaudeCodeMode mode = ClaudeCodeMode::build;
        QString signature;
        CodingAgent agent = CodingAgent::claude();
        QString injectionContext;
        std::optional<QString> mcpConfigJSON;
        std::optional<QString> sessionId;
        std::optional<QString> settingsJSON;
        std::optional<QString> contextFileName;
        QString contextFileContent;
        bool resumeLast = false;
        // Finishes once the transcript this session resumes has been copied into its folder (a
        // folder switch); the process starts only then.
        QFuture<void> transcriptReady;
        // The screen-activity fallback: how often the screen is sampled, and
        // how long it must stay unchanged before the agent counts as done.
        std::chrono::milliseconds heuristicInterval{kHeuristicIntervalMs};
        double heuristicQuietSeconds = kHeuristicQuietSeconds;
    };

    using Factory = std::function<AgentTerminalSession *(const Config &config, const AppTheme &theme)>;
    static void setFactory(Factory factory);
    static AgentTerminalSession *create(const Config &config, const AppTheme &theme);

    static constexpr int kScrollbackLines = 50'000;

    explicit AgentTerminalSession(const Config &config, QObject *parent = nullptr);
    // Deletes the temporary files still held; does not terminate the process.
    ~AgentTerminalSession() override;

    const Config &config() const { return m_config; }
    QString signature() const { return m_config.signature; }
    QString repoPath() const { return m_config.repoPath; }
    const CodingAgent &agent() const { return m_config.agent; }
    bool isStarted() const { return m_started; }
    // When startIfNeeded launched the agent; invalid before.
    QDateTime startedAt() const { return m_startedAt; }
    bool isTerminated() const { return m_terminated; }
    std::optional<QString> systemPromptFileURL() const { return m_systemPromptFileURL; }
    std::optional<QString> mcpConfigFileURL() const { return m_mcpConfigFileURL; }
    std::optional<QString> settingsFileURL() const { return m_settingsFileURL; }
    bool isHeuristicRunning() const { return m_heuristicTimer != nullptr; }

    // Called with the exit status when the process ends (none when unknown).
    std::function<void(std::optional<int32_t> exitCode)> onTerminated;
    // Lower-case pane identifier under which presence is reported.
    std::optional<QString> presenceAgentId;
    std::function<void(PresenceSignal)> onHeuristicSignal;

    // Starts the agent once; later calls do nothing.
    void startIfNeeded();
    // Stops the timers, deletes the temporary files, drops the callbacks (a late
    // exit of this process must not touch the pane's next agent) and
    // terminates the process. Safe to call twice.
    void terminate();

    // The process id once running (≥ 1), else none.
    std::optional<int32_t> pid() const;
    // Pastes the prompt into the running agent's input and presses Return. False, sending
    // nothing, while no process runs.
    bool submitPrompt(const QString &prompt);
    // The whole buffer, scroll-back included; empty without a terminal.
    virtual QString exportText() const = 0;

    // Launch rules, pure so they can be checked on their own.
    // The application's environment with the terminal variables and PATH set.
    static QHash<QString, QString> agentEnvironment(const QHash<QString, QString> &processEnvironment,
                                                    const QString &path);
    // "exec " + command (+ " " + resume arguments when resuming).
    static QString agentLaunchCommand(const CodingAgent &agent, bool resumeLast);
    // The program token that cannot be found, or none when the agent can start.
    static std::optional<QString> agentPreflightBinary(const CodingAgent &agent);
    // The red "not installed" notice fed to the terminal.
    static QString missingBinaryMessage(const CodingAgent &agent, const QString &binary);
    // Hashes the cursor and the display offset: equal only while the screen is still.
    static qint64 screenFingerprint(int cursorColumn, int cursorRow, int displayOffset);

    // The agents' temporary files still on disk (they may hold tokens): 0600 in
    // the private runtime folder, deleted at termination, release and quit.
    static QSet<QString> liveTemporaryFiles();
    static void removeAllTemporaryFiles();

protected:
    virtual void startProcess(const TerminalLaunch &launch) = 0;
    // Text to the process as a paste (bracketed when it asked for that), and raw bytes.
    virtual void pasteInput(const QString &text) = 0;
    virtual void sendInput(const QByteArray &bytes) = 0;
    virtual void terminateProcess() = 0;
    // Shows text in the terminal without sending it to any process.
    virtual void feed(const QString &text) = 0;
    virtual pid_t processId() const = 0;
    // Cursor column, cursor row and display offset; none without a terminal.
    virtual std::optional<std::array<int, 3>> screenState() const = 0;
    // After the launch attempt (process or notice), and before termination.
    virtual void didStart() {}
    virtual void willTerminate() {}

    // Called by the terminal when the process ends.
    void processTerminated(std::optional<int32_t> exitCode);

private:
    void launch();
    void startClaudeProcess();
    // What the default agent's launch needs from the disk, gathered off the GUI thread.
    struct LaunchFiles
    {
        std::optional<QString> systemPrompt;
        std::optional<QString> mcpConfig;
        std::optional<QString> settings;
        bool conversationExists = false;
    };
    void launchClaude(const QString &executable, const QHash<QString, QString> &environment,
                      const LaunchFiles &files);
    void startAgentProcess();
    void feedMissingBinaryError(const QString &binary);
    void startHeuristicIfNeeded();
    void heuristicTick();
    void deleteTemporaryFiles();

    // Writes a private file under a fresh name (any thread); registerTemporaryFile then has it
    // removed with the session or at quit (main thread).
    static std::optional<QString> writeTemporaryFile(const QString &prefix, const QString &extension,
                                                     const QString &text);
    static void registerTemporaryFile(const QString &path);
    static void removeTemporaryFile(const QString &path);

    Config m_config;
    std::optional<QString> m_systemPromptFileURL;
    std::optional<QString> m_mcpConfigFileURL;
    std::optional<QString> m_settingsFileURL;
    bool m_started = false;
    bool m_terminated = false;
    bool m_processEnded = false;
    QDateTime m_startedAt;
    PtyActivityHeuristic m_heuristic;
    QTimer *m_heuristicTimer = nullptr;
};

} // namespace corvane
