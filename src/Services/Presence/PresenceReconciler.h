#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "Models/PresenceModels.h"

namespace corvane {

class PresenceStore;

// Rebuilds the presence records at start-up from the ends of the presence files, then ends
// the agents that have no pane any more.
namespace PresenceReconciler {

inline constexpr qint64 kTailBytes = 131072;

// What the replay read: its events in listing and line order, and for every file read the
// byte just past its last complete line, where the watcher goes on.
struct Tails
{
    QList<PresenceEvent> events;
    QHash<QString, quint64> offsets;
};

// Every <root>/*/presence/*.jsonl, in listing order (hidden entries included).
QStringList presenceFiles(const QString &root);

// Off the GUI thread: the last kTailBytes of every <root>/*/presence/*.jsonl. A longer file
// is cut after the first line feed of its tail; a line without its line feed is left to the
// watcher; a line that does not decode is skipped alone.
Tails readTails(const QString &root, qint64 maxBytes = kTailBytes);
// The complete lines of one tail, decoded; consumed is the number of bytes up to and with
// the last line feed.
QList<PresenceEvent> decodeTail(const QByteArray &bytes, bool cutFirstLine, qint64 *consumed = nullptr);

// The events by time, equal times in their listed order. Pure: the replay sorts off the GUI
// thread, and sorting again on it then costs a pass over sorted data.
QList<PresenceEvent> inTimeOrder(QList<PresenceEvent> events);

// Applies the events by time (ties keep their order), then, when the live identifiers are
// known, ends every record that is not live and not already ended.
void reconcile(PresenceStore &store, const QList<PresenceEvent> &tail,
               const std::optional<QSet<QString>> &currentAgentIds, const QDateTime &now);

} // namespace PresenceReconciler
} // namespace corvane
