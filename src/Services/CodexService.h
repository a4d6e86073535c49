#pragma once

#include <optional>

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace corvane {

// The second agent's tool ("codex"): where it is, whether the user is signed in, and its usage
// read from its newest state database (~/.codex/state_*.sqlite) with the sqlite3 tool.
class CodexService
{
public:
    CodexService() = delete;

    struct AuthStatus
    {
        bool loggedIn = false;
        std::optional<QString> accountLabel; // the status text, trimmed; none when empty
        bool operator==(const AuthStatus &) const = default;
    };

    struct UsageStats
    {
        struct DailyActivity
        {
            QString date; // "yyyy-MM-dd", local
            qint64 threadCount = 0;
            qint64 tokenCount = 0;
            bool operator==(const DailyActivity &) const = default;
        };
        qint64 totalThreads = 0;
        qint64 totalTokens = 0;
        qint64 threadsToday = 0;
        qint64 tokensToday = 0;
        std::optional<QDateTime> firstSessionDate;
        std::optional<QDateTime> lastSessionDate;
        QList<DailyActivity> dailyActivity;
        QMap<QString, qint64> modelUsage;
        QMap<QString, qint64> providerUsage;
        bool operator==(const UsageStats &) const = default;
    };

    // Its executable: the first existing file in the usual folders, else one on
    // the enriched PATH. Worked out once and remembered, a miss included.
    static std::optional<QString> codexPath();
    static bool isInstalled() { return codexPath().has_value(); }
    // Forgets the remembered answer (the next call looks again).
    static void invalidateCache();

    // "codex login status", off the calling thread.
    static QFuture<AuthStatus> checkAuthStatus();
    // Signed in only on exit 0 with no "not logged" in the text; the text is standard output,
    // else standard error (where the tool prints it).
    static AuthStatus authStatusOf(bool started, bool timedOut, int exitCode, const QByteArray &standardOutput,
                                   const QByteArray &standardError);

    // None when there is no database or its totals cannot be read.
    static QFuture<std::optional<UsageStats>> loadUsageStats();
    static std::optional<UsageStats> readUsageStats(const QString &databasePath);

    static std::optional<QString> latestStateDatabasePath(const QString &codexFolder);
    static QString codexFolder();
    // The statement's result lines, trimmed, empty ones left out; none on any failure.
    static QStringList runSQLite(const QString &databasePath, const QString &query);
    static std::optional<QDateTime> parseUnixDate(const QString &text);

    static const QStringList &statements();
    static QString sqlitePath();
    static constexpr int kStatusTimeoutMs = 10000;
    // Tests only: the status command's deadline (0: the default).
    static void setStatusTimeoutForTesting(int milliseconds);
    // Tests only: the sqlite3 executable (none: /usr/bin/sqlite3).
    static void setSqlitePathForTesting(const std::optional<QString> &path);
};

} // namespace corvane
