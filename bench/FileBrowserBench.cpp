// The files section on a repository of 100,000 files in 5,000 folders (one of them holding
// 10,000 files), in the same run:
// - opening: from choosing the repository to the first paint of its tree (listing on a worker,
//   tree, rows), against a bare recursive walk of the same folders (QDirIterator collecting the
//   paths); goal at most 3 times the walk;
// - expanding the 10,000-file folder and one keystroke in the filter: the GUI thread's CPU time
//   from the event to the painted frame; goal under 16 ms each.
// Medians of 5 runs; the load average is printed beside each figure.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>

#include "BenchSupport.h"
#include "Platform/BeforeApplication.h"
#include "Services/FileService.h"
#include "ViewModels/AppState.h"
#include "Views/Files/FileBrowserView.h"
#include "Views/Files/FileTreeModel.h"

using namespace corvane;

namespace {

constexpr int kFolders = 5'000;
constexpr int kFiles = 100'000;
constexpr int kBigFolderFiles = 10'000;
constexpr int kRuns = 5;

// 50 top folders of 99 subfolders each, plus "data/big" with 10,000 files; 90,000 more files
// spread over the subfolders.
void makeTree(const QString &root)
{
    QStringList folders;
    for (int top = 0; top < 50; ++top) {
        for (int sub = 0; sub < 99 && folders.size() < kFolders - 1; ++sub)
            folders << QStringLiteral("%1/module%2/part%3").arg(root).arg(top).arg(sub);
    }
    for (const QString &folder : folders)
        QDir().mkpath(folder);
    QDir().mkpath(root + QStringLiteral("/data/big"));
    const auto touch = [](const QString &path) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x\n");
    };
    for (int i = 0; i < kBigFolderFiles; ++i)
        touch(QStringLiteral("%1/data/big/item%2.txt").arg(root).arg(i));
    for (int i = 0; i < kFiles - kBigFolderFiles; ++i)
        touch(QStringLiteral("%1/file%2.cpp").arg(folders.at(i % folders.size())).arg(i));
}

double bareWalkMs(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    QStringList paths;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (paths.size() != kFiles)
        std::printf("  walk found %lld files, expected %d\n", static_cast<long long>(paths.size()), kFiles);
    return ms;
}

int rowOf(const FileTreeModel &model, const QString &id)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row).data(FileTreeModel::NodeIdRole).toString() == id)
            return row;
    }
    return -1;
}

struct Run
{
    double openMs = -1;
    double listedMs = -1; // the listing has arrived
    double treeMs = -1;   // its tree has arrived
    double expandMs = -1;
    double filterMs = -1;
};

Run measureBrowser(const QString &root)
{
    Run run;
    AppState state;
    FileBrowserView view(state);
    view.resize(1200, 800);
    view.show();
    bench::PaintCounter paints(view.list()->viewport());
    QElapsedTimer timer;
    timer.start();
    state.connectRepo(root); // lists the files, as choosing the repository in the picker does
    // The listing, then its tree (built on a worker for a listing this large).
    if (!bench::waitUntil([&] { return state.repoFiles().size() == kFiles; }, 120000))
        return run;
    run.listedMs = double(timer.nsecsElapsed()) / 1e6;
    if (!bench::waitUntil([&] { return view.model()->tree().files.size() == kFiles; }, 120000))
        return run;
    run.treeMs = double(timer.nsecsElapsed()) / 1e6;
    const int before = paints.count();
    if (!paints.waitPastCount(before))
        return run;
    run.openMs = double(timer.nsecsElapsed()) / 1e6;

    // Expanding the big folder: the click's work and the frame it asks for.
    // A closed folder under an open top-level one.
    const int big = rowOf(*view.model(), QStringLiteral("dir:data/big"));
    if (big < 0)
        return run;
    double start = bench::threadCpuMs();
    view.model()->toggleFolder(big);
    view.list()->viewport()->repaint();
    run.expandMs = bench::threadCpuMs() - start;
    if (view.model()->rowCount() < kBigFolderFiles)
        run.expandMs = -1;

    // One keystroke in the filter: the text change, the new rows, the count, the frame.
    auto *filter = view.findChild<QLineEdit *>(QStringLiteral("fileFilterField"));
    start = bench::threadCpuMs();
    filter->setText(QStringLiteral("item12"));
    view.list()->viewport()->repaint();
    run.filterMs = bench::threadCpuMs() - start;
    if (view.model()->rowCount() != 111) // item12, item120–129, item1200–1299
        std::printf("  filter shows %d rows\n", view.model()->rowCount());
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::usePrivateOffscreenHome(home);
    BeforeApplication::run();
    QApplication app(argc, argv);
    QTemporaryDir repo;
    std::printf("FileBrowserBench: %d files in %d folders (load %s)\n", kFiles, kFolders,
                qPrintable(bench::loadAverage()));
    makeTree(repo.path());
    bareWalkMs(repo.path()); // the page cache holds the folders for both sides

    QList<double> walk, open, expand, filter, listed, treed;
    for (int i = 0; i < kRuns; ++i) {
        walk << bareWalkMs(repo.path());
        const Run run = measureBrowser(repo.path());
        if (run.openMs < 0 || run.expandMs < 0 || run.filterMs < 0) {
            std::printf("  run %d failed\n", i + 1);
            return 1;
        }
        open << run.openMs;
        listed << run.listedMs;
        treed << run.treeMs;
        expand << run.expandMs;
        filter << run.filterMs;
    }
    // The two parts of opening that run on workers, on their own.
    QList<double> listing, tree;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QStringList files = FileService::listFiles(repo.path(), false);
        listing << double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const FileTree built = FileTree::build(files, repo.path());
        tree << double(timer.nsecsElapsed()) / 1e6;
    }
    const double walkMs = bench::median(walk), openMs = bench::median(open);
    std::printf("  opening: listing arrived at %8.1f ms, tree at %8.1f ms  (load %s)\n", bench::median(listed),
                bench::median(treed), qPrintable(bench::loadAverage()));
    std::printf("  of which: listing (worker)   %8.1f ms, tree (worker) %8.1f ms  (load %s)\n", bench::median(listing),
                bench::median(tree), qPrintable(bench::loadAverage()));
    std::printf("  bare recursive walk          %8.1f ms  (load %s)\n", walkMs, qPrintable(bench::loadAverage()));
    std::printf("  open to first tree paint     %8.1f ms  ratio %.2f (goal <= 3)  (load %s)\n", openMs,
                openMs / walkMs, qPrintable(bench::loadAverage()));
    std::printf("  expand a 10,000-file folder  %8.2f ms GUI CPU (goal < 16)  (load %s)\n", bench::median(expand),
                qPrintable(bench::loadAverage()));
    std::printf("  filter keystroke             %8.2f ms GUI CPU (goal < 16)  (load %s)\n", bench::median(filter),
                qPrintable(bench::loadAverage()));
    return 0;
}
