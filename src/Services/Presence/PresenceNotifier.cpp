/*
 * Watches successive presence snapshots and raises alerts when an agent crashes, waits for input
 * or finishes a long enough turn. observe() records each agent's latest record and turn start and
 * decides what to do. Crashes are delivered at once. Waiting and done schedule a delayed check
 * that re-reads m_latest when it fires, so a state that has moved on by then raises nothing.
 * m_lastNotified keeps the same state from alerting twice until the agent is seen working again,
 * and the callbacks decide enablement, focus and delivery.
 */
#include "Services/Presence/PresenceNotifier.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace corvane {

PresenceNotifier::PresenceNotifier(Callbacks callbacks, double waitingDebounce, double doneMinDuration,
                                   double doneDebounce, Schedule schedule, QObject *parent)
    : QObject(parent),
      m_callbacks(std::move(callbacks)),
      m_waitingDebounce(waitingDebounce),
      m_doneMinDuration(doneMinDuration),
      m_doneDebounce(doneDebounce),
      m_schedule(schedule ? std::move(schedule) : Schedule(&PresenceNotifier::defaultSchedule))
{
}

QString PresenceNotifier::title(const AgentPresence &presence)
{
    return presence.label + QStringLiteral(" \u2014 ") + presence.agentKind;
}

QString PresenceNotifier::body(PresenceState state)
{
    switch (state) {
    case PresenceState::waiting:
        return QStringLiteral("needs your input");
    case PresenceState::done:
        return QStringLiteral("finished");
    case PresenceState::crashed:
        return QStringLiteral("crashed");
    case PresenceState::working:
    case PresenceState::ended:
        break;
    }
    return {};
}

void PresenceNotifier::defaultSchedule(double delay, std::function<void()> work)
{
    // Seconds become milliseconds, truncated: 0.0015 s gives 1 ms.
    QTimer::singleShot(int(delay * 1000), QCoreApplication::instance(), std::move(work));
}

void PresenceNotifier::later(double delay, void (PresenceNotifier::*check)(const QString &), const QString &agentId)
{
    // The guard makes a check that fires after the notifier is destroyed do nothing.
    QPointer<PresenceNotifier> self(this);
    m_schedule(delay, [self, check, agentId] {
        if (self)
            (self.data()->*check)(agentId);
    });
}

void PresenceNotifier::observe(const Agents &previous, const Agents &current)
{
    // All records are stored before any decision, so every delayed check reads the newest state.
    for (const AgentPresence &record : current)
        m_latest.insert(record.agentId, record);
    for (const AgentPresence &cur : current) {
        const QString &id = cur.agentId;
        const auto prevIt = previous.constFind(id);
        const std::optional<PresenceState> prev =
            prevIt == previous.cend() ? std::nullopt : std::optional<PresenceState>(prevIt->state);
        // A turn starts when an agent first appears working, or returns to working from done,
        // crashed or ended.
        if (cur.state == PresenceState::working &&
            (!prev || *prev == PresenceState::done || *prev == PresenceState::crashed ||
             *prev == PresenceState::ended)) {
            // Working on after a stop without a new prompt continues the same turn.
            const bool continues = prev == PresenceState::done && cur.lastSignal == PresenceSignal::toolUse &&
                                   m_turnStart.contains(id);
            if (!continues)
                m_turnStart.insert(id, cur.updatedAt);
        }
        // An unchanged state raises nothing, even when other fields of the record changed.
        if (prev && *prev == cur.state)
            continue;
        switch (cur.state) {
        case PresenceState::crashed:
            if (m_callbacks.isEnabled(PresenceState::crashed) && !m_callbacks.isFocused(id) &&
                m_lastNotified.value(id, PresenceState::working) != PresenceState::crashed &&
                m_callbacks.shouldAlert(id, PresenceState::crashed)) {
                m_lastNotified.insert(id, PresenceState::crashed);
                m_callbacks.deliver(id, PresenceState::crashed, title(cur), body(PresenceState::crashed));
            }
            break;
        case PresenceState::done: {
            // Only a direct change from working to done can alert; done arriving from waiting, or
            // for a new agent, does not.
            if (prev != PresenceState::working)
                break;
            const QDateTime start = m_turnStart.value(id, cur.updatedAt);
            // Example: a turn started at 0 s and done at 45 s, with m_doneMinDuration 30,
            // schedules the check; without a recorded start the duration is 0.
            if (double(start.msecsTo(cur.updatedAt)) / 1000.0 >= m_doneMinDuration)
                later(m_doneDebounce, &PresenceNotifier::fireDoneIfStillDone, id);
            break;
        }
        case PresenceState::waiting:
            later(m_waitingDebounce, &PresenceNotifier::fireWaitingIfStillWaiting, id);
            break;
        case PresenceState::working:
        case PresenceState::ended:
            break;
        }
    }
    for (const AgentPresence &cur : current) {
        // Seeing the agent working again re-arms alerts for it, but only for agents that have been
        // alerted at least once.
        if (cur.state == PresenceState::working && m_lastNotified.contains(cur.agentId))
            m_lastNotified.insert(cur.agentId, PresenceState::working);
    }
}

void PresenceNotifier::fireWaitingIfStillWaiting(const QString &agentId)
{
    const auto it = m_latest.constFind(agentId);
    if (it == m_latest.cend() || it->state != PresenceState::waiting ||
        !m_callbacks.isEnabled(PresenceState::waiting) || m_callbacks.isViewingPane(agentId))
        return;
    if (m_lastNotified.value(agentId, PresenceState::working) == PresenceState::waiting)
        return;
    if (!m_callbacks.shouldAlert(agentId, PresenceState::waiting))
        return;
    // The record is copied before the callbacks run, so what gets delivered does not depend on
    // m_latest staying as it is.
    const AgentPresence record = *it;
    m_lastNotified.insert(agentId, PresenceState::waiting);
    m_callbacks.deliver(agentId, PresenceState::waiting, title(record), body(PresenceState::waiting));
}

void PresenceNotifier::fireDoneIfStillDone(const QString &agentId)
{
    const auto it = m_latest.constFind(agentId);
    if (it == m_latest.cend() || it->state != PresenceState::done || !m_callbacks.isEnabled(PresenceState::done) ||
        m_callbacks.isFocused(agentId))
        return;
    if (m_lastNotified.value(agentId, PresenceState::working) == PresenceState::done)
        return;
    if (!m_callbacks.shouldAlert(agentId, PresenceState::done))
        return;
    const AgentPresence record = *it;
    m_lastNotified.insert(agentId, PresenceState::done);
    // Dropping the turn start makes the next working state begin a new turn rather than continue
    // this one.
    m_turnStart.remove(agentId);
    m_callbacks.deliver(agentId, PresenceState::done, title(record), body(PresenceState::done));
}

} // namespace corvane
