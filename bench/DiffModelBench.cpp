// Diff model of a 50,000-line patch: unified lines and side-by-side rows in one parse.
#include <algorithm>
#include <cstdio>
#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include "Models/DiffModel.h"

using namespace corvane;

namespace {

// A patch of several files, each with hunks of context, removed and added runs of varying length
// (and lines whose text starts "-- " or "++ "), until it reaches the wanted number of lines.
QString makePatch(int wantedLines)
{
    QString patch;
    patch.reserve(wantedLines * 48);
    int lines = 0;
    int file = 0;
    quint32 seed = 12345;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    while (lines < wantedLines) {
        const QString name = QStringLiteral("src/module%1/file%2.cpp").arg(file / 10).arg(file);
        patch += QStringLiteral("diff --git a/%1 b/%1\nindex 1234567..89abcde 100644\n--- a/%1\n+++ b/%1\n")
                     .arg(name);
        lines += 4;
        int oldLine = 1;
        for (int hunk = 0; hunk < 8 && lines < wantedLines; ++hunk) {
            const int context = 3 + int(next(4));
            const int removed = int(next(6));
            const int added = int(next(7));
            const int oldCount = 2 * context + removed;
            const int newCount = 2 * context + added;
            patch += QStringLiteral("@@ -%1,%2 +%1,%3 @@ void function%4()\n")
                         .arg(oldLine)
                         .arg(oldCount)
                         .arg(newCount)
                         .arg(hunk);
            ++lines;
            for (int i = 0; i < context; ++i, ++lines)
                patch += QStringLiteral("     int value%1 = compute(%1, other); // context\n").arg(i);
            for (int i = 0; i < removed; ++i, ++lines)
                patch += (i == 0 ? QStringLiteral("--- old comment line\n")
                                 : QStringLiteral("-    old_call(%1, \"removed text\");\n").arg(i));
            for (int i = 0; i < added; ++i, ++lines)
                patch += (i == 0 ? QStringLiteral("+++ new comment line\n")
                                 : QStringLiteral("+    new_call(%1, \"added text here\");\n").arg(i));
            for (int i = 0; i < context; ++i, ++lines)
                patch += QStringLiteral("     return value%1; // trailing context\n").arg(i);
            oldLine += oldCount + 20;
        }
        ++file;
    }
    return patch;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString patch = makePatch(50000);
    const qsizetype lineCount = patch.count(QLatin1Char('\n'));

    // Baseline: only cutting the text into lines, the least any parser must do.
    double baseline = 1e18;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        qsizetype count = 0;
        for (QStringView line : QStringView(patch).split(QLatin1Char('\n')))
            count += line.isEmpty() ? 0 : 1;
        baseline = std::min(baseline, timer.nsecsElapsed() / 1e6);
        if (count == 0)
            return 1;
    }

    qsizetype lines = 0;
    qsizetype rows = 0;
    const auto bestOf5 = [&] {
        double best = 1e18;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            const DiffModel model(patch);
            best = std::min(best, timer.nsecsElapsed() / 1e6);
            lines = model.lines.size();
            rows = model.splitRows.size();
        }
        return best;
    };
    // By default glibc hands large blocks back to the system, so every run pays for fresh
    // pages; a running application mostly reuses its heap. Both figures are shown.
    const double best = bestOf5();
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const double warm = bestOf5();

    std::printf("DiffModelBench: patch of %lld lines (%.1f MB of text)\n", static_cast<long long>(lineCount),
                patch.size() * 2 / 1e6);
    std::printf("  DiffModel(patch): %.1f ms (best of 5) -> %lld unified lines, %lld split rows\n", best,
                static_cast<long long>(lines), static_cast<long long>(rows));
    std::printf("  with the freed heap kept (warm pages): %.1f ms, %.0f ns per patch line\n", warm,
                warm * 1e6 / double(lineCount));
    std::printf("  splitting the text into lines alone: %.1f ms (model / split: %.1fx cold, %.1fx warm)\n",
                baseline, best / baseline, warm / baseline);
    return 0;
}
