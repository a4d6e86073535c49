/*
 * Prepares everything a crash record needs at install time: the record's path, its header text and
 * an alternate signal stack, all in static buffers. It then installs one handler for five fatal
 * signals and a terminate handler. On a crash, the signal handler writes the header, signal
 * number, time, any termination text and a backtrace to a newly created file with plain write
 * calls, then restores the default action and re-raises. An uncaught exception first reaches
 * handleTerminate, which stores its description and aborts, so the SIGABRT path records it.
 */
#include "Platform/CrashHandler.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <typeinfo>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QUuid>

namespace corvane {

namespace {

// SIGABRT also carries uncaught exceptions, through the abort in handleTerminate.
constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Frames deeper than 64 are left out of the record.
constexpr int kMaxFrames = 64;

// Prepared at install time: nothing below may allocate inside the handler.
char g_recordPath[4096];
char g_header[2048];
size_t g_headerLength = 0;
char g_termination[1024];
// Stays 0 unless handleTerminate ran, so a plain signal writes no termination line.
volatile sig_atomic_t g_terminationLength = 0;
std::atomic<bool> g_installed{false};
// Set on entry to handleSignal; any fatal signal that arrives while it is set skips the record.
volatile sig_atomic_t g_handling = 0;
alignas(16) char g_alternateStack[64 * 1024];

void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        // A failed or zero-byte write abandons the rest, since the handler has nowhere to report
        // it.
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, long long value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also covers the smallest long long, whose signed negation
    // would overflow.
    unsigned long long rest = negative ? 0ULL - (unsigned long long)value : (unsigned long long)value;
    // Digits come out least significant first, then the sign, and the loop below reverses them.
    // Example: -305 fills '5','0','3','-' and writes "-305"; the do-loop writes "0" for zero.
    do {
        digits[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (negative)
        digits[n++] = '-';
    char out[24];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    writeAll(fd, out, size_t(n));
}

bool copyInto(char *target, size_t capacity, const QByteArray &source)
{
    // The +1 leaves room for the terminating zero. A path or header that does not fit makes
    // install fail rather than be cut.
    if (size_t(source.size()) + 1 > capacity)
        return false;
    std::memcpy(target, source.constData(), size_t(source.size()));
    target[source.size()] = '\0';
    return true;
}

// One line: no line feed may end a field early.
QByteArray field(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('\n', ' ');
    return bytes;
}

} // namespace

QString CrashHandler::defaultDirectory()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Corvane Lite/CrashReports");
}

bool CrashHandler::isInstalled()
{
    return g_installed.load();
}

bool CrashHandler::install(const QString &directory)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(directory))
        return false;
    ::chmod(QFile::encodeName(directory).constData(), 0700);
    // A fresh random id per install names the record file, so a crash after this install writes
    // its own raw-<id> record.
    const QString incident = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray path = QFile::encodeName(directory + QStringLiteral("/raw-") + incident +
                                              QString::fromLatin1(kRecordSuffix));
    QByteArray header;
    header += kRecordMagic;
    header += "\nincident_id=" + field(incident);
    header += "\napp_version=" + field(QStringLiteral(CORVANE_VERSION));
    header += "\nbuild_version=" + field(QStringLiteral(CORVANE_VERSION));
    header += "\nos_version=" + field(QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") +
                                      QSysInfo::kernelVersion() + u')');
    header += '\n';
    // On failure nothing is installed, and g_headerLength keeps its old value.
    if (!copyInto(g_recordPath, sizeof g_recordPath, path) || !copyInto(g_header, sizeof g_header, header))
        return false;
    g_headerLength = size_t(header.size());

    // backtrace() loads its unwinder on first use, which allocates: do it now.
    void *warm[4];
    (void)::backtrace(warm, 4);

    // A stack overflow leaves no stack for the handler: it runs on its own.
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_handler = &CrashHandler::handleSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK runs the handler on the alternate stack. Without SA_RESETHAND, the handler
    // restores SIG_DFL itself before re-raising.
    action.sa_flags = SA_ONSTACK;
    for (int signal : kHandledSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(&CrashHandler::handleTerminate);
    g_installed = true;
    return true;
}

void CrashHandler::handleTerminate()
{
    // Not a signal context: the exception may be looked at. It goes into the prepared buffer
    // that the SIGABRT handler writes.
    QByteArray text;
    // Inside terminate, current_exception gives the exception being handled, if there is one.
    if (std::exception_ptr current = std::current_exception()) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        QByteArray typeName = type ? QByteArray(type->name()) : QByteArray("unknown");
        int status = 0;
        // A failed demangle leaves the mangled name. __cxa_demangle returns malloc'd memory, hence
        // the free.
        if (char *demangled = abi::__cxa_demangle(typeName.constData(), nullptr, nullptr, &status)) {
            typeName = demangled;
            std::free(demangled);
        }
        text = "uncaught exception " + typeName;
        // Rethrowing lets a std::exception add its what() text; any other type keeps only its type
        // name.
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &exception) {
            text += QByteArray(": ") + exception.what();
        } catch (...) {
        }
    } else {
        text = "terminate called without an active exception";
    }
    text.replace('\n', ' ');
    // At most 1023 bytes are kept, and the copy is not zero-terminated because its length is
    // stored separately.
    text.truncate(int(sizeof g_termination) - 1);
    std::memcpy(g_termination, text.constData(), size_t(text.size()));
    g_terminationLength = sig_atomic_t(text.size());
    // The abort raises SIGABRT, whose handler writes this text as the termination line.
    std::abort();
}

void CrashHandler::handleSignal(int signal)
{
    // A crash inside the handler goes straight to the default action.
    if (g_handling) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_handling = 1;
    // O_EXCL means an existing file is never overwritten. If open fails, nothing is written, but
    // the default action still follows below.
    const int fd = ::open(g_recordPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, g_header, g_headerLength);
        writeText(fd, "signal=");
        writeNumber(fd, signal);
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        writeText(fd, "\ntime=");
        writeNumber(fd, now.tv_sec);
        writeText(fd, "\n");
        if (g_terminationLength > 0) {
            writeText(fd, "termination=");
            writeAll(fd, g_termination, size_t(g_terminationLength));
            writeText(fd, "\n");
        }
        writeText(fd, "frames:\n");
        void *frames[kMaxFrames];
        // backtrace_symbols_fd writes one line per frame straight to the file, without the
        // allocation that backtrace_symbols needs.
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace corvane
