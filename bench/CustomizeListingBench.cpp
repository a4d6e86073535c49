// The customisation hub on 2,000 skill and agent files of 8 KB in both scopes: listing skills and
// agents plus the category counts, against a bare walk that reads the same bytes; and the
// longest gap of the GUI thread while the hub opens on them and switches to the agents.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchSupport.h"
#include "Models/InstalledPlugin.h"
#include "Services/ClaudeCustomizeService.h"
#include "Services/MCPService.h"
#include "Services/MemoryService.h"
#include "ViewModels/AppState.h"
#include "Views/Toolkit/CustomizeView.h"
#include "Views/Toolkit/ToolkitWork.h"

using namespace corvane;

namespace {

// Creates any missing parent folders first, because each repo skill sits in a folder of its own,
// such as skills/s7/SKILL.md.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QByteArray body(int i)
{
    QByteArray text = "---\nname: item" + QByteArray::number(i) + "\ndescription: bench item\n---\n";
    // Pads the front matter out to exactly 8192 bytes, whatever the number of digits in i. For i =
    // 7 the header is 44 bytes, so 8148 'x' follow. This fixed size is what makes the expected
    // total read 2000 × 8192.
    text += QByteArray(8192 - text.size(), 'x');
    return text;
}

// Reads every file under each root, recursing into subfolders, and returns the bytes read. A file
// that fails to open adds nothing, so the sanity check below would show it as a short total.
qint64 bareWalk(const QStringList &roots)
{
    qint64 bytes = 0;
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll().size();
        }
    }
    return bytes;
}

// The longest time the GUI thread went without turning its event loop until done() holds.
template <typename Done> double longestGapMs(Done done)
{
    // The zero-interval timer fires each time the event loop runs. Each timeout records the time
    // since the previous one, so the largest difference is the longest stretch the loop was
    // blocked.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    // Each call processes events for at most 5 ms, so done() is checked again between batches.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(longest) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    const QString repo = home.filePath(QStringLiteral("repo"));
    const QString global = home.filePath(QStringLiteral(".claude"));
    // 500 rounds of 4 writes give 2,000 files. Repo skills are SKILL.md files in their own
    // folders, global skills are .skill files, and agents are .md files in both scopes.
    for (int i = 0; i < 500; ++i) {
        writeFile(repo + QStringLiteral("/.claude/skills/s%1/SKILL.md").arg(i), body(i));
        writeFile(global + QStringLiteral("/skills/g%1.skill").arg(i), body(i));
        writeFile(repo + QStringLiteral("/.claude/agents/a%1.md").arg(i), body(i));
        writeFile(global + QStringLiteral("/agents/b%1.md").arg(i), body(i));
    }
    // The walk covers the repo's .claude folder and the global one, which together hold all 2,000
    // files.
    const QStringList roots{repo + QStringLiteral("/.claude"), global};

    // Wall time, and the CPU time of this thread (all of the work runs on it), which other
    // programs on a busy machine disturb less.
    std::vector<double> hub;
    std::vector<double> walk;
    std::vector<double> hubCpu;
    std::vector<double> walkCpu;
    // This untimed first walk pulls the files into the page cache before either side is measured.
    bareWalk(roots); // warm the page cache
    // Nine rounds, each timing the walk and then the listing back to back, so both see the same
    // machine load. The median is reported.
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer t;
        t.start();
        double cpu = bench::threadCpuMs();
        const qint64 read = bareWalk(roots);
        walk.push_back(double(t.nsecsElapsed()) / 1e6);
        walkCpu.push_back(bench::threadCpuMs() - cpu);
        t.restart();
        cpu = bench::threadCpuMs();
        // Expected to be 2,000 in total: 1,000 skills plus 1,000 agents across both scopes.
        const qsizetype listed = ClaudeCustomizeService::listSkills(repo).size()
                                 + ClaudeCustomizeService::listAgents(repo).size();
        // The check below expects these counts to sum to zero, since none of these kinds of file
        // were written.
        const qsizetype counted = MCPService::listServers(repo).size() + InstalledPlugin::loadAll().size()
                                  + MemoryService::loadFiles(repo).size();
        hub.push_back(double(t.nsecsElapsed()) / 1e6);
        hubCpu.push_back(bench::threadCpuMs() - cpu);
        // The message prints only the listed and read totals, not the counted one.
        if (listed != 2000 || counted != 0 || read != 2000 * 8192)
            std::printf("unexpected: %lld listed, %lld read\n", static_cast<long long>(listed),
                        static_cast<long long>(read));
    }
    const double hubMs = bench::median(hub);
    const double walkMs = bench::median(walk);
    const double hubCpuMs = bench::median(hubCpu);
    const double walkCpuMs = bench::median(walkCpu);
    std::printf("Customisation listing, 2000 files of 8 KB (load %s)\n", qPrintable(bench::loadAverage()));
    std::printf("  listSkills + listAgents + counts: %.1f ms (CPU %.1f ms)\n", hubMs, hubCpuMs);
    std::printf("  bare walk reading the same bytes: %.1f ms (CPU %.1f ms)\n", walkMs, walkCpuMs);
    // A zero walk time prints a ratio of 0 rather than dividing by zero.
    std::printf("  ratio: %.2fx, CPU %.2fx (goal under 2x)\n", walkMs > 0 ? hubMs / walkMs : 0.0,
                walkCpuMs > 0 ? hubCpuMs / walkCpuMs : 0.0);

    AppState state;
    state.setCurrentRepoPath(repo);
    CustomizeView view(state);
    view.resize(1200, 800);
    int reloaded = 0;
    int counted = 0;
    QObject::connect(&view, &CustomizeView::itemsReloaded, [&] { ++reloaded; });
    QObject::connect(&view, &CustomizeView::countsChanged, [&] { ++counted; });
    // The first call to the predicate shows the view. The measurement ends once both the item and
    // the count signals have fired at least once.
    const double open = longestGapMs([&] {
        if (!view.isVisible())
            view.show();
        return reloaded >= 1 && counted >= 1;
    });
    // Only reloaded is reset, because the next predicate looks at nothing else.
    reloaded = 0;
    // asked is captured by value as mutable, so std::exchange lets only the first call switch the
    // category. Later calls just poll for the reload.
    const double agents = longestGapMs([&, asked = false]() mutable {
        if (!std::exchange(asked, true))
            view.setCategory(CustomizeView::Category::agent);
        return reloaded >= 1;
    });
    // Waits for every task queued on the pool before printing and returning.
    ToolkitWork::pool()->waitForDone();
    std::printf("Longest GUI-thread gap (load %s): opening %.1f ms, switching to Agents %.1f ms (goal under 32 ms)\n",
                qPrintable(bench::loadAverage()), open, agents);
    return 0;
}
