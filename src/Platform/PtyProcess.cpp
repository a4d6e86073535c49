/*
 * Spawns a child on a fresh pseudo-terminal with posix_spawn and then serves it from the owning
 * thread's event loop. start() calls spawnChild directly, while startInBackground() runs it on
 * spawnPool and meets the outcome through a mutex-guarded PendingStart that finishBackgroundStart
 * later takes. adopt() turns a spawned child into notifiers and timers: output is read in timed
 * turns whose budget all open instances share through g_openOutputs, input is queued and flushed
 * when the pty can take it, and exit is noticed through a pidfd or a 100 ms poll. Children left by
 * a destroyed object or an abandoned start are hung up and handed to OrphanReaper.
 */
#include "Platform/PtyProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace corvane {

namespace {

// Size of the read buffer: one read takes at most this much, which is then handed on in
// kSliceBytes slices.
constexpr qsizetype kReadChunk = 16 * 1024;
// About what the pty hands over in one read.
constexpr qsizetype kSliceBytes = 4096;
// Processes whose output is open; they share the read budget of a turn.
int g_openOutputs = 0;
// Output still pending when the child dies is shown before the exit report, up to this much.
constexpr qint64 kFinalDrainBytes = 4 * 1024 * 1024;

// A pidfd becomes readable when the process exits. On failure, or with ENOSYS where the header
// defines no syscall number, it returns -1, and callers then poll instead.
int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

// Maps a wait status the way shells do: exit 3 gives 3, death by SIGKILL (9) gives 137, and any
// other status, such as a stopped child, gives -1.
int statusToExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Columns and rows are kept at 1 or more and pixel sizes at 0 or more before narrowing to unsigned
// short: 0 columns becomes 1, and -5 pixels becomes 0.
struct winsize windowSize(int columns, int rows, int pixelWidth, int pixelHeight)
{
    struct winsize ws
    {};
    ws.ws_col = (unsigned short)qMax(1, columns);
    ws.ws_row = (unsigned short)qMax(1, rows);
    ws.ws_xpixel = (unsigned short)qMax(0, pixelWidth);
    ws.ws_ypixel = (unsigned short)qMax(0, pixelHeight);
    return ws;
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// stat follows symlinks; the target must be a regular file that this process may execute, so
// directories fail.
bool isExecutableFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {};
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

// A name with a slash is returned unchanged. Otherwise the first PATH= entry of the child's
// environment replaces ours, and the first directory holding an executable regular file wins: with
// PATH=/a:/b and only /b/x executable, x resolves to /b/x. An empty result means not found.
QString resolveExecutable(const QString &executable, const QStringList &environment)
{
    if (executable.contains(QLatin1Char('/')))
        return executable;
    QString path = qEnvironmentVariable("PATH");
    for (const QString &entry : environment) {
        if (entry.startsWith(QLatin1String("PATH="))) {
            path = entry.mid(5);
            break;
        }
    }
    const QStringList dirs = path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        const QString candidate = dir + QLatin1Char('/') + executable;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

// Children whose PtyProcess went away while they still ran: hung up, killed
// after the grace period and reaped here so they never linger as zombies.
class OrphanReaper : public QObject
{
public:
    // Without an application object there is no event loop to reap on, so only the pidfd is
    // closed. The reaper is created once, parented to the application, and recreated if the
    // QPointer finds it deleted.
    static void adopt(pid_t pid, int pidfd)
    {
        if (!QCoreApplication::instance()) {
            if (pidfd >= 0)
                ::close(pidfd);
            return;
        }
        static QPointer<OrphanReaper> reaper;
        if (!reaper)
            reaper = new OrphanReaper(QCoreApplication::instance());
        reaper->track(pid, pidfd);
    }

private:
    using QObject::QObject;

    // Reaps at once when it can. Otherwise a single-shot SIGKILL to the group, or to the pid alone
    // if the group kill fails, fires after kTerminateGraceMs, and the exit is watched through the
    // pidfd or a 100 ms poll. ECHILD counts as done, since the pid is then not ours to wait for.
    void track(pid_t pid, int pidfd)
    {
        auto reapIfDone = [pid, pidfd]() {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            return r == pid || (r < 0 && errno == ECHILD);
        };
        if (reapIfDone()) {
            if (pidfd >= 0)
                ::close(pidfd);
            return;
        }
        auto *killTimer = new QTimer(this);
        killTimer->setSingleShot(true);
        connect(killTimer, &QTimer::timeout, this, [pid]() {
            if (::kill(-pid, SIGKILL) != 0)
                ::kill(pid, SIGKILL);
        });
        killTimer->start(PtyProcess::kTerminateGraceMs);
        if (pidfd >= 0) {
            auto *notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, this);
            // Once reaped, the notifier is disabled before its descriptor is closed, and the
            // pending kill timer is deleted along with it.
            connect(notifier, &QSocketNotifier::activated, this, [notifier, killTimer, pidfd, reapIfDone]() {
                if (!reapIfDone())
                    return;
                notifier->setEnabled(false);
                notifier->deleteLater();
                killTimer->deleteLater();
                ::close(pidfd);
            });
        } else {
            auto *poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [poll, killTimer, reapIfDone]() {
                if (!reapIfDone())
                    return;
                poll->deleteLater();
                killTimer->deleteLater();
            });
            poll->start(100);
        }
    }
};

// Up to four spawns run at once on these threads. The pool is created once and never deleted, so
// waitForStartsInBackground can always wait on it.
QThreadPool &spawnPool()
{
    // Its own threads: the shared pool may be busy with long loads at start-up.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

} // namespace

// What spawnChild hands over: the pty master, the child's pid, and its pidfd, or -1 when none
// could be opened.
struct PtyProcess::Spawned
{
    int master = -1;
    pid_t pid = 0;
    int pidfd = -1;
};

// Shared by the object and its pool task, with the mutex guarding both fields. The destructor sets
// abandoned, and the task then discards its child instead of posting it; result holds the spawn
// outcome until finishBackgroundStart takes it.
struct PtyProcess::PendingStart
{
    std::mutex mutex;
    bool abandoned = false;
    std::optional<std::expected<Spawned, Error>> result;
};

// These checks run on the calling thread before any spawn: a program is required, it must resolve
// to an executable file, and a working directory, when given, must exist.
std::expected<QString, PtyProcess::Error> PtyProcess::checkedProgram(const Options &options)
{
    if (options.executable.isEmpty())
        return std::unexpected(Error{QStringLiteral("No program to start.")});
    const QString program = resolveExecutable(options.executable, options.environment);
    if (program.isEmpty() || !isExecutableFile(program))
        return std::unexpected(Error{QStringLiteral("%1: program not found").arg(options.executable)});
    if (!options.workingDirectory.isEmpty() && !QFileInfo(options.workingDirectory).isDir())
        return std::unexpected(Error{QStringLiteral("%1: folder not found").arg(options.workingDirectory)});
    return program;
}

std::expected<PtyProcess::Spawned, PtyProcess::Error> PtyProcess::spawnChild(const Options &options,
                                                                             const QString &program)
{
    // O_NOCTTY keeps the pty from becoming our own controlling terminal, and O_CLOEXEC keeps it
    // out of children started elsewhere.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return std::unexpected(
            Error{QStringLiteral("Cannot open a pseudo-terminal: %1").arg(errnoText(errno))});
    // ptsname_r writes into this buffer rather than a shared static one, so spawns running at once
    // on pool threads do not clash.
    char slaveName[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        const int err = errno;
        ::close(master);
        return std::unexpected(
            Error{QStringLiteral("Cannot prepare the pseudo-terminal: %1").arg(errnoText(err))});
    }

