#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "Models/PresenceModels.h"
#include "ViewModels/PresenceStore.h"

namespace corvane {

// Rebuilds the presence records at start-up from the ends of the presence files, then ends
// the agents that have no pane any more.
namespace PresenceReconciler {

inline constexpr qint64 kTailBytes = 131072;

// A replay computed off the GUI thread from a snapshot of the store: the records it folded,
// each agent's events in time order (for agents the store changed meanwhile; older events
// that cannot change a record whatever it holds are left out) and the offsets.
struct Replay
{
    PresenceStore::Agents start;
    PresenceStore::Agents agents;
    QHash<QString, QList<PresenceEvent>> eventsByAgent;
    QHash<QString, quint64> offsets;
};

// Every <root>/*/presence/*.jsonl, in listing order (hidden entries included).
QStringList presenceFiles(const QString &root);

// The complete lines of one tail, decoded; consumed is the number of bytes up to and with
// the last line feed.
QList<PresenceEvent> decodeTail(const QByteArray &bytes, bool cutFirstLine, qint64 *consumed = nullptr);

// The replay's reading of one tail: as decodeTail, without the events that cannot change any
// record they are replayed onto (each agent's group in the order of its first line: a kept
// session end, then the lines a later prompt or stop did not pass, by time, then the lines
// since the agent's last prompt or stop). Lines are settled from their agent, signal and time;
// only those kept are decoded whole.
QList<PresenceEvent> decodeTailForReplay(const QByteArray &bytes, bool cutFirstLine, qint64 *consumed = nullptr);

// The events by time, equal times in their listed order. Pure: the replay sorts off the GUI
// thread, and sorting again on it then costs a pass over sorted data.
QList<PresenceEvent> inTimeOrder(QList<PresenceEvent> events);

// Off the GUI thread: the last maxBytes of every <root>/*/presence/*.jsonl, decoded and folded
// by time onto the snapshot. A longer file is cut after the first line feed of its tail; a line
// without its line feed is left to the watcher; a line that does not decode is skipped alone.
// Each agent's record depends only on its own events, so they are grouped by agent first.
Replay replay(const QString &root, const PresenceStore::Agents &start, qint64 maxBytes = kTailBytes);
// On the GUI thread: puts the replay into the store in one step. An agent whose record the
// store changed since the snapshot gets its events again from its current record; then, when
// the live identifiers are known, every record that is not live and not ended is ended.
void install(PresenceStore &store, const Replay &replay, const std::optional<QSet<QString>> &currentAgentIds,
             const QDateTime &now);

// Applies the events by time (ties keep their order), then, when the live identifiers are
// known, ends every record that is not live and not already ended.
void reconcile(PresenceStore &store, const QList<PresenceEvent> &tail,
               const std::optional<QSet<QString>> &currentAgentIds, const QDateTime &now);

} // namespace PresenceReconciler
} // namespace corvane
