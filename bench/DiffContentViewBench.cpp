// One 50,000-line patch drawn by DiffContentView (unified and split) against a plain
// QPlainTextEdit holding the same text, in the same run: time to the first complete paint, and the
// mean and worst frame while scrolling a page at a time. Offscreen, so the frames measure our
// drawing, not a compositor.
#include <algorithm>
#include <cstdio>
#include <functional>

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

// Scrolls one page per frame and repaints synchronously.
void scrollFrames(QAbstractScrollArea &area, Result &result)
{
    QScrollBar *bar = area.verticalScrollBar();
    double total = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        area.viewport()->repaint();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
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

void report(const char *name, const Result &r, const Result &base)
{
    std::printf("%-22s first paint %8.1f ms (%.2fx)   scroll mean %6.2f ms (%.2fx)   worst %6.2f ms\n", name,
                r.firstPaintMs, r.firstPaintMs / base.firstPaintMs, r.meanFrameMs, r.meanFrameMs / base.meanFrameMs,
                r.worstFrameMs);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString patch = makePatch();
    std::printf("DiffContentView, %d-line patch, %dx%d, %d page scrolls\n", kLines, kSize.width(), kSize.height(),
                kFrames);
    const Result plain = measurePlain(patch);
    const Result unified = measureDiff(patch, DiffViewMode::unified);
    const Result split = measureDiff(patch, DiffViewMode::split);
    report("QPlainTextEdit (base)", plain, plain);
    report("DiffContentView unified", unified, plain);
    report("DiffContentView split", split, plain);
    const bool ok = unified.firstPaintMs <= plain.firstPaintMs && split.firstPaintMs <= plain.firstPaintMs &&
                    unified.meanFrameMs <= 1.5 * plain.meanFrameMs && split.meanFrameMs <= 1.5 * plain.meanFrameMs &&
                    unified.meanFrameMs < 8 && split.meanFrameMs < 8;
    std::printf("goal (first paint no slower, frames within 1.5x and under 8 ms): %s\n", ok ? "met" : "missed");
    return 0;
}
