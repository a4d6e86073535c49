// The branch list over 5,000 local branches, in one run: a filter typed one key at a time, each
// keystroke until the list is laid out and painted again, against a bare QListView over a string
// model refilled with the same matches. Times are GUI-thread CPU time, the median of the
// keystrokes.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "HistoryRepo.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Git/BranchListPanel.h"
#include "Views/Git/BranchesView.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int kBranches = 5000;
const QSize kSize(1200, 800);
// Typed and then erased again, one key at a time.
const QString kTyped = QStringLiteral("feature/team-1");

bool makeBranchedRepo(const QString &dir, const QString &repo)
{
    QList<QByteArray> refs;
    for (int i = 0; i < kBranches; ++i)
        refs << QByteArray("refs/heads/feature/team-" + QByteArray::number(i % 50) + "/topic-" + QByteArray::number(i));
    return importRepo(dir, repo, oneCommitStream(refs)) &&
           git(repo, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
}

QStringList queries()
{
    QStringList out;
    for (int i = 1; i <= kTyped.size(); ++i)
        out << kTyped.left(i);
    for (int i = kTyped.size() - 1; i >= 0; --i)
        out << kTyped.left(i);
    return out;
}

// One keystroke: the work it starts, the posted events after it and a paint.
template <typename Type> double keystroke(QWidget &window, Type type)
{
    const double start = threadCpuMs();
    type();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    (void)window.grab();
    return threadCpuMs() - start;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString repo = dir.path() + QStringLiteral("/branched");
    if (!makeBranchedRepo(dir.path(), repo)) {
        std::fprintf(stderr, "BranchListBench: could not build the repository\n");
        return 1;
    }
    AppState state;
    auto vm = GitViewModel::create(repo);
    vm->refresh();
    if (!waitUntil([&] { return vm->localBranches().size() >= kBranches; }, 120000)) {
        std::fprintf(stderr, "BranchListBench: the branches did not load\n");
        return 1;
    }
    QStringList names;
    for (const GitBranch &branch : vm->localBranches())
        names << branch.name;

    BranchesView view(state, vm);
    view.resize(kSize);
    view.show();
    QCoreApplication::processEvents();
    QListView bare;
    QStringListModel model(names);
    bare.setUniformItemSizes(true);
    bare.setModel(&model);
    bare.resize(kSize);
    bare.show();

    std::vector<double> screen, baseline;
    for (const QString &query : queries()) {
        baseline.push_back(keystroke(bare, [&] { model.setStringList(names.filter(query, Qt::CaseInsensitive)); }));
        screen.push_back(keystroke(view, [&] { view.listPanel()->filterField()->setText(query); }));
    }
    const double s = median(screen);
    const double b = median(baseline);
    std::printf("BranchListBench: %d branches, %d keystrokes, load %s\n", int(names.size()), int(screen.size()),
                qPrintable(loadAverage()));
    std::printf("  per keystroke: bare QListView %.2f ms; branch list %.2f ms (%.2fx; goal: under 16 ms), "
                "slowest %.2f ms\n",
                b, s, s / b, *std::max_element(screen.begin(), screen.end()));
    std::printf("  rows built on screen: %d\n", int(view.listPanel()->rows(QStringLiteral("local")).size()));
    std::fflush(stdout);
    return 0;
}
