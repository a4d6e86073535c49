#pragma once

#include <optional>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace corvane {

// Runs a child process to completion with a deadline, for worker threads.
// Standard input is the null device unless input is given; the input is written
// while standard output and standard error are drained, so a child that talks a
// lot before it reads can never dead-lock against us.
namespace ProcessRunner {

inline constexpr qint64 kDefaultOutputLimit = qint64(256) << 20;

struct Options
{
    QString program;
    QStringList arguments;
    QString workingDirectory;
    std::optional<QProcessEnvironment> environment; // none: the process's own
    std::optional<QByteArray> standardInput;         // none: the null device
    bool captureStandardOutput = true;               // false: the null device
    bool captureStandardError = true;                // false: the null device
    // Standard error goes into standardOutput, interleaved as the child wrote it.
    bool mergeChannels = false;
    int timeoutMs = 60000;
    // Starts the child in a session of its own (setsid): it has no controlling
    // terminal, so it can never be stopped by terminal job control, and the
    // deadline kills its whole process group, grandchildren included.
    bool newSession = false;
    // When set, a child past its deadline first gets SIGTERM (its whole group with
    // newSession) and this long to clean up (git removes its lock files) before SIGKILL.
    int terminateGraceMs = 0;
    // Bytes of output (both streams together) kept at most; a child that says more is
    // stopped (its whole group with newSession) and the run fails with outputLimitExceeded.
    qint64 outputLimit = kDefaultOutputLimit;
};

struct Result
{
    bool started = false;
    QString startError; // the system's description when the child did not start
    bool timedOut = false;
    bool crashed = false;
    bool outputLimitExceeded = false; // the output kept is cut at the limit
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const
    {
        return started && !timedOut && !crashed && !outputLimitExceeded && exitCode == 0;
    }
};

// "Stopped <name>: its output passed the limit of N MB."
QString outputLimitMessage(const QString &name, qint64 limit);

Result run(const Options &options);

} // namespace ProcessRunner
} // namespace corvane
