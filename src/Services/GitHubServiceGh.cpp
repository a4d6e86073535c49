/*
 * Runs the gh command-line tool through the user's login shell, on its own four-thread pool, and
 * turns each run into a future. runGh builds the process options. runGhCapture keeps only the
 * decoded standard output of a successful run, and runGhCommand uses verdict to turn any run into
 * a success flag and an error message. The notification calls are built on these two: fetching
 * parses the output of "gh api notifications", and marking read sends PATCH or PUT and discards
 * the outcome. One deadline, g_ghRunDeadlineMs, applies to every run and can be changed with
 * setGhRunDeadlineMs.
 */
#include "Services/GitHubService.h"

#include <algorithm>
#include <atomic>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/ProcessRunner.h"
#include "Platform/StateFile.h"
#include "Services/ClaudeCodeService.h"

namespace corvane {

namespace {

// Deadline for each gh run, 60 seconds by default. It is read when a run starts and again for the
// timeout message.
std::atomic<int> g_ghRunDeadlineMs{60000};

// gh waits on the network: its own pool, so the REST look-ups never queue behind it.
QThreadPool *ghPool()
{
    // The static local is set up once, in a thread-safe way, on first use, and the pool is never
    // deleted.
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
    // For arguments {"api", "notifications"}, the shell runs gh "$@", the third word "gh" becomes
    // $0, and gh receives exactly api and notifications.
    options.arguments = QStringList{QStringLiteral("-lc"), QStringLiteral("gh \"$@\""), QStringLiteral("gh")} + arguments;
    // Each gh run is started with ProcessRunner's newSession option.
    options.newSession = true;
    options.timeoutMs = g_ghRunDeadlineMs.load();
    // Output is capped at 64 << 20 bytes, which is 64 MiB.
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
    // gh's standard error becomes the message. If it cannot be decoded or is blank, a fixed text
    // is used instead.
    const QString error = StateFile::decodeUtf8(result.standardError).value_or(QString()).trimmed();
    return {false, error.isEmpty() ? QStringLiteral("gh command failed") : error};
}

} // namespace

void GitHubService::setGhRunDeadlineMs(int milliseconds)
{
    // Values below 1 are raised to 1 ms.
    g_ghRunDeadlineMs = std::max(1, milliseconds);
}

QFuture<std::optional<QString>> GitHubService::runGhCapture(const QStringList &arguments)
{
    return QtConcurrent::run(ghPool(), [arguments]() -> std::optional<QString> {
        const ProcessRunner::Result result = runGh(arguments);
        // Any failed run gives nullopt, with no reason; decodeUtf8 can also give nullopt for
        // output it cannot decode.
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
    // Same as runGhCommand.
    return runGhCommand(arguments);
}

QFuture<std::optional<QList<GitHubNotification>>> GitHubService::fetchNotifications()
{
    using Threads = std::optional<QList<GitHubNotification>>;
    return runGhCapture({QStringLiteral("api"), QStringLiteral("notifications")})
        .then([](const std::optional<QString> &output) -> Threads {
            if (!output)
                return std::nullopt;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(output->toUtf8(), &error);
            // A parse error or a top-level value that is not an array gives nullopt, not an empty
            // list.
            if (error.error != QJsonParseError::NoError || !document.isArray())
                return std::nullopt;
            QList<GitHubNotification> threads;
            for (const QJsonValue &element : document.array()) {
                auto thread = GitHubNotification::fromJson(element);
                // One unreadable thread fails the whole fetch, so a partial list is never
                // returned.
                if (!thread)
                    return std::nullopt;
                threads.append(*thread);
            }
            return threads;
        });
}

QFuture<void> GitHubService::markNotificationRead(const QString &threadID)
{
    // The id goes into an API path: only the service's own shape of id.
    static const QRegularExpression idShape(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // An id outside letters, digits, underscore and hyphen gives a finished future, and gh is
    // never run.
    if (!idShape.match(threadID).hasMatch())
        return QtFuture::makeReadyFuture();
    return runGhCommand({QStringLiteral("api"), QStringLiteral("--method"), QStringLiteral("PATCH"),
                         QStringLiteral("notifications/threads/") + threadID})
        .then([](const GhResult &) {});
}

QFuture<void> GitHubService::markAllNotificationsRead()
{
    return runGhCommand({QStringLiteral("api"), QStringLiteral("--method"), QStringLiteral("PUT"),
                         QStringLiteral("notifications"), QStringLiteral("-F"), QStringLiteral("read=true")})
        .then([](const GhResult &) {});
}

} // namespace corvane
