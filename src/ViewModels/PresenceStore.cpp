/*
 * Keeps one presence record per agent and folds hook events, process-liveness signals and pane
 * registrations into it. Each change goes through a static applyTo() or through store(), which
 * builds the new record, compares it with the stored one and reports whether anything changed. As
 * a result, agentsChanged() is emitted only for real changes. The static forms work on any map, so
 * a replay can fold events into a copy that setAgents() then installs.
 */
#include "ViewModels/PresenceStore.h"

namespace corvane {

PresenceStore::PresenceStore(QObject *parent)
    : QObject(parent)
{
}

void PresenceStore::setAgents(const Agents &agents)
{
    // The whole map is compared, so an identical replay result emits nothing.
    if (m_agents == agents)
        return;
    m_agents = agents;
    Q_EMIT agentsChanged();
}

std::optional<AgentPresence> PresenceStore::presence(const QString &agentId) const
{
    const auto it = m_agents.constFind(agentId);
    return it == m_agents.cend() ? std::nullopt : std::optional<AgentPresence>(*it);
}

void PresenceStore::store(const AgentPresence &record)
{
    const auto it = m_agents.constFind(record.agentId);
    if (it != m_agents.cend() && *it == record)
        return;
    m_agents.insert(record.agentId, record);
    Q_EMIT agentsChanged();
}

void PresenceStore::apply(const PresenceEvent &event)
{
    if (applyTo(m_agents, event))
        Q_EMIT agentsChanged();
}

void PresenceStore::apply(const QList<PresenceEvent> &events)
{
    bool changed = false;
    for (const PresenceEvent &event : events)
        changed = applyTo(m_agents, event) || changed;
    if (changed)
        Q_EMIT agentsChanged();
}

bool PresenceStore::applyTo(Agents &agents, const PresenceEvent &event)
{
    AgentPresence record;
    if (const auto existing = agents.constFind(event.agentId); existing != agents.cend()) {
        record = *existing;
    } else {
        // An event for an unknown agent creates a record labelled with its id, of kind claude, in
        // the done state.
        record.agentId = event.agentId;
        record.label = event.agentId;
        record.agentKind = QStringLiteral("claude");
        record.state = PresenceState::done;
        // This date lies before any real timestamp, so the first event for a new record is never
        // judged stale.
        record.updatedAt = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); // the distant past
    }
    // Only strictly older events are dropped: an event carrying the record's own time still
    // applies. A session end applies whatever its time.
    if (event.ts < record.updatedAt && event.signal != PresenceSignal::sessionEnd)
        return false;
    switch (event.signal) {
    case PresenceSignal::sessionStart:
        record.state = PresenceState::done;
        record.currentTool.reset();
        break;
    case PresenceSignal::userPromptSubmit:
        record.state = PresenceState::working;
        record.currentTool.reset();
        record.lastTurnEndedWithQuestion = false;
        break;
    case PresenceSignal::toolUse:
        record.state = PresenceState::working;
        // A tool-use event without a tool name keeps the previously shown tool.
        if (event.tool)
            record.currentTool = event.tool;
        break;
    case PresenceSignal::notification:
        // An idle reminder to a finished agent whose last turn did not end with a question changes
        // nothing. After a question, or for an agent in any other state, it moves the record to
        // waiting.
        if (event.idleNudge.value_or(false) && record.state == PresenceState::done &&
            !record.lastTurnEndedWithQuestion)
            return false;
        record.state = PresenceState::waiting;
        break;
    case PresenceSignal::stop:
        record.state = PresenceState::done;
        record.currentTool.reset();
        // This flag feeds the idle-reminder rule above; a new prompt clears it.
        record.lastTurnEndedWithQuestion = event.endedWithQuestion.value_or(false);
        break;
    case PresenceSignal::sessionEnd:
        record.state = PresenceState::ended;
        record.currentTool.reset();
        break;
    }
    // The record's time becomes the event's, and later events are measured against it.
    record.updatedAt = event.ts;
    record.lastSignal = event.signal;
    const auto existing = agents.constFind(record.agentId);
    // An equal record, e.g. a repeated tool use with the same tool and time, reports no change.
    if (existing != agents.cend() && *existing == record)
        return false;
    agents.insert(record.agentId, record);
    return true;
}

void PresenceStore::apply(const LivenessSignal &signal, const QDateTime &now)
{
    if (applyTo(m_agents, signal, now))
        Q_EMIT agentsChanged();
}

bool PresenceStore::applyTo(Agents &agents, const LivenessSignal &signal, const QDateTime &now)
{
    const auto existing = agents.constFind(signal.agentId);
    // Only a dead process on a known agent that has not yet ended matters; a live signal or an
    // ended record is left as is.
    if (existing == agents.cend() || signal.alive || existing->state == PresenceState::ended)
        return false;
    AgentPresence record = *existing;
    // A crashed exit marks the agent crashed, any other exit ended; the time stamped is the
    // caller's now.
    record.state = signal.crashed ? PresenceState::crashed : PresenceState::ended;
    record.currentTool.reset();
    record.updatedAt = now;
    if (record == *existing)
        return false;
    agents.insert(record.agentId, record);
    return true;
}

void PresenceStore::registerAgent(const QString &agentId, const QString &label, const QString &agentKind,
                                  const QString &repoPath, const QDateTime &now)
{
    AgentPresence record;
    if (const auto existing = presence(agentId)) {
        record = *existing;
        // A re-registered ended agent comes back as done, with no tool and no last signal; every
        // other state is kept.
        if (record.state == PresenceState::ended) {
            record.state = PresenceState::done;
            record.currentTool.reset();
            record.updatedAt = now;
            record.lastSignal.reset();
        }
    } else {
        record.agentId = agentId;
        record.state = PresenceState::done;
        record.updatedAt = now;
    }
    // Display fields always come from the caller and replace what events set, such as the label
    // that defaults to the id.
    record.label = label;
    record.agentKind = agentKind;
    record.repoPath = repoPath;
    // store() emits only when the record differs.
    store(record);
}

} // namespace corvane
