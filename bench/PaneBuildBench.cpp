// Pane builds: a build streaming `seq 1 3000000` into an open console, against the same
// command read into memory by a plain QProcess, with the worst GUI-thread stall and the
// console's memory; and build-command detection in a folder of 10,000 subfolders as the header's
// command editor runs it (opened, filled from a worker), against listing those subfolders, with
// the worst GUI-thread turn meanwhile; and the CPU one 2 s tick of the activity bars
// costs with 20 panes on one repository (a 10 MB tool-activity file) against one pane, shared
// and with a read per pane. Medians of alternating runs.
//
// Offscreen, in a private HOME; needs /bin/sh and seq.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <ctime>

#include "Models/AppTheme.h"
#include "Services/BuildService.h"
#include "Services/ClaudeCodeService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/BuildRunState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/ToolActivityFeed.h"
#include "Views/BuildConsoleSheet.h"
#include "Views/BuildControls.h"
#include "Views/PaneActivityBar.h"
#include "BenchSupport.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

const QString kCommand = QStringLiteral("seq 1 3000000");
constexpr int kRuns = 3;

struct Streamed
{
    double wallMs = 0;
    double worstTurnMs = 0;
    qsizetype consoleChars = 0;
};

// The pane's way: the build service decodes the stream, the run state keeps it under its cap
// and the console shows it, coalesced per frame.
Streamed streamIntoConsole(const QString &folder)
{
    BuildRunState state;
    // The sheet is a popup that deletes itself when it closes.
    QPointer<BuildConsoleSheet> console = new BuildConsoleSheet(&state, QStringLiteral("repo"), AppTheme(), nullptr);
    console->resize(800, 500);
    console->show();
    QApplication::processEvents();
    bool done = false;
    QElapsedTimer wall;
    wall.start();
    QPointer<QProcess> process = BuildService::run(
        kCommand, folder, [&state](const QString &chunk) { state.appendOutput(chunk); },
        [&done](int32_t) { done = true; });
    state.isRunning = true;
    state.process = process;
    Q_EMIT state.changed();
    Streamed result;
    QElapsedTimer turn;
    turn.start();
    while (!done) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        result.worstTurnMs = std::max(result.worstTurnMs, double(turn.nsecsElapsed()) / 1e6);
        turn.restart();
    }
    result.wallMs = double(wall.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    result.consoleChars = console ? console->outputView()->document()->characterCount() : -1;
    delete console.data(); // the process deletes itself once it has finished
    return result;
}

// The baseline: the same command through the same login shell, read whole into memory.
double readIntoMemory(const QString &folder)
{
    QElapsedTimer wall;
    wall.start();
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(ClaudeCodeService::loginShell(), {QStringLiteral("-lc"), kCommand});
    QByteArray all;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(100);
        all += process.readAllStandardOutput();
    }
    if (all.isEmpty())
        std::printf("  (the baseline read nothing)\n");
    return double(wall.nsecsElapsed()) / 1e6;
}

// CPU of the whole process (the reads run on the thread pool) in ms.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A 10 MB tool-activity file of 20 agents; each ended a call a moment ago, so every card shows
// without a loader or a timer drawing between ticks: what is measured is the tick's work.
QStringList writeToolActivity(const QString &folder)
{
    QStringList agents;
    for (int i = 0; i < 20; ++i)
        agents << QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile file(folder + "/tool-activity.jsonl");
    file.open(QIODevice::WriteOnly);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray chunk;
    qint64 written = 0;
    for (int n = 0; written < 10 * 1024 * 1024; ++n) {
        const QString agent = agents.at(n % agents.size()).toLower();
        const QString ts = now.addSecs(-3600 + n / 20).toString(Qt::ISODate);
        const QString line =
            QStringLiteral(
                R"({"agentId":"%1","tool":"Read","ts":"%2","summary":"{\"file_path\":\"/work/app/src/module%3/file%4.cpp\"}","phase":"%5"})")
                .arg(agent, ts)
                .arg(n % 97)
                .arg(n)
                .arg(n % 2 ? QStringLiteral("end") : QStringLiteral("start")) +
            QLatin1Char('\n');
        chunk += line.toUtf8();
        if (chunk.size() > 1 << 20) {
            written += file.write(chunk);
            chunk.clear();
        }
    }
    for (const QString &agent : std::as_const(agents))
        chunk +=
            QStringLiteral(R"({"agentId":"%1","tool":"Bash","ts":"%2","summary":"make test","phase":"end"})"
                           "\n")
                .arg(agent.toLower(), now.addSecs(30).toString(Qt::ISODate))
                .toUtf8();
    file.write(chunk);
    return agents;
}

