// History of a 100,000-commit repository: our graph log (git run + parse) and lane layout,
// against git alone writing the same log to /dev/null.
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "Services/GitGraphLayout.h"
#include "Services/GitService.h"
#include "BenchSupport.h"
#include "HistoryRepo.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

// Used both as the number of generated commits and as the -n limit on the log, so each side lists
// the whole history.
constexpr int kCommits = 100000;

// The process's memory with freed heap given back: resident bytes and heap bytes in use.
struct Memory
{
    // Bytes taken from the resident page count in /proc/self/statm.
    double resident = 0;
    // Bytes malloc reports as allocated: in-use chunks (uordblks) plus separately mapped blocks
    // (hblkhd).
    double heap = 0;
};

Memory processMemory()
{
    // Returns free heap pages to the system first, so resident memory reflects what is still
    // allocated.
    malloc_trim(0);
    Memory memory;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        // Field 1 of statm is the resident page count. For example, 25,000 pages × a 4,096-byte
        // page size gives 102,400,000 bytes.
        const QList<QByteArray> fields = statm.readAll().split(' ');
        // If the file cannot be read or is too short, resident stays 0.
        if (fields.size() > 1)
            memory.resident = fields[1].toDouble() * double(sysconf(_SC_PAGESIZE));
    }
    const struct mallinfo2 info = mallinfo2();
    memory.heap = double(info.uordblks + info.hblkhd);
    return memory;
}

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString repo = dir.path() + QStringLiteral("/history");

    QElapsedTimer timer;
    timer.start();
    if (!makeHistoryRepo(dir.path(), kCommits, repo)) {
        std::fprintf(stderr, "GitHistoryBench: could not build the repository\n");
        return 1;
    }
    std::printf("GitHistoryBench: %d commits generated with git fast-import in %.1f s\n", kCommits,
                ms(timer) / 1000);

    const QStringList logArgs{QStringLiteral("log"),
                              QStringLiteral("--date-order"),
                              QStringLiteral("--decorate=full"),
                              GitService::graphFormat(),
                              QStringLiteral("-n"),
                              QString::number(kCommits),
                              QStringLiteral("--branches"),
                              QStringLiteral("--remotes"),
                              QStringLiteral("--tags"),
                              QStringLiteral("--ignore-missing"),
                              QStringLiteral("HEAD"),
                              QStringLiteral("--")};
    // This untimed run fills the caches before either side is timed.
    git(repo, logArgs); // warm the caches for both sides

    constexpr int kRuns = 5;
    // Where our time goes: git's run with its output collected, then the parse alone.
    double collect = 1e18;
    double parse = 1e18;
    for (int run = 0; run < kRuns; ++run) {
        timer.restart();
        GitRunOptions options;
        // GIT_FLUSH=0 stops git from flushing its output after every commit record.
        options.environment = {{QStringLiteral("GIT_FLUSH"), QStringLiteral("0")}};
        const auto output = GitService::execute(logArgs, repo, options);
        collect = std::min(collect, ms(timer));
        timer.restart();
        // The parse is timed on its own, over output already collected.
        const auto commits = GitService::parseGraphCommits(output->standardOutput);
        parse = std::min(parse, ms(timer));
    }
    std::printf("  breakdown: git run with output collected %.0f ms, parse alone %.0f ms\n", collect, parse);

    // git alone and ours alternate, so neither side always runs on a warmer cache; medians.
    std::vector<double> gitAlone, load, layoutTime, total;
    qsizetype rows = 0;
    int lanes = 0;
    // Even runs time git alone before our load and odd runs after it, so neither side always gets
    // the warmer cache.
    for (int run = 0; run < kRuns; ++run) {
        const auto runGitAlone = [&] {
            timer.restart();
            git(repo, logArgs);
            gitAlone.push_back(ms(timer));
        };
        if (run % 2 == 0)
            runGitAlone();
        timer.restart();
        const auto graph = GitService::commitGraph(repo, kCommits);
        const double loaded = ms(timer);
        if (!graph) {
            std::fprintf(stderr, "GitHistoryBench: %s\n", qPrintable(graph.error().description()));
            return 1;
        }
        QElapsedTimer layoutTimer;
        layoutTimer.start();
        const CommitGraphLayout layout = GitGraphLayoutBuilder::build(*graph);
        layoutTime.push_back(ms(layoutTimer));
        // The timer was restarted before commitGraph, so total covers the load plus the layout.
        total.push_back(ms(timer));
        load.push_back(loaded);
        // Rows and lanes come from the last run, for the report.
        rows = layout.rows.size();
        lanes = layout.laneCount;
        if (run % 2 == 1)
            runGitAlone();
    }

    // Memory of one loaded history, and of the same with its lane layout, per commit.
    {
        // Each figure is the growth since before, divided by the commit count. For example,
        // 25,000,000 bytes over 100,000 commits is 250 B per commit.
        const Memory before = processMemory();
        const auto graph = GitService::commitGraph(repo, kCommits);
        const Memory loaded = processMemory();
        const CommitGraphLayout layout = GitGraphLayoutBuilder::build(*graph);
        const Memory laidOut = processMemory();
        const double count = double(graph->size());
        std::printf("  memory per commit: after load %.0f B resident (%.0f B heap), with the layout %.0f B "
                    "resident (%.0f B heap); goal under 300 B with the layout\n",
                    (loaded.resident - before.resident) / count, (loaded.heap - before.heap) / count,
                    (laidOut.resident - before.resident) / count, (laidOut.heap - before.heap) / count);
    }

    std::printf("  git log alone (same format, to /dev/null): %.0f ms (median of %d)\n", median(gitAlone), kRuns);
    std::printf("  commitGraph (git run + parse): %.0f ms; lane layout: %.0f ms; %lld rows, %d lanes\n",
                median(load), median(layoutTime), static_cast<long long>(rows), lanes);
    // The total is compared with the median of git alone; the stated goal is a ratio within 1.2.
    std::printf("  load + parse + layout: %.0f ms = %.2fx git alone (goal: within 1.2x)\n", median(total),
                median(total) / median(gitAlone));
    return 0;
}
