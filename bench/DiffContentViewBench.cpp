// One 50,000-line patch drawn by DiffContentView (unified and split) against a plain
// QPlainTextEdit holding the same text, in the same run: time to the first complete paint, and the
// mean and worst frame while scrolling a page at a time. Offscreen, so the frames measure our
// drawing, not a compositor. The first paint is wall time (it waits for the parse on a worker);
// a scroll frame is the GUI thread's CPU time.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QEventLoop>

#include "BenchSupport.h"
#include "Models/AppTheme.h"
#include "Views/Git/DiffContentView.h"

using namespace corvane;

namespace {

constexpr int kLines = 50'000;
constexpr int kFrames = 200;
constexpr int kRuns = 5;
const QSize kSize(1100, 720);

QString makePatch()
{
    QString patch = QStringLiteral("diff --git a/big.cpp b/big.cpp\n--- a/big.cpp\n+++ b/big.cpp\n");
    patch.reserve(kLines * 56);
    int line = 1;
    for (int i = 0; i < kLines; ++i) {
        if (i % 60 == 0)
            patch += QStringLiteral("@@ -%1,60 +%1,60 @@ void function%2()\n").arg(line).arg(i / 60);
        const int kind = i % 7;
        const QChar marker = kind == 3 ? QLatin1Char('-') : kind == 4 ? QLatin1Char('+') : QLatin1Char(' ');
        patch += marker + QStringLiteral("    int value%1 = compute(%1, other) + offset; // line\n").arg(i);
        ++line;
    }
    return patch;
}

struct Result
{
    double firstPaintMs = 0;
    double meanFrameMs = 0;
    double worstFrameMs = 0;
};

// Scrolls one page per frame and repaints synchronously. A frame is the GUI thread's CPU time,
// so other work on a loaded machine does not count.
void scrollFrames(QAbstractScrollArea &area, Result &result)
{
    QScrollBar *bar = area.verticalScrollBar();
    double total = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const double start = bench::threadCpuMs();
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        area.viewport()->repaint();
        const double ms = bench::threadCpuMs() - start;
        total += ms;
        result.worstFrameMs = std::max(result.worstFrameMs, ms);
    }
    result.meanFrameMs = total / kFrames;
}

Result measureDiff(const QString &patch, DiffViewMode mode)
{
    Result result;
    QElapsedTimer timer;
    timer.start();
    DiffContentView view(patch, QStringLiteral("big.cpp"), AppTheme::defaultDark(), QStringLiteral("cpp"), mode);
    view.resize(kSize);
    view.show();
    QEventLoop loop;
    QObject::connect(&view, &DiffContentView::parsedChanged, &loop, &QEventLoop::quit);
    if (!view.parsed())
        loop.exec();
    view.viewport()->repaint();
    result.firstPaintMs = double(timer.nsecsElapsed()) / 1e6;
    scrollFrames(view, result);
    return result;
}

Result measurePlain(const QString &patch)
{
    Result result;
    QElapsedTimer timer;
    timer.start();
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setReadOnly(true);
    edit.setPlainText(patch);
    edit.resize(kSize);
    edit.show();
    edit.viewport()->repaint();
    result.firstPaintMs = double(timer.nsecsElapsed()) / 1e6;
    scrollFrames(edit, result);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString patch = makePatch();
    std::printf("DiffContentView, %d-line patch, %dx%d, %d page scrolls; %d runs, each ratio the median of "
                "the runs' own; "
                "load %s\n",
                kLines, kSize.width(), kSize.height(), kFrames, kRuns, qPrintable(bench::loadAverage()));
    // Each run measures all three in turn, each on a new widget (the plain editor keeps the
    // layouts of rows it has shown); ratios are taken within a run, so that a machine busier or
    // slower in one run weighs on both sides of its ratios alike.
    std::vector<Result> plains, unifieds, splits;
    for (int run = 0; run < kRuns; ++run) {
        plains.push_back(measurePlain(patch));
        unifieds.push_back(measureDiff(patch, DiffViewMode::unified));
        splits.push_back(measureDiff(patch, DiffViewMode::split));
    }
    const auto medianOf = [](const std::vector<Result> &results, double Result::*field) {
        std::vector<double> values;
        for (const Result &r : results)
            values.push_back(r.*field);
        return bench::median(values);
    };
    const auto ratioOf = [&](const std::vector<Result> &results, double Result::*field) {
        std::vector<double> values;
        for (size_t i = 0; i < results.size(); ++i)
            values.push_back(results[i].*field / plains[i].*field);
        return bench::median(values);
    };
    const auto report = [&](const char *name, const std::vector<Result> &results) {
        std::printf("%-23s first paint %8.1f ms (%.2fx)   scroll mean %6.2f ms (%.2fx)   worst %6.2f ms\n",
                    name, medianOf(results, &Result::firstPaintMs), ratioOf(results, &Result::firstPaintMs),
                    medianOf(results, &Result::meanFrameMs), ratioOf(results, &Result::meanFrameMs),
                    medianOf(results, &Result::worstFrameMs));
    };
    report("QPlainTextEdit (base)", plains);
    report("DiffContentView unified", unifieds);
    report("DiffContentView split", splits);
    const bool ok =
        ratioOf(unifieds, &Result::firstPaintMs) <= 1 && ratioOf(splits, &Result::firstPaintMs) <= 1 &&
        ratioOf(unifieds, &Result::meanFrameMs) <= 1.5 && ratioOf(splits, &Result::meanFrameMs) <= 1.5 &&
        medianOf(unifieds, &Result::meanFrameMs) < 8 && medianOf(splits, &Result::meanFrameMs) < 8;
    std::printf("goal (first paint no slower, frames within 1.5x and under 8 ms): %s\n", ok ? "met" : "missed");
    return 0;
}
