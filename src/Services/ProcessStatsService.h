#pragma once

#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>

namespace corvane {

// CPU load and resident memory of agent processes, each with all its descendants,
// read from /proc in one pass per sample. The load is the CPU time since the previous
// sample over the wall time between (the first time: since each process started), in
// percent of one core. Thread-safe; samples are meant to come from one worker at a time.
class ProcessStatsService
{
public:
    struct Stat
    {
        // Percent of one core since the previous sample; none on a tree's first sample, when
        // only a process's whole-life time is known and no rate yet.
        std::optional<double> cpu;
        double memMB = 0; // resident memory of the tree
        bool operator==(const Stat &) const = default;
    };

    explicit ProcessStatsService(const QString &procRoot = QStringLiteral("/proc"));

    // One entry per running process of pids (duplicates and ids below 1 ignored); an
    // ended process gives none.
    QHash<int, Stat> sample(const QList<int> &pids);

private:
    struct ProcessKey
    {
        int pid = 0;
        quint64 startTicks = 0;
        bool operator==(const ProcessKey &) const = default;
    };
    friend size_t qHash(const ProcessKey &key, size_t seed) { return qHashMulti(seed, key.pid, key.startTicks); }

    QString m_procRoot;
    QMutex m_mutex;
    QHash<ProcessKey, quint64> m_previousTicks; // CPU ticks at the previous sample
    QElapsedTimer m_sinceLastSample;
};

} // namespace corvane
