// Pane and workspace operations of the agent workspaces model.
#include "ViewModels/ClaudeTerminalSplitViewModel.h"

#include <algorithm>

#include <QTimer>

#include "ViewModels/AgentTerminalSession.h"

namespace corvane {

namespace {

// Each call yields a new random UUID, written in upper case without braces.
QString newSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Compares in any letter case, so the agentIdText and presenceKey forms of one id both match it.
bool sameAgentId(const QUuid &id, const QString &agentId)
{
    return id.toString(QUuid::WithoutBraces).compare(agentId, Qt::CaseInsensitive) == 0;
}

} // namespace

QString ClaudeTerminalSplitViewModel::agentIdText(const QUuid &paneId)
{
    return paneId.toString(QUuid::WithoutBraces).toUpper();
}

// Differs from agentIdText only in letter case.
QString ClaudeTerminalSplitViewModel::presenceKey(const QUuid &paneId)
{
    return paneId.toString(QUuid::WithoutBraces).toLower();
}

const QList<QColor> &ClaudeTerminalSplitViewModel::tintPalette()
{
    // Eight colors, built once on the first call and shared by every caller through the returned
    // reference.
    static const QList<QColor> palette = {
        QColor::fromRgbF(0.52f, 0.11f, 0.12f), QColor::fromRgbF(0.58f, 0.30f, 0.07f),
        QColor::fromRgbF(0.50f, 0.42f, 0.08f), QColor::fromRgbF(0.11f, 0.40f, 0.20f),
        QColor::fromRgbF(0.06f, 0.36f, 0.42f), QColor::fromRgbF(0.10f, 0.22f, 0.55f),
        QColor::fromRgbF(0.30f, 0.14f, 0.50f), QColor::fromRgbF(0.48f, 0.10f, 0.36f),
    };
    return palette;
}

// ---- adding ----

void ClaudeTerminalSplitViewModel::appendAndActivate(const Pane &pane)
{
    // Does nothing when activeIndex() yields no value. Otherwise the pane goes to the end of the
    // row, becomes the active pane and a save is scheduled.
    if (!activeIndex())
        return;
    QList<Pane> row = panes();
    row.append(pane);
    setPanes(row);
    setActivePaneId(pane.id);
    scheduleSave();
}

ClaudeTerminalSplitViewModel::Pane ClaudeTerminalSplitViewModel::newPane() const
{
    // With no current repository path, or an empty one, the pane keeps Pane::make() defaults and
    // gets no session id. Otherwise it is made started in that repository with a new session id.
    if (!m_currentRepoPath || m_currentRepoPath->isEmpty())
        return Pane::make();
    Pane pane = Pane::make(m_currentRepoPath, true);
    pane.sessionId = newSessionId();
    return pane;
}

void ClaudeTerminalSplitViewModel::addPane()
{
    appendAndActivate(newPane());
}

void ClaudeTerminalSplitViewModel::addPane(const QString &startingIn)
{
    // Unlike addPane(), the given folder is used even when empty, and the pane always gets a new
    // session id.
    Pane pane = Pane::make(startingIn, true);
    pane.sessionId = newSessionId();
    appendAndActivate(pane);
}

void ClaudeTerminalSplitViewModel::addResumePane(const std::optional<QString> &repoPath, const QString &sessionId)
{
    // Keeps the caller's session id instead of making one, and passes CodingAgent::claude() as the
    // agent.
    Pane pane = Pane::make(repoPath, true, CodingAgent::claude());
    pane.sessionId = sessionId;
    appendAndActivate(pane);
}

// ---- removing ----

void ClaudeTerminalSplitViewModel::closePane(const QUuid &paneId)
{
    QList<Pane> row = panes();
    // A single pane is never removed; a fresh pane from newPane() replaces it, so the row never
    // becomes empty.
    if (row.size() < 2) {
        resetToFreshPane(paneId);
        return;
    }
    dropSession(paneId);
    stopBuild(paneId);
    row.removeIf([&](const Pane &pane) { return pane.id == paneId; });
    setPanes(row);
    // Focus goes to the last remaining pane, not to a neighbour: closing the active first pane of
    // three activates the old third.
    if (activePaneId() == paneId)
        setActivePaneId(row.last().id);
    scheduleSave();
}

void ClaudeTerminalSplitViewModel::resetToFreshPane(const QUuid &paneId)
{
    // Ends this pane's session and build, then replaces the whole row with one new pane.
    dropSession(paneId);
    stopBuild(paneId);
    const Pane fresh = newPane();
    setPanes({fresh});
    setActivePaneId(fresh.id);
    scheduleSave();
}

// ---- copying, restarting, changing ----

void ClaudeTerminalSplitViewModel::duplicatePane(const QUuid &paneId)
{
    // Only a pane that indexOfActivePane finds is copied. The copy takes the repository path,
    // started flag, agent and tint; every other field stays as Pane::make gives it.
    const qsizetype index = indexOfActivePane(paneId);
    if (index < 0)
        return;
    const Pane &source = panes().at(index);
    Pane copy = Pane::make(source.repoPath, source.started, source.agent);
    copy.tint = source.tint;
    appendAndActivate(copy);
}

bool ClaudeTerminalSplitViewModel::updateActivePane(const QUuid &paneId, const std::function<void(Pane &)> &change)
{
    // Applies change to a copy of the row and writes the whole row back. Returns false without
    // saving when the pane is not found.
    const qsizetype index = indexOfActivePane(paneId);
    if (index < 0)
        return false;
    QList<Pane> row = panes();
    change(row[index]);
    setPanes(row);
    scheduleSave(); // also when nothing changed
    return true;
}

void ClaudeTerminalSplitViewModel::restartTerminal(const QUuid &paneId)
{
    // A new session id and a bumped restartToken make the restarted pane differ from its old
    // state, even when nothing else changed.
    updateActivePane(paneId, [](Pane &pane) {
        pane.sessionId = newSessionId();
        pane.restartToken += 1;
    });
}

void ClaudeTerminalSplitViewModel::setAgent(const CodingAgent &agent, const QUuid &paneId)
{
    updateActivePane(paneId, [&](Pane &pane) { pane.agent = agent; });
}

void ClaudeTerminalSplitViewModel::setTint(const std::optional<QColor> &tint, const QUuid &paneId)
{
    updateActivePane(paneId, [&](Pane &pane) { pane.tint = tint; });
}

void ClaudeTerminalSplitViewModel::renamePane(const QUuid &paneId, const QString &name)
{
    updateActivePane(paneId, [&](Pane &pane) { pane.name = name; });
}

void ClaudeTerminalSplitViewModel::setLiveWorkingDir(const std::optional<QString> &folder, const QString &agentId)
{
    // Searches every workspace, not only the active one, and stops at the first pane whose id
    // matches.
    for (Workspace &workspace : m_workspaces) {
        for (Pane &pane : workspace.panes) {
            if (!sameAgentId(pane.id, agentId))
                continue;
            // An unchanged folder returns with no signal and no save.
            if (pane.liveWorkingDir == folder)
                return;
            pane.liveWorkingDir = folder;
            // The pane is edited in place in m_workspaces rather than through setPanes, so
            // workspacesChanged is emitted directly.
            Q_EMIT workspacesChanged();
            scheduleSave();
            return;
        }
    }
}

void ClaudeTerminalSplitViewModel::followWorktree(const QString &folder, const QUuid &paneId)
{
    setLiveWorkingDir(folder, agentIdText(paneId));
}

// ---- order and focus ----

void ClaudeTerminalSplitViewModel::movePane(const QUuid &paneId, int toIndex)
{
    QList<Pane> row = panes();
    const qsizetype from = indexOfActivePane(paneId);
    if (from < 0)
        return;
    // Clamped into the row: with three panes, toIndex 7 becomes 2 and -1 becomes 0. Landing on its
    // own position saves nothing.
    const qsizetype target = std::clamp<qsizetype>(toIndex, 0, row.size() - 1);
    if (target == from)
        return;
    row.move(from, target);
    setPanes(row);
    scheduleSave();
}

bool ClaudeTerminalSplitViewModel::focusAdjacentPane(int delta)
{
    const QList<Pane> row = panes();
    if (row.size() < 2)
        return false;
    const qsizetype current = indexOfActivePane(activePaneId());
    if (current < 0)
        return false;
    // Clamped, not wrapped: with the first pane active and delta -1 the target is 0, which equals
    // current, so focus stays and true is still returned.
    const qsizetype target = std::clamp<qsizetype>(current + delta, 0, row.size() - 1);
    if (target == current)
        return true;
    setActivePaneId(row[target].id);
    focusTerminal(row[target].id);
    scheduleSave();
    return true;
}

void ClaudeTerminalSplitViewModel::reveal(const QUuid &paneId)
{
    // Switches to the first workspace that holds the pane. If none holds it, the active workspace
    // stays, but the pane id is still made active and focus is requested.
    for (const Workspace &workspace : m_workspaces) {
        const bool holds = std::any_of(workspace.panes.cbegin(), workspace.panes.cend(),
                                       [&](const Pane &pane) { return pane.id == paneId; });
        if (holds) {
            setActiveWorkspaceId(workspace.id);
            break;
        }
    }
    setActivePaneId(paneId);
    focusTerminal(paneId);
}

void ClaudeTerminalSplitViewModel::focusTerminal(const QUuid &paneId)
{
    // A pane without a session has no terminal to focus. The deferred call uses this as its
    // context, so it is dropped if the model is destroyed first.
    if (!m_sessions.contains(paneId))
        return;
    // After the current event, once the view has followed the change.
    QTimer::singleShot(0, this, [this, paneId] { Q_EMIT focusTerminalRequested(paneId); });
}

std::optional<int32_t> ClaudeTerminalSplitViewModel::processPID(const QString &agentId) const
{
    // The first matching pane decides the result: if it has no session the result is empty, and
    // the search does not go on.
    for (const Workspace &workspace : m_workspaces) {
        for (const Pane &pane : workspace.panes) {
            if (!sameAgentId(pane.id, agentId))
                continue;
            const AgentTerminalSession *session = m_sessions.value(pane.id);
            return session ? session->pid() : std::nullopt;
        }
    }
    return std::nullopt;
}

// ---- workspaces ----

void ClaudeTerminalSplitViewModel::addWorkspace()
{
    // Starts with one pane from newPane() and is named by count, e.g. "Workspace 3" when two
    // exist; after a close, a name can repeat.
    const Workspace workspace = Workspace::make(
        QUuid::createUuid(), QStringLiteral("Workspace %1").arg(m_workspaces.size() + 1), {newPane()});
    m_workspaces.append(workspace);
    Q_EMIT workspacesChanged();
    setActiveWorkspaceId(workspace.id);
    scheduleSave();
}

void ClaudeTerminalSplitViewModel::closeWorkspace(const QUuid &workspaceId)
{
    // The last workspace is never closed.
    if (m_workspaces.size() < 2)
        return;
    const qsizetype index = indexOfWorkspace(workspaceId);
    if (index < 0)
        return;
    for (const Pane &pane : m_workspaces[index].panes) {
        dropSession(pane.id);
        stopBuild(pane.id);
    }
    m_workspaces.removeAt(index);
    Q_EMIT workspacesChanged();
    if (m_activeWorkspaceId == workspaceId)
        setActiveWorkspaceId(m_workspaces[std::max<qsizetype>(index - 1, 0)].id);
    scheduleSave();
}

bool ClaudeTerminalSplitViewModel::workspaceHasRunningChats(const QUuid &workspaceId) const
{
    const qsizetype index = indexOfWorkspace(workspaceId);
    if (index < 0)
        return false;
    const QList<Pane> &row = m_workspaces[index].panes;
    // A pane counts only if it was started and still has a session.
    return std::any_of(row.cbegin(), row.cend(),
                       [&](const Pane &pane) { return pane.started && m_sessions.contains(pane.id); });
}

void ClaudeTerminalSplitViewModel::switchWorkspace(const QUuid &workspaceId)
{
    if (indexOfWorkspace(workspaceId) < 0)
        return;
    setActiveWorkspaceId(workspaceId);
    scheduleSave();
}

bool ClaudeTerminalSplitViewModel::switchAdjacentWorkspace(int delta)
{
    const qsizetype count = m_workspaces.size();
    if (count < 2)
        return false;
    const auto current = activeIndex();
    if (!current)
        return false;
    // Wraps in both directions and stays non-negative even when % gives a negative result: with
    // three workspaces, current 0 and delta -1 give ((-1 % 3) + 3) % 3 = 2.
    const qsizetype next = ((*current + delta) % count + count) % count;
    setActiveWorkspaceId(m_workspaces[next].id);
    scheduleSave();
    return true;
}

void ClaudeTerminalSplitViewModel::renameWorkspace(const QUuid &workspaceId, const QString &name)
{
    const qsizetype index = indexOfWorkspace(workspaceId);
    if (index < 0)
        return;
    if (m_workspaces[index].name != name) {
        m_workspaces[index].name = name;
        Q_EMIT workspacesChanged();
    }
    scheduleSave();
}

void ClaudeTerminalSplitViewModel::moveWorkspace(const QUuid &fromId, const QUuid &toId)
{
    if (fromId == toId)
        return;
    const qsizetype from = indexOfWorkspace(fromId);
    const qsizetype to = indexOfWorkspace(toId);
    if (from < 0 || to < 0)
        return;
    // The moved workspace takes the target's index and the ones in between shift: moving index 0
    // onto index 2 of three gives the order 1, 2, 0.
    m_workspaces.move(from, to);
    Q_EMIT workspacesChanged();
    scheduleSave();
}

std::optional<ClaudeTerminalSplitViewModel::Pane> ClaudeTerminalSplitViewModel::detachPaneFromActive(const QUuid &paneId)
{
    // Takes the pane only from the active workspace, and neither emits nor saves; both callers do
    // that themselves.
    const auto workspaceIndex = activeIndex();
    if (!workspaceIndex)
        return std::nullopt;
    Workspace &workspace = m_workspaces[*workspaceIndex];
    qsizetype position = -1;
    for (qsizetype i = 0; i < workspace.panes.size(); ++i) {
        if (workspace.panes[i].id == paneId) {
            position = i;
            break;
        }
    }
    if (position < 0)
        return std::nullopt;
    const Pane removed = workspace.panes.takeAt(position);
    // A workspace never stays empty: taking its last pane leaves a default pane in its place, and
    // that pane becomes active.
    if (workspace.panes.isEmpty()) {
        workspace.panes.append(Pane::make());
        workspace.activePaneId = workspace.panes.first().id;
    } else if (workspace.activePaneId == paneId) {
        // If the removed pane was active, its left neighbour takes over, or the new first pane
        // when position was 0.
        workspace.activePaneId = workspace.panes[std::max<qsizetype>(position - 1, 0)].id;
    }
    return removed;
}

void ClaudeTerminalSplitViewModel::movePaneToWorkspace(const QUuid &paneId, const QUuid &targetWorkspaceId)
{
    // A target equal to the active workspace is ignored, since detaching takes from the active one
    // and the pane would land where it was.
    if (targetWorkspaceId == m_activeWorkspaceId)
        return;
    // The target is checked before detaching, so an unknown target leaves the source untouched.
    const qsizetype target = indexOfWorkspace(targetWorkspaceId);
    if (target < 0)
        return;
    const std::optional<Pane> moved = detachPaneFromActive(paneId);
    if (!moved)
        return;
    m_workspaces[target].panes.append(*moved);
    // The pane becomes the target's active pane, but the active workspace does not change.
    m_workspaces[target].activePaneId = moved->id;
    Q_EMIT workspacesChanged();
    scheduleSave();
}

void ClaudeTerminalSplitViewModel::movePaneToNewWorkspace(const QUuid &paneId)
{
    // If the pane was the only one, the source keeps a default pane; the new workspace, named by
    // count as in addWorkspace, becomes active.
    const std::optional<Pane> moved = detachPaneFromActive(paneId);
    if (!moved)
        return;
    const Workspace workspace = Workspace::make(
        QUuid::createUuid(), QStringLiteral("Workspace %1").arg(m_workspaces.size() + 1), {*moved});
    m_workspaces.append(workspace);
    Q_EMIT workspacesChanged();
    setActiveWorkspaceId(workspace.id);
    scheduleSave();
}

} // namespace corvane
