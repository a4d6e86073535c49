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
constexpr int kRuns = 3;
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

// Each measurement on a new widget (the plain editor keeps the layouts of rows it has shown),
// the middle of a few runs.
Result medianOf(const std::function<Result()> &measure)
{
    std::vector<double> first;
    std::vector<double> mean;
    std::vector<double> worst;
    for (int run = 0; run < kRuns; ++run) {
        const Result r = measure();
        first.push_back(r.firstPaintMs);
        mean.push_back(r.meanFrameMs);
        worst.push_back(r.worstFrameMs);
    }
    return {bench::median(first), bench::median(mean), bench::median(worst)};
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

void report(const char *name, const Result &r, const Result &base)
{
    std::printf("%-23s first paint %8.1f ms (%.2fx)   scroll mean %6.2f ms (%.2fx)   worst %6.2f ms\n", name,
                r.firstPaintMs, r.firstPaintMs / base.firstPaintMs, r.meanFrameMs,
                r.meanFrameMs / base.meanFrameMs, r.worstFrameMs);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString patch = makePatch();
    std::printf("DiffContentView, %d-line patch, %dx%d, %d page scrolls; median of %d runs; "
                "load %s\n",
                kLines, kSize.width(), kSize.height(), kFrames, kRuns, qPrintable(bench::loadAverage()));
    const Result plain = medianOf([&] { return measurePlain(patch); });
    const Result unified = medianOf([&] { return measureDiff(patch, DiffViewMode::unified); });
    const Result split = medianOf([&] { return measureDiff(patch, DiffViewMode::split); });
    report("QPlainTextEdit (base)", plain, plain);
    report("DiffContentView unified", unified, plain);
    report("DiffContentView split", split, plain);
    const bool ok = unified.firstPaintMs <= plain.firstPaintMs && split.firstPaintMs <= plain.firstPaintMs &&
                    unified.meanFrameMs <= 1.5 * plain.meanFrameMs && split.meanFrameMs <= 1.5 * plain.meanFrameMs &&
                    unified.meanFrameMs < 8 && split.meanFrameMs < 8;
    std::printf("goal (first paint no slower, frames within 1.5x and under 8 ms): %s\n", ok ? "met" : "missed");
    return 0;
}
