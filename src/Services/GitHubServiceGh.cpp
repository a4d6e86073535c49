#include "Services/GitHubService.h"

#include <algorithm>
#include <atomic>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/ProcessRunner.h"
#include "Platform/StateFile.h"
#include "Services/ClaudeCodeService.h"

namespace corvane {

namespace {

std::atomic<int> g_ghRunDeadlineMs{60000};

// gh waits on the network: its own pool, so the REST look-ups never queue behind it.
QThreadPool *ghPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return pool;
}

// The login shell gives gh the user's PATH and configuration; the arguments go to gh one by
// one as "$@", so nothing in them is read as shell text.
ProcessRunner::Result runGh(const QStringList &arguments)
{
    ProcessRunner::Options options;
    options.program = ClaudeCodeService::loginShell();
    options.arguments = QStringList{QStringLiteral("-lc"), QStringLiteral("gh \"$@\""), QStringLiteral("gh")} + arguments;
    options.newSession = true;
    options.timeoutMs = g_ghRunDeadlineMs.load();
    options.outputLimit = qint64(64) << 20;
    return ProcessRunner::run(options);
}

GitHubService::GhResult verdict(const ProcessRunner::Result &result)
{
    if (!result.started)
        return {false, result.startError};
    if (result.timedOut)
        return {false, QStringLiteral("gh did not finish within %1 seconds").arg(g_ghRunDeadlineMs.load() / 1000)};
    if (result.succeeded())
        return {true, std::nullopt};
    const QString error = StateFile::decodeUtf8(result.standardError).value_or(QString()).trimmed();
    return {false, error.isEmpty() ? QStringLiteral("gh command failed") : error};
}

} // namespace

void GitHubService::setGhRunDeadlineMs(int milliseconds)
{
    g_ghRunDeadlineMs = std::max(1, milliseconds);
}

QFuture<std::optional<QString>> GitHubService::runGhCapture(const QStringList &arguments)
{
    return QtConcurrent::run(ghPool(), [arguments]() -> std::optional<QString> {
        const ProcessRunner::Result result = runGh(arguments);
        if (!result.succeeded())
            return std::nullopt;
        return StateFile::decodeUtf8(result.standardOutput);
    });
}

QFuture<GitHubService::GhResult> GitHubService::runGhCommand(const QStringList &arguments)
{
    return QtConcurrent::run(ghPool(), [arguments] { return verdict(runGh(arguments)); });
}

QFuture<GitHubService::GhResult> GitHubService::runGhArgs(const QStringList &arguments)
{
    return runGhCommand(arguments);
}

} // namespace corvane
