// The commit graph table over a 100,000-commit history: its first paint and its scroll frames,
// against the bare load (the graph log of all commits and their lane layout).
#include <algorithm>
#include <cstdio>
#include <numeric>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include "Services/GitGraphLayout.h"
#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Git/CommitGraphView.h"
#include "BenchSupport.h"
#include "HistoryRepo.h"

using namespace corvane;
using namespace corvane::bench;

namespace {
constexpr int kCommits = 100000;
constexpr int kScrollFrames = 200;

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString repo = dir.path() + QStringLiteral("/history");
    if (!makeHistoryRepo(dir.path(), kCommits, repo)) {
        std::fprintf(stderr, "CommitGraphViewBench: could not build the repository\n");
        return 1;
    }

    // The bare load, best of three: the graph log of every commit and its layout.
    QElapsedTimer timer;
    double bare = 1e18;
    std::optional<GitCommitHistory> rows;
    CommitGraphLayout layout;
    for (int run = 0; run < 3; ++run) {
        timer.start();
        auto graph = GitService::commitGraph(repo, kCommits);
        if (!graph)
            return 1;
        layout = GitGraphLayoutBuilder::build(*graph);
        bare = std::min(bare, ms(timer));
        rows = std::move(*graph);
    }

    AppState state;
    auto vm = GitViewModel::create(repo);
    vm->setGraphCommits(*rows);
    const std::vector<bool> headLine = CommitGraphView::headLine(*rows);
    // First paint: the table made, handed its rows and layout, shown and painted once.
    timer.start();
    CommitGraphView view(state, vm);
    view.setGraph(layout, headLine);
    view.resize(1200, 800);
    view.show();
    (void)view.list()->viewport()->grab(); // paints every visible row
    const double firstPaint = ms(timer);

    std::vector<double> frames;
    QScrollBar *bar = view.list()->verticalScrollBar();
    for (int frame = 0; frame < kScrollFrames; ++frame) {
        timer.start();
        // A jump across the history, then a wheel-sized step, in turn.
        bar->setValue(frame % 2 ? bar->value() + 90 : int(qint64(bar->maximum()) * frame / kScrollFrames));
        (void)view.list()->viewport()->grab(); // paints every visible row
        frames.push_back(ms(timer));
    }
    const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size());
    const double worst = *std::max_element(frames.begin(), frames.end());
    std::printf("CommitGraphViewBench: %d commits, %d lanes\n", int(rows->size()), layout.laneCount);
    std::printf("  bare load (graph log + lane layout): %.0f ms\n", bare);
    std::printf("  first paint: %.1f ms = %.1f %% of the bare load (goal: under 10 %%)\n", firstPaint,
                100 * firstPaint / bare);
    std::printf("  scroll frame: mean %.2f ms, worst %.2f ms = %.2f %% and %.2f %% of the bare load (goal: under 8 ms)\n",
                mean, worst, 100 * mean / bare, 100 * worst / bare);
    return 0;
}
