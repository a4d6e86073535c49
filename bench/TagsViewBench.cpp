// The tags screen over 2,000 tags, in one run: the screen made, shown and painted once, against
// a bare QListView of the same names and against the same rows all built at once; then
// page-sized scroll frames of the screen, of the screen building rows in place of reusing them,
// and of the bare list. Every window is exposed and each
// frame is waited for until Qt has painted it (the paint events are counted), as on a screen.
// Times are GUI-thread CPU time, the median of a few runs.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QStringListModel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <QVBoxLayout>

#include "BenchSupport.h"
#include "HistoryRepo.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Components/LazyRowList.h"
#include "Views/Git/TagsView.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int kTags = 2000;
constexpr int kRuns = 5;
constexpr int kFrames = 100;
const QSize kSize(900, 700);

bool makeTaggedRepo(const QString &dir, const QString &repo)
{
    QList<QByteArray> refs;
    for (int i = 0; i < kTags; ++i)
        refs << QByteArray("refs/tags/release-" + QByteArray::number(i));
    return importRepo(dir, repo, oneCommitStream(refs));
}

double medianOf(const std::function<double()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
        times.push_back(run());
    return median(times);
}

// Counts the paint events of a widget and of everything inside it: a frame of a list of row
// widgets paints the rows, not always the viewport under them.
class TreePaints : public QObject
{
public:
    explicit TreePaints(QWidget *root) : m_root(root) { qApp->installEventFilter(this); }
    ~TreePaints() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget == m_root || m_root->isAncestorOf(widget))
                ++m_count;
        }
        return false;
    }

private:
    QWidget *m_root;
    int m_count = 0;
};

// Runs the event loop until a paint inside the watched widget after `before`; false on a time-out.
bool waitForPaint(const TreePaints &paints, int before)
{
    return waitUntil([&] { return paints.count() != before; }, 30000);
}

bool failed = false;

void fail(const char *what)
{
    std::fprintf(stderr, "TagsViewBench: %s\n", what);
    failed = true;
}

// The widget made, shown, exposed and painted once. `area` picks the scroll area whose inside
// must have painted.
template <typename Make, typename Area> double firstPaint(Make make, Area area)
{
    const double start = threadCpuMs();
    auto widget = make();
    widget->resize(kSize);
    TreePaints paints(area(*widget)->viewport());
    widget->show();
    if (!waitForPaint(paints, 0))
        fail("the window was never painted");
    const double ms = threadCpuMs() - start;
    widget.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

// Page-sized steps down the list, each frame painted by Qt before the next step. The paints
// per frame come back in `paintsPerFrame`.
double scrollFrames(QAbstractScrollArea &area, double *paintsPerFrame)
{
    QScrollBar *bar = area.verticalScrollBar();
    bar->setValue(0);
    TreePaints paints(area.viewport());
    // The frame of the jump to the top is not one of the measured ones.
    QCoreApplication::processEvents();
    const int first = paints.count();
    const double start = threadCpuMs();
    for (int frame = 0; frame < kFrames; ++frame) {
        const int before = paints.count();
        // From the end back to the top: every frame shows a new page.
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        if (!waitForPaint(paints, before)) {
            fail("a scroll frame was never painted");
            break;
        }
        // What the event loop does after a frame: deferred deletions, polish and layout requests.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double ms = (threadCpuMs() - start) / kFrames;
    *paintsPerFrame = double(paints.count() - first) / kFrames;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString repo = dir.path() + QStringLiteral("/tagged");
    if (!makeTaggedRepo(dir.path(), repo)) {
        std::fprintf(stderr, "TagsViewBench: could not build the repository\n");
        return 1;
    }
    AppState state;
    auto vm = GitViewModel::create(repo);
    {
        QEventLoop loop;
        QObject::connect(vm.get(), &GitViewModel::richTagsChanged, &loop, &QEventLoop::quit);
        vm->loadTags();
        if (vm->richTags().size() < kTags)
            loop.exec();
    }
    const QList<GitTag> tags = vm->richTags();
    QStringList names;
    for (const GitTag &tag : tags)
        names << tag.name;

    const auto itself = [](auto &area) { return &area; };
    const double bare = medianOf([&] {
        return firstPaint(
            [&] {
                auto list = std::make_unique<QListView>();
                list->setModel(new QStringListModel(names, list.get()));
                return list;
            },
            itself);
    });
    const double eager = medianOf([&] {
        return firstPaint([&] {
            auto scroll = std::make_unique<QScrollArea>();
            scroll->setWidgetResizable(true);
            auto *host = new QWidget;
            auto *rows = new QVBoxLayout(host);
            for (const GitTag &tag : tags)
                rows->addWidget(new TagRow(tag, state.currentTheme(), host));
            scroll->setWidget(host);
            return scroll;
        }, itself);
    });
    const double lazy = medianOf([&] {
        return firstPaint([&] { return std::make_unique<TagsView>(state, vm); },
                          [](TagsView &view) { return view.list(); });
    });

    QListView bareList;
    QStringListModel bareModel(names);
    bareList.setModel(&bareModel);
    bareList.resize(kSize);
    bareList.show();
    TagsView view(state, vm);
    view.resize(kSize);
    view.show();
    // The same screen building a row for every row that scrolls in, as without reuse.
    TagsView building(state, vm);
    building.list()->setRecycler({});
    building.resize(kSize);
    building.show();
    const auto exposed = [](QWidget &w) { return w.windowHandle() && w.windowHandle()->isExposed(); };
    if (!waitUntil([&] { return exposed(bareList) && exposed(view) && exposed(building); }))
        fail("a window was never exposed");
    // Rounds taken in turn, so that a change in the machine's load falls on all.
    std::vector<double> bareFrames, lazyFrames, buildingFrames;
    double barePaints = 0, lazyPaints = 0, buildingPaints = 0;
    for (int round = 0; round < kRuns; ++round) {
        bareFrames.push_back(scrollFrames(bareList, &barePaints));
        lazyFrames.push_back(scrollFrames(*view.list(), &lazyPaints));
        buildingFrames.push_back(scrollFrames(*building.list(), &buildingPaints));
    }
    const double bareFrame = median(bareFrames);
    const double lazyFrame = median(lazyFrames);
    const double buildingFrame = median(buildingFrames);

    std::printf("TagsViewBench: %d tags, %dx%d, median of %d runs, load %s\n", int(tags.size()),
                kSize.width(), kSize.height(), kRuns, qPrintable(loadAverage()));
    std::printf(
        "  first paint: bare QListView %.1f ms; tags screen %.1f ms (%.2fx); every row built %.1f ms "
        "(%.2fx)\n",
        bare, lazy, lazy / bare, eager, eager / bare);
    std::printf("  page scroll frame: bare QListView %.2f ms (%.1f paints); tags screen %.2f ms (%.1f paints) "
                "(%.2fx), load %s\n",
                bareFrame, barePaints, lazyFrame, lazyPaints, lazyFrame / bareFrame, qPrintable(loadAverage()));
    std::printf("  page scroll frame building rows instead of reusing them: %.2f ms (%.1f paints) (%.2fx)\n",
                buildingFrame, buildingPaints, buildingFrame / bareFrame);
    std::printf("  rows built on screen: %d of %d\n", int(view.rows().size()), int(tags.size()));
    std::fflush(stdout);
    return failed ? 1 : 0;
}
