/*
 * Measures CPU load and resident memory for whole process trees rooted at the requested pids,
 * reading the proc folder under m_procRoot. Each sample() call reads every numeric entry's stat
 * file once, builds a parent-to-children map, then walks each wanted root's tree with an explicit
 * stack. CPU load comes from comparing each process's ticks with those stored by the previous
 * call, keyed by pid and start time, and divided by the wall time measured by m_sinceLastSample.
 * Both that timer and the stored ticks are shared state, guarded by m_mutex and replaced at the
 * end of every call.
 */
#include "Services/ProcessStatsService.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSet>

namespace corvane {

namespace {
struct ProcEntry
{
    int pid = 0;
    int ppid = 0;
    quint64 cpuTicks = 0; // user + system
    quint64 startTicks = 0;
    quint64 rssPages = 0;
};

// Returns an empty array when the file cannot be opened, which parseStat then rejects for lacking
// a ')'.
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.read(4096);
}

// The fields after the command name, which may itself hold blanks and parentheses.
std::optional<ProcEntry> parseStat(int pid, const QByteArray &stat)
{
    // The last ')' is used because the command name may itself contain ')'; close + 2 skips the ")
    // " that follows it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // After the split, ppid is fields[1], utime and stime are fields[11] and fields[12], starttime
    // is fields[19], and rss in pages is fields[21]; at least 22 fields keeps fields[21] in range.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is the state (field 3 of the file): field n is fields[n - 3].
    if (fields.size() < 22)
        return std::nullopt;
    // Any field that fails to parse drops the whole entry rather than reporting a zero.
    bool ok[5] = {};
    ProcEntry entry;
    entry.pid = pid;
    entry.ppid = fields.at(1).toInt(&ok[0]);
    entry.cpuTicks = fields.at(11).toULongLong(&ok[1]) + fields.at(12).toULongLong(&ok[2]);
    entry.startTicks = fields.at(19).toULongLong(&ok[3]);
    entry.rssPages = fields.at(21).toULongLong(&ok[4]);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    return entry;
}
} // namespace

ProcessStatsService::ProcessStatsService(const QString &procRoot) : m_procRoot(procRoot) {}

QHash<int, ProcessStatsService::Stat> ProcessStatsService::sample(const QList<int> &pids)
{
    QSet<int> wanted;
    for (int pid : pids)
        if (pid >= 1)
            wanted.insert(pid);
    if (wanted.isEmpty())
        return {};

    QMutexLocker lock(&m_mutex);
    // sysconf returns -1 on failure, so both values are clamped to at least 1 and can never be a
    // zero or negative divisor.
    const double ticksPerSecond = double(std::max<long>(sysconf(_SC_CLK_TCK), 1));
    const double pageMB = double(std::max<long>(sysconf(_SC_PAGESIZE), 1)) / (1024.0 * 1024.0);
    const QByteArray uptimeText = readSmallFile(m_procRoot + QStringLiteral("/uptime"));
    // The first number in uptime is seconds since boot; an unreadable file gives 0, and then no
    // child looks newly started.
    const double uptime = uptimeText.split(' ').value(0).toDouble();
    // On the first call the timer is invalid, so interval is 0 and no CPU rate is computed for any
    // process.
    const double interval = m_sinceLastSample.isValid() ? double(m_sinceLastSample.nsecsElapsed()) / 1e9 : 0;

    // One pass over /proc.
    QHash<int, ProcEntry> processes;
    QHash<int, QList<int>> children;
    const QStringList names = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool numeric = false;
        const int pid = name.toInt(&numeric);
        if (!numeric)
            continue;
        const auto entry = parseStat(pid, readSmallFile(m_procRoot + QLatin1Char('/') + name + QStringLiteral("/stat")));
        if (!entry) // ended meanwhile
            continue;
        processes.insert(pid, *entry);
        // Children are listed only for pids that parsed, so every pid reached from a root has an
        // entry in processes.
        children[entry->ppid].append(pid);
    }

    QHash<ProcessKey, quint64> seen;
    QHash<int, Stat> result;
    // When one wanted root lies inside another's tree, its processes count toward both results.
    for (int root : std::as_const(wanted)) {
        if (!processes.contains(root))
            continue;
        Stat stat;
        QList<int> pending{root};
        QSet<int> visited;
        while (!pending.isEmpty()) {
            const int pid = pending.takeLast();
            if (visited.contains(pid))
                continue;
            // The visited set keeps a pid from being counted twice in the same tree.
            visited.insert(pid);
            const ProcEntry &process = processes[pid];
            // Including the start time means a reused pid never matches the ticks of the earlier
            // process that held it.
            const ProcessKey key{pid, process.startTicks};
            seen.insert(key, process.cpuTicks);
            const auto previous = m_previousTicks.constFind(key);
            if (previous != m_previousTicks.cend() && interval > 0) {
                // For example, 250 ticks now and 150 before at 100 ticks per second is 1 s busy;
                // over a 2 s interval that adds 50 to cpu. A counter that went backwards counts as
                // 0.
                const double busy =
                    double(process.cpuTicks >= *previous ? process.cpuTicks - *previous : 0) / ticksPerSecond;
                stat.cpu = stat.cpu.value_or(0) + 100.0 * busy / interval;
            } else if (pid != root && interval > 0 &&
                       uptime - double(process.startTicks) / ticksPerSecond <= interval) {
                // A child started since the previous sample: all its time falls in the interval.
                stat.cpu = stat.cpu.value_or(0) + 100.0 * double(process.cpuTicks) / ticksPerSecond / interval;
            }
            // Otherwise new to us (the tree's first sample, a reused pid): no rate yet.
            stat.memMB += double(process.rssPages) * pageMB;
            pending.append(children.value(pid));
        }
        result.insert(root, stat);
    }
    // Only processes seen in this call's trees are kept, so a tree left out of one call has no
    // rate in the next.
    m_previousTicks = seen;
    m_sinceLastSample.start();
    return result;
}

} // namespace corvane
