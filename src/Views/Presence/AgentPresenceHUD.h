#pragma once

#include <functional>

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include "Models/PresenceModels.h"

class QVBoxLayout;

namespace corvane {

class PresenceStore;

// The sidebar's compact list of running agents: one row per agent whose pane exists, grouped
// by workspace, waiting agents first. A click on a row reveals the agent's pane. It keeps no
// state of its own: the store and the inputs rebuild it.
class AgentPresenceHUD : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        QSet<QString> waitingAgentIds; // lower-case
        QSet<QString> livePaneIds;     // lower-case
        QHash<QString, QString> paneWorkspace;
        QHash<QString, QString> workspaceNames;
        QStringList workspaceOrder;
        QString activeWorkspaceId;
        QString activeAgentId;
        bool operator==(const Inputs &) const = default;
    };
    struct HUDGroup
    {
        QString id;
        QString name;
        QList<AgentPresence> agents;
    };
    static inline const QString kOtherGroup = QStringLiteral("__other__");

    AgentPresenceHUD(const PresenceStore &store, QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }
    // Called with the agentId of a clicked row.
    std::function<void(const QString &agentId)> onSelect;
    // Whether any agent passes the filter (the sidebar shows the list only then).
    bool hasAgents() const { return !m_groups.isEmpty(); }
    const QList<HUDGroup> &groups() const { return m_groups; }

    static QList<AgentPresence> visible(const QList<AgentPresence> &agents, const QSet<QString> &livePaneIds);
    static QList<HUDGroup> grouped(const QList<AgentPresence> &agents, const Inputs &inputs);
    static bool isActive(const QString &groupId, const QString &activeWorkspaceId);
    static PresenceState displayState(const AgentPresence &agent, const QSet<QString> &waitingAgentIds);
    // "running (Bash)", "Waiting for response", "done", "crashed", "ended".
    static QString detail(const AgentPresence &agent, PresenceState state);
    static QColor statusColor(PresenceState state, const QColor &secondary);
    static QColor detailColor(PresenceState state, const QColor &secondary);

Q_SIGNALS:
    void rebuilt();

private:
    void rebuild();

    const PresenceStore &m_store;
    Inputs m_inputs;
    QList<HUDGroup> m_groups;
    QVBoxLayout *m_layout = nullptr;
};

} // namespace corvane
