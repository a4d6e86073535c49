// The sidebar's side of the agent presence list: its inputs from the agent workspaces and
// the permission broker, whether it shows, and a click that reveals the agent's pane.
#include "Views/SidebarView.h"

#include <QLayout>

#include "Services/PermissionHookService.h"
#include "ViewModels/AppState.h"
#include "Views/Presence/AgentPresenceHUD.h"

namespace corvane {

// Workspace ids are formatted as upper-case UUIDs without braces, and the same form is used for
// names, order and the pane map's values. If a pane id appears in two workspaces, QHash::insert
// keeps the later workspace. workspaceOrder follows the input list, including any duplicates.
SidebarView::PresenceGroupingInfo
SidebarView::presenceGroupingInfo(const QList<ClaudeTerminalSplitViewModel::Workspace> &workspaces)
{
    PresenceGroupingInfo info;
    for (const ClaudeTerminalSplitViewModel::Workspace &workspace : workspaces) {
        const QString id = workspace.id.toString(QUuid::WithoutBraces).toUpper();
        info.workspaceNames.insert(id, workspace.name);
        info.workspaceOrder.append(id);
        for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes)
            info.paneWorkspace.insert(ClaudeTerminalSplitViewModel::presenceKey(pane.id), id);
    }
    return info;
}

void SidebarView::installPresenceList()
{
    // The list is parented to, and laid out inside, the section list's presence slot. Clicks on an
    // agent go to selectPresenceAgent.
    m_presenceList = new AgentPresenceHUD(*m_appState.presenceStore(), m_list->presenceSlot());
    m_list->presenceSlot()->layout()->addWidget(m_presenceList);
    m_presenceList->onSelect = [this](const QString &agentId) { selectPresenceAgent(agentId); };
    connect(m_presenceList, &AgentPresenceHUD::rebuilt, this, [this] {
        // After every rebuild the slot shows only when the sidebar is wide and at least one agent
        // is listed.
        m_list->presenceSlot()->setVisible(!m_list->isCompact() && m_presenceList->hasAgents());
    });
    connect(m_appState.terminalPermissionBroker(), &PermissionHookService::pendingRequestsChanged, this,
            &SidebarView::refreshPresenceList);
    // AppState can replace the agent-pane model, so this reconnects to whichever model is current.
    // Qt::UniqueConnection prevents duplicate connections when the same model is followed twice.
    // It refreshes in every case, including when there is no model.
    const auto followModel = [this] {
        if (ClaudeTerminalSplitViewModel *model = m_appState.claudeTerminalSplitVM()) {
            connect(model, &ClaudeTerminalSplitViewModel::workspacesChanged, this, &SidebarView::refreshPresenceList,
                    Qt::UniqueConnection);
            connect(model, &ClaudeTerminalSplitViewModel::activeWorkspaceIdChanged, this,
                    &SidebarView::refreshPresenceList, Qt::UniqueConnection);
        }
        refreshPresenceList();
    };
    connect(&m_appState, &AppState::claudeTerminalSplitVMChanged, this, followModel);
    followModel();
}

void SidebarView::refreshPresenceList()
{
    if (!m_presenceList)
        return;
    AgentPresenceHUD::Inputs inputs;
    // The sidebar never makes the agent-pane model; without it no agent is listed.
    if (const ClaudeTerminalSplitViewModel *model = m_appState.claudeTerminalSplitVM()) {
        const PresenceGroupingInfo info = presenceGroupingInfo(model->workspaces());
        inputs.paneWorkspace = info.paneWorkspace;
        inputs.workspaceNames = info.workspaceNames;
        inputs.workspaceOrder = info.workspaceOrder;
        for (const ClaudeTerminalSplitViewModel::Workspace &workspace : model->workspaces()) {
            for (const ClaudeTerminalSplitViewModel::Pane &pane : workspace.panes)
                inputs.livePaneIds.insert(ClaudeTerminalSplitViewModel::presenceKey(pane.id));
        }
        // Upper-cased to match the workspace keys built by presenceGroupingInfo.
        inputs.activeWorkspaceId = model->activeWorkspaceId().toString(QUuid::WithoutBraces).toUpper();
        QUuid activePane = QUuid::createUuid(); // matches no agent when no workspace is active
        for (const ClaudeTerminalSplitViewModel::Workspace &workspace : model->workspaces()) {
            if (workspace.id == model->activeWorkspaceId())
                activePane = workspace.activePaneId;
        }
        // QUuid::toString gives lower-case hex, the same case used for the waiting-agent ids
        // below.
        inputs.activeAgentId = activePane.toString(QUuid::WithoutBraces);
    }
    for (const PermissionHookService::PermissionRequest &request : m_appState.terminalPermissionBroker()->pendingRequests())
        inputs.waitingAgentIds.insert(request.agentId.toLower());
    m_presenceList->setInputs(inputs);
    // Visibility is recomputed here as well as after rebuilds, because compact changes call this
    // function.
    m_list->presenceSlot()->setVisible(!m_list->isCompact() && m_presenceList->hasAgents());
}

void SidebarView::selectPresenceAgent(const QString &agentId)
{
    // A malformed agent id parses to a null UUID and is ignored.
    const QUuid paneId = QUuid::fromString(agentId);
    ClaudeTerminalSplitViewModel *model = m_appState.claudeTerminalSplitVM();
    if (paneId.isNull() || !model)
        return;
    model->reveal(paneId);
    // After revealing the pane, switches to the chat section and clears any Git sub-selection.
    m_appState.setSelectedSection(SidebarSection::chat);
    m_appState.setSelectedGitSection(std::nullopt);
}

} // namespace corvane
