/*
 * Finds the codex executable, asks it whether the user is signed in, and reads usage figures from
 * its newest state database by running the sqlite3 tool once per statement. The executable path
 * and the sqlite3 override live in globals behind one mutex; the path is looked up once and kept,
 * a miss included, until invalidateCache() clears it. loadUsageStats picks the newest
 * state_*.sqlite under ~/.codex, then readUsageStats runs the five statements side by side on a
 * small pool and parses each result's '|'-separated fields into UsageStats. The sign-in check runs
 * "codex login status" on a shared pool and maps the process result through authStatusOf.
 */
#include "Services/CodexService.h"

#include <algorithm>
#include <atomic>

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include "Platform/ProcessRunner.h"
#include "Services/ClaudeCodeService.h"

namespace corvane {

namespace {
// Guards g_path, g_resolved and g_sqlitePath; codexPath holds it across the whole lookup, so
// callers arriving together wait for one search instead of each searching.
QMutex g_lock;
std::optional<QString> g_path;
// Tells "not looked yet" apart from "looked and found nothing", so that a miss is remembered as
// well as a hit.
bool g_resolved = false;
std::optional<QString> g_sqlitePath;

// Atomic because the worker in checkAuthStatus reads it while a test may set it from another
// thread.
std::atomic<int> g_statusTimeoutMs{CodexService::kStatusTimeoutMs};
constexpr int kQueryTimeoutMs = 10000;

// A whole field: an optional sign and decimal digits within 64 bits; anything else reads 0.
qint64 integerField(const QStringList &fields, int index)
{
    // A row shorter than expected reads 0 for the missing field rather than failing the whole row.
    if (index >= fields.size())
        return 0;
    const QString &text = fields[index];
    // Rejects "12.5", empty text and any non-digit, all reading 0; "-7" and "+3" pass.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return 0;
    bool ok = false;
    // A digit run beyond 64 bits matches the pattern, but toLongLong reports failure, so it also
    // reads 0.
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// A dedicated pool of five threads, one per statement in statements(), so readUsageStats' five
// sqlite3 runs can all proceed at once without waiting on other work.
QThreadPool *queryPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("CodexQueries"));
        p->setMaxThreadCount(5);
        return p;
    }();
    return pool;
}
} // namespace

std::optional<QString> CodexService::codexPath()
{
    QMutexLocker locker(&g_lock);
    // Returns the remembered answer even when it is none; only invalidateCache() forces a new
    // search.
    if (g_resolved)
        return g_path;
    const QString home = QDir::homePath();
    g_path = ClaudeCodeService::locateTool(
        QStringLiteral("codex"),
        {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin"),
         home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.npm-global/bin"),
         QStringLiteral("/usr/bin"), ClaudeCodeService::linuxbrewBinFolder(),
         ClaudeCodeService::npmGlobalBinFolder()});
    g_resolved = true;
    return g_path;
}

void CodexService::invalidateCache()
{
    QMutexLocker locker(&g_lock);
    // Both are reset so the next codexPath() searches again instead of returning the old miss or
    // hit.
    g_path.reset();
    g_resolved = false;
}

CodexService::AuthStatus CodexService::authStatusOf(bool started, bool timedOut, int exitCode,
                                                    const QByteArray &standardOutput,
                                                    const QByteArray &standardError)
{
    AuthStatus status;
    // A run that did not start or overran yields the default: not signed in, no label.
    if (!started || timedOut)
        return status;
    QString text = QString::fromUtf8(standardOutput).trimmed();
    // Falls back to standard error when standard output is blank.
    if (text.isEmpty())
        text = QString::fromUtf8(standardError).trimmed();
    if (!text.isEmpty())
        status.accountLabel = text;
    // Exit 0 with "Not logged in" lowers to text containing "not logged", so false; exit 0 with
    // "Logged in as x" gives true; any non-zero exit gives false whatever the text.
    status.loggedIn = exitCode == 0 && !text.toLower().contains(QLatin1StringView("not logged"));
    return status;
}

