#pragma once

#include <QList>
#include <QObject>
#include <QUuid>

namespace corvane {

class TerminalSplitModel;

// The Terminal section's shell workspaces, one of them shown. Never empty.
// Main thread only.
class TerminalWorkspacesModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUuid activeID READ activeID NOTIFY activeIDChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY workspacesChanged)
public:
    struct Workspace
    {
        QUuid id;
        TerminalSplitModel *model = nullptr; // owned by the workspaces model
    };

    explicit TerminalWorkspacesModel(QObject *parent = nullptr);
    ~TerminalWorkspacesModel() override;

    const QList<Workspace> &workspaces() const { return m_workspaces; }
    QUuid activeID() const { return m_activeID; }

    void add();
    // Terminates the workspace's shells and removes it.
    void close(const QUuid &workspaceId);
    void switchAdjacent(int step);
    void switchTo(const QUuid &workspaceId);

    // The active workspace's model; the first one's when the id matches none.
    TerminalSplitModel *active() const;
    bool canClose() const { return m_workspaces.size() > 1; }

Q_SIGNALS:
    void workspacesChanged();
    void activeIDChanged();

private:
    Workspace makeWorkspace();
    void setActiveID(const QUuid &id);
    // The workspace's position, -1 when there is none with this id.
    qsizetype indexOf(const QUuid &workspaceId) const;

    QList<Workspace> m_workspaces;
    QUuid m_activeID;
};

} // namespace corvane
