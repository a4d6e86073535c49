/*
 * Runs one child process through QProcess and returns a Result with its captured output, how it
 * ended and why it stopped. run() copies the options onto the QProcess and sends both read signals
 * into one lambda that enforces the output limit. It then waits in turn for the start, for the
 * input to be written and for the finish, all against one deadline. killTree stops the child, or
 * its whole process group when the child has a session of its own, with SIGTERM first when a grace
 * period is set.
 */
#include "Platform/ProcessRunner.h"

#include <csignal>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QProcess>

namespace corvane::ProcessRunner {

namespace {

// With a grace period, SIGTERM goes to the group (negative pid) or terminate() to the child alone,
// and nothing more is sent if the child ends within it; otherwise SIGKILL follows. The group id
// equals the pid because setsid made the child a group leader.
void killTree(QProcess &process, bool wholeGroup, int terminateGraceMs = 0)
{
    const qint64 pid = process.processId();
    if (terminateGraceMs > 0) {
        if (wholeGroup && pid > 0)
            ::kill(-pid_t(pid), SIGTERM);
        else
            process.terminate();
        // NotRunning also covers a child that ended before the wait began, for which
        // waitForFinished returns false.
        if (process.waitForFinished(terminateGraceMs) || process.state() == QProcess::NotRunning)
            return;
    }
    if (wholeGroup && pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    // process.kill() follows the group SIGKILL as well, and the five-second wait bounds how long a
    // stop can hold the caller.
    process.kill();
    process.waitForFinished(5000);
}

// Milliseconds left on the deadline, clamped at 0 so an expired timer never gives a negative wait.
int remaining(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

Result run(const Options &options)
{
    Result result;
    QProcess process;
    process.setProgram(options.program);
    process.setArguments(options.arguments);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    if (options.environment)
        process.setProcessEnvironment(*options.environment);
    // Without input the child reads the null device and sees end of file at once instead of
    // waiting on an open pipe.
    if (!options.standardInput)
        process.setStandardInputFile(QProcess::nullDevice());
    if (!options.captureStandardOutput)
        process.setStandardOutputFile(QProcess::nullDevice());
    if (options.mergeChannels)
        process.setProcessChannelMode(QProcess::MergedChannels);
    else if (!options.captureStandardError)
        process.setStandardErrorFile(QProcess::nullDevice());
    // The modifier runs in the child before exec; setsid makes it leader of a group whose id is
    // its pid, which the negative-pid kills rely on.
    if (options.newSession)
        process.setChildProcessModifier([] { ::setsid(); });

    // Output is moved out of the process as it arrives (the waits below deliver these signals
    // on this thread), so the limit holds for what is buffered as well as for what is kept.
    const auto take = [&](QByteArray chunk, QByteArray &into) {
        if (result.outputLimitExceeded)
            return;
        // Room is what the limit still allows across both streams: with a limit of 100, 60 bytes
        // kept on stdout and 30 on stderr, room is 10, so a 25-byte chunk keeps its first 10 bytes
        // and the child is stopped.
        const qint64 room = options.outputLimit - result.standardOutput.size() - result.standardError.size();
        if (chunk.size() > room) {
            into.append(chunk.first(qMax<qint64>(0, room)));
            result.outputLimitExceeded = true;
            if (options.newSession && process.processId() > 0)
                ::kill(-pid_t(process.processId()), SIGKILL);
            process.kill();
            return;
        }
        into.append(chunk);
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [&] { take(process.readAllStandardOutput(), result.standardOutput); });
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { take(process.readAllStandardError(), result.standardError); });

    // One deadline covers starting, writing input and finishing together, so the timeout bounds
    // the whole run.
    const QDeadlineTimer deadline(options.timeoutMs);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(qMax(1, remaining(deadline)))) {
        result.startError = process.errorString();
        if (process.state() != QProcess::NotRunning)
            killTree(process, options.newSession);
        return result;
    }
    result.started = true;

    // The loop ends once all input is written, the child stops running, the deadline passes or a
    // wait fails.
    if (options.standardInput) {
        process.write(*options.standardInput);
        // waitForBytesWritten also reads both output channels as they fill.
        while (process.bytesToWrite() > 0 && process.state() == QProcess::Running && !deadline.hasExpired()) {
            if (!process.waitForBytesWritten(remaining(deadline)))
                break;
        }
        // Closing the write channel gives the child end of file on its input, which a child
        // reading to the end needs before it can finish.
        process.closeWriteChannel();
    }

    // A failed wait with the process already NotRunning means it finished just before the call,
    // which is not a time-out.
    if (!process.waitForFinished(qMax(1, remaining(deadline))) && process.state() != QProcess::NotRunning) {
        result.timedOut = true;
        killTree(process, options.newSession, options.terminateGraceMs);
    }
    // The group is stopped already: a helper that kept its output open must not hold us.
    if (result.outputLimitExceeded && process.state() != QProcess::NotRunning)
        killTree(process, options.newSession);
    // A run stopped at the deadline counts as timed out, not crashed, even though the kill makes
    // its exit status a crash.
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    // Whatever is still buffered after the end also goes through take, so the limit applies to it
    // too.
    if (options.captureStandardOutput)
        take(process.readAllStandardOutput(), result.standardOutput);
    if (options.captureStandardError)
        take(process.readAllStandardError(), result.standardError);
    // The connected lambdas hold references to this frame's locals, so they are cut off before the
    // process is destroyed.
    QObject::disconnect(&process, nullptr, nullptr, nullptr);
    return result;
}

// The limit is shown in binary megabytes with up to four significant digits; the default 256 << 20
// shows as 256.
QString outputLimitMessage(const QString &name, qint64 limit)
{
    return QStringLiteral("Stopped %1: its output passed the limit of %2 MB.")
        .arg(name, QString::number(double(limit) / double(1 << 20), 'g', 4));
}

} // namespace corvane::ProcessRunner
