// Pane builds: a build streaming `seq 1 3000000` into an open console, against the same
// command read into memory by a plain QProcess, with the worst GUI-thread stall and the
// console's memory; and build-command detection in a folder of 10,000 subfolders, off the
// GUI thread, against listing those subfolders. Medians of alternating runs.
//
// Offscreen, in a private HOME; needs /bin/sh and seq. The tool-activity part of the issue's
// benchmark waits for the activity bar.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/AppTheme.h"
#include "Services/BuildService.h"
#include "Services/ClaudeCodeService.h"
#include "ViewModels/BuildRunState.h"
#include "Views/BuildConsoleSheet.h"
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
    std::vector<double> detect, list;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        (void)QDir(wide).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        list.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        // Off the GUI thread, as the header asks for it.
        const std::optional<QString> proposed =
            QtConcurrent::run([&wide] { return BuildService::suggestedCommand(wide); }).result();
        detect.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!proposed)
            std::printf("  (nothing was proposed)\n");
    }
    std::printf("  detection among 10,000 subfolders: %.1f ms, listing them %.1f ms, ratio %.2fx (goal: at most 2x)\n",
                median(detect), median(list), median(detect) / std::max(median(list), 0.001));
    return 0;
}
