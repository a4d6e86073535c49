/*
 * Starts a command through the user's login shell with merged output, and stops it by signalling
 * the whole process group. run puts the child in a new session, so its process id is also its
 * group id, and the terminate functions depend on that to reach every descendant. Output is
 * decoded incrementally and reported through callbacks, and the QProcess deletes itself after it
 * finishes or fails to start.
 */
#include "Services/BuildService.h"

#include <algorithm>
#include <memory>
#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QStringDecoder>
#include <QTimer>

#include "Services/ClaudeCodeService.h"

namespace corvane::BuildService {

QProcess *run(const QString &command, const QString &folder, std::function<void(const QString &)> onOutput,
              std::function<void(int32_t)> onExit, QObject *parent)
{
    auto *process = new QProcess(parent);
    process->setProgram(ClaudeCodeService::loginShell());
    // "-l" makes the shell read the user's login startup files, and "-c" runs the command string.
    process->setArguments({QStringLiteral("-lc"), command});
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Standard input is the null device, so a command that reads input gets end of file at once
    // instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // If PATH is unset, a fixed system list is used. The two folders below are appended only when
    // missing, so entries already present keep their position ahead of them.
    QString path = environment.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    for (const QString &folderOnPath : {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")}) {
        if (!path.split(QLatin1Char(':')).contains(folderOnPath))
            path += QLatin1Char(':') + folderOnPath;
    }
    environment.insert(QStringLiteral("PATH"), path);
    process->setProcessEnvironment(environment);
    // setsid runs in the child before exec, so the child leads a new session and group whose id
    // equals its process id.
    process->setChildProcessModifier([] { ::setsid(); });

    // The decoder is shared by both handlers, so bytes of a character split across reads are held
    // until the rest arrives.
    auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    QObject::connect(process, &QProcess::readyRead, process, [process, decoder, onOutput] {
        const QString text = decoder->decode(process->readAll());
        if (!text.isEmpty() && onOutput)
            onOutput(text);
    });
    QObject::connect(process, &QProcess::finished, process, [process, decoder, onOutput, onExit](int code) {
        // Output still buffered at exit is delivered before onExit, so callers see all output
        // first.
        const QString rest = decoder->decode(process->readAll());
        if (!rest.isEmpty() && onOutput)
            onOutput(rest);
        if (onExit)
            onExit(int32_t(code)); // a run ended by a signal reports the signal's number
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, onOutput, onExit](QProcess::ProcessError error) {
        // Other errors, such as a crash, are also followed by finished, which reports the exit;
        // only a failed start needs its own report here.
        if (error != QProcess::FailedToStart)
            return;
        if (onOutput)
            onOutput(QStringLiteral("Failed to start: ") + process->errorString() + QLatin1Char('\n'));
        if (onExit)
            onExit(-1);
        process->deleteLater();
    });
    process->start();
    return process;
}

namespace {

// Asks the process's group to end; 0 when there is no running process.
pid_t requestGroupEnd(QProcess *process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return 0;
    // A negative id sends the signal to the whole group created by setsid in run.
    const pid_t group = pid_t(process->processId());
    if (group > 0)
        ::kill(-group, SIGTERM);
    return std::max<pid_t>(group, 0);
}

} // namespace

void terminate(QProcess *process)
{
    const pid_t group = requestGroupEnd(process);
    if (group == 0)
        return;
    // Whatever ignores the request is killed once the grace time is over; the group
    // outlives its leader, so it is checked by its own id.
    QTimer::singleShot(kKillGraceMs, [group] {
        // Signal 0 only probes: it succeeds while any member of the group still exists, and only
        // then is SIGKILL sent.
        if (::kill(-group, 0) == 0)
            ::kill(-group, SIGKILL);
    });
}

void terminateAndWait(const QList<QProcess *> &processes)
{
    QList<std::pair<QProcess *, pid_t>> asked;
    for (QProcess *process : processes) {
        if (const pid_t group = requestGroupEnd(process))
            asked.append({process, group});
    }
    // One deadline covers all the waits. With a 3000 ms grace period, if the first process takes
    // 2000 ms to finish, the second gets at most 1000 ms and later ones get 0.
    const QDeadlineTimer deadline(kKillGraceMs);
    for (const auto &[process, group] : std::as_const(asked)) {
        // A group that is still alive after the wait is killed, whether or not its leader has
        // exited.
        process->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (::kill(-group, 0) == 0)
            ::kill(-group, SIGKILL);
    }
}

} // namespace corvane::BuildService
