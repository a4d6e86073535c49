#pragma once

#include <functional>

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>

#include "Models/PresenceModels.h"

namespace corvane {

// Decides when a change of an agent's state earns a notice: "needs your input" after the
// agent has waited for waitingDebounce, "finished" doneDebounce after a turn of at least
// doneMinDuration, "crashed" at once; never the same notice twice until the agent worked
// again. Everything about the rest of the application comes in as callbacks. Main thread.
class PresenceNotifier : public QObject
{
    Q_OBJECT
public:
    using Agents = QMap<QString, AgentPresence>;
    using Deliver = std::function<void(const QString &agentId, PresenceState state, const QString &title,
                                       const QString &body)>;
    // Runs work on the main thread after the delay (seconds).
    using Schedule = std::function<void(double delay, std::function<void()> work)>;

    struct Callbacks
    {
        Deliver deliver;
        std::function<bool(PresenceState)> isEnabled;
        std::function<bool(const QString &agentId)> isFocused;
        std::function<bool(const QString &agentId)> isViewingPane;
        std::function<bool(const QString &agentId, PresenceState)> shouldAlert;
    };

    PresenceNotifier(Callbacks callbacks, double waitingDebounce, double doneMinDuration, double doneDebounce,
                     Schedule schedule = {}, QObject *parent = nullptr);

    void observe(const Agents &previous, const Agents &current);

    static QString title(const AgentPresence &presence);
    static QString body(PresenceState state);
    // A single-shot timer on the main thread.
    static void defaultSchedule(double delay, std::function<void()> work);

private:
    void fireWaitingIfStillWaiting(const QString &agentId);
    void fireDoneIfStillDone(const QString &agentId);
    void later(double delay, void (PresenceNotifier::*check)(const QString &), const QString &agentId);

    Callbacks m_callbacks;
    double m_waitingDebounce;
    double m_doneMinDuration;
    double m_doneDebounce;
    Schedule m_schedule;
    QHash<QString, PresenceState> m_lastNotified;
    QHash<QString, AgentPresence> m_latest;
    QHash<QString, QDateTime> m_turnStart;
};

} // namespace corvane
