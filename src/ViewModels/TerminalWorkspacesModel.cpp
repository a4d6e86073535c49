#include "ViewModels/TerminalWorkspacesModel.h"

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
    qsizetype i = -1;
    for (qsizetype k = 0; k < m_workspaces.size(); ++k) {
        if (m_workspaces[k].id == workspaceId) {
            i = k;
            break;
        }
    }
    if (i < 0)
        return;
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
    qsizetype i = -1;
    for (qsizetype k = 0; k < m_workspaces.size(); ++k) {
        if (m_workspaces[k].id == m_activeID)
            i = k;
    }
    if (i < 0)
        return;
    const qsizetype t = std::clamp<qsizetype>(i + step, 0, m_workspaces.size() - 1);
    if (m_workspaces[t].id == m_activeID)
        return;
    switchTo(m_workspaces[t].id);
}

void TerminalWorkspacesModel::switchTo(const QUuid &workspaceId)
{
    for (const Workspace &w : m_workspaces) {
        if (w.id == workspaceId) {
            setActiveID(workspaceId);
            return;
        }
    }
}

TerminalSplitModel *TerminalWorkspacesModel::active() const
{
    for (const Workspace &w : m_workspaces) {
        if (w.id == m_activeID)
            return w.model;
    }
    return m_workspaces.front().model;
}

void TerminalWorkspacesModel::setActiveID(const QUuid &id)
{
    if (id == m_activeID)
        return;
    m_activeID = id;
    Q_EMIT activeIDChanged();
}

} // namespace corvane
