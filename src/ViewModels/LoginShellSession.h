#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include "Models/TerminalLaunch.h"

class QTimer;

namespace corvane {

struct AppTheme;

// One interactive login shell of the user in a terminal. This base holds what
// needs no widget: the launch, the current-folder tracking, title and exit
// handling. The terminal itself (ZshTerminalSession) lives in the UI layer and
// is made through the factory, so the shell models can live in the core.
class LoginShellSession : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<LoginShellSession *(const QUuid &id, const QString &startDir,
                                                      const AppTheme &theme, double zoom)>;
    // Installed once by the UI layer; the shell models create sessions with it.
    static void setFactory(Factory factory);
    static LoginShellSession *create(const QUuid &id, const QString &startDir, const AppTheme &theme,
                                     double zoom);

    static constexpr int kFirstPollMs = 300;
    static constexpr int kPollIntervalMs = 1500;

    LoginShellSession(const QUuid &id, const QString &startDir, QObject *parent = nullptr);
    ~LoginShellSession() override;

    QUuid id() const { return m_id; }
    QString startDir() const { return m_startDir; }
    bool isStarted() const { return m_started; }
    bool isTerminated() const { return m_terminated; }
    std::optional<QString> lastCwd() const { return m_lastCwd; }
    // How often the shell's folder is polled; a running poll takes the new interval at once.
    void setPollInterval(std::chrono::milliseconds interval);

    // The owner's callbacks. terminate() drops them, so a shell that ends after
    // being replaced can never reach the pane or tab that replaced it.
    std::function<void(const QString &label)> onCwdChange = [](const QString &) {};
    std::function<void(const QString &title)> onTitleChange = [](const QString &) {};
    std::function<void()> onProcessExit = [] {};

    // Sends folder labels and titles to `title` and the shell's exit to `exit`,
    // each only while `owner` exists.
    void connectOwner(QObject *owner, std::function<void(const QString &)> title, std::function<void()> exit);

    // Starts the shell on the first call; later calls do nothing.
    void startIfNeeded();
    // Stops the poll, drops the callbacks and terminates the shell. A terminated
    // session is never started again.
    void terminate();

    virtual void focus() = 0;
    // Types text into the shell.
    virtual void send(const QString &text) = 0;
    // The shell's pid, or 0 when there is no process.
    virtual pid_t processId() const = 0;

    // The launch of a login shell: the environment with TERM=xterm-256color,
    // the login shell with the single argument "-l", argv[0] its name.
    static TerminalLaunch launch(const QHash<QString, QString> &processEnvironment, const QString &startDir);
    // "~" for the home folder, else the last path component (the path itself
    // when it has none, e.g. "/").
    static QString label(const QString &path);
    // A process's current folder, nil when it cannot be read.
    static std::optional<QString> cwd(pid_t pid);

protected:
    virtual void startProcess(const TerminalLaunch &launch) = 0;
    virtual void terminateProcess() = 0;

    // Forwarded by the terminal: OSC 7 report, OSC 0/2 title, process end.
    void hostCurrentDirectoryUpdate(const QString &directory);
    void setTerminalTitle(const QString &title);
    void processTerminated();

private:
    void pollCwd();
    void takeCwd(const QString &path);

    QUuid m_id;
    QString m_startDir;
    bool m_started = false;
    bool m_terminated = false;
    std::chrono::milliseconds m_pollInterval{kPollIntervalMs};
    QTimer *m_cwdTimer = nullptr;
    std::optional<QString> m_lastCwd;
};

} // namespace corvane