QFuture<CodexService::AuthStatus> CodexService::checkAuthStatus()
{
    // Resolved on the calling thread; with no executable the future is ready at once with a
    // signed-out status and no process is started.
    const std::optional<QString> executable = codexPath();
    if (!executable)
        return QtFuture::makeReadyFuture(AuthStatus{});
    // The path is captured by value, so the worker never touches the mutex-guarded cache.
    return QtConcurrent::run(ClaudeCodeService::threadPool(), [program = *executable] {
        ProcessRunner::Options options;
        options.program = program;
        options.arguments = {QStringLiteral("login"), QStringLiteral("status")};
        options.environment = ClaudeCodeService::makeEnvironment();
        // Read when the worker runs, so a test's deadline applies to checks started after it is
        // set.
        options.timeoutMs = g_statusTimeoutMs;
        options.newSession = true;
        // A 1 MiB output cap; going past it is treated like a timeout on the next lines, giving a
        // signed-out status.
        options.outputLimit = qint64(1) << 20;
        const ProcessRunner::Result result = ProcessRunner::run(options);
        // A crash is passed as exit code -1, which can never count as signed in.
        return authStatusOf(result.started, result.timedOut || result.outputLimitExceeded,
                            result.crashed ? -1 : result.exitCode, result.standardOutput, result.standardError);
    });
}

void CodexService::setStatusTimeoutForTesting(int milliseconds)
{
    // Zero or a negative value restores the 10000 ms default.
    g_statusTimeoutMs = milliseconds > 0 ? milliseconds : kStatusTimeoutMs;
}

QString CodexService::codexFolder()
{
    return QDir::homePath() + QStringLiteral("/.codex");
}

std::optional<QString> CodexService::latestStateDatabasePath(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    // Hidden entries are left out by the filter's default.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    QFileInfoList candidates;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Directories are matched too, since the listing asks for both files and folders.
        if (name.startsWith(QLatin1StringView("state_")) && name.endsWith(QLatin1StringView(".sqlite")))
            candidates.append(entry);
    }
    // Newest modification time first; stable_sort keeps the unsorted listing order among equal
    // times, so a tie goes to whichever entry was listed first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() > b.lastModified();
    });
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first().filePath();
}

QString CodexService::sqlitePath()
{
    QMutexLocker locker(&g_lock);
    // /usr/bin/sqlite3 unless a test has set another executable.
    return g_sqlitePath.value_or(QStringLiteral("/usr/bin/sqlite3"));
}

void CodexService::setSqlitePathForTesting(const std::optional<QString> &path)
{
    QMutexLocker locker(&g_lock);
    g_sqlitePath = path;
}

