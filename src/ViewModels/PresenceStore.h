#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>

#include "Models/PresenceModels.h"

namespace corvane {

// Every agent's presence record, keyed by its identifier (compared exactly). Fed by the
// watcher, the replay, process exits, pane registration and the screen fallback; read by
// the sidebar list, the pane headers and the notifier. Records are never removed. Main thread.
class PresenceStore : public QObject
{
    Q_OBJECT
public:
    using Agents = QMap<QString, AgentPresence>;

    explicit PresenceStore(QObject *parent = nullptr);

    const Agents &agents() const { return m_agents; }
    // Announces only a map that differs.
    void setAgents(const Agents &agents);
    std::optional<AgentPresence> presence(const QString &agentId) const;

    // A stale event (older than the record) is dropped, except a session end; an idle
    // reminder only makes a finished agent wait when its last turn ended with a question.
    void apply(const PresenceEvent &event);
    // The events in order, as apply() one by one, announcing the change once.
    void apply(const QList<PresenceEvent> &events);
    // A process end: ended when clean, crashed otherwise; an ended agent stays ended.
    void apply(const LivenessSignal &signal, const QDateTime &now);
    // A pane shows the agent: display data replaced; an ended agent comes back as done.
    void registerAgent(const QString &agentId, const QString &label, const QString &agentKind,
                       const QString &repoPath, const QDateTime &now);

    // The same rules on a plain map, for a replay folded off the GUI thread; true when the
    // map changed.
    static bool applyTo(Agents &agents, const PresenceEvent &event);
    static bool applyTo(Agents &agents, const LivenessSignal &signal, const QDateTime &now);

Q_SIGNALS:
    void agentsChanged();

private:
    void store(const AgentPresence &record);

    Agents m_agents;
};

} // namespace corvane
