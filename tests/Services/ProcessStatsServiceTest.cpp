#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "Services/ProcessStatsService.h"
#include "support/TestEnvironment.h"

using namespace corvane;

namespace {
// A shell whose child holds about 64 MB and sleeps; the shell itself waits.
constexpr const char *kHoldMemory =
    "node -e 'const b = Buffer.alloc(64 * 1024 * 1024, 1); process.stdout.write(\"ready\\n\"); "
    "setInterval(() => b[0]++, 100000)' & wait";
// Spins one core.
constexpr const char *kBusy = "process.stdout.write('ready\\n'); for (;;) {}";

bool waitForReady(QProcess &process)
{
    while (!process.readAllStandardOutput().contains("ready")) {
        if (!process.waitForReadyRead(60000))
            return false;
    }
    return true;
}
// CPU ticks the process has used, from its own /proc entry.
qint64 cpuTicks(int pid)
{
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}
} // namespace

class ProcessStatsServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingToSample();
    void treesOfRealChildren();
    void endedProcessGivesNoEntry();
};

void ProcessStatsServiceTest::nothingToSample()
{
    ProcessStatsService stats;
    QVERIFY(stats.sample({}).isEmpty());
    QVERIFY(stats.sample({0, -4}).isEmpty());
}

void ProcessStatsServiceTest::treesOfRealChildren()
{
    QProcess holder;
    holder.start("sh", {"-c", kHoldMemory});
    QProcess busy;
    busy.start("node", {"-e", kBusy});
    QVERIFY(waitForReady(holder));
    QVERIFY(waitForReady(busy));
    const int holderPid = int(holder.processId());
    const int busyPid = int(busy.processId());

    ProcessStatsService stats;
    QElapsedTimer wall;
    wall.start();
    const qint64 ticksAtFirst = cpuTicks(busyPid);
    const auto first = stats.sample({holderPid, busyPid, busyPid});
    QCOMPARE(first.size(), 2);
    // No rate yet: a whole life's CPU time over one interval would read as a spike.
    QVERIFY(!first.value(busyPid).cpu);
    QVERIFY(!first.value(holderPid).cpu);
    // The shell alone holds a few MB: the grandchild's memory counts towards it.
    QVERIFY2(first.value(holderPid).memMB > 60, qPrintable(QString::number(first.value(holderPid).memMB)));

    // The second sample covers the time since the first: wait until the busy child has
    // used a measurable slice of CPU (half a second), then compare with what it used.
    const qint64 slice = sysconf(_SC_CLK_TCK) / 2;
    QTRY_VERIFY_WITH_TIMEOUT(cpuTicks(busyPid) - ticksAtFirst >= slice, 60000);
    const auto second = stats.sample({holderPid, busyPid});
    const double measured =
        100.0 * double(cpuTicks(busyPid) - ticksAtFirst) / double(sysconf(_SC_CLK_TCK)) / (double(wall.elapsed()) / 1000.0);
    const double busyCpu = second.value(busyPid).cpu.value_or(-1);
    QVERIFY2(std::abs(busyCpu - measured) < 20 && busyCpu > 15,
             qPrintable(QString("sampled %1, measured %2").arg(busyCpu).arg(measured)));
    const double holderCpu = second.value(holderPid).cpu.value_or(-1);
    QVERIFY2(holderCpu >= 0 && holderCpu < 10, qPrintable(QString::number(holderCpu)));
    QVERIFY(second.value(holderPid).memMB > 60);

    busy.kill();
    holder.kill();
    busy.waitForFinished();
    holder.waitForFinished();
}

void ProcessStatsServiceTest::endedProcessGivesNoEntry()
{
    QProcess ended;
    ended.start("true", {});
    QVERIFY(ended.waitForStarted());
    const int endedPid = int(ended.processId());
    QVERIFY(ended.waitForFinished());
    ProcessStatsService stats;
    const auto sample = stats.sample({endedPid, int(QCoreApplication::applicationPid())});
    QVERIFY(!sample.contains(endedPid));
    QVERIFY(sample.contains(int(QCoreApplication::applicationPid())));
}

CORVANE_TEST_MAIN(ProcessStatsServiceTest)
#include "ProcessStatsServiceTest.moc"
