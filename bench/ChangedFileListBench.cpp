// The changes screen's file list over 10,000 entries, in one run: the list made, filled, shown
// and painted once, then refreshed with one entry changed and painted again; against a bare
// QListView over a string model of the same paths doing the same. Times are GUI-thread CPU
// time, the median of a few runs.
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "Models/AppTheme.h"
#include "Views/Git/ChangedFileList.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

// Paths take i / 100 as the module, so the 10,000 entries spread over 100 modules of 100 files
// each.
constexpr int kFiles = 10000;
constexpr int kRuns = 7;
const QSize kSize(420, 700);

// Every entry is modified except the one at changedAt, which is deleted; -1 matches no index, so
// every entry is modified. For example, changedAt 5000 deletes "src/module50/file5000.cpp".
QList<GitFileStatus> changedFiles(int changedAt)
{
    QList<GitFileStatus> files;
    files.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        GitFileStatus file;
        file.path = QStringLiteral("src/module%1/file%2.cpp").arg(i / 100).arg(i);
        file.workingStatus = i == changedAt ? GitFileStatusType::deleted : GitFileStatusType::modified;
        files << file;
    }
    return files;
}

// The bare model has no status, so one trailing space on the changedAt path makes exactly one of
// its strings differ between the two lists. This mirrors the single status change the real list
// sees.
QStringList paths(const QList<GitFileStatus> &files, int changedAt)
{
    QStringList out;
    out.reserve(files.size());
    for (int i = 0; i < files.size(); ++i)
        out << files[i].path + (i == changedAt ? QStringLiteral(" ") : QString());
    return out;
}

// Both values are GUI-thread CPU milliseconds from threadCpuMs.
struct Times
{
    double shown = 0;
    double refreshed = 0;
};

// show(): makes, fills, shows and paints; refresh(): refills with one entry changed and paints.
Times measure(const std::function<QWidget *()> &show, const std::function<void()> &refresh)
{
    // The clock starts before show() is called, so constructing and filling the widget count
    // toward `shown`, not only the paint.
    const double start = threadCpuMs();
    std::unique_ptr<QWidget> widget(show());
    widget->resize(kSize);
    widget->show();
    (void)widget->grab();
    Times t;
    t.shown = threadCpuMs() - start;
    const double again = threadCpuMs();
    refresh();
    // Events that refresh() posted, such as layout requests, are delivered first, so the following
    // grab paints the refreshed state.
    QCoreApplication::sendPostedEvents();
    (void)widget->grab();
    t.refreshed = threadCpuMs() - again;
    // The widget is destroyed and objects queued with deleteLater are deleted here, so leftovers
    // from one run do not add work to the next.
    widget.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    const AppTheme theme = AppTheme::defaultLight();
    const QList<GitFileStatus> first = changedFiles(-1);
    const QList<GitFileStatus> second = changedFiles(kFiles / 2);
    const QStringList firstPaths = paths(first, -1);
    const QStringList secondPaths = paths(second, kFiles / 2);

    std::vector<double> bareShown, bareRefreshed, listShown, listRefreshed;
    for (int run = 0; run < kRuns; ++run) {
        // The show lambda sets this pointer and the refresh lambda reads it, which relies on
        // measure calling show before refresh. The model is a child of the view and dies with it.
        QStringListModel *model = nullptr;
        const Times bare = measure(
            [&] {
                auto *view = new QListView;
                model = new QStringListModel(firstPaths, view);
                view->setUniformItemSizes(true);
                view->setModel(model);
                return view;
            },
            [&] { model->setStringList(secondPaths); });
        ChangedFileSection *section = nullptr;
        const Times list = measure(
            [&] {
                section = new ChangedFileSection(false, theme);
                section->setFiles(first);
                return section;
            },
            [&] { section->setFiles(second); });
        bareShown.push_back(bare.shown);
        bareRefreshed.push_back(bare.refreshed);
        listShown.push_back(list.shown);
        listRefreshed.push_back(list.refreshed);
    }
    // Each vector holds kRuns = 7 values, so each median is the fourth smallest.
    const double bs = median(bareShown), br = median(bareRefreshed);
    const double ls = median(listShown), lr = median(listRefreshed);
    std::printf("ChangedFileListBench: %d changed files, %dx%d, median of %d runs, load %s\n", kFiles,
                kSize.width(), kSize.height(), kRuns, qPrintable(loadAverage()));
    std::printf("  shown: bare QListView %.1f ms; changed-file list %.1f ms (%.2fx; goal: under 150 ms)\n", bs, ls,
                ls / bs);
    std::printf("  refreshed, one entry changed: bare QListView %.1f ms; changed-file list %.1f ms (%.2fx; goal: "
                "under 50 ms)\n",
                br, lr, lr / br);
    std::fflush(stdout);
    return 0;
}
