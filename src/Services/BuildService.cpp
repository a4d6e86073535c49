#include "Services/BuildService.h"

#include <memory>
#include <signal.h>
#include <unistd.h>

#include <QStringDecoder>

#include "Services/ClaudeCodeService.h"

namespace corvane::BuildService {

QProcess *run(const QString &command, const QString &folder, std::function<void(const QString &)> onOutput,
              std::function<void(int32_t)> onExit, QObject *parent)
{
    auto *process = new QProcess(parent);
    process->setProgram(ClaudeCodeService::loginShell());
    process->setArguments({QStringLiteral("-lc"), command});
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString path = environment.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    for (const QString &folderOnPath : {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")}) {
        if (!path.split(QLatin1Char(':')).contains(folderOnPath))
            path += QLatin1Char(':') + folderOnPath;
    }
    environment.insert(QStringLiteral("PATH"), path);
    process->setProcessEnvironment(environment);
    process->setChildProcessModifier([] { ::setsid(); });

    auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    QObject::connect(process, &QProcess::readyRead, process, [process, decoder, onOutput] {
        const QString text = decoder->decode(process->readAll());
        if (!text.isEmpty() && onOutput)
            onOutput(text);
    });
    QObject::connect(process, &QProcess::finished, process, [process, decoder, onOutput, onExit](int code) {
        const QString rest = decoder->decode(process->readAll());
        if (!rest.isEmpty() && onOutput)
            onOutput(rest);
        if (onExit)
            onExit(process->exitStatus() == QProcess::CrashExit ? -1 : int32_t(code));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, onOutput, onExit](QProcess::ProcessError error) {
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

void terminate(QProcess *process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGTERM);
}

} // namespace corvane::BuildService
