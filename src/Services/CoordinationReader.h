#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace corvane {

// One file claim of an agent, as the coordination server stored it.
struct CockpitClaim
{
    QString filePath;
    QString summary;
    std::optional<QDateTime> updatedAt;
    bool operator==(const CockpitClaim &) const = default;
};

// One tool call of an agent: running (started, no end yet) or finished.
struct CockpitToolActivity
{
    QString tool;
    QString summary;
    std::optional<QDateTime> timestamp;
    bool isRunning = false;
    bool operator==(const CockpitToolActivity &) const = default;
    QString identity() const;
};

// What the coordination folder knows about one agent.
struct CockpitAgent
{
    QString id; // as written in the folder: the lower-case pane UUID
    QString label;
    std::optional<QString> activity;
    std::optional<QDateTime> updatedAt;
    QList<CockpitClaim> claims;          // newest first
    std::optional<QString> lastHandoff;  // one line, at most 200 characters
    QList<CockpitToolActivity> recentTools;  // at most six finished, newest first
    QList<CockpitToolActivity> runningTools; // started under 90 s ago, newest first
    bool operator==(const CockpitAgent &) const = default;
};

// Reads a repository's coordination folder into a snapshot of its agents. Stateless and
// safe to call from several threads at once; never writes except when pruning records.
namespace CoordinationReader {

inline constexpr qint64 kToolTailBytes = 128 * 1024;
inline constexpr qint64 kRunningWindowSeconds = 90;

QList<CockpitAgent> agents(const QString &repoPath, const QDateTime &now = QDateTime::currentDateTimeUtc());
// The same, of a coordination folder given directly.
QList<CockpitAgent> agentsInFolder(const QString &folder, const QDateTime &now = QDateTime::currentDateTimeUtc());
// The first agent whose id equals agentId, ignoring case.
std::optional<CockpitAgent> agent(const QString &agentId, const QList<CockpitAgent> &agents);
// Deletes the records of agents without a live pane not updated for maxAgeSeconds;
// answers how many were deleted. livePaneIds are lower-case.
int pruneStaleAgents(const QString &repoPath, const QSet<QString> &livePaneIds, const QDateTime &now,
                     qint64 maxAgeSeconds);
bool isActive(const CockpitAgent &agent, const QSet<QString> &livePaneIds, const QDateTime &now,
              qint64 windowSeconds);

// The readable text of a tool call's raw summary.
QString friendlySummary(const QString &raw);
// The last maxBytes of a file as text, from its first whole line when cut; none when the
// file cannot be read or is not UTF-8.
std::optional<QString> tailString(const QString &path, qint64 maxBytes);
// Only "yyyy-MM-ddTHH:mm:ss" with "Z" or an offset; anything else is absent.
std::optional<QDateTime> parseDate(const QString &text);

} // namespace CoordinationReader
} // namespace corvane
