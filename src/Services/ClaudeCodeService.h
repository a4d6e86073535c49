#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "Models/AppModels.h"

class QThreadPool;

namespace corvane {

// Sign-in state of the default agent's tool. loggedIn is unknown (nullopt)
// when the tool answered but its answer could not be read.
struct ClaudeAuthStatus
{
    std::optional<bool> loggedIn;
    std::optional<QString> email;
    bool operator==(const ClaudeAuthStatus &) const = default;
};

// The default agent's tool ("claude") and what every child process needs from
// the user's shell set-up: the login shell's PATH, the enriched PATH, the
// environment of non-interactive tool runs, the tool's executable, its
// sign-in state and the permission entries of its settings file. Thread-safe.
class ClaudeCodeService
{
public:
    ClaudeCodeService() = delete;

    // The login shell's PATH, captured once and cached. Blocks a worker thread
    // for up to 5 s while the shell runs; on the GUI thread it never waits: it
    // answers from the cache, or starts a capture in the background and
    // answers none.
    static std::optional<QString> loginShellPATH();
    static void warmShellPATH();
    static void invalidatePathCaches();
    // Whether the login shell's PATH is in the cache (look-ups before it miss its folders).
    static bool shellPATHCaptured();

    // One capture: the given shell as a login, interactive shell in a session
    // of its own, killed with its process group at the deadline.
    static std::optional<QString> captureShellPATH(const QString &shell, int timeoutMs);
    // The text between "__CVPATH__" and "__CVEND__", trimmed; none when absent or empty.
    static std::optional<QString> parseShellPATH(const QByteArray &output);
    // $SHELL, else the passwd entry's shell, else /bin/zsh when present, else /bin/bash.
    static QString loginShell();
    static QString chooseLoginShell(const QString &envShell, const QString &passwdShell, bool zshExists);

    // base (or the process's PATH) followed by the usual tool folders, each once.
    static QString enrichedPATH(const std::optional<QString> &base);
    static QString enrichedPATH() { return enrichedPATH(loginShellPATH()); }
    // Never waits for a running capture.
    static QString enrichedPATHFast();
    // Folders of user-level tool installs on Linux: Linuxbrew's and npm's global bin.
    static QString linuxbrewBinFolder();
    static QString npmGlobalBinFolder();

    static QProcessEnvironment makeEnvironment();

    // The default agent's executable, cached until invalidatePathCaches(); a miss only once the
    // login shell's PATH was part of the look-up.
    static std::optional<QString> claudePath();
    // First existing name in the candidate folders, else an executable of that
    // name on the enriched PATH.
    static std::optional<QString> locateTool(const QString &name, const QStringList &candidateFolders);
    // Tests only: replaces the fixed folders searched before PATH and added to
    // it (none for an empty list), so a tool installed on the machine never
    // stands in for a test's stub; nullopt restores them.
    static void setToolFoldersForTesting(const std::optional<QStringList> &folders);

    // Asks "claude auth status" up to three times, 0.5 s apart.
    static QFuture<ClaudeAuthStatus> checkAuthStatus();
    // One answer of "auth status", or none when it holds no readable answer.
    static std::optional<ClaudeAuthStatus> parseAuthStatus(const QByteArray &output);

    static QString aiErrorMessage(const QString &standardError, const QString &output);

    // ~/.claude/settings.json
    static QString settingsFilePath();
    // Cached by the file's stamp: cheap enough to ask for every permission request.
    static std::optional<QString> defaultPermissionMode(const QString &filePath = settingsFilePath());
    // The writers return true when the file now holds the requested state. A
    // file that cannot be read, is not UTF-8 JSON or not an object is left as it
    // is. Writes are atomic, go through a symlinked file to its target and keep
    // the file's mode.
    static bool saveDefaultPermissionMode(const QString &mode, const QString &filePath = settingsFilePath());
    static bool addAllowRule(const QString &rule, const QString &filePath = settingsFilePath());
    static bool removeAllowRule(const QString &rule, const QString &filePath = settingsFilePath());
    static bool setManagedAllowRules(const QStringList &rules, const QSet<QString> &knownIds,
                                     const QString &filePath = settingsFilePath());
    static QString effectiveHookPermissionMode(ClaudeCodeMode claudeMode,
                                               const QString &filePath = settingsFilePath());

    // A session identifier not in the agent's form is left out: the agent starts a new session.
    static QStringList claudeLaunchArgs(const QString &sessionId, bool sessionExists, ClaudeModel model,
                                        ClaudeCodeMode mode, const std::optional<QString> &systemPromptFile,
                                        const std::optional<QString> &mcpConfigFile,
                                        const std::optional<QString> &settingsFile);

    // Worker threads for the agent tools' blocking work.
    static QThreadPool *threadPool();

    static constexpr int kShellTimeoutMs = 5000;
    // How long a login shell may take to report its PATH.
    static void setShellTimeout(std::chrono::milliseconds timeout);

private:
    static std::optional<QString> readDefaultPermissionMode(const QString &filePath);
    // Reads the settings file, applies change (which reports whether it changed
    // anything) and writes it back when it did.
    static bool mutateSettings(const QString &filePath, const std::function<bool(QJsonObject &)> &change);
};

} // namespace corvane
