#pragma once

#include <array>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <sys/types.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QTimer;

namespace corvane {

// One child process on its own pseudo-terminal: a new session with the pty as
// its controlling terminal. The child is reaped through a pidfd on its own pid,
// never with waitpid(-1), so QProcess children elsewhere are left alone.
// Everything is delivered on the thread that owns the object.
class PtyProcess : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString executable;       // a path, or a name looked up in the PATH of `environment`
        QStringList arguments;    // without argv[0]
        QStringList environment;  // "NAME=value"; empty means this process's environment
        QString processName;      // argv[0]; empty means the executable as given
        QString workingDirectory; // empty means this process's current folder
        int columns = 80;
        int rows = 24;
        int pixelWidth = 0;
        int pixelHeight = 0;
    };

    struct Error
    {
        QString message;
        QString description() const { return message; }
    };

    // Time between SIGHUP and SIGKILL when terminating.
    static constexpr int kTerminateGraceMs = 3000;

    explicit PtyProcess(QObject *parent = nullptr);
    ~PtyProcess() override;

    // Starts the child once; a second start is refused.
    std::expected<void, Error> start(const Options &options);
    // The same, with the pseudo-terminal opened and the child spawned on a worker thread: each
    // costs about a millisecond, too much for the GUI thread when many terminals start at
    // once. What can be checked cheaply (the program, the folder) is checked here; then
    // started() or startFailed() follows. Input, window sizes and a terminate() given
    // meanwhile are kept for the child.
    std::expected<void, Error> startInBackground(const Options &options);
    bool isStarting() const { return m_pendingStart != nullptr; }
    // Waits until no background start is spawning a child; false on time-out.
    static bool waitForStartsInBackground(int timeoutMs);

    // The child's pid, 0 before a successful start.
    pid_t pid() const { return m_pid; }
    // Started and not yet reaped.
    bool isRunning() const { return m_pid > 0 && !m_exitCode; }
    // Exit status once reaped; a death by signal is 128 + the signal.
    std::optional<int> exitCode() const { return m_exitCode; }

    // Queues bytes for the child's input; never blocks.
    void write(const QByteArray &data);
    void setWindowSize(int columns, int rows, int pixelWidth = 0, int pixelHeight = 0);

    // SIGHUP (and SIGCONT) to the child's process group and the terminal's
    // foreground group, SIGKILL after the grace period. Does nothing once the
    // child has been reaped or while a termination is already under way.
    void terminate();

    // Reading and handling output may take this long per event-loop turn,
    // shared by every process that has output open (each gets at least
    // kMinReadBudgetNs), so a flood never keeps input waiting for long.
    static constexpr qint64 kTurnReadBudgetNs = 2'000'000;
    static constexpr qint64 kMinReadBudgetNs = 250'000;

Q_SIGNALS:
    void started();
    void startFailed(const QString &message);
    // A chunk of output; `data` is only valid during the call.
    void dataReceived(const QByteArray &data);
    // Emitted once, after the output that was pending when the child died.
    void finished(int exitCode);
    // Every holder of the terminal's other end has gone.
    void outputClosed();

private:
    struct Spawned;
    struct PendingStart;
    static std::expected<QString, Error> checkedProgram(const Options &options);
    // Safe on any thread: touches no Qt object.
    static std::expected<Spawned, Error> spawnChild(const Options &options, const QString &program);
    static void discardChild(const Spawned &child);
    void adopt(const Spawned &child);
    void finishBackgroundStart();
    // Hands on output until the budget is spent (-1: a final drain); true when
    // output may be left for another turn.
    bool readOutput(qint64 budgetNs);
    void flushWrites();
    void clearPendingWrites();
    void checkExited();
    void signalGroups(int signal);
    void closeMaster();
    void setOutputOpen(bool open);

    std::shared_ptr<PendingStart> m_pendingStart;
    std::optional<std::array<int, 4>> m_pendingWindowSize; // columns, rows, pixel width, pixel height
    bool m_terminateWhenStarted = false;
    int m_master = -1;
    int m_pidfd = -1;
    pid_t m_pid = 0;
    std::optional<int> m_exitCode;
    bool m_terminating = false;
    bool m_outputClosed = false;
    bool m_countedOpen = false;
    // Input the terminal has not taken yet, in the chunks it was given: a write sends from the
    // front chunk on, so a slow reader never makes us move the rest of a large paste.
    std::deque<QByteArray> m_pendingWrite;
    qsizetype m_pendingWriteOffset = 0; // bytes of the front chunk already written
    QByteArray m_readBuffer;
    qsizetype m_readLength = 0; // bytes read into m_readBuffer
    qsizetype m_readOffset = 0; // of which handed on
    QTimer *m_continueReading = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QSocketNotifier *m_exitNotifier = nullptr;
    QTimer *m_exitPoll = nullptr;
    QTimer *m_killTimer = nullptr;
};

} // namespace corvane