    // Configure the terminal from our side before the child opens it.
    const int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int err = errno;
        ::close(master);
        return std::unexpected(
            Error{QStringLiteral("Cannot open the pseudo-terminal: %1").arg(errnoText(err))});
    }
    struct termios tio
    {};
    // IUTF8 lets the line discipline erase whole UTF-8 characters, and the erase character becomes
    // DEL.
    if (::tcgetattr(slave, &tio) == 0) {
        tio.c_iflag |= IUTF8;
        tio.c_cc[VERASE] = 0x7f;
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    // The size is set before the child exists, so its first query already sees the terminal's real
    // size.
    const struct winsize ws =
        windowSize(options.columns, options.rows, options.pixelWidth, options.pixelHeight);
    ::ioctl(master, TIOCSWINSZ, &ws);

    // argv and envp are built before spawning; the child only execs.
    std::vector<QByteArray> argStore;
    // argv[0] is processName when given, otherwise the executable as the caller wrote it, not the
    // resolved path.
    argStore.push_back(
        QFile::encodeName(options.processName.isEmpty() ? options.executable : options.processName));
    for (const QString &arg : options.arguments)
        argStore.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    // An empty list inherits this process's environment through environ.
    if (options.environment.isEmpty()) {
        for (char **e = environ; e && *e; ++e)
            envStore.emplace_back(*e);
    } else {
        for (const QString &entry : options.environment)
            envStore.push_back(entry.toLocal8Bit());
    }
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child starts with no signals blocked and every disposition at its default, whatever this
    // thread blocked or ignored, and in a new session.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray workDir = QFile::encodeName(options.workingDirectory);
    if (!workDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.constData());
    // Opened by a new session leader without O_NOCTTY: becomes the controlling terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slaveName, O_RDWR, 0);
    // Standard output and standard error become copies of the slave opened on standard input.
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    // Every descriptor from 3 up is closed in the child, so no other descriptor of ours reaches
    // it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    const QByteArray programPath = QFile::encodeName(program);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, programPath.constData(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(slave);
    // posix_spawn reports its failure as the return value, not through errno.
    if (rc != 0) {
        ::close(master);
        return std::unexpected(
            Error{QStringLiteral("Cannot start %1: %2").arg(options.executable, errnoText(rc))});
    }
    // Always close-on-exec, so no other thread's child inherits it.
    return Spawned{master, pid, openPidfd(pid)};
}

