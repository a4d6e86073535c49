// The changed-files review of a pull request with 300 files and 20,000 changed lines, in one
// run: the screen made, shown and painted once (only the blocks near view are built, each with
// its diff), against the bare parse of all 300 patches into diff models; then the time to scroll
// from the first block to the last, every block built on the way and dropped behind. Times are GUI-thread CPU time, the median
// of a few runs; the load average is printed beside each figure.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "Models/DiffModel.h"
#include "ViewModels/AppState.h"
#include "Views/Git/DiffContentView.h"
#include "Views/PullRequests/PRFilesChangedView.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int kFiles = 300;
constexpr int kChangedLines = 20000;
constexpr int kRuns = 5;
const QSize kSize(1200, 800);

// One hunk per file: context around alternating removed and added runs, so that the
// side-by-side rows pair some lines and leave others alone.
QList<PRFile> pullRequestFiles()
{
    QList<PRFile> files;
    int left = kChangedLines;
    for (int f = 0; f < kFiles; ++f) {
        const int changed = left / (kFiles - f);
        left -= changed;
        const int removed = changed / 3;
        const int added = changed - removed;
        QString body;
        int oldCount = 0;
        int newCount = 0;
        int r = 0;
        int a = 0;
        for (int block = 0; r < removed || a < added; ++block) {
            for (int c = 0; c < 3; ++c, ++oldCount, ++newCount)
                body += QStringLiteral(" context line %1 of block %2 in file %3\n").arg(c).arg(block).arg(f);
            for (int i = 0; i < 4 && r < removed; ++i, ++r, ++oldCount)
                body += QStringLiteral("-    int oldValue%1 = compute(%1, \"before\");\n").arg(r);
            for (int i = 0; i < 8 && a < added; ++i, ++a, ++newCount)
                body += QStringLiteral("+    int newValue%1 = compute(%1, \"after\") + offset;\n").arg(a);
        }
        PRFile file;
        file.filename = QStringLiteral("src/module%1/file%2.cpp").arg(f / 20).arg(f);
        file.status = QStringLiteral("modified");
        file.additions = added;
        file.deletions = removed;
        file.changes = changed;
        file.patch = QStringLiteral("@@ -1,%1 +1,%2 @@\n").arg(oldCount).arg(newCount) + body;
        files.append(file);
    }
    return files;
}

double medianOf(const std::function<double()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
        times.push_back(run());
    return median(times);
}

double parseAll(const QList<PRFile> &files)
{
    const double start = threadCpuMs();
    qsizetype rows = 0;
    for (const PRFile &file : files)
        rows += DiffModel(*file.patch).lines.size();
    const double ms = threadCpuMs() - start;
    if (rows == 0)
        std::printf("no rows parsed\n");
    return ms;
}

struct ScreenRun
{
    double firstPaintMs = 0;
    double scrollMs = 0;
    int builtAtFirstPaint = 0;
    int builtAtEnd = 0;
};

int builtDiffs(const PRFilesChangedView &screen, const QList<PRFile> &files)
{
    int built = 0;
    for (const PRFile &file : files)
        built += screen.diffView(file.filename) != nullptr;
    return built;
}

ScreenRun runScreen(AppState &state, const QList<PRFile> &files, int run)
{
    ScreenRun result;
    const double start = threadCpuMs();
    // Another commit each run: no viewed marks or pending review carry over.
    auto screen = std::make_unique<PRFilesChangedView>(state, QString(), 42, QStringLiteral("Big change"), files,
                                                       QStringLiteral("commit%1").arg(run), false);
    screen->resize(kSize);
    screen->show();
    // The posted work of the first show (the diffs near view) and one real frame.
    QCoreApplication::sendPostedEvents();
    (void)screen->grab();
    result.firstPaintMs = threadCpuMs() - start;
    result.builtAtFirstPaint = builtDiffs(*screen, files);

    QScrollBar *bar = screen->diffList()->verticalScrollBar();
    const double scrollStart = threadCpuMs();
    // Page by page to the end; the list grows as blocks build, so the end is read each time.
    while (bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        screen->diffList()->viewport()->repaint();
        QCoreApplication::sendPostedEvents();
    }
    result.scrollMs = threadCpuMs() - scrollStart;
    result.builtAtEnd = builtDiffs(*screen, files);
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    AppState state;
    const QList<PRFile> files = pullRequestFiles();
    qint64 changed = 0;
    for (const PRFile &file : files)
        changed += file.changes;

    // Warm both sides once (fonts, highlighter, allocator).
    (void)parseAll(files);
    (void)runScreen(state, files, -1);

    const double parse = medianOf([&] { return parseAll(files); });
    std::printf("bare parse of %d patches (%lld changed lines): %.1f ms; load %s\n", kFiles,
                static_cast<long long>(changed), parse, qPrintable(loadAverage()));
    std::vector<double> paints;
    std::vector<double> scrolls;
    ScreenRun last;
    for (int run = 0; run < kRuns; ++run) {
        last = runScreen(state, files, run);
        paints.push_back(last.firstPaintMs);
        scrolls.push_back(last.scrollMs);
    }
    const double paint = median(paints);
    std::printf("review screen first paint: %.1f ms (%d of %d diffs built), %.2fx the bare parse (goal: within "
                "2x); load %s\n",
                paint, last.builtAtFirstPaint, kFiles, parse > 0 ? paint / parse : 0.0, qPrintable(loadAverage()));
    std::printf("scroll through every block: %.1f ms (%d of %d diffs built at the end, near view); load %s\n", median(scrolls),
                last.builtAtEnd, kFiles, qPrintable(loadAverage()));
    return 0;
}
