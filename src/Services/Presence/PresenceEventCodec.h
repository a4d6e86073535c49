#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "Models/PresenceModels.h"

namespace corvane {

// The presence line format: one JSON object per line in <presence dir>/<agent id>.jsonl.
// Thread-safe (no state but constant tables).
namespace PresenceEventCodec {

// One line of text (or its UTF-8 bytes); nothing for anything that is not a complete event.
// A time must carry a fractional second; a pid that does not fit 32 bits is left out.
// Many lines in a row read faster through one PresenceLineDecoder.
std::optional<PresenceEvent> decode(const QString &line);
std::optional<PresenceEvent> decode(const QByteArray &line);
// The same through the general JSON reader, for lines outside the writers' plain shape.
std::optional<PresenceEvent> decodeJson(const QByteArray &line);
// Compact JSON without the line feed; empty when it cannot be serialised.
QString encode(const PresenceEvent &event);
// Appends the line with one O_APPEND write, so concurrent writers never interleave or
// lose lines; folders made 0700, the file 0600. Failures are ignored.
void append(const PresenceEvent &event, const QString &presenceDir);

// UTC with milliseconds and "Z": 2025-03-01T14:07:09.512Z.
QString formatTimestamp(const QDateTime &time);
std::optional<QDateTime> parseTimestamp(const QString &text);

// Creates the folder and its missing parents, each new one 0700. True when it exists.
bool makePrivateFolder(const QString &path);

} // namespace PresenceEventCodec
} // namespace corvane