// A child nobody will own: hung up, and reaped by the orphan reaper on the application's thread.
void PtyProcess::discardChild(const Spawned &child)
{
    ::kill(-child.pid, SIGHUP);
    ::kill(-child.pid, SIGCONT);
    ::close(child.master);
    // OrphanReaper creates Qt objects that belong to the application's thread, so from a pool
    // thread the adoption is posted there.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [pid = child.pid, pidfd = child.pidfd] { OrphanReaper::adopt(pid, pidfd); },
            Qt::QueuedConnection);
        return;
    }
    OrphanReaper::adopt(child.pid, child.pidfd);
}

PtyProcess::PtyProcess(QObject *parent) : QObject(parent) {}

// Under the lock, either the task has not finished, and abandoned makes it discard its own child,
// or it already stored a child, which is discarded here.
PtyProcess::~PtyProcess()
{
    if (m_pendingStart) {
        const std::lock_guard lock(m_pendingStart->mutex);
        m_pendingStart->abandoned = true;
        if (m_pendingStart->result && *m_pendingStart->result)
            discardChild(**m_pendingStart->result);
    }
    // A live child gets the same hang-up as terminate(). The reaper takes over the pidfd, and
    // clearing it here keeps it from being closed twice.
    if (isRunning()) {
        if (m_exitNotifier)
            m_exitNotifier->setEnabled(false);
        signalGroups(SIGHUP);
        signalGroups(SIGCONT);
        OrphanReaper::adopt(m_pid, m_pidfd);
        m_pidfd = -1;
    } else if (m_pidfd >= 0) {
        ::close(m_pidfd);
    }
    closeMaster();
}

// Validation, spawn and adoption all run on the calling thread. Any child, pty or pending start
// already present makes the call refuse.
std::expected<void, PtyProcess::Error> PtyProcess::start(const Options &options)
{
    if (m_pid > 0 || m_master >= 0 || m_pendingStart)
        return std::unexpected(Error{QStringLiteral("The process has already been started.")});
    const auto program = checkedProgram(options);
    if (!program)
        return std::unexpected(program.error());
    const auto child = spawnChild(options, *program);
    if (!child)
        return std::unexpected(child.error());
    adopt(*child);
    return {};
}

std::expected<void, PtyProcess::Error> PtyProcess::startInBackground(const Options &options)
{
    if (m_pid > 0 || m_master >= 0 || m_pendingStart)
        return std::unexpected(Error{QStringLiteral("The process has already been started.")});
    auto program = checkedProgram(options);
    if (!program)
        return std::unexpected(program.error());
    auto pending = std::make_shared<PendingStart>();
    m_pendingStart = pending;
    // The task touches the object only through the call posted while the lock shows the object
    // still alive.
    spawnPool().start([this, pending, options, program = std::move(*program)] {
        auto child = spawnChild(options, program);
        const std::lock_guard lock(pending->mutex);
        if (pending->abandoned) {
            if (child)
                discardChild(*child);
            return;
        }
        pending->result = std::move(child);
        // Posted under the lock: the destructor waits for it, and a posted call dies with its receiver.
        QMetaObject::invokeMethod(this, &PtyProcess::finishBackgroundStart, Qt::QueuedConnection);
    });
    return {};
}

bool PtyProcess::waitForStartsInBackground(int timeoutMs)
{
    return spawnPool().waitForDone(timeoutMs);
}

