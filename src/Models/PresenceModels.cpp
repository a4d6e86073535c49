/*
 * Converts the presence enumerations to and from their in-memory raw names through two constant
 * tables handed to EnumTable.
 */
#include "Models/PresenceModels.h"

#include "Models/EnumTable.h"

namespace corvane {

namespace {

struct SignalRow
{
    PresenceSignal value;
    const char *raw;
};
// Each PresenceSignal enumerator has one row here, read by both directions of the conversion; a
// new enumerator needs a new row.
constexpr SignalRow kSignals[] = {
    {PresenceSignal::sessionStart, "sessionStart"}, {PresenceSignal::userPromptSubmit, "userPromptSubmit"},
    {PresenceSignal::toolUse, "toolUse"},           {PresenceSignal::notification, "notification"},
    {PresenceSignal::stop, "stop"},                 {PresenceSignal::sessionEnd, "sessionEnd"},
};

struct StateRow
{
    PresenceState value;
    const char *raw;
};
// One row per PresenceState enumerator, shared by rawValue and presenceStateFromRawValue.
constexpr StateRow kStates[] = {
    {PresenceState::working, "working"}, {PresenceState::waiting, "waiting"}, {PresenceState::done, "done"},
    {PresenceState::crashed, "crashed"}, {PresenceState::ended, "ended"},
};

} // namespace

QString rawValue(PresenceSignal signal)
{
    return EnumTable::rawOf(kSignals, signal);
}

std::optional<PresenceSignal> presenceSignalFromRawValue(QStringView raw)
{
    return EnumTable::valueOf(kSignals, raw);
}

QString rawValue(PresenceState state)
{
    return EnumTable::rawOf(kStates, state);
}

std::optional<PresenceState> presenceStateFromRawValue(QStringView raw)
{
    return EnumTable::valueOf(kStates, raw);
}

} // namespace corvane
