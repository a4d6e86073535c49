/*
 * Carries out a key action against the application state: section and Git-section changes, zoom
 * steps, workspace and pane commands, and a few actions that are only posted as named
 * notifications for other parts of the app to handle. run chooses its target by the selected
 * sidebar section, sending workspace and pane actions to the shell workspaces model in the
 * terminal section and to the agent split view model otherwise. scopeIsActive answers the key
 * monitor's question of whether a scope's chords may be taken right now.
 */
#include "ViewModels/KeyboardActionDispatcher.h"

#include "Models/UIZoom.h"
#include "Platform/AppNotifications.h"
#include "ViewModels/AppState.h"
#include "ViewModels/ClaudeTerminalSplitViewModel.h"
#include "ViewModels/TerminalSplitModel.h"
#include "ViewModels/TerminalWorkspacesModel.h"

namespace corvane {

namespace KeyboardActionDispatcher {

namespace {

// Wraps the shared notification center so each posting case of the switch can end in a single
// return.
void post(const QString &name)
{
    AppNotifications::instance().post(name);
}

} // namespace

bool scopeIsActive(KeyScope scope, const AppState &appState)
{
    // A selected Git section wins over any sidebar section, so no scope is active while one is
    // set.
    if (appState.selectedGitSection())
        return false;
    switch (scope) {
    case KeyScope::global:
        // Global chords are never taken by the monitor here, whatever section is shown.
        return false;
    case KeyScope::panes:
        return appState.selectedSection() == SidebarSection::chat
            || appState.selectedSection() == SidebarSection::terminal;
    case KeyScope::chatPanes:
        return appState.selectedSection() == SidebarSection::chat;
    }
    // Reached only for a scope value outside the named enumerators.
    return false;
}

void run(const KeyAction &action, AppState &appState)
{
    using K = KeyAction::Kind;
    // Decides, once per call, whether workspace and pane actions go to the shell workspaces or to
    // the agent workspaces.
    const bool inTerminal = appState.selectedSection() == SidebarSection::terminal;
    // The lambdas fetch their model at call time, so only the branch taken touches it; split reads
    // the workspace that is active at that moment.
    const auto shells = [&appState] { return appState.getTerminalWorkspacesModel(); };
    const auto split = [&appState] { return appState.getTerminalWorkspacesModel()->active(); };
    const auto agents = [&appState] { return appState.getClaudeTerminalSplitVM(); };
    switch (action.kind) {
    case K::section:
        // The Git section is cleared first: while it stays set it hides the chosen section and
        // turns off the pane scopes.
        appState.setSelectedGitSection(std::nullopt);
        appState.setSelectedSection(action.section);
        return;
    case K::gitSection:
        appState.setSelectedGitSection(action.git);
        return;
    case K::sectionCyclePrev:
        appState.cycleSection(-1);
        return;
    case K::sectionCycleNext:
        appState.cycleSection(1);
        return;
    case K::commandPalette:
        return post(AppNotifications::showCommandPalette);
    case K::cheatSheet:
        return post(AppNotifications::showCheatSheet);
    case K::toggleTerminal:
        return post(AppNotifications::toggleTerminal);
    case K::zoomIn:
        appState.setZoomLevel(UIZoom::stepUp(appState.zoomLevel()));
        return;
    case K::zoomOut:
        appState.setZoomLevel(UIZoom::stepDown(appState.zoomLevel()));
        return;
    case K::zoomReset:
        appState.setZoomLevel(UIZoom::kDefault);
        return;
    case K::save:
        return post(AppNotifications::saveFile);
    case K::newWorkspace:
        if (inTerminal)
            shells()->add();
        else
            agents()->addWorkspace();
        return;
    case K::closeWorkspace:
        // Agent workspaces close unconditionally; a shell workspace closes only when canClose
        // allows it, otherwise the key does nothing.
        if (!inTerminal)
            agents()->closeWorkspace(agents()->activeWorkspaceId());
        else if (shells()->canClose())
            shells()->close(shells()->activeID());
        return;
    case K::workspacePrev:
    case K::workspaceNext: {
        // Prev and Next share this code: Prev gives step -1, Next gives +1.
        const int step = action.kind == K::workspacePrev ? -1 : 1;
        if (inTerminal)
            shells()->switchAdjacent(step);
        else
            agents()->switchAdjacentWorkspace(step);
        return;
    }
    case K::newPane:
        if (inTerminal)
            split()->splitFocused(SplitAxis::horizontal);
        else
            agents()->addPane();
        return;
    case K::newPaneVertical:
        if (inTerminal) {
            split()->splitFocused(SplitAxis::vertical);
        } else {
            // The vertical override is set before the pane is added so the new pane uses it; the
            // override stays set afterwards.
            agents()->setPaneAxisOverride(ClaudeTerminalSplitViewModel::PaneAxis::vertical);
            agents()->addPane();
        }
        return;
    case K::focusPanePrev:
    case K::focusPaneNext: {
        const int step = action.kind == K::focusPanePrev ? -1 : 1;
        if (inTerminal)
            split()->focusAdjacentLeaf(step);
        else
            agents()->focusAdjacentPane(step);
        return;
    }
    case K::closePane:
        // Same rule as closeWorkspace: agent panes close at once, shell leaves only when the split
        // allows it.
        if (!inTerminal)
            agents()->closePane(agents()->activePaneId());
        else if (split()->canClose())
            split()->close(split()->activeLeafID());
        return;
    case K::togglePaneAxis: {
        // Acts on the agent view model in every section; any override other than horizontal
        // toggles to horizontal.
        const auto axis = agents()->paneAxisOverride();
        using Axis = ClaudeTerminalSplitViewModel::PaneAxis;
        agents()->setPaneAxisOverride(axis == Axis::horizontal ? Axis::vertical : Axis::horizontal);
        return;
    }
    case K::restartPane:
        return post(AppNotifications::restartChatPane);
    }
}

} // namespace KeyboardActionDispatcher

} // namespace corvane
