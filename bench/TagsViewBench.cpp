// The tags screen over 2,000 tags, in one run: the screen made, shown and painted once, against
// a bare QListView of the same names and against the same rows all built at once; then
// page-sized scroll frames of the screen and of the bare list. Times are GUI-thread CPU time,
// the median of a few runs.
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

// The widget made, shown and painted once.
template <typename Make> double firstPaint(Make make)
{
    const double start = threadCpuMs();
    auto widget = make();
    widget->resize(kSize);
    widget->show();
    (void)widget->grab();
    const double ms = threadCpuMs() - start;
    widget.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

double scrollFrames(QAbstractScrollArea &area)
{
    QScrollBar *bar = area.verticalScrollBar();
    bar->setValue(0);
    const double start = threadCpuMs();
    for (int frame = 0; frame < kFrames; ++frame) {
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        area.viewport()->repaint();
        // What the event loop does after a frame: deferred deletions, polish and layout requests.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return (threadCpuMs() - start) / kFrames;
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

    const double bare = medianOf([&] {
        return firstPaint([&] {
            auto list = std::make_unique<QListView>();
            list->setModel(new QStringListModel(names, list.get()));
            return list;
        });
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
        });
    });
    const double lazy =
        medianOf([&] { return firstPaint([&] { return std::make_unique<TagsView>(state, vm); }); });

    QListView bareList;
    QStringListModel bareModel(names);
    bareList.setModel(&bareModel);
    bareList.resize(kSize);
    bareList.show();
    TagsView view(state, vm);
    view.resize(kSize);
    view.show();
    const double bareFrame = medianOf([&] { return scrollFrames(bareList); });
    const double lazyFrame = medianOf([&] { return scrollFrames(*view.list()); });

    std::printf("TagsViewBench: %d tags, %dx%d, median of %d runs, load %s\n", int(tags.size()),
                kSize.width(), kSize.height(), kRuns, qPrintable(loadAverage()));
    std::printf(
        "  first paint: bare QListView %.1f ms; tags screen %.1f ms (%.2fx); every row built %.1f ms "
        "(%.2fx)\n",
        bare, lazy, lazy / bare, eager, eager / bare);
    std::printf("  page scroll frame: bare QListView %.2f ms; tags screen %.2f ms (%.2fx)\n", bareFrame,
                lazyFrame, lazyFrame / bareFrame);
    std::printf("  rows built on screen: %d of %d\n", int(view.rows().size()), int(tags.size()));
    std::fflush(stdout);
    return 0;
}
