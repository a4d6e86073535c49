// Agent workspaces: 20 panes in 4 workspaces, each running a stand-in agent that
// streams output. Reports the GUI-thread time of a workspace switch, the start-up
// restore time against a start-up without saved workspaces, and the resident
// memory of the application process with the 20 panes.
//
// Runs offscreen in a private HOME; needs only /bin/sh.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "Platform/UserDefaults.h"
#include "Services/WorkspacesPersistenceService.h"
#include "ViewModels/AgentTerminalSession.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "Views/ClaudeTerminalSplitView.h"
#include "Views/TerminalSession.h"
#include "BenchSupport.h"

using namespace corvane;
using namespace corvane::bench;

namespace {

constexpr int kWorkspaces = 4;
constexpr int kPanesPerWorkspace = 5;
constexpr int kSwitches = 40;

void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Builds the section once; returns the GUI thread's milliseconds until it has laid out its row.
double startUp()
{
    const double start = threadCpuMs();
    AppState appState;
    ClaudeTerminalSplitView view(appState);
    view.resize(1400, 900);
    view.show();
    QApplication::processEvents();
    const double elapsed = threadCpuMs() - start;
    view.model().saveNow();
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateOffscreenHome(home);
    QApplication app(argc, argv);
    TerminalSession::installFactory();

    const QString agent = home.filePath("stream-agent");
    QFile script(agent);
    script.open(QIODevice::WriteOnly);
    // One process per agent (no fork per line), a line every 20 ms.
    script.write("#!/usr/bin/perl\n$| = 1; my $i = 0;\n"
                 "while (1) { print \"streaming line $i of some agent output\\n\"; $i++; "
                 "select(undef, undef, undef, 0.02); }\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    UserDefaults::standard().setValue(QStringLiteral("defaultAgentId"), QStringLiteral("custom"));
    UserDefaults::standard().setValue(QStringLiteral("defaultAgentCommand"), agent);
    const QString repo = home.filePath("repo");
    QDir().mkpath(repo);

    // Start-up without saved workspaces, then with 20 saved panes; the best of several runs each,
    // alternating, so a busy machine weighs on both alike.
    constexpr int kStartUps = 15;
    std::vector<double> empty;
    std::vector<double> restored;
    QList<PersistedWorkspace> saved;
    for (int w = 0; w < kWorkspaces; ++w) {
        PersistedWorkspace workspace{QUuid::createUuid(), QStringLiteral("Workspace %1").arg(w + 1), {}, {}};
        for (int p = 0; p < kPanesPerWorkspace; ++p)
            workspace.panes.append({QUuid::createUuid(), repo, QStringLiteral("pane %1").arg(p), std::nullopt,
                                    QStringLiteral("custom"), agent, std::nullopt, true, std::nullopt, true});
        workspace.activePaneId = workspace.panes.first().id;
        saved.append(workspace);
    }
    for (int i = 0; i < kStartUps; ++i) {
        QFile::remove(WorkspacesPersistenceService::fileURL());
        empty.push_back(startUp());
        WorkspacesPersistenceService::save(saved, saved.first().id);
        restored.push_back(startUp());
        AgentTerminalSession::removeAllTemporaryFiles();
    }
    const double emptyMs = *std::min_element(empty.begin(), empty.end());
    const double restoredMs = *std::min_element(restored.begin(), restored.end());

    // All 20 agents running and streaming.
    WorkspacesPersistenceService::save(saved, saved.first().id);
    AppState appState;
    ClaudeTerminalSplitView view(appState);
    view.resize(1400, 900);
    view.show();
    ClaudeTerminalSplitViewModel &model = view.model();
    for (const auto &workspace : model.workspaces()) {
        model.switchWorkspace(workspace.id);
        // A pane's agent starts once the pane has been in view: bring each one into the row's view.
        for (const auto &pane : workspace.panes) {
            model.focus(pane.id);
            waitFor([&] { return model.existingSession(pane.id) != nullptr; }, 5000);
        }
        waitFor(
            [&] {
                for (const auto &pane : model.panes()) {
                    const AgentTerminalSession *session = model.existingSession(pane.id);
                    if (!session || !session->exportText().contains(QStringLiteral("streaming line")))
                        return false;
                }
                return true;
            },
            20000);
    }
    int running = 0;
    for (const auto &workspace : model.workspaces()) {
        for (const auto &pane : workspace.panes)
            running += model.existingSession(pane.id) && model.existingSession(pane.id)->pid() ? 1 : 0;
    }

    // A switch: the model change and the section's relayout, with the agents streaming meanwhile.
    std::vector<double> switches;
    std::vector<double> wall;
    std::vector<double> syncs;
    for (int i = 0; i < kSwitches; ++i) {
        waitFor([] { return false; }, 50); // output keeps arriving between switches
        QElapsedTimer timer;
        timer.start();
        const double start = threadCpuMs();
        model.switchAdjacentWorkspace(1);
        QApplication::sendPostedEvents(nullptr, QEvent::MetaCall); // the section follows the model
        syncs.push_back(threadCpuMs() - start);
        QApplication::sendPostedEvents(); // layout and paint
        switches.push_back(threadCpuMs() - start);
        wall.push_back(timer.nsecsElapsed() / 1e6);
    }
    const long rss = residentKiB();

    std::printf("WorkspacesBench: %d of %d panes running\n", running, kWorkspaces * kPanesPerWorkspace);
    std::printf("  workspace switch, GUI-thread CPU: median %.2f ms, max %.2f ms  (goal: under 16 ms);"
                " wall clock median %.2f ms\n",
                median(switches), *std::max_element(switches.begin(), switches.end()), median(wall));
    std::printf("    of which the section's own update: median %.2f ms (the rest: layout and painting)\n",
                median(syncs));
    std::printf("  start-up, GUI-thread CPU: no workspaces %.1f ms, 20 saved panes %.1f ms, ratio %.2fx"
                "  (goal: under 2x)\n",
                emptyMs, restoredMs, restoredMs / std::max(emptyMs, 0.001));
    std::printf("  resident memory with 20 panes: %.1f MiB  (goal: under 1 GiB)\n", rss / 1024.0);
    model.saveNow();
    return 0;
}