// Runs on the owner's thread. Clearing m_pendingStart first makes isStarting() false, so writes,
// sizes and terminate() act directly from here on. On failure the queued input is dropped. On
// success the saved size and input reach the child before started(), and a terminate() asked for
// meanwhile runs afterwards unless a receiver deleted the object.
void PtyProcess::finishBackgroundStart()
{
    const std::shared_ptr<PendingStart> pending = std::exchange(m_pendingStart, nullptr);
    if (!pending)
        return;
    std::optional<std::expected<Spawned, Error>> result;
    {
        const std::lock_guard lock(pending->mutex);
        result = std::exchange(pending->result, std::nullopt);
    }
    if (!result)
        return;
    if (!*result) {
        clearPendingWrites();
        Q_EMIT startFailed(result->error().message);
        return;
    }
    adopt(**result);
    if (const auto size = std::exchange(m_pendingWindowSize, std::nullopt))
        setWindowSize((*size)[0], (*size)[1], (*size)[2], (*size)[3]);
    flushWrites();
    QPointer<PtyProcess> self(this);
    Q_EMIT started();
    if (self && m_terminateWhenStarted)
        terminate();
}

// The master is made non-blocking so reads and writes return EAGAIN instead of stalling the event
// loop.
void PtyProcess::adopt(const Spawned &child)
{
    m_pid = child.pid;
    m_master = child.master;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_readBuffer.resize(kReadChunk);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    // Output is handled from a zero timer, which the event loop runs after
    // input and painting, so a flood never delays a keystroke for long.
    m_continueReading = new QTimer(this);
    m_continueReading->setSingleShot(true);
    m_continueReading->setInterval(0);
    // The notifier stays disabled while the timer is pending, so a pty that stays readable does
    // not fire it again and again.
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this]() {
        m_readNotifier->setEnabled(false);
        m_continueReading->start();
    });
    connect(m_continueReading, &QTimer::timeout, this, [this]() {
        // The turn's budget is split among open outputs: four get 2 ms / 4 = 500 µs each, while
        // ten would get 200 µs, raised to the 250 µs floor.
        const bool more =
            readOutput(std::max(kMinReadBudgetNs, kTurnReadBudgetNs / std::max(1, g_openOutputs)));
        if (more)
            m_continueReading->start();
        else if (m_readNotifier && !m_outputClosed)
            m_readNotifier->setEnabled(true);
    });
    setOutputOpen(true);
    // The write notifier is enabled only while input waits, which flushWrites keeps in step.
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyProcess::flushWrites);

    m_pidfd = child.pidfd;
    if (m_pidfd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &PtyProcess::checkExited);
    } else {
        // Kernels without pidfd: poll our own child only.
        m_exitPoll = new QTimer(this);
        connect(m_exitPoll, &QTimer::timeout, this, &PtyProcess::checkExited);
        m_exitPoll->start(100);
    }
}

// Input given during a background start is queued and flushed after adoption. Input is dropped
// when empty, when no start has been made, and once output has closed.
void PtyProcess::write(const QByteArray &data)
{
    if ((m_master < 0 && !m_pendingStart) || data.isEmpty() || m_outputClosed)
        return;
    m_pendingWrite.push_back(data);
    flushWrites();
}

void PtyProcess::clearPendingWrites()
{
    m_pendingWrite.clear();
    m_pendingWriteOffset = 0;
}