// CPU per tick of `panes` bars of the repository's agents, hearing one shared feed or (as
// each bar reading on its own did) one feed each.
double cpuPerTick(const QString &folder, const QStringList &agents, int panes, bool shared, int ticks)
{
    const auto reader = [folder](const QString &, const QDateTime &now) {
        return CoordinationReader::agentsInFolder(folder, now);
    };
    std::vector<std::unique_ptr<ToolActivityFeed>> feeds;
    for (int i = 0; i < (shared ? 1 : panes); ++i) {
        feeds.push_back(std::make_unique<ToolActivityFeed>());
        feeds.back()->setReader(reader);
    }
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    window.resize(900, 20 * 60);
    for (int i = 0; i < panes; ++i) {
        auto *terminal = new QWidget(&window);
        terminal->setMinimumHeight(50);
        column->addWidget(terminal);
        new PaneActivityBar(*feeds[shared ? 0 : std::size_t(i)], agents.at(i % agents.size()),
                            QStringLiteral("/repo"), AppTheme(), terminal);
    }
    // Waits in an event loop (not a polling one, which would burn the CPU measured here).
    int delivered = 0;
    int wanted = 0;
    QEventLoop loop;
    QObject::connect(feeds.back().get(), &ToolActivityFeed::delivered, &loop, [&] {
        if (++delivered >= wanted)
            loop.quit();
    });
    window.show();
    // The reads at subscription and the cards' appearing (their fade runs a quarter second)
    // are not ticks: measured from the first tick on.
    wanted = 3;
    loop.exec();
    const double before = processCpuMs();
    wanted = 3 + ticks;
    loop.exec();
    const double after = processCpuMs();
    return (after - before) / ticks;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    const QString folder = home.filePath("repo");
    QDir().mkpath(folder);

    // ---- streaming into the console ----
    std::vector<double> console, baseline, turns;
    qint64 rssBefore = residentKiB();
    qsizetype shown = 0;
    for (int i = 0; i < kRuns; ++i) {
        baseline.push_back(readIntoMemory(folder));
        const Streamed run = streamIntoConsole(folder);
        console.push_back(run.wallMs);
        turns.push_back(run.worstTurnMs);
        shown = run.consoleChars;
    }
    const qint64 rssAfter = residentKiB();
    std::printf("PaneBuildBench\n");
    std::printf("  build streaming \"%s\": console %.0f ms, plain QProcess %.0f ms, ratio %.2fx (goal: at most 1.5x)\n",
                qPrintable(kCommand), median(console), median(baseline), median(console) / std::max(median(baseline), 0.001));
    std::printf("    worst GUI-thread turn %.1f ms (goal: under 50 ms); console holds %lld characters (cap %lld); "
                "resident memory %+.1f MiB over %d runs\n",
                *std::max_element(turns.begin(), turns.end()), static_cast<long long>(shown),
                static_cast<long long>(BuildRunState::kOutputLimit), double(rssAfter - rssBefore) / 1024.0, kRuns);

    // ---- detection among 10,000 subfolders ----
    const QString wide = home.filePath("wide");
    for (int i = 0; i < 10000; ++i)
        QDir().mkpath(QStringLiteral("%1/sub%2").arg(wide).arg(i, 5, 10, QLatin1Char('0')));
    QFile makefile(wide + "/Makefile");
    makefile.open(QIODevice::WriteOnly);
    makefile.write("dev:\n\techo dev\n");
    makefile.close();
    AppState appState;
    ClaudeTerminalSplitViewModel &model = *appState.claudeTerminalSplitVM();
    const QUuid pane = model.activePaneId();
    model.start(pane, wide);
    QWidget host;
    BuildControls controls(appState, model, pane, &host);
    controls.refresh(*model.pane(pane), true);
    host.show();
    std::vector<double> detect, list, worstTurns;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        (void)QDir(wide).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        list.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        // The app's own path: the editor opens at once and its field is filled from a worker.
        double worst = 0;
        QElapsedTimer turn;
        turn.start();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            worst = std::max(worst, double(turn.nsecsElapsed()) / 1e6);
            turn.restart();
        });
        ticker.start(5);
        QFrame *editor = controls.openCommandEditor();
        auto *field = editor->findChild<CommandTextField *>(QStringLiteral("buildCommandField"));
        QEventLoop loop;
        QObject::connect(field, &CommandTextField::detectionFinished, &loop, &QEventLoop::quit);
        loop.exec();
        detect.push_back(double(timer.nsecsElapsed()) / 1e6);
        worstTurns.push_back(worst);
        if (field->text().isEmpty())
            std::printf("  (nothing was proposed)\n");
        editor->close();
        QApplication::processEvents();
    }
    std::printf("  detection among 10,000 subfolders in the command editor: filled after %.1f ms, listing them %.1f ms, "
                "ratio %.2fx (goal: at most 2x); worst GUI-thread turn %.1f ms (goal: under 50 ms); load %s\n",
                median(detect), median(list), median(detect) / std::max(median(list), 0.001),
                *std::max_element(worstTurns.begin(), worstTurns.end()), qPrintable(loadAverage()));

    // ---- the activity bars' tick ----
    const QString coordination = home.filePath("coordination");
    QDir().mkpath(coordination);
    const QStringList agents = writeToolActivity(coordination);
    constexpr int kTicks = 4;
    std::vector<double> one, twenty, twentyOwn;
    for (int i = 0; i < kRuns; ++i) {
        one.push_back(cpuPerTick(coordination, agents, 1, true, kTicks));
        twenty.push_back(cpuPerTick(coordination, agents, 20, true, kTicks));
        twentyOwn.push_back(cpuPerTick(coordination, agents, 20, false, kTicks));
    }
    std::printf(
        "  activity bars, CPU per 2 s tick (10 MB tool-activity file): 1 pane %.2f ms, 20 panes %.2f ms, "
        "ratio %.2fx (goal: at most 2x); 20 panes reading each on its own %.2f ms, %.2fx\n",
        median(one), median(twenty), median(twenty) / std::max(median(one), 0.001), median(twentyOwn),
        median(twentyOwn) / std::max(median(one), 0.001));
    std::printf("  load average %s\n", qPrintable(loadAverage()));
    return 0;
}
