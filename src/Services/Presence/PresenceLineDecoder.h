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
    // For tests; decode() is what callers use.
    std::optional<PresenceEvent> scan(QByteArrayView line);

private:
    enum Field
    {
        agentId,
        signal,
        ts,
        tool,
        title,
        body,
        pid,
        cwd,
        cmd,
        idleNudge,
        q,
        fieldCount
    };
    // The last text read for each field, and its bytes.
    struct Shared
    {
        QByteArray bytes;
        QString text;
    };
    QString share(Field field, QByteArrayView bytes);
    std::array<Shared, fieldCount> m_shared;
};

} // namespace corvane
