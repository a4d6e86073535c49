#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace corvane {

// One conversation of the default agent in a repository: its transcript file
// "<id>.jsonl" in the agent's folder for that repository.
struct ClaudeNativeSession
{
    QString id;
    QString title;
    QDateTime updatedAt; // the transcript's modification time; distantPast() when unknown
    QString repoPath;    // exactly as the caller passed it
    qint64 sizeBytes = 0;

    bool operator==(const ClaudeNativeSession &) const = default;

    static QDateTime distantPast();
};

inline size_t qHash(const ClaudeNativeSession &s, size_t seed = 0)
{
    return qHashMulti(seed, s.id, s.title, s.updatedAt, s.repoPath, s.sizeBytes);
}

} // namespace corvane
