// Agent presence under load: repositories of presence files, agents appending a line every
// 100 ms from their own processes. Reports, each against a baseline measured in the same run:
// the watcher's read per tick against a bare stat-and-read loop, and its GUI-thread work;
// the p99 delay from an append to the store's change against the 1 s poll; the start-up
// (replay plus first drain) against reading the tails raw, and its GUI-thread stall; and the
// GUI-thread stall of a 10,000-line burst.
//
// Scale: the 20 repositories x 50 files of 1 MB with --full; a smaller default
// (20 x 50 x 64 KB) for quick runs. Needs /bin/sh and date.

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include "Services/Presence/PresenceEventCodec.h"
#include "Services/Presence/PresenceReconciler.h"
#include "Services/Presence/PresenceWatcher.h"
#include "ViewModels/PresenceStore.h"
#include "BenchSupport.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int kRepos = 20;
constexpr int kFilesPerRepo = 50;
constexpr int kAgents = 20;

QString fileOf(const QString &root, int repo, int file)
{
    return QStringLiteral("%1/repo%2/presence/agent-%2-%3.jsonl").arg(root).arg(repo).arg(file);
}

void fill(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QString id = QFileInfo(path).completeBaseName();
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    QByteArray block;
    for (int i = 0; block.size() < (1 << 16); ++i) {
        PresenceEvent event = presenceEvent(id, i % 2 ? PresenceSignal::stop : PresenceSignal::toolUse, base.addMSecs(i));
        event.tool = QStringLiteral("Bash");
        event.cwd = QStringLiteral("/home/user/repo");
        block += PresenceEventCodec::encode(event).toUtf8() + '\n';
    }
    for (qint64 written = 0; written < bytes; written += block.size())
        file.write(block);
}

