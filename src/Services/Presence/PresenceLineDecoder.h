#pragma once

#include <array>
#include <optional>

#include <QByteArray>
#include <QString>

#include "Models/PresenceModels.h"

namespace corvane {

// Reads presence lines many at a time. Lines in the writers' own plain shape (one flat
// object, ASCII text without escapes, whole-number numbers, no blanks between tokens) are
// scanned directly; any other line goes to the general JSON reading, so every line decodes
// exactly as PresenceEventCodec::decodeJson would. Text equal to the previous line's (the
// agent, the folder, the tool) is shared rather than copied. One instance per thread.
class PresenceLineDecoder
{
public:
    std::optional<PresenceEvent> decode(QByteArrayView line);

    // The scan alone: nothing when the line is outside the plain shape or is not an event.
    // For a line head() read; otherwise decode() is what callers use.
    std::optional<PresenceEvent> scan(QByteArrayView line);

    // What the replay needs to tell whether a line can still change a record, read without
    // building the event: given exactly when scan() gives an event, and then the same agent,
    // signal and time (in milliseconds since the epoch). The agent points into the line.
    struct Head
    {
        QByteArrayView agentId;
        PresenceSignal signal = PresenceSignal::sessionStart;
        qint64 msecs = 0;
    };
    static std::optional<Head> head(QByteArrayView line);

private:
    static constexpr int kFieldCount = 11;
    // The last text read for each field, and its bytes.
    struct Shared
    {
        QByteArray bytes;
        QString text;
    };
    QString share(int field, QByteArrayView bytes);
    std::array<Shared, kFieldCount> m_shared;
};

} // namespace corvane
