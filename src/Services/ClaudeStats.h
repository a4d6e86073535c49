/*
 * Plain value types for the usage summary the dashboard shows: per-day activity and per-day token
 * counts by model, token totals per model, the longest session, the first session's date and
 * counts by hour; every struct compares member by member through its defaulted operator==.
 */
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>

namespace corvane {

// The default agent's usage summary that the usage dashboard shows.
struct ClaudeStats
{
    struct DailyActivity
    {
        QString date;
        qint64 messageCount = 0;
        qint64 sessionCount = 0;
        qint64 toolCallCount = 0;
        bool operator==(const DailyActivity &) const = default;
    };
    struct DailyModelTokens
    {
        QString date;
        QMap<QString, qint64> tokensByModel; // input + output, cache excluded
        bool operator==(const DailyModelTokens &) const = default;
    };
    struct ModelUsage
    {
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        qint64 cacheReadInputTokens = 0;
        qint64 cacheCreationInputTokens = 0;
        bool operator==(const ModelUsage &) const = default;
    };
    struct LongestSession
    {
        QString sessionId;
        qint64 duration = 0;
        qint64 messageCount = 0;
        QString timestamp;
        bool operator==(const LongestSession &) const = default;
    };

    // Starts at 3 in a default-built summary.
    qint64 version = 3;
    std::optional<QString> lastComputedDate;
    QList<DailyActivity> dailyActivity;
    // Optional, so under operator== a summary with no per-day token list differs from one holding
    // an empty list.
    std::optional<QList<DailyModelTokens>> dailyModelTokens;
    QMap<QString, ModelUsage> modelUsage;
    qint64 totalSessions = 0;
    qint64 totalMessages = 0;
    std::optional<LongestSession> longestSession;
    std::optional<QString> firstSessionDate;
    QMap<QString, qint64> hourCounts;

    bool operator==(const ClaudeStats &) const = default;
};

} // namespace corvane
