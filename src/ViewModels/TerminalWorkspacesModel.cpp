/*
 * Holds an ordered list of workspaces, each an id paired with a TerminalSplitModel parented to
 * this object, plus the active id. add and close keep the list non-empty: closing the last
 * workspace puts a fresh one in its place. Active changes go through setActiveID, which emits only
 * on a real change. workspacesChanged is emitted before activeIDChanged, so listeners see the new
 * list first.
 */
#include "ViewModels/TerminalWorkspacesModel.h"

#include <algorithm>

#include "ViewModels/TerminalSplitModel.h"

namespace corvane {

TerminalWorkspacesModel::TerminalWorkspacesModel(QObject *parent) : QObject(parent)
{
    m_workspaces.append(makeWorkspace());
    m_activeID = m_workspaces.front().id;
}

TerminalWorkspacesModel::~TerminalWorkspacesModel() = default;

TerminalWorkspacesModel::Workspace TerminalWorkspacesModel::makeWorkspace()
{
    // Parented to this object, so Qt deletes any split model still listed when the workspaces
    // model is destroyed.
    return Workspace{QUuid::createUuid(), new TerminalSplitModel(this)};
}

void TerminalWorkspacesModel::add()
{
    m_workspaces.append(makeWorkspace());
    Q_EMIT workspacesChanged();
    setActiveID(m_workspaces.back().id);
}

void TerminalWorkspacesModel::close(const QUuid &workspaceId)
{
    const qsizetype i = indexOf(workspaceId);
    if (i < 0)
        return;
    // The workspace leaves the list before its shells are terminated.
    const Workspace closed = m_workspaces.takeAt(i);
    closed.model->terminateAll();
    if (m_workspaces.isEmpty()) {
        m_workspaces.append(makeWorkspace());
        Q_EMIT workspacesChanged();
        setActiveID(m_workspaces.front().id);
    } else {
        Q_EMIT workspacesChanged();
        if (closed.id == m_activeID)
            setActiveID(m_workspaces[std::max<qsizetype>(i - 1, 0)].id);
    }
    // Views may still hold the model during this turn of the event loop.
    closed.model->deleteLater();
}

void TerminalWorkspacesModel::switchAdjacent(int step)
{
    const qsizetype i = indexOf(m_activeID);
    if (i < 0)
        return;
    // No wrap-around: a step of -1 from index 0 clamps to 0 and returns without a change.
    const qsizetype t = std::clamp<qsizetype>(i + step, 0, m_workspaces.size() - 1);
    if (m_workspaces[t].id == m_activeID)
        return;
    switchTo(m_workspaces[t].id);
}

void TerminalWorkspacesModel::switchTo(const QUuid &workspaceId)
{
    if (indexOf(workspaceId) >= 0)
        setActiveID(workspaceId);
}

TerminalSplitModel *TerminalWorkspacesModel::active() const
{
    const qsizetype i = indexOf(m_activeID);
    // An unknown active id falls back to index 0, which is valid because the list is never empty.
    return m_workspaces[std::max<qsizetype>(i, 0)].model;
}

qsizetype TerminalWorkspacesModel::indexOf(const QUuid &workspaceId) const
{
    const auto found = std::find_if(m_workspaces.cbegin(), m_workspaces.cend(),
                                    [&](const Workspace &w) { return w.id == workspaceId; });
    return found == m_workspaces.cend() ? -1 : found - m_workspaces.cbegin();
}

void TerminalWorkspacesModel::setActiveID(const QUuid &id)
{
    if (id == m_activeID)
        return;
    m_activeID = id;
    Q_EMIT activeIDChanged();
}

} // namespace corvane
