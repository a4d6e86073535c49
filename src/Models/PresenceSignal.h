#pragma once

namespace corvane {

// What an agent reports about its turn; the screen-activity heuristic yields
// only userPromptSubmit and stop.
enum class PresenceSignal { sessionStart, userPromptSubmit, toolUse, notification, stop, sessionEnd };

} // namespace corvane
