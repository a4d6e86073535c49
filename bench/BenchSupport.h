#pragma once

// Measurements every benchmark takes the same way.

#include <algorithm>
#include <ctime>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sys/types.h>

namespace corvane::bench {

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline double median(const QList<double> &values)
{
    return median(std::vector<double>(values.begin(), values.end()));
}

// CPU time of the calling thread in ms: its own work, whatever else the machine runs.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Before the application object: settings and data in the folder, the offscreen platform and
// a plain /bin/sh as the login shell.
inline void usePrivateOffscreenHome(const QTemporaryDir &home)
{
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SHELL", "/bin/sh");
}

// The machine's load averages over 1, 5 and 15 minutes, as the kernel reports them.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return QString::fromLatin1(fields.mid(0, 3).join(' '));
}

// A KiB field of a process's status (0: this one), "VmRSS:" or "VmHWM:"; -1 when it cannot be read.
inline qint64 statusKiB(const char *field, pid_t pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const qsizetype length = qsizetype(qstrlen(field));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(length).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// VmRSS of a process (0: this one) in KiB; -1 when it cannot be read.
inline qint64 residentKiB(pid_t pid = 0)
{
    return statusKiB("VmRSS:", pid);
}

// Runs the event loop until `done` holds; false when it still does not after `timeoutMs`.
// It sleeps between events (processEvents with a time limit would spin and take the CPU the
// measured work needs); a ticking timer wakes it to look at the time-out.
template <typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Counts the paint events a widget receives, so that a benchmark can wait for a real frame:
// the repaint Qt schedules itself (only the region that changed), not a forced grab.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int count() const { return m_count; }

    // Runs the event loop until the widget has been painted after the count was `before`;
    // false when no paint came within the time-out.
    bool waitPastCount(int before, int timeoutMs = 30000) const
    {
        return waitUntil([this, before] { return m_count != before; }, timeoutMs);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

} // namespace corvane::bench