QStringList CodexService::runSQLite(const QString &databasePath, const QString &query)
{
    ProcessRunner::Options options;
    // The path is read under the lock, which is released before the slow process run.
    options.program = sqlitePath();
    // -init keeps a user's ~/.sqliterc (headers, modes) out of the output; the busy timeout
    // waits out the agent's own writes instead of reading nothing.
    options.arguments = {QStringLiteral("-readonly"), QStringLiteral("-init"), QStringLiteral("/dev/null"),
                         QStringLiteral("-cmd"), QStringLiteral(".timeout 2000"), databasePath, query};
    options.environment = ClaudeCodeService::makeEnvironment();
    options.timeoutMs = kQueryTimeoutMs;
    options.newSession = true;
    const ProcessRunner::Result result = ProcessRunner::run(options);
    // Any unsuccessful run gives an empty list, which callers cannot tell apart from a query
    // returning no rows.
    if (!result.succeeded())
        return {};
    const auto text = QString::fromUtf8(result.standardOutput);
    QStringList lines;
    // Output "3|120\n\n" becomes the single line "3|120".
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

std::optional<QDateTime> CodexService::parseUnixDate(const QString &text)
{
    // Accepts "1700000000", "12.5", ".5" and "1e9"; rejects empty text, which is what a NULL
    // column prints as.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // "1.5" becomes 1500 ms after the epoch; any fraction of a millisecond is truncated.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

const QStringList &CodexService::statements()
{
    // The order is load-bearing: readUsageStats reads result 0 as totals, 1 as today's figures, 2
    // as per-day rows, 3 as per-model tokens and 4 as per-provider counts. Day grouping uses local
    // time from Unix seconds.
    static const QStringList all = {
        QStringLiteral("SELECT COUNT(*),\n       COALESCE(SUM(tokens_used), 0),\n       MIN(created_at),\n"
                       "       MAX(updated_at)\nFROM threads;"),
        QStringLiteral("SELECT COUNT(*),\n       COALESCE(SUM(tokens_used), 0)\nFROM threads\n"
                       "WHERE date(updated_at, 'unixepoch', 'localtime') = date('now', 'localtime');"),
        QStringLiteral("SELECT date(updated_at, 'unixepoch', 'localtime'),\n       COUNT(*),\n"
                       "       COALESCE(SUM(tokens_used), 0)\nFROM threads\nGROUP BY 1\nORDER BY 1;"),
        QStringLiteral("SELECT COALESCE(NULLIF(model, ''), 'Default'),\n       COALESCE(SUM(tokens_used), 0)\n"
                       "FROM threads\nGROUP BY 1\nORDER BY 2 DESC;"),
        QStringLiteral("SELECT COALESCE(NULLIF(model_provider, ''), 'unknown'),\n       COUNT(*)\nFROM threads\n"
                       "GROUP BY 1\nORDER BY 2 DESC;"),
    };
    return all;
}

std::optional<CodexService::UsageStats> CodexService::readUsageStats(const QString &databasePath)
{
    // blockingMapped keeps input order, so results[i] answers statements()[i]; the calling thread
    // waits until all five finish.
    const QList<QStringList> results = QtConcurrent::blockingMapped<QList<QStringList>>(
        queryPool(), statements(), [databasePath](const QString &query) { return runSQLite(databasePath, query); });
    // value(0) is empty rather than out of range when there are no results; without a totals line
    // there is no answer at all.
    if (results.value(0).isEmpty())
        return std::nullopt;
    const QStringList totals = results[0].first().split(QLatin1Char('|'));
    // "2|500||" splits into four fields and passes, with both dates none; "2|500" has two and
    // fails.
    if (totals.size() < 4)
        return std::nullopt;
    UsageStats stats;
    stats.totalThreads = integerField(totals, 0);
    stats.totalTokens = integerField(totals, 1);
    stats.firstSessionDate = parseUnixDate(totals[2]);
    stats.lastSessionDate = parseUnixDate(totals[3]);
    // Today's line is optional; its counts stay 0 when sqlite3 gave nothing.
    if (!results[1].isEmpty()) {
        const QStringList today = results[1].first().split(QLatin1Char('|'));
        stats.threadsToday = integerField(today, 0);
        stats.tokensToday = integerField(today, 1);
    }
    for (const QString &line : results[2]) {
        const QStringList fields = line.split(QLatin1Char('|'));
        // Lines with fewer fields are skipped, not read as zeros.
        if (fields.size() >= 3)
            stats.dailyActivity.append({fields[0], integerField(fields, 1), integerField(fields, 2)});
    }
    for (const QString &line : results[3]) {
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.size() >= 2)
            stats.modelUsage.insert(fields[0], integerField(fields, 1));
    }
    for (const QString &line : results[4]) {
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.size() >= 2)
            stats.providerUsage.insert(fields[0], integerField(fields, 1));
    }
    return stats;
}

QFuture<std::optional<CodexService::UsageStats>> CodexService::loadUsageStats()
{
    // Runs on the global pool, so the folder scan and every query stay off the calling thread.
    return QtConcurrent::run([]() -> std::optional<UsageStats> {
        const std::optional<QString> database = latestStateDatabasePath(codexFolder());
        if (!database)
            return std::nullopt;
        return readUsageStats(*database);
    });
}

} // namespace corvane