// Writes from the saved offset of the front chunk until the queue is empty or the pty is full. A
// partial write of 1000 bytes from a 4096-byte chunk leaves the offset at 1000 for the next try. A
// zero write or any other error drops the whole queue.
void PtyProcess::flushWrites()
{
    while (!m_pendingWrite.empty() && m_master >= 0) {
        const QByteArray &front = m_pendingWrite.front();
        const ssize_t n = ::write(m_master, front.constData() + m_pendingWriteOffset,
                                  size_t(front.size() - m_pendingWriteOffset));
        if (n > 0) {
            m_pendingWriteOffset += n;
            if (m_pendingWriteOffset == front.size()) {
                m_pendingWrite.pop_front();
                m_pendingWriteOffset = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        clearPendingWrites(); // EIO: nobody reads any more
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pendingWrite.empty());
}

// During a background start only the last size given is kept, to be applied after adoption.
void PtyProcess::setWindowSize(int columns, int rows, int pixelWidth, int pixelHeight)
{
    if (m_pendingStart) {
        m_pendingWindowSize = std::array<int, 4>{columns, rows, pixelWidth, pixelHeight};
        return;
    }
    if (m_master < 0)
        return;
    const struct winsize ws = windowSize(columns, rows, pixelWidth, pixelHeight);
    ::ioctl(m_master, TIOCSWINSZ, &ws);
}

// Hands on the buffer in slices and refills it with one read only once it is empty, so output
// order is kept. With -1 it stops after kFinalDrainBytes instead of after a time.
bool PtyProcess::readOutput(qint64 budgetNs)
{
    if (m_master < 0)
        return false;
    // The object may be deleted by a receiver of dataReceived.
    QPointer<PtyProcess> self(this);
    QElapsedTimer clock;
    clock.start();
    qint64 total = 0;
    for (;;) {
        // Output is handed on in small slices so the budget is kept closely;
        // what is left waits for the next turn.
        if (m_readOffset < m_readLength) {
            const qsizetype slice = std::min(kSliceBytes, m_readLength - m_readOffset);
            const qsizetype at = m_readOffset;
            m_readOffset += slice;
            total += slice;
            Q_EMIT dataReceived(QByteArray::fromRawData(m_readBuffer.constData() + at, slice));
            if (!self)
                return false;
            // Checked after each slice, so a turn can overrun its budget by the time one slice's
            // receivers take.
            if (budgetNs >= 0 ? clock.nsecsElapsed() >= budgetNs : total >= kFinalDrainBytes)
                return true;
            continue;
        }
        if (m_outputClosed)
            return false;
        const ssize_t n = ::read(m_master, m_readBuffer.data(), size_t(m_readBuffer.size()));
        if (n > 0) {
            m_readLength = n;
            m_readOffset = 0;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        // EIO (or EOF): the other end is closed for good.
        m_outputClosed = true;
        setOutputOpen(false);
        clearPendingWrites();
        if (m_readNotifier)
            m_readNotifier->setEnabled(false);
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(false);
        Q_EMIT outputClosed();
        return false;
    }
}

// Reaps only our own pid, with WNOHANG, retrying on EINTR, and 0 means it is still running. Any
// other failure, such as ECHILD, still counts as an exit with code -1, so the watchers stop.
void PtyProcess::checkExited()
{
    if (m_pid <= 0 || m_exitCode)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return;
    const int code = r == m_pid ? statusToExitCode(status) : -1;
    // With the exit code set, isRunning() is false and signalGroups does nothing, so no signal
    // reaches a pid the system may reuse.
    m_exitCode = code;
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exitPoll)
        m_exitPoll->stop();
    if (m_killTimer)
        m_killTimer->stop();
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    QPointer<PtyProcess> self(this);
    // Pending output, up to kFinalDrainBytes, is handed on before finished(); anything beyond that
    // continues on the read timer.
    if (readOutput(-1) && self)
        m_continueReading->start();
    if (self)
        Q_EMIT finished(code);
}

// During a background start the request is only recorded, and finishBackgroundStart acts on it.
void PtyProcess::terminate()
{
    if (m_pendingStart) {
        m_terminateWhenStarted = true;
        return;
    }
    if (!isRunning() || m_terminating)
        return;
    m_terminating = true;
    signalGroups(SIGHUP);
    signalGroups(SIGCONT);
    m_killTimer = new QTimer(this);
    m_killTimer->setSingleShot(true);
    connect(m_killTimer, &QTimer::timeout, this, [this]() {
        if (isRunning())
            signalGroups(SIGKILL);
    });
    m_killTimer->start(kTerminateGraceMs);
}

// The terminal's foreground group, such as a job the shell started, is signalled as well as the
// child's own group. kill on the negative pid reaches the group, with the plain pid as the
// fallback.
void PtyProcess::signalGroups(int signal)
{
    if (m_pid <= 0 || m_exitCode)
        return; // a reaped pid may already belong to someone else
    if (m_master >= 0) {
        const pid_t foreground = ::tcgetpgrp(m_master);
        if (foreground > 0 && foreground != m_pid)
            ::kill(-foreground, signal);
    }
    if (::kill(-m_pid, signal) != 0)
        ::kill(m_pid, signal);
}

// m_countedOpen moves the shared count at most once each way per object, so a second close never
// lowers it again.
void PtyProcess::setOutputOpen(bool open)
{
    if (open == m_countedOpen)
        return;
    m_countedOpen = open;
    g_openOutputs += open ? 1 : -1;
}

// Also runs from the destructor, so the notifiers are deleted before their descriptor is closed.
void PtyProcess::closeMaster()
{
    setOutputOpen(false);
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

} // namespace corvane
