// The commit graph table over a 100,000-commit history: its first paint against the bare load
// (the graph log of all commits and their lane layout), and its scroll frames against a plain
// list of the same subjects scrolled the same way in the same run.
#include <algorithm>
#include <cstdio>
#include <numeric>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include "Platform/UserDefaults.h"
#include "Services/GitGraphLayout.h"
#include "Services/GitService.h"
#include "Services/ServiceAddress.h"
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

// Rows as high as the table's, for the plain list.
class PlainRows : public QStringListModel
{
public:
    using QStringListModel::QStringListModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::SizeHintRole)
            return QSize(100, CommitGraphView::kRowHeight);
        return QStringListModel::data(index, role);
    }
};

// Scroll frames in turn: a jump across the history, then a wheel-sized step of three rows.
// Each is the GUI thread's CPU time from moving the scroll bar until the viewport has painted
// what Qt repaints by itself (the rows moved in; all of them after a jump). Waiting for the
// frame is not counted. Empty when a frame never came.
std::vector<double> scrollFrames(QListView *list)
{
    PaintCounter paints(list->viewport());
    QScrollBar *bar = list->verticalScrollBar();
    std::vector<double> frames;
    for (int frame = 0; frame < kScrollFrames; ++frame) {
        const int target = frame % 2
                               ? std::min(bar->maximum(), bar->value() + 3 * CommitGraphView::kRowHeight)
                               : int(qint64(bar->maximum()) * frame / kScrollFrames);
        if (target == bar->value())
            continue;
        const int before = paints.count();
        const double start = threadCpuMs();
        bar->setValue(target);
        if (!paints.waitPastCount(before))
            return {};
        frames.push_back(threadCpuMs() - start);
    }
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    // Rows draw initials: no author pictures are fetched from outside while timing.
    UserDefaults::standard().setValue(ServiceAddress::avatarBaseKey, QString());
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

    // The baseline: a plain list of the same subjects in rows as high, with Qt's own delegate,
    // scrolled through the same frames in the same run.
    QStringList subjects;
    subjects.reserve(rows->size());
    for (qsizetype i = 0; i < rows->size(); ++i)
        subjects.append(rows->at(i).message);
    PlainRows plainModel(subjects);
    QListView plain;
    plain.setUniformItemSizes(true);
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.setModel(&plainModel);
    plain.resize(1200, 800);
    plain.show();

    // Alternating, so that both sides see the same load on the machine.
    std::vector<double> table, baseline;
    for (int round = 0; round < 3; ++round) {
        const std::vector<double> t = scrollFrames(view.list());
        const std::vector<double> b = scrollFrames(&plain);
        if (t.empty() || b.empty()) {
            std::fprintf(stderr, "CommitGraphViewBench: a scroll frame was never painted\n");
            return 1;
        }
        table.insert(table.end(), t.begin(), t.end());
        baseline.insert(baseline.end(), b.begin(), b.end());
    }
    const auto mean = [](const std::vector<double> &v) {
        return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    };
    const auto worst = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("CommitGraphViewBench: %d commits, %d lanes, load %s\n", int(rows->size()), layout.laneCount,
                qPrintable(loadAverage()));
    std::printf("  bare load (graph log + lane layout): %.0f ms\n", bare);
    std::printf("  first paint: %.1f ms = %.1f %% of the bare load (goal: under 10 %%)\n", firstPaint,
                100 * firstPaint / bare);
    std::printf("  scroll frame (GUI-thread CPU from the scroll to the painted frame, %zu frames):\n",
                table.size());
    std::printf("    table: mean %.2f ms, median %.2f ms, worst %.2f ms (goal: under 8 ms)\n", mean(table),
                median(table), worst(table));
    std::printf("    plain list of the subjects: mean %.2f ms, median %.2f ms, worst %.2f ms\n",
                mean(baseline), median(baseline), worst(baseline));
    std::printf("    table / plain list: mean %.2fx, median %.2fx\n", mean(table) / mean(baseline),
                median(table) / median(baseline));
    return 0;
}
