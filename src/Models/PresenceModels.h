#pragma once

#include <optional>

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include "Models/PresenceSignal.h"

namespace corvane {

// In-memory names ("sessionStart" …); the presence files use the wire names instead.
QString rawValue(PresenceSignal signal);
std::optional<PresenceSignal> presenceSignalFromRawValue(QStringView raw);

enum class PresenceState { working, waiting, done, crashed, ended };
QString rawValue(PresenceState state);
std::optional<PresenceState> presenceStateFromRawValue(QStringView raw);

// One event an agent reported, by the writer's clock.
struct PresenceEvent
{
    QString agentId;
    PresenceSignal signal = PresenceSignal::sessionStart;
    QDateTime ts;
    std::optional<QString> tool;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<qint32> pid;
    std::optional<QString> cwd;
    std::optional<QString> cmd;
    std::optional<bool> idleNudge;         // only the idle "your turn" reminder
    std::optional<bool> endedWithQuestion; // on stop
    bool operator==(const PresenceEvent &) const = default;
};

// An event with no optional field.
inline PresenceEvent presenceEvent(const QString &agentId, PresenceSignal signal, const QDateTime &ts)
{
    PresenceEvent event;
    event.agentId = agentId;
    event.signal = signal;
    event.ts = ts;
    return event;
}

// The presence record of one agent, keyed by its identifier.
struct AgentPresence
{
    QString agentId;
    QString label;
    QString agentKind;
    QString repoPath;
    PresenceState state = PresenceState::done;
    std::optional<QString> currentTool;
    QDateTime updatedAt;
    std::optional<PresenceSignal> lastSignal;
    bool lastTurnEndedWithQuestion = false;

    const QString &id() const { return agentId; }
    bool operator==(const AgentPresence &) const = default;
};

// What an agent process's end tells: alive leaves the record alone.
struct LivenessSignal
{
    QString agentId;
    bool alive = false;
    bool crashed = false;
    bool operator==(const LivenessSignal &) const = default;
};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::PresenceState)
Q_DECLARE_METATYPE(corvane::PresenceEvent)
Q_DECLARE_METATYPE(corvane::AgentPresence)
