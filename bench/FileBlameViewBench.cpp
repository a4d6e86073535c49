// The blame view over a 50,000-line file written by 50 commits: from opening the sheet until its
// lines are painted, against `git blame --porcelain` of the same file alone, in the same run.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include "Services/GitService.h"
#include "ViewModels/AppState.h"
#include "ViewModels/GitViewModel.h"
#include "Views/Git/FileBlameView.h"
#include "BenchSupport.h"
#include "HistoryRepo.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int kLines = 50000;
constexpr int kCommits = 50;
constexpr int kRounds = 6;
const QString kFile = QStringLiteral("big.txt");

// Commit 0 writes every line; commit k (1..49) rewrites the lines whose number leaves k on
// division by 50, so the blame interleaves all 50 commits line by line.
QByteArray blameStream()
{
    QByteArray out;
    std::vector<int> owner(kLines, 0);
    for (int commit = 0; commit < kCommits; ++commit) {
        QByteArray content;
        content.reserve(kLines * 40);
        for (int line = 0; line < kLines; ++line) {
            if (commit > 0 && line % kCommits == commit)
                owner[size_t(line)] = commit;
            content += "    value_" + QByteArray::number(line) + " = compute(" +
                       QByteArray::number(owner[size_t(line)]) + ");\n";
        }
        const QByteArray message = "Change " + QByteArray::number(commit);
        const QByteArray author = "Author " + QByteArray::number(commit % 7);
        out += "commit refs/heads/main\nmark :" + QByteArray::number(commit + 1) + "\n";
        out += "author " + author + " <a" + QByteArray::number(commit % 7) + "@example.com> " +
               QByteArray::number(1600000000 + commit) + " +0000\n";
        out += "committer Bench <bench@example.com> " + QByteArray::number(1600000000 + commit) + " +0000\n";
        out += "data " + QByteArray::number(message.size()) + "\n" + message + "\n";
        if (commit > 0)
            out += "from :" + QByteArray::number(commit) + "\n";
        out += "M 100644 inline " + kFile.toUtf8() + "\ndata " + QByteArray::number(content.size()) + "\n" +
               content + "\n";
    }
    return out;
}

bool makeBlameRepo(const QString &dir, const QString &repo)
{
    return importRepo(dir, repo, blameStream(), true) &&
           git(repo, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
}

// git alone: the porcelain blame read to its end.
double gitBlameMs(const QString &repo)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.setProgram(GitService::executablePath());
    p.setArguments({QStringLiteral("-C"), repo, QStringLiteral("blame"), QStringLiteral("--porcelain"),
                    QStringLiteral("--"), kFile});
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    qint64 bytes = 0;
    while (p.waitForReadyRead(-1))
        bytes += p.readAllStandardOutput().size();
    p.waitForFinished(-1);
    bytes += p.readAllStandardOutput().size();
    if (p.exitCode() != 0 || bytes == 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The load alone: git and the parse into lines, on this thread.
double loadMs(const QString &repo)
{
    QElapsedTimer timer;
    timer.start();
    const QList<BlameLine> lines = GitService::fileBlame(kFile, repo);
    return lines.size() == kLines ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

// The view: made, shown, loaded, and its lines painted once; `guiCpu` receives the GUI thread's
// own CPU time in that span (git and the parse run elsewhere).
double viewMs(AppState &state, const std::shared_ptr<GitViewModel> &vm, int *lines, double *guiCpu)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadCpuMs();
    FileBlameView sheet(state, vm, kFile);
    PaintCounter paints(sheet.textView()->viewport());
    int paintsAtFirst = -1;
    bool complete = false;
    // The first screen is painted while the rest of a big file's text goes in.
    QObject::connect(&sheet, &FileBlameView::firstLinesShown, &sheet, [&] { paintsAtFirst = paints.count(); });
    QObject::connect(&sheet, &FileBlameView::blameLoaded, &sheet, [&] { complete = true; });
    sheet.resize(1000, 800);
    sheet.show();
    if (!waitUntil([&] { return paintsAtFirst >= 0; }, 120000) || !paints.waitPastCount(paintsAtFirst))
        return -1;
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    *guiCpu = threadCpuMs() - cpuStart;
    if (!waitUntil([&] { return complete; }, 120000))
        return -1;
    *lines = int(sheet.blameLines().size());
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString repo = dir.path() + QStringLiteral("/blame");
    if (!makeBlameRepo(dir.path(), repo)) {
        std::fprintf(stderr, "FileBlameViewBench: could not build the repository\n");
        return 1;
    }
    AppState state;
    auto vm = GitViewModel::create(repo);
    std::vector<double> bare, load, view, gui;
    int lines = 0;
    // Alternating, so that both sides see the same load on the machine.
    for (int round = 0; round < kRounds; ++round) {
        // Each side goes first in turn.
        const auto measureBare = [&] { bare.push_back(gitBlameMs(repo)); };
        if (round % 2)
            measureBare();
        load.push_back(loadMs(repo));
        double guiCpu = 0;
        view.push_back(viewMs(state, vm, &lines, &guiCpu));
        gui.push_back(guiCpu);
        if (round % 2 == 0)
            measureBare();
        if (bare.back() < 0 || load.back() < 0 || view.back() < 0 || lines != kLines) {
            std::fprintf(stderr, "FileBlameViewBench: the blame failed (%d lines)\n", lines);
            return 1;
        }
    }
    const double b = median(bare);
    const double v = median(view);
    std::printf("FileBlameViewBench: %d lines by %d commits, load %s\n", kLines, kCommits,
                qPrintable(loadAverage()));
    std::printf("  git blame --porcelain alone: median %.0f ms\n", b);
    std::printf("  the load alone (git and the parse into lines): median %.0f ms = %.2fx git alone\n",
                median(load), median(load) / b);
    std::printf("  blame view to its first painted lines: median %.0f ms\n", v);
    // Each round's view against the git run beside it: a load that slows both alike cancels out.
    std::vector<double> paired;
    for (size_t i = 0; i < view.size(); ++i)
        paired.push_back(view[i] / bare[i]);
    const double p = median(paired);
    std::printf(
        "  view / git alone: %.2fx of the medians; round by round, median %.2fx, from %.2fx to %.2fx\n"
        "  (the view adds %.0f %%; goal: under 10 %%)\n",
        v / b, p, *std::min_element(paired.begin(), paired.end()),
        *std::max_element(paired.begin(), paired.end()), 100 * (p - 1));
    std::printf("  the GUI thread's CPU meanwhile (the loader while git runs, then the text, its layout\n"
                "  and the paint): median %.0f ms = %.1f %% of git alone\n",
                median(gui), 100 * median(gui) / b);
    return 0;
}