// The baseline reader: stat every file, read what grew.
qint64 bareRead(const QStringList &files, QHash<QString, qint64> &offsets)
{
    qint64 total = 0;
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 size = file.size();
        const qint64 from = offsets.value(path, size);
        file.seek(from);
        total += file.read(size - from).size();
        offsets.insert(path, size);
    }
    return total;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[qsizetype(std::min<double>(double(values.size() - 1), p * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool full = app.arguments().contains(QStringLiteral("--full"));
    const qint64 fileBytes = full ? (qint64(1) << 20) : (qint64(1) << 16);
    QTemporaryDir dir;
    const QString root = dir.path();
    for (int r = 0; r < kRepos; ++r)
        for (int f = 0; f < kFilesPerRepo; ++f)
            fill(fileOf(root, r, f), fileBytes);
    std::printf("PresenceBench: %d repositories x %d files of %lld KB\n", kRepos, kFilesPerRepo,
                static_cast<long long>(fileBytes >> 10));

    // ---- start-up: replay and first drain against reading the tails raw ----
    const QStringList files = PresenceReconciler::presenceFiles(root);
    QElapsedTimer timer;
    timer.start();
    qint64 rawBytes = 0;
    for (const QString &path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            file.seek(std::max<qint64>(0, file.size() - PresenceReconciler::kTailBytes));
            rawBytes += file.readAll().size();
        }
    }
    const double rawMs = double(timer.nsecsElapsed()) / 1e6;
    PresenceStore store;
    PresenceWatcher watcher(store);
    timer.restart();
    // As the application does: read, decode and fold on a worker, put the result in on the GUI thread.
    QFuture<PresenceReconciler::Replay> replaying =
        QtConcurrent::run([&root, start = store.agents()] { return PresenceReconciler::replay(root, start); });
    // The GUI thread keeps turning meanwhile: its longest turn is the stall a user would see.
    double longestTurnMs = 0;
    QElapsedTimer turn;
    turn.start();
    while (!replaying.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longestTurnMs = std::max(longestTurnMs, double(turn.nsecsElapsed()) / 1e6);
        turn.restart();
    }
    PresenceReconciler::Replay replay = replaying.takeResult();
    const double replayMs = double(timer.nsecsElapsed()) / 1e6;
    const double guiBefore = threadCpuMs();
    PresenceReconciler::install(store, replay, std::nullopt, QDateTime::currentDateTimeUtc());
    const double replayGuiMs = threadCpuMs() - guiBefore;
    const QHash<QString, quint64> replayOffsets = replay.offsets;
    QFuture<void> freeing = QtConcurrent::run([events = std::move(replay.eventsByAgent)] { Q_UNUSED(events); });
    // The drain watch() starts itself: asking for another would queue a second pass.
    bool drained = false;
    const QMetaObject::Connection firstDrain =
        QObject::connect(&watcher, &PresenceWatcher::drained, &app, [&drained] { drained = true; });
    watcher.setInterval(1000);
    watcher.watch(root, replayOffsets);
    while (!drained)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double startupMs = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(firstDrain);
    std::printf(
        "start-up: replay + first drain %.1f ms, raw tails %.1f ms (%lld KB): ratio %.2f (goal <= 3); "
        "GUI thread: putting the result in %.2f ms, longest turn while the replay ran %.1f ms (goal < 50)\n"
        "  of which the replay %.1f ms, the first drain %.1f ms\n",
        startupMs, rawMs, static_cast<long long>(rawBytes >> 10), startupMs / std::max(rawMs, 0.001),
        replayGuiMs, longestTurnMs, replayMs, startupMs - replayMs);

    // ---- live: 20 agents appending every 100 ms ----
    QList<QProcess *> agents;
    for (int a = 0; a < kAgents; ++a) {
        const QString path = fileOf(root, a % kRepos, a % kFilesPerRepo);
        const QString id = QFileInfo(path).completeBaseName();
        auto *process = new QProcess(&app);
        // Alternating prompt and stop: every line changes the agent's state.
        process->start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("i=0; while :; do if [ $((i%2)) = 0 ]; then s=UserPromptSubmit; else s=Stop; fi; "
                                       "printf '{\"agentId\":\"%s\",\"signal\":\"%s\",\"ts\":\"%s\"}\\n' \"$1\" \"$s\" "
                                       "\"$(date -u +%Y-%m-%dT%H:%M:%S.%3NZ)\" >> \"$2\"; i=$((i+1)); sleep 0.1; done"),
                        QStringLiteral("sh"), id, path});
        agents.append(process);
    }
    QList<double> delays;
    QObject::connect(&store, &PresenceStore::agentsChanged, &app, [&store, &delays] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QDateTime newest;
        for (const AgentPresence &record : store.agents())
            newest = std::max(newest, record.updatedAt);
        delays.append(double(newest.msecsTo(now)));
    });
    QList<double> watcherMs;
    QList<double> bareMs;
    QList<double> applyMs;
    QHash<QString, qint64> bareOffsets;
    bareRead(files, bareOffsets);
    QElapsedTimer live;
    live.start();
    while (live.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (live.elapsed() / 1000 != qint64(watcherMs.size()) && live.elapsed() > 1000) {
            // One tick's read by the watcher's own reader, and by the bare loop, back to back.
            QElapsedTimer tick;
            tick.start();
            const QList<PresenceWatcher::Chunk> chunks = PresenceWatcher::readAll(root, watcher.offsets());
            watcherMs.append(double(tick.nsecsElapsed()) / 1e6);
            tick.restart();
            bareRead(files, bareOffsets);
            bareMs.append(double(tick.nsecsElapsed()) / 1e6);
            // The GUI thread's part of a drain: applying the decoded events.
            PresenceStore scratch;
            const double before = threadCpuMs();
            for (const PresenceWatcher::Chunk &chunk : chunks)
                scratch.apply(chunk.events);
            applyMs.append(threadCpuMs() - before);
        }
    }
    for (QProcess *process : agents) {
        process->kill();
        process->waitForFinished(5000);
    }
    const double watcherMedian = percentile(watcherMs, 0.5);
    const double bareMedian = percentile(bareMs, 0.5);
    std::printf("tick: watcher read %.2f ms, bare stat-and-read %.2f ms: ratio %.2f (goal <= 2); GUI apply p99 %.3f ms "
                "(goal < 1)\n",
                watcherMedian, bareMedian, watcherMedian / std::max(bareMedian, 0.001), percentile(applyMs, 0.99));
    const double p99 = percentile(delays, 0.99);
    std::printf("append to store: p99 %.0f ms over %lld changes, against the 1000 ms poll: ratio %.2f (goal <= 1.2)\n",
                p99, static_cast<long long>(delays.size()), p99 / 1000.0);

    // ---- a 10,000-line burst ----
    const QString burstPath = fileOf(root, 0, 0);
    {
        QFile file(burstPath);
        file.open(QIODevice::Append);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 10000; ++i) {
            PresenceEvent event = presenceEvent(QStringLiteral("burst"), i % 2 ? PresenceSignal::stop : PresenceSignal::toolUse,
                                                now.addMSecs(i));
            event.cwd = QStringLiteral("/home/user/repo");
            file.write(PresenceEventCodec::encode(event).toUtf8() + '\n');
        }
    }
    const QList<PresenceWatcher::Chunk> burst = PresenceWatcher::readAll(root, watcher.offsets());
    const double burstBefore = threadCpuMs();
    for (const PresenceWatcher::Chunk &chunk : burst)
        store.apply(chunk.events);
    const double burstMs = threadCpuMs() - burstBefore;
    std::printf("burst of 10,000 lines: GUI apply %.1f ms; every line carries the same folder, so worktree following "
                "runs git for the first report only (the rest stop at its memo)\n",
                burstMs);
    return 0;
}
